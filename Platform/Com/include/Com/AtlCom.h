// ATL-like COM objects: object roots driven by a COM map, CComObject, class factories.
#pragma once

#include "AtlBase.h"

#include <cstdint>
#include <new>

// One COM map line: the interface id with the cast from the object, or a chained map.
struct _ATL_INTMAP_ENTRY {
  // Null in a chain line. A line with both piid and chain null ends the table.
  const IID* piid;
  // A function rather than an offset, so the compiler does the pointer adjustment for the base.
  // pThis must point to the class that declared the map.
  IUnknown* (*cast)(void* pThis);
  HRESULT (*chain)(void* pThis, REFIID iid, void** ppv);
};

// Holds the count, the outer pointer and default hooks that do nothing. The hooks are not virtual:
// a derived class hides them, and the creators call them through the full object type, so the most
// derived version is picked at compile time.
class CComObjectRootBase {
 public:
  HRESULT FinalConstruct() { return S_OK; }
  // The controlling unknown of an aggregated object (CComContainedObject).
  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppv) { return m_pOuterUnknown->QueryInterface(iid, ppv); }
  void FinalRelease() {}
  // Receives the creator's pv before FinalConstruct; CComClassFactory hides it to take a creator
  // function.
  void SetVoid(void*) {}
  // Called just before and after FinalConstruct, for classes that need extra protection during
  // that step.
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}

  // Answers from the map; IID_IUnknown always gives the first entry's interface (object identity).
  static HRESULT InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid, void** ppv);

  LONG m_dwRef = 0;
  // Set by CComContainedObject without AddRef. The outer object owns the inner one, so a counted
  // pointer back would keep both alive for good.
  IUnknown* m_pOuterUnknown = nullptr;
};

// Declared early because the lock class below stores a pointer to it.
template <class ThreadModel>
class CComObjectRootEx;

// Holds an object's own lock for a scope: ObjectLock lock(this).
template <class ThreadModel>
class CComObjectLockT {
 public:
  // A null object is allowed and locks nothing.
  explicit CComObjectLockT(CComObjectRootEx<ThreadModel>* object) : object_(object) {
    if (object_) object_->Lock();
  }
  ~CComObjectLockT() {
    if (object_) object_->Unlock();
  }
  // A copy would unlock the same object twice.
  CComObjectLockT(const CComObjectLockT&) = delete;
  CComObjectLockT& operator=(const CComObjectLockT&) = delete;

 private:
  CComObjectRootEx<ThreadModel>* object_;
};

// Adds counting and a lock, both chosen by the thread model: plain arithmetic and an empty lock
// for the single-threaded one, atomics and a recursive mutex for the multi-threaded one.
template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  typedef CComObjectLockT<ThreadModel> ObjectLock;

  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  // Only counts. Deleting at zero is left to Release in the wrapper classes, which lets the
  // creators drop a temporary reference without destroying the object.
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 private:
  typename ThreadModel::AutoCriticalSection m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// Opens the table inside _GetEntries and leaves it unfinished, so only entry macros may stand
