// A profile: the streams an ASF file holds, with a name and a description.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>

#include <vector>

#include "StreamSettings.h"

class CWMProfile : public CUnknown, public IWMProfile {
 public:
  // A new profile with a reference for the caller.
  static HRESULT Create(WMT_VERSION version, const std::vector<wmrt::StreamSettings>& streams,
                        IWMProfile** ppProfile);
  CWMProfile(WMT_VERSION version, const std::vector<wmrt::StreamSettings>& streams);

  // The streams of any profile this runtime made; E_INVALIDARG for another object.
  static HRESULT StreamsOf(IWMProfile* profile, std::vector<wmrt::StreamSettings>* streams);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP GetVersion(WMT_VERSION* pdwVersion) override;
  STDMETHODIMP GetName(WCHAR* pwszName, DWORD* pcchName) override;
  STDMETHODIMP SetName(const WCHAR* pwszName) override;
  STDMETHODIMP GetDescription(WCHAR* pwszDescription, DWORD* pcchDescription) override;
  STDMETHODIMP SetDescription(const WCHAR* pwszDescription) override;
  STDMETHODIMP GetStreamCount(DWORD* pcStreams) override;
  STDMETHODIMP GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) override;
  STDMETHODIMP GetStreamByNumber(WORD wStreamNum, IWMStreamConfig** ppConfig) override;
  STDMETHODIMP RemoveStream(IWMStreamConfig* pConfig) override;
  STDMETHODIMP RemoveStreamByNumber(WORD wStreamNum) override;
  STDMETHODIMP AddStream(IWMStreamConfig* pConfig) override;
  STDMETHODIMP ReconfigStream(IWMStreamConfig* pConfig) override;
  STDMETHODIMP CreateNewStream(REFGUID guidStreamType, IWMStreamConfig** ppConfig) override;

 private:
  int IndexOf(WORD number) const;

  CCritSec m_lock;
  WMT_VERSION m_version;
  std::wstring m_name;
  std::wstring m_description;
  std::vector<wmrt::StreamSettings> m_streams;
};
