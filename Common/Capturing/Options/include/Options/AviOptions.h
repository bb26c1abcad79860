// AVI output: the video and audio compressors, by their codec-list identifiers (a CLSID text or a
// device moniker's display name). No compressor means uncompressed (YUY2 video, PCM sound).
#pragma once

#include <Options/Options.h>

class CAviOptions : public COptions {
 public:
  explicit CAviOptions(COptionsProvider* owner = nullptr);
  ~CAviOptions() override;

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;
  void Assign(const COptions* source, BOOL flag) override;

  // Nothing happens when identifier equals the stored one ignoring case; otherwise the stored one
  // is dropped and a non-empty identifier copied.
  void SetVideoCompressor(LPCWSTR identifier);
  void SetAudioCompressor(LPCWSTR identifier);
  // The identifiers, or null when none is chosen.
  LPCWSTR GetVideoCompressor() const { return m_videoCompressor; }
  LPCWSTR GetAudioCompressor() const { return m_audioCompressor; }

  // Whether the options dialog hides compressors that failed their test.
  bool HideUnsupported;

 private:
  LPWSTR m_videoCompressor;
  LPWSTR m_audioCompressor;
};
