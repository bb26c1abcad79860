// The Windows Media format runtime ("wmvcore.dll"): profiles of an ASF file's streams, the stream
// configurations with their media types, encoder settings and property vaults, and the information
// about the codecs the runtime encodes. Programs load the runtime by name and call its exported
// WMCreateProfileManager.
#pragma once

#include <DirectShow/DShow.h>

// The media type of a stream: the streaming layer's record. GetMediaType fills a caller's buffer with
// the record followed by its format block, to which pbFormat points.
typedef AM_MEDIA_TYPE WM_MEDIA_TYPE;

typedef enum WMT_ATTR_DATATYPE {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
  WMT_TYPE_GUID = 6
} WMT_ATTR_DATATYPE;

typedef enum WMT_VERSION {
  WMT_VER_4_0 = 0x00040000,
  WMT_VER_7_0 = 0x00070000,
  WMT_VER_8_0 = 0x00080000,
  WMT_VER_9_0 = 0x00090000
} WMT_VERSION;

// A buffer given to GetMediaType was too small for the type.
#define ASF_E_BUFFERTOOSMALL ((HRESULT)0xC00D07D2L)

// Stream major types are the streaming layer's.
#define WMMEDIATYPE_Video MEDIATYPE_Video
#define WMMEDIATYPE_Audio MEDIATYPE_Audio
#define WMFORMAT_VideoInfo FORMAT_VideoInfo
#define WMFORMAT_WaveFormatEx FORMAT_WaveFormatEx

// Codec subtypes: the FourCC or format tag in the FourCC GUID form.
MC_FOURCC_GUID(WMMEDIASUBTYPE_WMV1, 0x31564D57);        // 'WMV1', Windows Media Video 7
MC_FOURCC_GUID(WMMEDIASUBTYPE_WMV2, 0x32564D57);        // 'WMV2', Windows Media Video 8
MC_FOURCC_GUID(WMMEDIASUBTYPE_WMAudioV1, 0x00000160);   // Windows Media Audio 1
MC_FOURCC_GUID(WMMEDIASUBTYPE_WMAudioV2, 0x00000161);   // Windows Media Audio 2

// Names of the stream and codec properties (IWMPropertyVault, IWMCodecInfo3::GetCodecProp).
static const WCHAR g_wszVBREnabled[] = L"_VBRENABLED";          // BOOL: quality-based variable bit rate
static const WCHAR g_wszVBRQuality[] = L"_VBRQUALITY";          // DWORD 0..100
static const WCHAR g_wszVBRBitrateMax[] = L"_RMAX";             // DWORD bit/s, 0: no peak
static const WCHAR g_wszVBRBufferWindowMax[] = L"_BMAX";        // DWORD ms, 0: no peak
static const WCHAR g_wszComplexityEx[] = L"_COMPLEXITYEX";      // DWORD 0.._COMPLEXITYEXMAX
static const WCHAR g_wszComplexityMax[] = L"_COMPLEXITYEXMAX";  // codec: DWORD
static const WCHAR g_wszIsVBRSupported[] = L"_ISVBRSUPPORTED";  // codec: BOOL

