// The ordered list of codec entries ("Codecs"); owns its entries.
#pragma once

#include <Settings/AviCodec.h>

#include <list>

class CAviCodecsList : public CSeriallizeBase {
 public:
  CAviCodecsList();
  ~CAviCodecsList() override;

  // Writes each entry in list order into element when it is named "Codecs", else into a new child.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  // Reads element when it is named "Codecs", else its child "Codecs"; without one nothing changes.
  // Otherwise replaces the entries by the "Codec" elements that read (others are dropped).
  HRESULT ReadElement(IXMLDOMElement* element) override;

  // Position of the first entry that IsSameCodec with probe, -1 when none.
  int IndexOf(const CAviCodec& probe) const;
  // Position of the first entry whose ID or name equals text ignoring case; -1 when none or null.
  int Find(LPCWSTR text) const;

  int GetCount() const { return static_cast<int>(m_codecs.size()); }
  // The entry at that position, or null.
  CAviCodec* GetAt(int index) const;
  // Take ownership of codec.
  void AddHead(CAviCodec* codec);
  void AddTail(CAviCodec* codec);
  // Deletes the entry at that position.
  void RemoveAt(int index);
  void RemoveAll();

 private:
  std::list<CAviCodec*> m_codecs;
};
