// CComPtr and CComQIPtr: interface pointers that release what they hold.
#pragma once

#include "Com.h"

#include <cstddef>
#include <memory>

// Holds one counted reference to a COM interface and drops it when the holder is destroyed,
// reassigned or has its address taken. CComPtr accepts pointers of its own type and adds a
// reference, while Attach and Detach move one without counting. CComQIPtr builds on it by asking
// another interface for T through Query, and stays null when the object refuses. The pointer is
// the public member p, so code that writes it directly must keep the count itself.
template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(T* p) noexcept : p(p) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* other) noexcept {
    if (other != p) {
      // The new reference is taken before the old one is dropped, because the old object may be
      // what keeps the new one alive.
      if (other) other->AddRef();
      Release();
      p = other;
    }
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    // addressof is needed because this class's own operator& would release the interface.
    if (this != std::addressof(other)) {
      Release();
      p = other.p;
      other.p = nullptr;
    }
    return *this;
  }

  operator T*() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  T* operator->() const noexcept { return p; }
  // For out arguments: the held interface is released first.
  T** operator&() noexcept {
    Release();
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator==(T* other) const noexcept { return p == other; }
  bool operator!=(T* other) const noexcept { return p != other; }

  void Release() noexcept {
    T* old = p;
    if (old) {
      // Cleared before the call, so code that runs inside the object's Release and comes back to
      // this holder finds null instead of a dying pointer.
      p = nullptr;
      old->Release();
    }
  }
  void Attach(T* other) noexcept {
    Release();
    p = other;
  }
  T* Detach() noexcept {
    T* old = p;
    p = nullptr;
    return old;
  }
  HRESULT CopyTo(T** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    return p ? p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp)) : E_POINTER;
  }
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    Release();
    return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
  }
  // Same object: both answer the same IUnknown.
  bool IsEqualObject(IUnknown* other) const noexcept {
    if (!p && !other) return true;
    if (!p || !other) return false;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // A refused query leaves null, and two nulls at this point must not count as the same object.
    const bool same = a && a == b;
    if (a) a->Release();
    if (b) b->Release();
    return same;
  }

  T* p = nullptr;
};

// A CComPtr filled by asking any interface for T.
template <class T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(T* p) noexcept : CComPtr<T>(p) {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  CComQIPtr(IUnknown* unknown) noexcept { Query(unknown); }
  template <class Other, typename = decltype(static_cast<IUnknown*>(static_cast<Other*>(nullptr)))>
  CComQIPtr(const CComPtr<Other>& other) noexcept {
    Query(other.p);
  }

  CComQIPtr& operator=(T* other) noexcept {
    CComPtr<T>::operator=(other);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* unknown) noexcept {
    // The query runs while the old interface is still held; Attach then releases it, even when the
    // query gave null.
    CComQIPtr fresh(unknown);
    this->Attach(fresh.Detach());
    return *this;
  }

 private:
  // Overwrites p without releasing it, so it is called just from constructors, where p is still
  // null.
  void Query(IUnknown* unknown) noexcept {
    if (unknown) unknown->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&this->p));
  }
};

// For IUnknown the query is for the object's identity.
template <>
class CComQIPtr<IUnknown> : public CComPtr<IUnknown> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<IUnknown>(other.p) {}
  // With T as IUnknown, the T* and IUnknown* constructors of the general template would have one
  // signature, so this specialisation keeps the querying one.
  CComQIPtr(IUnknown* unknown) noexcept { Query(unknown); }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<IUnknown>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* unknown) noexcept {
    CComQIPtr fresh(unknown);
    Attach(fresh.Detach());
    return *this;
  }

 private:
  void Query(IUnknown* unknown) noexcept {
    if (unknown) unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&p));
  }
};