// {96406BCE-2B2B-11D3-B36B-00C04F6108FF}
MC_INTERFACE_IID(IWMMediaProps, 0x96406BCE, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
struct IWMMediaProps : public IUnknown {
  // The stream's major type.
  STDMETHOD(GetType)(GUID* pguidType) = 0;
  // Null pType: *pcbType gets the size needed. A smaller buffer: ASF_E_BUFFERTOOSMALL.
  STDMETHOD(GetMediaType)(WM_MEDIA_TYPE* pType, DWORD* pcbType) = 0;
  // Copies the type and its format; the major type must be the stream's.
  STDMETHOD(SetMediaType)(WM_MEDIA_TYPE* pType) = 0;
};

// {96406BCF-2B2B-11D3-B36B-00C04F6108FF}
MC_INTERFACE_IID(IWMVideoMediaProps, 0x96406BCF, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
struct IWMVideoMediaProps : public IWMMediaProps {
  // The longest time between key frames, in 100 ns.
  STDMETHOD(GetMaxKeyFrameSpacing)(LONGLONG* pllTime) = 0;
  STDMETHOD(SetMaxKeyFrameSpacing)(LONGLONG llTime) = 0;
  // 0 (smooth motion) .. 100 (sharp pictures).
  STDMETHOD(GetQuality)(DWORD* pdwQuality) = 0;
  STDMETHOD(SetQuality)(DWORD dwQuality) = 0;
};

// {96406BDC-2B2B-11D3-B36B-00C04F6108FF}
MC_INTERFACE_IID(IWMStreamConfig, 0x96406BDC, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
struct IWMStreamConfig : public IUnknown {
  STDMETHOD(GetStreamType)(GUID* pguidStreamType) = 0;
  STDMETHOD(GetStreamNumber)(WORD* pwStreamNum) = 0;
  // 1..63.
  STDMETHOD(SetStreamNumber)(WORD wStreamNum) = 0;
  // Null pwszName: *pcchName gets the length with the terminator.
  STDMETHOD(GetStreamName)(WCHAR* pwszStreamName, WORD* pcchStreamName) = 0;
  STDMETHOD(SetStreamName)(WCHAR* pwszStreamName) = 0;
  STDMETHOD(GetConnectionName)(WCHAR* pwszInputName, WORD* pcchInputName) = 0;
  STDMETHOD(SetConnectionName)(WCHAR* pwszInputName) = 0;
  // Bits per second.
  STDMETHOD(GetBitrate)(DWORD* pdwBitrate) = 0;
  STDMETHOD(SetBitrate)(DWORD pdwBitrate) = 0;
  // Milliseconds; 0xFFFFFFFF: the writer's default.
  STDMETHOD(GetBufferWindow)(DWORD* pmsBufferWindow) = 0;
  STDMETHOD(SetBufferWindow)(DWORD msBufferWindow) = 0;
};

// {72995A79-5090-42A4-9C8C-D9D0B6D34BE5}
MC_INTERFACE_IID(IWMPropertyVault, 0x72995A79, 0x5090, 0x42A4, 0x9C, 0x8C, 0xD9, 0xD0, 0xB6, 0xD3, 0x4B, 0xE5);
struct IWMPropertyVault : public IUnknown {
  STDMETHOD(GetPropertyCount)(DWORD* pdwCount) = 0;
  // Null pValue: *pdwSize gets the size. Unknown name: E_INVALIDARG.
  STDMETHOD(GetPropertyByName)(const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) = 0;
  STDMETHOD(SetProperty)(const WCHAR* pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue, DWORD dwSize) = 0;
  STDMETHOD(GetPropertyByIndex)(DWORD dwIndex, WCHAR* pszName, DWORD* pdwNameLen, WMT_ATTR_DATATYPE* pType,
                                BYTE* pValue, DWORD* pdwSize) = 0;
  STDMETHOD(CopyPropertiesFrom)(IWMPropertyVault* pIWMPropertyVault) = 0;
  STDMETHOD(Clear)() = 0;
};

// {96406BDB-2B2B-11D3-B36B-00C04F6108FF}
MC_INTERFACE_IID(IWMProfile, 0x96406BDB, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
struct IWMProfile : public IUnknown {
  STDMETHOD(GetVersion)(WMT_VERSION* pdwVersion) = 0;
  STDMETHOD(GetName)(WCHAR* pwszName, DWORD* pcchName) = 0;
  STDMETHOD(SetName)(const WCHAR* pwszName) = 0;
  STDMETHOD(GetDescription)(WCHAR* pwszDescription, DWORD* pcchDescription) = 0;
  STDMETHOD(SetDescription)(const WCHAR* pwszDescription) = 0;
  STDMETHOD(GetStreamCount)(DWORD* pcStreams) = 0;
  // A copy of the stream's configuration: changes reach the profile through ReconfigStream.
  STDMETHOD(GetStream)(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) = 0;
  STDMETHOD(GetStreamByNumber)(WORD wStreamNum, IWMStreamConfig** ppConfig) = 0;
  STDMETHOD(RemoveStream)(IWMStreamConfig* pConfig) = 0;
  STDMETHOD(RemoveStreamByNumber)(WORD wStreamNum) = 0;
  // Adds a copy; the stream number must be new.
  STDMETHOD(AddStream)(IWMStreamConfig* pConfig) = 0;
  // Replaces the stream of the same number with a copy; a configuration the runtime cannot encode
  // is refused and the profile keeps the old one.
  STDMETHOD(ReconfigStream)(IWMStreamConfig* pConfig) = 0;
  // A configuration of the codec's first format for the major type, with the next free number.
  STDMETHOD(CreateNewStream)(REFGUID guidStreamType, IWMStreamConfig** ppConfig) = 0;
};

// {D16679F2-6CA0-472D-8D31-2F5D55AEE155}
MC_INTERFACE_IID(IWMProfileManager, 0xD16679F2, 0x6CA0, 0x472D, 0x8D, 0x31, 0x2F, 0x5D, 0x55, 0xAE, 0xE1, 0x55);
struct IWMProfileManager : public IUnknown {
  STDMETHOD(CreateEmptyProfile)(WMT_VERSION dwVersion, IWMProfile** ppProfile) = 0;
};

// {A970F41E-34DE-4A98-B3BA-E4B3CA7528F0}
MC_INTERFACE_IID(IWMCodecInfo, 0xA970F41E, 0x34DE, 0x4A98, 0xB3, 0xBA, 0xE4, 0xB3, 0xCA, 0x75, 0x28, 0xF0);
struct IWMCodecInfo : public IUnknown {
  // The codecs of a major type that the runtime encodes.
  STDMETHOD(GetCodecInfoCount)(REFGUID guidType, DWORD* pcCodecs) = 0;
  STDMETHOD(GetCodecFormatCount)(REFGUID guidType, DWORD dwCodecIndex, DWORD* pcFormat) = 0;
  // A new stream configuration of the format.
  STDMETHOD(GetCodecFormat)(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                            IWMStreamConfig** ppIStreamConfig) = 0;
};

// {AA65E273-B686-4056-91EC-DD768D4DF710}
MC_INTERFACE_IID(IWMCodecInfo2, 0xAA65E273, 0xB686, 0x4056, 0x91, 0xEC, 0xDD, 0x76, 0x8D, 0x4D, 0xF7, 0x10);
struct IWMCodecInfo2 : public IWMCodecInfo {
  // Null wszName: *pcchName gets the length with the terminator.
  STDMETHOD(GetCodecName)(REFGUID guidType, DWORD dwCodecIndex, WCHAR* wszName, DWORD* pcchName) = 0;
  STDMETHOD(GetCodecFormatDesc)(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                IWMStreamConfig** ppIStreamConfig, WCHAR* wszDesc, DWORD* pcchDesc) = 0;
};

// {7E51F487-4D93-4F98-8AB4-27D0565ADC51}
MC_INTERFACE_IID(IWMCodecInfo3, 0x7E51F487, 0x4D93, 0x4F98, 0x8A, 0xB4, 0x27, 0xD0, 0x56, 0x5A, 0xDC, 0x51);
struct IWMCodecInfo3 : public IWMCodecInfo2 {
  // A property of the codec (g_wszIsVBRSupported, g_wszComplexityMax). Null pValue: *pdwSize gets
  // the size. Unknown name: E_INVALIDARG.
  STDMETHOD(GetCodecProp)(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType,
                          BYTE* pValue, DWORD* pdwSize) = 0;
};

extern "C" {
// Exported by the runtime module.
HRESULT STDMETHODCALLTYPE WMCreateProfileManager(IWMProfileManager** ppProfileManager);
}
typedef HRESULT(STDMETHODCALLTYPE* PFN_WMCreateProfileManager)(IWMProfileManager** ppProfileManager);