// between this and END_COM_MAP. The object is passed as a void* to the map's own class, and every
// entry casts back from exactly that type. GetUnknown takes the first line with a cast and skips
// chained maps.
#define BEGIN_COM_MAP(x)                                                                   \
 public:                                                                                   \
  typedef x _ComMapClass;                                                                  \
  IUnknown* GetUnknown() {                                                                 \
    IUnknown* unknown = nullptr;                                                           \
    for (const _ATL_INTMAP_ENTRY* e = _GetEntries(); e->piid || e->chain; ++e)             \
      if (e->cast) return e->cast(this);                                                   \
    return unknown;                                                                        \
  }                                                                                        \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppv) {                                \
    return CComObjectRootBase::InternalQueryInterface(static_cast<void*>(this), _GetEntries(), iid, ppv); \
  }                                                                                        \
  static const _ATL_INTMAP_ENTRY* _GetEntries() {                                          \
    static const _ATL_INTMAP_ENTRY _entries[] = {

#define COM_INTERFACE_ENTRY_IID(iid, I)                                                    \
  {&(iid), [](void* p) -> IUnknown* { return static_cast<I*>(static_cast<_ComMapClass*>(p)); }, nullptr},
#define COM_INTERFACE_ENTRY(I) COM_INTERFACE_ENTRY_IID(__uuidof(I), I)
// Exposes I through the base I2 when the class inherits I more than once.
#define COM_INTERFACE_ENTRY2(I, I2)                                                        \
  {&__uuidof(I),                                                                           \
   [](void* p) -> IUnknown* { return static_cast<I*>(static_cast<I2*>(static_cast<_ComMapClass*>(p))); }, nullptr},
// The same for an interface whose id is given explicitly.
#define COM_INTERFACE_ENTRY2_IID(iid, I, I2)                                               \
  {&(iid), [](void* p) -> IUnknown* { return static_cast<I*>(static_cast<I2*>(static_cast<_ComMapClass*>(p))); }, \
   nullptr},
// Continues with the COM map of a base class.
#define COM_INTERFACE_ENTRY_CHAIN(classname)                                               \
  {nullptr, nullptr, [](void* p, REFIID iid, void** ppv) -> HRESULT {                      \
     return CComObjectRootBase::InternalQueryInterface(                                    \
         static_cast<void*>(static_cast<classname*>(static_cast<_ComMapClass*>(p))), classname::_GetEntries(), iid, ppv); \
   }},

// Adds the all-null line that ends the table and closes the function. Redeclaring the three
// IUnknown methods as pure gives the class a single set of them across its interfaces and leaves
// it abstract, so it must be wrapped, for example in CComObject, to be created.
#define END_COM_MAP()                                                                      \
  {nullptr, nullptr, nullptr}};                                                            \
  return _entries;                                                                         \
  }                                                                                        \
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                                            \
  virtual ULONG STDMETHODCALLTYPE Release() = 0;                                           \
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) = 0;

// Expands to nothing, because the creators hold a reference during FinalConstruct anyway.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()

// A creatable object: reference count 0 after CreateInstance, a module lock for its whole life.
template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;

  // The unused argument lets CComCreator construct this class and CComAggObject the same way.
  explicit CComObject(void* = nullptr) {
    if (_pAtlModule) _pAtlModule->Lock();
  }
  virtual ~CComObject() {
    // The count starts about a billion below zero, so an AddRef and Release pair in FinalRelease
    // returns to that value without meeting 0.
    this->m_dwRef = -(INT32_MAX / 2);  // calls made while finishing cannot delete again
    // Runs here, while the Base part is still whole.
    this->FinalRelease();
    if (_pAtlModule) _pAtlModule->Unlock();
  }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    // Read into a local, since the object may be gone by the return.
    ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    return left;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }

  // Makes the object and runs FinalConstruct (under a temporary reference); a failure destroys it.
  static HRESULT CreateInstance(CComObject<Base>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* object = new (std::nothrow) CComObject<Base>();
    if (!object) return E_OUTOFMEMORY;
    object->SetVoid(nullptr);
    // Raises the count from 0 to 1. Without it, an AddRef and Release pair inside FinalConstruct
    // would go 0, 1, 0 and delete the object halfway through.
    object->InternalAddRef();
    object->InternalFinalConstructAddRef();
    HRESULT hr = object->FinalConstruct();
    object->InternalFinalConstructRelease();
    // Back to 0 without deleting, because InternalRelease only counts.
    object->InternalRelease();
    if (FAILED(hr)) {
      // The count is 0 and nobody owns the object, so it is deleted directly.
      delete object;
      return hr;
    }
    *pp = object;
    // The caller has no reference yet and must AddRef, or obtain one through QueryInterface,
    // before any Release.
    return S_OK;
  }
};

// The inner object of an aggregate: its IUnknown methods go to the outer object.
template <class Base>
class CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }

  // Whoever uses an interface of the inner object counts on the outer one, so the aggregate lives
  // and dies as a whole.
  STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->OuterQueryInterface(iid, ppv); }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An object created for an outer object: its own IUnknown counts references and answers IID_IUnknown,
