/*
 * Supplies the COM moniker entry points on top of CDeviceMoniker, together with a bind context.
 * Parsing and binding are handed to the moniker itself, while the bind context only stores options
 * and holds references for its user. Objects registered with it stay alive until they are revoked,
 * replaced or released, or until the context is destroyed.
 */
#include <DirectShow/DShow.h>

#include "CDeviceMoniker.h"

#include <map>
#include <string>
#include <vector>

extern "C" HRESULT MkParseDisplayName(LPBC, LPCOLESTR szUserName, ULONG* pchEaten, LPMONIKER* ppmk) {
  if (!szUserName || !pchEaten || !ppmk) return E_POINTER;
  *pchEaten = 0;
  *ppmk = CDeviceMoniker::FromDisplayName(szUserName, pchEaten);
  // A name that FromDisplayName does not recognize gives a null moniker and becomes a syntax
  // error.
  return *ppmk ? S_OK : MK_E_SYNTAX;
}

extern "C" HRESULT BindMoniker(LPMONIKER pmk, DWORD, REFIID iidResult, LPVOID* ppvResult) {
  if (!pmk || !ppvResult) return E_POINTER;
  // Binding runs without a bind context and without a moniker to the left.
  return pmk->BindToObject(nullptr, nullptr, iidResult, ppvResult);
}

namespace {

// A bind context: bind options, objects kept alive for the binding, and named object parameters.
class CBindCtx : public CUnknown, public IBindCtx {
 public:
  explicit CBindCtx(HRESULT* phr) : CUnknown(L"Bind context", nullptr, phr) {
    m_opts.cbStruct = sizeof(BIND_OPTS);
    m_opts.grfFlags = 0;
    m_opts.grfMode = 0x2;  // STGM_READWRITE
    m_opts.dwTickCountDeadline = 0;
  }
  ~CBindCtx() override {
    ReleaseBoundObjects();
    for (auto& p : m_params) p.second->Release();
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IBindCtx) return GetInterface(static_cast<IBindCtx*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP RegisterObjectBound(IUnknown* punk) override {
    if (!punk) return E_INVALIDARG;
    // Registering the same object twice stores it twice with two references; RevokeObjectBound
    // then removes one entry per call.
    punk->AddRef();
    m_bound.push_back(punk);
    return S_OK;
  }
  STDMETHODIMP RevokeObjectBound(IUnknown* punk) override {
    for (auto it = m_bound.begin(); it != m_bound.end(); ++it) {
      // Objects are compared by pointer value, so the caller must pass the same interface pointer
      // it registered.
      if (*it == punk) {
        punk->Release();
        m_bound.erase(it);
        return S_OK;
      }
    }
    return MK_E_NOTBOUND_LOCAL;
  }
  STDMETHODIMP ReleaseBoundObjects() override {
    for (IUnknown* p : m_bound) p->Release();
    m_bound.clear();
    return S_OK;
  }
  STDMETHODIMP SetBindOptions(BIND_OPTS* pbindopts) override {
    if (!pbindopts) return E_POINTER;
    if (pbindopts->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
    // A larger structure is accepted, but only the BIND_OPTS part is copied. The size is then
    // reset to describe what is actually stored.
    m_opts = *pbindopts;
    m_opts.cbStruct = sizeof(BIND_OPTS);
    return S_OK;
  }
  STDMETHODIMP GetBindOptions(BIND_OPTS* pbindopts) override {
    if (!pbindopts) return E_POINTER;
    if (pbindopts->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
    *pbindopts = m_opts;
    return S_OK;
  }
  // There is no running object table in this process model.
  STDMETHODIMP GetRunningObjectTable(void** pprot) override {
    if (pprot) *pprot = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP RegisterObjectParam(LPOLESTR pszKey, IUnknown* punk) override {
    if (!pszKey || !punk) return E_INVALIDARG;
    // The new reference is taken before the old one is released; otherwise registering the same
    // object again under its key could destroy it in between.
    punk->AddRef();
    // Keys are compared as whole strings, with case being significant.
    auto it = m_params.find(pszKey);
    if (it != m_params.end()) {
      it->second->Release();
      it->second = punk;
    } else {
      m_params[pszKey] = punk;
    }
    return S_OK;
  }
  STDMETHODIMP GetObjectParam(LPOLESTR pszKey, IUnknown** ppunk) override {
    if (!pszKey || !ppunk) return E_POINTER;
    *ppunk = nullptr;
    auto it = m_params.find(pszKey);
    if (it == m_params.end()) return E_FAIL;
    *ppunk = it->second;
    (*ppunk)->AddRef();
    return S_OK;
  }
  STDMETHODIMP EnumObjectParam(void** ppenum) override {
    if (ppenum) *ppenum = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP RevokeObjectParam(LPOLESTR pszKey) override {
    if (!pszKey) return E_POINTER;
    auto it = m_params.find(pszKey);
    // An unknown key is S_FALSE here, a success code, whereas GetObjectParam fails with E_FAIL for
    // it.
    if (it == m_params.end()) return S_FALSE;
    it->second->Release();
    m_params.erase(it);
    return S_OK;
  }

 private:
  static constexpr HRESULT MK_E_NOTBOUND_LOCAL = MC_HR(0x800401E9L);
  BIND_OPTS m_opts;
  std::vector<IUnknown*> m_bound;
  std::map<std::wstring, IUnknown*> m_params;
};

}  // namespace

extern "C" HRESULT CreateBindCtx(DWORD reserved, LPBC* ppbc) {
  if (!ppbc) return E_POINTER;
  *ppbc = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  HRESULT hr = S_OK;
  auto* p = new CBindCtx(&hr);
  // The interface query fills ppbc and supplies the caller's reference.
  return p->NonDelegatingQueryInterface(IID_IBindCtx, reinterpret_cast<void**>(ppbc));
}
