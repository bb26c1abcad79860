// One entry of the codec list: an encoder the recording graphs may use, with the result of its test.
// The identity is a CLSID in braces for the program's own encoders, else the device moniker's
// display name of a compressor installed on the machine.
#pragma once

#include <Runtime/SeriallizeBase.h>

class CAviCodec : public CSeriallizeBase {
 public:
  CAviCodec();
  ~CAviCodec() override;

  // A new entry with the flags of other and copies of its texts.
  static CAviCodec* CopyFrom(const CAviCodec& other);

  // Writes into element when it is named "Codec", else into a new child "Codec" (whose text is a line
  // feed): the attributes "Name" and "ID" when set, "IsVideo" and "IsSupported".
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  // S_FALSE when element is not named "Codec" or carries no "Name"; the flags are true only for the
  // exact text "true", absent ones stay as they were.
  HRESULT ReadElement(IXMLDOMElement* element) override;

  // Copies of text; null clears.
  void SetName(LPCWSTR text);
  void SetID(LPCWSTR text);
  // The display name and the identity, or null.
  LPCWSTR GetName() const { return m_name; }
  LPCWSTR GetID() const { return m_id; }
  BOOL IsSupported() const { return m_isSupported == 1; }
  BOOL IsVideo() const { return m_isVideo == 1; }
  void SetSupported(BOOL supported) { m_isSupported = supported ? 1 : 0; }
  void SetVideo(BOOL video) { m_isVideo = video ? 1 : 0; }
  // Whether the identity is a brace GUID, which marks one of the program's own encoders.
  BOOL IsOwnEncoder() const;

  // Whether text is not null and equals the ID or the name ignoring case.
  BOOL Matches(LPCWSTR text) const;
  // Whether both are of the same kind and the probe's ID, or else its name, equals the listed
  // entry's ID or name ignoring case.
  static BOOL IsSameCodec(const CAviCodec& listed, const CAviCodec& probe);

 private:
  LONG m_isSupported;
  LONG m_isVideo;
  LPWSTR m_name;
  LPWSTR m_id;
};