// every other interface comes from the contained object and delegates to the outer.
template <class contained>
class CComAggObject : public IUnknown,
                      public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
 public:
  typedef contained _BaseClass;

  // Passes the outer object to the contained one; this wrapper's own count starts at 0.
  explicit CComAggObject(void* pv) : m_contained(pv) {
    if (_pAtlModule) _pAtlModule->Lock();
  }
  virtual ~CComAggObject() {
    // As in CComObject, keeps calls made during FinalRelease from reaching zero again.
    this->m_dwRef = -(INT32_MAX / 2);
    // The contained object is a member, so it is still alive in this destructor body.
    FinalRelease();
    if (_pAtlModule) _pAtlModule->Unlock();
  }

  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
  void FinalRelease() { m_contained.FinalRelease(); }

  // Counts the inner object's own life, apart from the outer count. The outer holds this reference
  // to keep the inner object.
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    return left;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // Goes straight to the map. The contained object's QueryInterface would ask the outer object,
    // which may ask here again without end.
    return m_contained._InternalQueryInterface(iid, ppv);
  }

  CComContainedObject<contained> m_contained;
};

// The common signature of the creators, which lets a class factory keep one as a plain pointer.
typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);

// Makes a T (CComObject<...> or CComAggObject<...>) with the outer pv, runs FinalConstruct under a
// temporary reference and asks it for the interface; a failure destroys it.
template <class T>
class CComCreator {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // pv is the outer object for an aggregate, and null or creator data for a plain object.
    T* object = new (std::nothrow) T(pv);
    if (!object) return E_OUTOFMEMORY;
    object->SetVoid(pv);
    object->InternalAddRef();
    object->InternalFinalConstructAddRef();
    HRESULT hr = object->FinalConstruct();
    object->InternalFinalConstructRelease();
    object->InternalRelease();
    // Takes the caller's first reference, moving the count from 0 to 1.
    if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
    // Reached with a count of 0 after a failed FinalConstruct or an unsupported interface, so the
    // delete is direct.
    if (FAILED(hr)) delete object;
    return hr;
  }
};

// Creator for objects without an outer (T1) and with one (T2).
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    // A null pv means no outer object and picks T1. With DECLARE_NOT_AGGREGATABLE, T2 is the
    // failing creator, so an outer object gets CLASS_E_NOAGGREGATION.
    return pv ? T2::CreateInstance(pv, riid, ppv) : T1::CreateInstance(pv, riid, ppv);
  }
};

// Stands in for a creator where creation must be refused: clears the result and returns the fixed
// code.
template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

#define DECLARE_AGGREGATABLE(x) \
 public:                        \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
// Used in the class itself, this typedef hides the one inherited from CComCoClass, and
// T::_CreatorClass finds it first.
#define DECLARE_NOT_AGGREGATABLE(x) \
 public:                            \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;

// Creates objects through a stored creator function, so one factory class serves all coclasses.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  void SetVoid(void* creator) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(creator); }

  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // An outer object must ask for IUnknown, since that is the only pointer with the inner
    // object's own count; other interfaces delegate to the outer.
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    // Null until GetClassObject or SetVoid has supplied a creator.
    if (!m_pfnCreateInstance) return E_UNEXPECTED;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObject);
  }
  // Holds the module lock on behalf of a client, so DllCanUnloadNow answers S_FALSE even with no
  // object alive. Each TRUE call needs a matching FALSE call.
  STDMETHOD(LockServer)(BOOL fLock) override {
    if (_pAtlModule) {
      if (fLock) _pAtlModule->Lock();
      else _pAtlModule->Unlock();
    }
    return S_OK;
  }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// A creatable class with its CLSID; GetClassObject hands out a class factory for it.
// Classes are aggregatable unless they say DECLARE_NOT_AGGREGATABLE.
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  DECLARE_AGGREGATABLE(T)
  typedef CComCreator<CComObject<CComClassFactory>> _ClassFactoryCreatorClass;

  // CLSID_NULL when the class names no id of its own.
  static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }

  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    // Looked up through T so that a creator type declared in T wins over the default here.
    return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
  }
  static HRESULT GetClassObject(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CComObject<CComClassFactory>* factory = nullptr;
    HRESULT hr = CComObject<CComClassFactory>::CreateInstance(&factory);
    if (FAILED(hr)) return hr;
    // Set after CreateInstance, which has passed null to SetVoid and so cleared the pointer.
    factory->m_pfnCreateInstance = &T::_CreatorClass::CreateInstance;
    // Gives the caller the first reference. If riid is not supported the count is still 0, and the
    // factory is deleted directly.
    hr = factory->QueryInterface(riid, ppv);
    if (FAILED(hr)) delete factory;
    return hr;
  }
};
