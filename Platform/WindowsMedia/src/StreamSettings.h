// Everything a stream configuration holds, as a plain copyable record shared by the profile, the
// stream configurations and the writer.
#pragma once

#include <DirectShow/BaseClasses/CCritSec.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <WindowsMedia/WmSdk.h>

#include <algorithm>
#include <string>
#include <vector>

namespace wmrt {

struct VaultProperty {
  std::wstring name;
  WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
  std::vector<BYTE> value;
};

struct StreamSettings {
  GUID type = GUID_NULL;
  WORD number = 0;
  std::wstring name;
  std::wstring connection;
  DWORD bitrate = 0;
  DWORD bufferWindow = 0xFFFFFFFF;  // the writer's default
  CMediaType mediaType;
  LONGLONG maxKeyFrameSpacing = 30000000;  // video only, 100 ns
  DWORD quality = 75;                      // video only
  std::vector<VaultProperty> properties;

  bool IsVideo() const { return IsEqualGUID(type, MEDIATYPE_Video) != 0; }
  const VaultProperty* Find(const std::wstring& property) const;
  // A DWORD or BOOL property, or the fallback when it is absent or of another size.
  DWORD Number(const std::wstring& property, DWORD fallback) const;
};

// The bitmap header of a video stream's format block (VideoInfo or VideoInfo2), or null.
BITMAPINFOHEADER* BitmapOf(const AM_MEDIA_TYPE& type);
// The frame duration of a video stream's format block (0 when it has none).
REFERENCE_TIME FrameTimeOf(const AM_MEDIA_TYPE& type);
// The wave format of an audio stream's format block, or null.
const WAVEFORMATEX* WaveOf(const AM_MEDIA_TYPE& type);

// Copies text out with its terminator: a null buffer asks for the length, a short one gets
// ASF_E_BUFFERTOOSMALL; *count is the length needed either way.
template <typename Count>
HRESULT CopyText(const std::wstring& text, WCHAR* buffer, Count* count) {
  if (!count) return E_POINTER;
  const size_t needed = text.size() + 1;
  if (needed > static_cast<size_t>(static_cast<Count>(-1))) return E_UNEXPECTED;
  if (buffer && *count < needed) {
    *count = static_cast<Count>(needed);
    return ASF_E_BUFFERTOOSMALL;
  }
  if (buffer) std::copy(text.c_str(), text.c_str() + needed, buffer);
  *count = static_cast<Count>(needed);
  return S_OK;
}

// The settings of a configuration made by this runtime; E_INVALIDARG for any other object.
HRESULT SettingsOf(IWMStreamConfig* config, StreamSettings* settings);

}  // namespace wmrt

// Private interface through which the runtime's own objects hand over their settings.
// {6C1E1F0A-3B7D-4D8E-9A51-2F4C7B8E0D13}
MC_INTERFACE_IID(IMcStreamSettings, 0x6C1E1F0A, 0x3B7D, 0x4D8E, 0x9A, 0x51, 0x2F, 0x4C, 0x7B, 0x8E, 0x0D, 0x13);
struct IMcStreamSettings : public IUnknown {
  virtual const wmrt::StreamSettings& Settings() const = 0;
};
