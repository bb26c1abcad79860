// COM interfaces that the media layer needs beyond the COM contract headers:
// persistence, monikers, property bags, dispatch and property pages.
#pragma once

#include <Com/Com.h>
#include <Com/OleAuto.h>
#include <Com/Stream.h>

// ---- Dispatch --------------------------------------------------------------
typedef LONG DISPID;
typedef DISPID MEMBERID;
struct ITypeInfo;

// Arguments are stored last to first: for a call f(a, b), rgvarg[0] holds b and rgvarg[1] holds a.
// Named arguments come first in the array and are counted in cArgs too.
typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

// An error is given either in wCode or in scode, with the other one zero. The receiver owns the
// three strings and frees them with SysFreeString.
typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  // When this is set, the strings may not be filled in yet; the receiver calls it with the
  // structure before reading them.
  HRESULT(STDAPICALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO;

#ifndef MC_IDISPATCH_DECLARED
#define MC_IDISPATCH_DECLARED
// {00020400-0000-0000-C000-000000000046}
MC_INTERFACE_IID(IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IDispatch : public IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) = 0;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // The first name is the member and the following ones are its parameters, so the ids come back
  // in that same order.
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
#endif

// ---- Persistence -----------------------------------------------------------
#include <Com/Persist.h>

// ---- Property bags ---------------------------------------------------------
#ifndef MC_IPROPERTYBAG_DECLARED
#define MC_IPROPERTYBAG_DECLARED
// {3127CA40-446E-11CE-8135-00AA004BB851}
MC_INTERFACE_IID(IErrorLog, 0x3127CA40, 0x446E, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
struct IErrorLog : public IUnknown {
  STDMETHOD(AddError)(LPCOLESTR pszPropName, EXCEPINFO* pExcepInfo) = 0;
};

// {55272A00-42CB-11CE-8135-00AA004BB851}
MC_INTERFACE_IID(IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
struct IPropertyBag : public IUnknown {
  // The type set in pVar on entry asks for a conversion, and VT_EMPTY accepts the value as stored.
  // Initialise the variant before the call and clear it afterwards, because it can own a string.
  STDMETHOD(Read)(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
  STDMETHOD(Write)(LPCOLESTR pszPropName, VARIANT* pVar) = 0;
};
#endif

// ---- Monikers --------------------------------------------------------------
#ifndef MC_IMONIKER_DECLARED
#define MC_IMONIKER_DECLARED
// Declared ahead because IEnumMoniker returns these pointers before the full interface is defined
// below.
struct IMoniker;

typedef struct tagBIND_OPTS {
  // The caller sets this to the size of the structure before passing it, which is how the bind
  // context knows the fields it may touch.
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
} BIND_OPTS;

// {00000102-0000-0000-C000-000000000046}
MC_INTERFACE_IID(IEnumMoniker, 0x00000102, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IEnumMoniker : public IUnknown {
  // S_OK means that the full celt items were delivered and S_FALSE that fewer were, so loop while
  // the result equals S_OK. Each pointer received has to be released, and pceltFetched may be null
  // only when celt is 1.
  STDMETHOD(Next)(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) = 0;
  STDMETHOD(Skip)(ULONG celt) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumMoniker** ppenum) = 0;
};

// {00000100-0000-0000-C000-000000000046}
MC_INTERFACE_IID(IEnumUnknown, 0x00000100, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IEnumUnknown : public IUnknown {
  STDMETHOD(Next)(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) = 0;
  STDMETHOD(Skip)(ULONG celt) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumUnknown** ppenum) = 0;
};

// Bind contexts here carry only bind options and named object parameters.
// {0000000E-0000-0000-C000-000000000046}
MC_INTERFACE_IID(IBindCtx, 0x0000000E, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IBindCtx : public IUnknown {
  STDMETHOD(RegisterObjectBound)(IUnknown* punk) = 0;
  STDMETHOD(RevokeObjectBound)(IUnknown* punk) = 0;
  STDMETHOD(ReleaseBoundObjects)() = 0;
  STDMETHOD(SetBindOptions)(BIND_OPTS* pbindopts) = 0;
  STDMETHOD(GetBindOptions)(BIND_OPTS* pbindopts) = 0;
  // An untyped pointer keeps the running object table's interface out of this header;
  // EnumObjectParam below does the same for its enumerator.
  STDMETHOD(GetRunningObjectTable)(void** pprot) = 0;
  STDMETHOD(RegisterObjectParam)(LPOLESTR pszKey, IUnknown* punk) = 0;
  STDMETHOD(GetObjectParam)(LPOLESTR pszKey, IUnknown** ppunk) = 0;
  STDMETHOD(EnumObjectParam)(void** ppenum) = 0;
  STDMETHOD(RevokeObjectParam)(LPOLESTR pszKey) = 0;
};
typedef IBindCtx* LPBC;

// {0000000F-0000-0000-C000-000000000046}
MC_INTERFACE_IID(IMoniker, 0x0000000F, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// Inherits from IPersistStream, so a moniker can also be saved and loaded; those methods precede
// BindToObject in the vtable.
struct IMoniker : public IPersistStream {
  // For a device or filter moniker this creates the filter itself, whereas BindToStorage gives
  // access to its property bag without creating it.
  STDMETHOD(BindToObject)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) = 0;
  STDMETHOD(BindToStorage)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) = 0;
  STDMETHOD(Reduce)(IBindCtx* pbc, DWORD dwReduceHowFar, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) = 0;
  STDMETHOD(ComposeWith)(IMoniker* pmkRight, BOOL fOnlyIfNotGeneric, IMoniker** ppmkComposite) = 0;
  STDMETHOD(Enum)(BOOL fForward, IEnumMoniker** ppenumMoniker) = 0;
  // Answers with S_OK or S_FALSE, both of them success codes, so compare with S_OK.
  STDMETHOD(IsEqual)(IMoniker* pmkOtherMoniker) = 0;
  STDMETHOD(Hash)(DWORD* pdwHash) = 0;
  STDMETHOD(IsRunning)(IBindCtx* pbc, IMoniker* pmkToLeft, IMoniker* pmkNewlyRunning) = 0;
  STDMETHOD(GetTimeOfLastChange)(IBindCtx* pbc, IMoniker* pmkToLeft, FILETIME* pFileTime) = 0;
  STDMETHOD(Inverse)(IMoniker** ppmk) = 0;
  STDMETHOD(CommonPrefixWith)(IMoniker* pmkOther, IMoniker** ppmkPrefix) = 0;
  STDMETHOD(RelativePathTo)(IMoniker* pmkOther, IMoniker** ppmkRelPath) = 0;
  // The string is allocated for the caller, who frees it with CoTaskMemFree.
  STDMETHOD(GetDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) = 0;
  STDMETHOD(ParseDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR pszDisplayName, ULONG* pchEaten,
                              IMoniker** ppmkOut) = 0;
  STDMETHOD(IsSystemMoniker)(DWORD* pdwMksys) = 0;
};
typedef IMoniker* LPMONIKER;

#ifndef MK_E_SYNTAX
// The guard tests this name alone, so a header that defines it earlier must supply the other two
// codes as well.
#define MK_E_SYNTAX MC_HR(0x800401E4L)
#define MK_E_NOOBJECT MC_HR(0x800401E5L)
// A success code, since its top bit is clear: SUCCEEDED is true for it, unlike for the two errors
// above.
#define MK_S_REDUCED_TO_SELF MC_HR(0x000401E2L)
#endif

extern "C" {
// Monikers of the device and filter categories: parsing their display names and binding them.
HRESULT MkParseDisplayName(LPBC pbc, LPCOLESTR szUserName, ULONG* pchEaten, LPMONIKER* ppmk);
// Shortcut for creating a bind context and calling BindToObject with it.
HRESULT BindMoniker(LPMONIKER pmk, DWORD grfOpt, REFIID iidResult, LPVOID* ppvResult);
HRESULT CreateBindCtx(DWORD reserved, LPBC* ppbc);
}
#endif

// ---- Property pages --------------------------------------------------------
#ifndef MC_IPROPERTYPAGE_DECLARED
#define MC_IPROPERTYPAGE_DECLARED
// The object that fills this in allocates pElems, and the caller frees the array with
// CoTaskMemFree.
typedef struct tagCAUUID {
  ULONG cElems;
  GUID* pElems;
} CAUUID;

typedef struct tagPROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
} PROPPAGEINFO;

// The page interfaces pass only pointers to it, so a forward declaration spares this header the
// window headers.
struct tagMSG;  // the window message record (MSG)

// The window layer names TranslateAccelerator by its wide form; defined here too, so the page interfaces
// and the pages that implement them agree whichever header a source includes first.
#ifndef TranslateAccelerator
#define TranslateAccelerator TranslateAcceleratorW
#endif

// {B196B28B-BAB4-101A-B69C-00AA00341D07}
MC_INTERFACE_IID(ISpecifyPropertyPages, 0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
struct ISpecifyPropertyPages : public IUnknown {
  STDMETHOD(GetPages)(CAUUID* pPages) = 0;
};

// {B196B28C-BAB4-101A-B69C-00AA00341D07}
MC_INTERFACE_IID(IPropertyPageSite, 0xB196B28C, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
struct IPropertyPageSite : public IUnknown {
  // Takes the PROPPAGESTATUS bits below; a page reports a change here so that its frame can enable
  // the Apply button.
  STDMETHOD(OnStatusChange)(DWORD dwFlags) = 0;
  STDMETHOD(GetLocaleID)(LCID* pLocaleID) = 0;
  STDMETHOD(GetPageContainer)(IUnknown** ppUnk) = 0;
  STDMETHOD(TranslateAccelerator)(tagMSG* pMsg) = 0;
};

// {B196B28D-BAB4-101A-B69C-00AA00341D07}
MC_INTERFACE_IID(IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
// A frame normally calls SetPageSite and SetObjects before Activate creates the page's window. On
// the way out it calls Deactivate, then SetObjects with a zero count and SetPageSite with null, so
// that the references are dropped.
struct IPropertyPage : public IUnknown {
  STDMETHOD(SetPageSite)(IPropertyPageSite* pPageSite) = 0;
  STDMETHOD(Activate)(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
  STDMETHOD(Deactivate)() = 0;
  STDMETHOD(GetPageInfo)(PROPPAGEINFO* pPageInfo) = 0;
  STDMETHOD(SetObjects)(ULONG cObjects, IUnknown** ppUnk) = 0;
  STDMETHOD(Show)(UINT nCmdShow) = 0;
  STDMETHOD(Move)(LPCRECT pRect) = 0;
  // S_OK means there are changes to apply and S_FALSE means there are none, so a SUCCEEDED test
  // would report every page as dirty.
  STDMETHOD(IsPageDirty)() = 0;
  STDMETHOD(Apply)() = 0;
  STDMETHOD(Help)(LPCOLESTR pszHelpDir) = 0;
  STDMETHOD(TranslateAccelerator)(tagMSG* pMsg) = 0;
};

#define PROPPAGESTATUS_DIRTY 0x01
#define PROPPAGESTATUS_VALIDATE 0x02
#define PROPPAGESTATUS_CLEAN 0x04
#endif
