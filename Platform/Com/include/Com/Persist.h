// IPersist, IPersistStream and IPersistFile: objects that save to and load from streams and files.
#pragma once

#include <Win32/Unknown.h>
#include "Stream.h"

// {0000010C-0000-0000-C000-000000000046}
MC_INTERFACE_IID(IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// Each interface here ends in pure virtual methods, and their order of declaration sets the vtable
// slots, so methods can't be reordered or inserted without breaking callers built against the old
// layout.
struct IPersist : public IUnknown {
  STDMETHOD(GetClassID)(CLSID* pClassID) = 0;
};

// {00000109-0000-0000-C000-000000000046}
MC_INTERFACE_IID(IPersistStream, 0x00000109, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IPersistStream : public IPersist {
  // By COM convention the answer is S_OK for changed and S_FALSE for unchanged; both pass
  // SUCCEEDED, so compare with S_OK.
  STDMETHOD(IsDirty)() = 0;
  STDMETHOD(Load)(IStream* pStm) = 0;
  STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) = 0;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pcbSize) = 0;
};

// {0000010B-0000-0000-C000-000000000046}
MC_INTERFACE_IID(IPersistFile, 0x0000010B, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IPersistFile : public IPersist {
  STDMETHOD(IsDirty)() = 0;
  STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) = 0;
  STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) = 0;
  STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) = 0;
  // By COM convention the string comes back as task memory, which the caller releases with
  // CoTaskMemFree.
  STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) = 0;
};
