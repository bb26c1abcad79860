/*
 * Reads stream settings: vault properties by name, and the format blocks of media types. BitmapOf
 * and WaveOf check the format type and the block's length before casting and return null when
 * either does not fit. Their results point into the media type's own memory and live no longer
 * than that block.
 */
#include "StreamSettings.h"

#include <cstring>

namespace wmrt {

// The pointer is valid until the property list changes.
const VaultProperty* StreamSettings::Find(const std::wstring& property) const {
  for (const VaultProperty& p : properties)
    if (p.name == property) return &p;
  return nullptr;
}

DWORD StreamSettings::Number(const std::wstring& property, DWORD fallback) const {
  const VaultProperty* p = Find(property);
  if (!p || p->value.size() != sizeof(DWORD) || (p->type != WMT_TYPE_DWORD && p->type != WMT_TYPE_BOOL))
    return fallback;
  DWORD value = 0;
  std::memcpy(&value, p->value.data(), sizeof value);
  return value;
}

BITMAPINFOHEADER* BitmapOf(const AM_MEDIA_TYPE& type) {
  if (!type.pbFormat) return nullptr;
  if ((IsEqualGUID(type.formattype, FORMAT_VideoInfo) || IsEqualGUID(type.formattype, FORMAT_MPEGVideo)) &&
      type.cbFormat >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  if ((IsEqualGUID(type.formattype, FORMAT_VideoInfo2) || IsEqualGUID(type.formattype, FORMAT_MPEG2Video)) &&
      type.cbFormat >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  return nullptr;
}

REFERENCE_TIME FrameTimeOf(const AM_MEDIA_TYPE& type) {
  // Once BitmapOf has found a header, a format that is neither VideoInfo nor MPEGVideo can only be
  // one of the two with a VIDEOINFOHEADER2.
  if (!BitmapOf(type)) return 0;
  if (IsEqualGUID(type.formattype, FORMAT_VideoInfo) || IsEqualGUID(type.formattype, FORMAT_MPEGVideo))
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
  return reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->AvgTimePerFrame;
}

const WAVEFORMATEX* WaveOf(const AM_MEDIA_TYPE& type) {
  // 16 bytes cover the fields up to wBitsPerSample; cbSize lies behind them, so check cbFormat
  // before reading it.
  if (!type.pbFormat || !IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) || type.cbFormat < 16) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

HRESULT SettingsOf(IWMStreamConfig* config, StreamSettings* settings) {
  if (!config || !settings) return E_POINTER;
  IMcStreamSettings* own = nullptr;
  if (FAILED(config->QueryInterface(IID_IMcStreamSettings, reinterpret_cast<void**>(&own))) || !own)
    return E_INVALIDARG;
  *settings = own->Settings();
  // The record was copied first, because the object it came from may not outlive this release.
  own->Release();
  return S_OK;
}

}  // namespace wmrt
