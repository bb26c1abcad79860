// One stream's configuration: number, names, bit rate, buffer window, media type, the video
// encoder's quality and key-frame spacing, and the property vault of encoder settings.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>

#include "StreamSettings.h"

// COM object around one StreamSettings record. Each call locks for itself, so reading two fields
// takes two separate locks and another thread's change can fall between them. IWMVideoMediaProps
// extends IWMMediaProps, so one set of methods answers both, though the video interface is offered
// for video streams only.
class CWMStreamConfig : public CUnknown,
                        public IWMStreamConfig,
                        public IWMVideoMediaProps,
                        public IWMPropertyVault,
                        public IMcStreamSettings {
 public:
  // A new configuration with a reference for the caller.
  static HRESULT Create(const wmrt::StreamSettings& settings, IWMStreamConfig** ppConfig);
  // Copies the settings and leaves the reference count at zero; Create adds the first reference.
  explicit CWMStreamConfig(const wmrt::StreamSettings& settings);

  // Each interface base brings its own IUnknown methods. The macro overrides them all by
  // forwarding to the owner, which is the object itself, as it is created without an outer one.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IWMStreamConfig
  STDMETHODIMP GetStreamType(GUID* pguidStreamType) override;
  STDMETHODIMP GetStreamNumber(WORD* pwStreamNum) override;
  STDMETHODIMP SetStreamNumber(WORD wStreamNum) override;
  STDMETHODIMP GetStreamName(WCHAR* pwszStreamName, WORD* pcchStreamName) override;
  STDMETHODIMP SetStreamName(WCHAR* pwszStreamName) override;
  STDMETHODIMP GetConnectionName(WCHAR* pwszInputName, WORD* pcchInputName) override;
  STDMETHODIMP SetConnectionName(WCHAR* pwszInputName) override;
  STDMETHODIMP GetBitrate(DWORD* pdwBitrate) override;
  STDMETHODIMP SetBitrate(DWORD pdwBitrate) override;
  STDMETHODIMP GetBufferWindow(DWORD* pmsBufferWindow) override;
  STDMETHODIMP SetBufferWindow(DWORD msBufferWindow) override;

  // IWMMediaProps / IWMVideoMediaProps
  STDMETHODIMP GetType(GUID* pguidType) override;
  STDMETHODIMP GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) override;
  STDMETHODIMP SetMediaType(WM_MEDIA_TYPE* pType) override;
  STDMETHODIMP GetMaxKeyFrameSpacing(LONGLONG* pllTime) override;
  STDMETHODIMP SetMaxKeyFrameSpacing(LONGLONG llTime) override;
  STDMETHODIMP GetQuality(DWORD* pdwQuality) override;
  STDMETHODIMP SetQuality(DWORD dwQuality) override;

  // IWMPropertyVault
  STDMETHODIMP GetPropertyCount(DWORD* pdwCount) override;
  STDMETHODIMP GetPropertyByName(const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                 DWORD* pdwSize) override;
  STDMETHODIMP SetProperty(const WCHAR* pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue, DWORD dwSize) override;
  STDMETHODIMP GetPropertyByIndex(DWORD dwIndex, WCHAR* pszName, DWORD* pdwNameLen, WMT_ATTR_DATATYPE* pType,
                                  BYTE* pValue, DWORD* pdwSize) override;
  STDMETHODIMP CopyPropertiesFrom(IWMPropertyVault* pIWMPropertyVault) override;
  STDMETHODIMP Clear() override;

  // Gives a reference into the object, valid only while the caller keeps the object alive;
  // SettingsOf copies the record before it releases.
  const wmrt::StreamSettings& Settings() const override { return m_settings; }

 private:
  // Guards the fields of m_settings that have setters; type has none.
  CCritSec m_lock;
  wmrt::StreamSettings m_settings;
};
