/*
 * Provides the object through which callers reach the container tree. Initialize has to succeed
 * first: it collects the system's description once, and GetRootContainer then hands out that same
 * root on each call. The provider holds its own reference to the root, so a root given to a caller
 * stays valid after the provider is gone.
 */
#include <SysInfo/DxDiag.h>

#include <Win32/Interlocked.h>

#include "LinuxSystemInfo.h"

namespace {

class DxDiagProvider : public IDxDiagProvider {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDxDiagProvider) {
      *object = static_cast<IDxDiagProvider*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return refs;
  }
  STDMETHODIMP Initialize(DXDIAG_INIT_PARAMS* params) override {
    if (params == nullptr) return E_POINTER;
    if (params->dwSize != sizeof(DXDIAG_INIT_PARAMS) && params->dwSize != 16) return E_INVALIDARG;
    if (params->dwDxDiagHeaderVersion != DXDIAG_DX9_SDK_VERSION) return E_INVALIDARG;
    // A second call after a successful one fails and keeps the collected tree. A call refused by
    // the checks above stores nothing, so it can be repeated with corrected parameters.
    if (m_root != nullptr) return E_FAIL;
    m_root = CollectSystemInfo();
    return S_OK;
  }
  STDMETHODIMP GetRootContainer(IDxDiagContainer** root) override {
    if (root == nullptr) return E_POINTER;
    *root = m_root;
    // The output has already been set to null in this case, so a caller that ignores the result
    // finds no stale pointer.
    if (m_root == nullptr) return E_FAIL;
    m_root->AddRef();
    return S_OK;
  }

 private:
  ~DxDiagProvider() {
    if (m_root != nullptr) m_root->Release();
  }
  volatile LONG m_refs = 1;
  DxDiagContainer* m_root = nullptr;
};

}  // namespace

HRESULT DxDiagCreateProvider(IDxDiagProvider** provider) {
  if (provider == nullptr) return E_POINTER;
  *provider = new DxDiagProvider();
  return S_OK;
}
