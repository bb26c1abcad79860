// The codec list with the switches that admit the compressors installed on the machine, and
// whether a QuickTime runtime is present ("Configuration" in the settings file).
#pragma once

#include <Settings/AviCodecsList.h>

class CRuntimeComponentConfig : public CSeriallizeBase {
 public:
  CRuntimeComponentConfig();
  ~CRuntimeComponentConfig() override;

  // Writes the list into element when it is named "Configuration", else into a new child; clears
  // the changed flag.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  // Reads the list from element or its child "Configuration" and enumerates again with the stored
  // switches; without the element nothing changes.
  HRESULT ReadElement(IXMLDOMElement* element) override;

  // Stores the switches; the first call per list then refreshes it: the program's own encoders that
  // are registered, and, per switch, the installed compressors (gone ones dropped, new ones tested).
  HRESULT EnumerateCodecs(BOOL useInstalledVideo, BOOL useInstalledAudio);
  // A new list, owned by the caller, of copies of the supported entries of that kind; without the
  // switch of that kind only the program's own encoders.
  CAviCodecsList* GetCodecList(BOOL video) const;

  // Stores the switches without enumerating (the settings hand over theirs before reading).
  void SetSwitches(BOOL useInstalledVideo, BOOL useInstalledAudio);
  BOOL IsEnumerated() const { return m_enumerated; }
  BOOL IsChanged() const { return m_changed; }
  BOOL IsQuickTimePresent() const { return m_quickTimePresent; }
  BOOL GetUseInstalledVideo() const { return m_useInstalledVideo; }
  BOOL GetUseInstalledAudio() const { return m_useInstalledAudio; }
  const CAviCodecsList& GetCodecs() const { return m_codecs; }

 private:
  void EnumerateOwnEncoders();
  void EnumerateInstalled(BOOL video);

  BOOL m_enumerated;
  BOOL m_changed;
  BOOL m_quickTimePresent;
  BOOL m_useInstalledVideo;
  BOOL m_useInstalledAudio;
  CAviCodecsList m_codecs;
};
