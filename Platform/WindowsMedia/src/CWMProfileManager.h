// The profile manager: new profiles, and the information about the codecs the runtime encodes.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>
#include <WindowsMedia/WmSdk.h>

// Serves two interfaces from one object: IWMProfileManager for making profiles and IWMCodecInfo3
// for listing what can be encoded. Create returns it with a reference for the caller, who reaches
// the codec side through QueryInterface. The codec calls go from counts to single entries, by
// type, codec index and format index.
class CWMProfileManager : public CUnknown, public IWMProfileManager, public IWMCodecInfo3 {
 public:
  static HRESULT Create(IWMProfileManager** ppManager);
  CWMProfileManager();

  // Both interfaces bring in IUnknown; the macro defines its methods once for them.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IWMProfileManager
  STDMETHODIMP CreateEmptyProfile(WMT_VERSION dwVersion, IWMProfile** ppProfile) override;

  // IWMCodecInfo3
  STDMETHODIMP GetCodecInfoCount(REFGUID guidType, DWORD* pcCodecs) override;
  STDMETHODIMP GetCodecFormatCount(REFGUID guidType, DWORD dwCodecIndex, DWORD* pcFormat) override;
  STDMETHODIMP GetCodecFormat(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                              IWMStreamConfig** ppIStreamConfig) override;
  STDMETHODIMP GetCodecName(REFGUID guidType, DWORD dwCodecIndex, WCHAR* wszName, DWORD* pcchName) override;
  STDMETHODIMP GetCodecFormatDesc(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                  IWMStreamConfig** ppIStreamConfig, WCHAR* wszDesc, DWORD* pcchDesc) override;
  STDMETHODIMP GetCodecProp(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType,
                            BYTE* pValue, DWORD* pdwSize) override;
};
