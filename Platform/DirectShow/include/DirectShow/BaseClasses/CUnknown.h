// Reference-counted object base with aggregation support and a count of live objects
// (the count answers DllCanUnloadNow).
#pragma once

#include <DirectShow/DShow.h>
#include <Win32/Windows.h>

// The inner unknown of an aggregatable object.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts every live object of the module.
class CBaseObject {
 public:
  explicit CBaseObject(LPCTSTR pName);
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;
  virtual ~CBaseObject();
  // Number of objects alive in this module.
  static LONG ObjectsActive();
  LPCTSTR Name() const { return m_pName; }

 private:
  LPCTSTR m_pName;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  // pUnk is the outer unknown when aggregated, null otherwise.
  CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr = nullptr);
  virtual ~CUnknown();

  // Returns IUnknown itself; derived classes answer their interfaces and call this last.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  // Deletes the object when the count reaches zero.
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // The unknown that outside callers see: the outer one when aggregated.
  LPUNKNOWN GetOwner() const { return m_pUnknown; }
  // The object's own IUnknown, whose calls go to the non-delegating methods (what an aggregator holds).
  LPUNKNOWN GetInner() { return &m_inner; }

 protected:
  volatile LONG m_cRef;

 private:
  struct InnerUnknown : public IUnknown {
    explicit InnerUnknown(CUnknown* object) : m_object(object) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      return m_object->NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_object->NonDelegatingAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_object->NonDelegatingRelease(); }
    CUnknown* m_object;
  };

  InnerUnknown m_inner{this};
  LPUNKNOWN m_pUnknown;
};

// Hands out an interface pointer after taking a reference on it.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// The delegating IUnknown of a class that derives from CUnknown and from interfaces.
#define DECLARE_IUNKNOWN                                                        \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {              \
    return GetOwner()->QueryInterface(riid, ppv);                               \
  }                                                                             \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }     \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

// Adds and releases a reference on an optional interface pointer.
template <class T> inline void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}
