// _com_ptr_t<Interface>: a smart interface pointer; assigning another interface asks it for this one.
#pragma once

#include "Com.h"
#include "ComError.h"
#include "VariantT.h"

#include <cstddef>
#include <memory>
#include <type_traits>

// Keeps one counted interface pointer and turns other interfaces, variants and class ids into it.
// Same-type sources are only counted, while foreign ones pass through QueryFrom, which asks for
// GetIID() and leaves the pointer null on refusal instead of throwing. Most assignments build a
// temporary and Swap with it, so the new reference exists before the temporary's destructor drops
// the old one. Dereferencing an empty pointer throws _com_error(E_POINTER), whereas CreateInstance
// and QueryInterface report through their HRESULT.
template <typename Interface>
class _com_ptr_t {
 public:
  typedef Interface ThisInterface;
  static const IID& GetIID() { return __uuidof(Interface); }

  _com_ptr_t() noexcept = default;
  _com_ptr_t(Interface* p) noexcept : p_(p) { AddRefIf(); }
  // With fAddRef false the caller's reference is taken over, and the caller must not release it.
  _com_ptr_t(Interface* p, bool fAddRef) noexcept : p_(p) {
    if (fAddRef) AddRefIf();
  }
  _com_ptr_t(const _com_ptr_t& other) noexcept : p_(other.p_) { AddRefIf(); }
  _com_ptr_t(_com_ptr_t&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  template <typename Other>
  _com_ptr_t(const _com_ptr_t<Other>& other) {
    QueryFrom(other.GetInterfacePtr());
  }
  // Limits this to COM interfaces that do not derive from Interface; a derived pointer converts to
  // Interface* directly and needs no query.
  template <typename Other, typename = std::enable_if_t<std::is_base_of<IUnknown, Other>::value &&
                                                        !std::is_base_of<Interface, Other>::value>>
  _com_ptr_t(Other* other) {
    QueryFrom(other);
  }
  _com_ptr_t(const _variant_t& value) {
    IUnknown* unknown = static_cast<IUnknown*>(value);
    QueryFrom(unknown);
    // The variant's conversion hands out a reference of its own, which is dropped once QueryFrom
    // has taken the one kept here.
    if (unknown) unknown->Release();
  }
  explicit _com_ptr_t(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
    HRESULT hr = CreateInstance(clsid, outer, context);
    // A class that lacks the interface gives an empty pointer rather than an exception, so callers
    // must test for null; other failures throw.
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  ~_com_ptr_t() { ReleaseIf(); }

  _com_ptr_t& operator=(const _com_ptr_t& other) noexcept {
    if (other.p_ != p_) _com_ptr_t(other).Swap(*this);
    return *this;
  }
  _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
    // addressof avoids the overloaded operator&, which would release the source before it is
    // moved.
    if (this != std::addressof(other)) {
      ReleaseIf();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  _com_ptr_t& operator=(Interface* p) noexcept {
    if (p != p_) _com_ptr_t(p).Swap(*this);
    return *this;
  }
  template <typename Other>
  _com_ptr_t& operator=(const _com_ptr_t<Other>& other) {
    _com_ptr_t(other).Swap(*this);
    return *this;
  }
  template <typename Other, typename = std::enable_if_t<std::is_base_of<IUnknown, Other>::value &&
                                                        !std::is_base_of<Interface, Other>::value>>
  _com_ptr_t& operator=(Other* other) {
    _com_ptr_t(other).Swap(*this);
    return *this;
  }

  HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    // The old interface goes first, so it is lost even when the creation fails.
    ReleaseIf();
    if (outer) {
      // An aggregated object is made for its IUnknown and asked for the interface afterwards.
      IUnknown* inner = nullptr;
      HRESULT hr = CoCreateInstance(clsid, outer, context, IID_IUnknown, reinterpret_cast<void**>(&inner));
      if (FAILED(hr)) return hr;
      hr = inner->QueryInterface(GetIID(), reinterpret_cast<void**>(&p_));
      inner->Release();
      return hr;
    }
    return CoCreateInstance(clsid, nullptr, context, GetIID(), reinterpret_cast<void**>(&p_));
  }
  HRESULT CreateInstance(LPCOLESTR clsidText, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    CLSID clsid;
    HRESULT hr = CLSIDFromString(clsidText, &clsid);
    if (FAILED(hr)) {
      // Malformed text also empties the pointer, matching what the CLSID overload does on failure.
      ReleaseIf();
      return hr;
    }
    return CreateInstance(clsid, outer, context);
  }

  template <typename Other>
  HRESULT QueryInterface(const IID& iid, Other*& p) const noexcept {
    return QueryInterface(iid, reinterpret_cast<void**>(&p));
  }
  HRESULT QueryInterface(const IID& iid, void** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // E_POINTER therefore means either a null pp or an empty smart pointer.
    return p_ ? p_->QueryInterface(iid, pp) : E_POINTER;
  }

  void Attach(Interface* p) noexcept {
    ReleaseIf();
    p_ = p;
  }
  void Attach(Interface* p, bool fAddRef) noexcept {
    ReleaseIf();
    p_ = p;
    if (fAddRef) AddRefIf();
  }
  Interface* Detach() noexcept {
    Interface* p = p_;
    p_ = nullptr;
    return p;
  }
  // Unlike the destructor and Attach, an explicit Release on an empty pointer is an error and
  // throws.
  void Release() {
    if (!p_) _com_issue_error(E_POINTER);
    ReleaseIf();
  }
  // Adds a reference that this object does not track, so the caller has to balance it.
  void AddRef() {
    if (!p_) _com_issue_error(E_POINTER);
    p_->AddRef();
  }
  Interface* GetInterfacePtr() const noexcept { return p_; }
  // Gives direct access to the stored pointer; a write through it releases nothing and adds no
  // reference.
  Interface*& GetInterfacePtr() noexcept { return p_; }

  operator Interface*() const noexcept { return p_; }
  Interface& operator*() const {
    if (!p_) _com_issue_error(E_POINTER);
    return *p_;
  }
  Interface* operator->() const {
    if (!p_) _com_issue_error(E_POINTER);
    return p_;
  }
  // For out arguments: the held interface is released first.
  Interface** operator&() noexcept {
    ReleaseIf();
    return &p_;
  }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool operator!() const noexcept { return p_ == nullptr; }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
  bool operator!=(std::nullptr_t) const noexcept { return p_ != nullptr; }
  bool operator==(Interface* p) const noexcept { return p_ == p; }
  bool operator!=(Interface* p) const noexcept { return p_ != p; }

  // Exchanges the pointers without touching either count, so it cannot fail.
  void Swap(_com_ptr_t& other) noexcept {
    Interface* p = p_;
    p_ = other.p_;
    other.p_ = p;
  }

 private:
  void AddRefIf() noexcept {
    if (p_) p_->AddRef();
  }
  void ReleaseIf() noexcept {
    if (p_) {
      Interface* p = p_;
      // Emptied before the call, so a destructor that reaches back to this pointer cannot release
      // it twice.
      p_ = nullptr;
      p->Release();
    }
  }
  template <typename Other>
  void QueryFrom(Other* other) {
    // Nothing is released here, so this is for constructors only, before the object holds a
    // reference.
    p_ = nullptr;
    if (other) {
      HRESULT hr = other->QueryInterface(GetIID(), reinterpret_cast<void**>(&p_));
      // Drops whatever a failed query left behind, so the destructor never releases a pointer that
      // was not granted.
      if (FAILED(hr)) p_ = nullptr;
    }
  }

  Interface* p_ = nullptr;
};

// Names the pointer type after the interface: IClassFactory gives IClassFactoryPtr.
#define _COM_SMARTPTR_TYPEDEF(Interface, iid) typedef _com_ptr_t<Interface> Interface##Ptr
