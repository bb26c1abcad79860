// CComObject, COM maps, the module lock count and the ATL holders.
#include <Com/Atl.h>

#include "TestInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class TestModule : public CAtlModule {};
// The tests read the lock count of this module; the first one checks that _pAtlModule points to
// it.
TestModule gModule;

// Two faces of ITestName: through ITestNameEx and through the counter-named base below.
class CNamed : public ITestNameEx, public ITestCounter, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CNamed)
  COM_INTERFACE_ENTRY(ITestCounter)
  COM_INTERFACE_ENTRY(ITestNameEx)
  COM_INTERFACE_ENTRY2(ITestName, ITestNameEx)
  END_COM_MAP()

  HRESULT FinalConstruct() {
    // Counted before the result is chosen, so a construction that is made to fail is counted too.
    ++constructed;
    return failConstruct ? E_FAIL : S_OK;
  }
  void FinalRelease() { ++released; }

  // Reports the current reference count instead of counting up, which lets a test read it through
  // an interface pointer.
  STDMETHOD(Increment)(LONG* value) override {
    *value = static_cast<LONG>(m_dwRef);
    return S_OK;
  }
  STDMETHOD(GetName)(BSTR* name) override {
    *name = name_.Copy();
    return S_OK;
  }
  STDMETHOD(SetName)(BSTR name) override {
    ObjectLock lock(this);
    name_ = name;
    return S_OK;
  }

  // Shared by all classes derived from CNamed, so SetUp has to reset these before each test.
  static int constructed;
  static int released;
  static bool failConstruct;

 private:
  CComBSTR name_;
};
int CNamed::constructed = 0;
int CNamed::released = 0;
bool CNamed::failConstruct = false;

// Adds an interface of its own and chains to CNamed's map for the rest.
class CNamedChained : public CNamed {
 public:
  BEGIN_COM_MAP(CNamedChained)
  COM_INTERFACE_ENTRY_CHAIN(CNamed)
  END_COM_MAP()
};

class AtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CNamed::constructed = CNamed::released = 0;
    CNamed::failConstruct = false;
    // Locks are measured against this starting value, so Locks() shows only what the current test
    // holds.
    baseLocks_ = gModule.GetLockCount();
  }
  LONG Locks() const { return gModule.GetLockCount() - baseLocks_; }
  LONG baseLocks_ = 0;
};

TEST_F(AtlTest, ObjectStartsAtZeroAndHoldsAModuleLockForItsLife) {
  EXPECT_EQ(&gModule, _pAtlModule);
  CComObject<CNamed>* object = nullptr;
  ASSERT_EQ(S_OK, CComObject<CNamed>::CreateInstance(&object));
  // CreateInstance returns an object with no references. The caller has to AddRef before using it
  // through interfaces that release it.
  EXPECT_EQ(0, object->m_dwRef);
  EXPECT_EQ(1, CNamed::constructed);
  EXPECT_EQ(1, Locks());

  EXPECT_EQ(1u, object->AddRef());
  ITestName* name = nullptr;
  ASSERT_EQ(S_OK, object->QueryInterface(&name));
  // One reference from the AddRef above and one from QueryInterface.
  EXPECT_EQ(2, object->m_dwRef);
  EXPECT_EQ(1u, name->Release());
  EXPECT_EQ(0, CNamed::released);
  EXPECT_EQ(0u, object->Release());
  // The last Release runs FinalRelease and destroys the object, which gives back its module lock.
  EXPECT_EQ(1, CNamed::released);
  EXPECT_EQ(0, Locks());
}

TEST_F(AtlTest, FailedFinalConstructDestroysTheObject) {
  CNamed::failConstruct = true;
  // Starts as a non-null dummy, so the nullptr check below proves that CreateInstance writes the
  // pointer on failure.
  CComObject<CNamed>* object = reinterpret_cast<CComObject<CNamed>*>(1);
  EXPECT_EQ(E_FAIL, CComObject<CNamed>::CreateInstance(&object));
  EXPECT_EQ(nullptr, object);
  // FinalRelease runs even though FinalConstruct failed.
  EXPECT_EQ(1, CNamed::released);
  EXPECT_EQ(0, Locks());
}

TEST_F(AtlTest, ComMapAnswersItsInterfacesWithOneIdentity) {
  CComObject<CNamed>* object = nullptr;
  ASSERT_EQ(S_OK, CComObject<CNamed>::CreateInstance(&object));
  // The smart pointer takes the first reference, raising the count from 0 to 1.
  CComPtr<ITestCounter> counter(object);

  CComQIPtr<ITestName> name(counter);
  ASSERT_TRUE(name);
  CComQIPtr<ITestNameEx> ex(static_cast<IUnknown*>(name));
  ASSERT_TRUE(ex);
  EXPECT_EQ(static_cast<ITestName*>(static_cast<ITestNameEx*>(object)), name.p);

  IUnknown* fromCounter = nullptr;
  IUnknown* fromName = nullptr;
  // COM identity: asking any interface for IUnknown must give the same pointer, even though the
  // two base classes have different IUnknown addresses.
  ASSERT_EQ(S_OK, counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromCounter)));
  ASSERT_EQ(S_OK, name->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromName)));
  EXPECT_EQ(fromCounter, fromName);
  EXPECT_EQ(static_cast<IUnknown*>(static_cast<ITestCounter*>(object)), fromCounter);  // the first entry
  fromCounter->Release();
  fromName->Release();
  EXPECT_TRUE(counter.IsEqualObject(ex));
  CComQIPtr<IUnknown> identity(static_cast<IUnknown*>(ex.p));
  EXPECT_EQ(static_cast<IUnknown*>(static_cast<ITestCounter*>(object)), identity.p);
  identity.Release();

  // Again a non-null dummy, to show that a refused interface sets the output to null.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, counter->QueryInterface(IID_IClassFactory, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(E_POINTER, counter->QueryInterface(IID_ITestName, nullptr));

  LONG refs = 0;
  counter->Increment(&refs);
  // Held by counter, name and ex. The pointers fetched for the identity checks have been released
  // by now.
  EXPECT_EQ(3, refs);
  counter.Release();
  name.Release();
  // ex alone still keeps the object, and so its lock, alive.
  EXPECT_EQ(1, Locks());
  ex.Release();
  EXPECT_EQ(0, Locks());
}

TEST_F(AtlTest, ChainedMapFindsTheBaseInterfaces) {
  CComObject<CNamedChained>* object = nullptr;
  ASSERT_EQ(S_OK, CComObject<CNamedChained>::CreateInstance(&object));
  object->AddRef();
  CComPtr<ITestNameEx> ex;
  EXPECT_EQ(S_OK, object->QueryInterface(&ex));
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(S_OK, object->QueryInterface(&unknown));
  // The chained map has no entry of its own, so the identity is the first entry of CNamed's map.
  EXPECT_EQ(static_cast<IUnknown*>(static_cast<ITestCounter*>(object)), unknown.p);
  // Both pointers are released before the object, so that its own Release is the one that returns
  // 0.
  ex.Release();
  unknown.Release();
  EXPECT_EQ(0u, object->Release());
  EXPECT_EQ(0, Locks());
}

TEST_F(AtlTest, MultiThreadedReferenceCountsAreExact) {
  CComObject<CNamed>* object = nullptr;
  ASSERT_EQ(S_OK, CComObject<CNamed>::CreateInstance(&object));
  // This reference keeps the count at 1 or more while the threads run, so no Release among them
  // can destroy the object.
  object->AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([object] {
      // Four threads make 40000 balanced pairs. If the counting were not atomic, lost updates
      // would leave a count other than 1.
      for (int i = 0; i < 10000; ++i) {
        object->AddRef();
        object->Release();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(1, object->m_dwRef);
  object->Release();
  EXPECT_EQ(0, Locks());
}

// An outer object that aggregates a CNamed and exposes its ITestName as its own.
class Outer final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // inner is the aggregated object's own IUnknown. The ITestName it returns counts its
    // references on this outer object.
    if (iid == IID_ITestName) return inner->QueryInterface(iid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Never deletes: the tests create Outer on the stack and only read the count.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 0;
  // The pointer is filled by the creating call and has to be released by the test.
  IUnknown* inner = nullptr;
};

// CComCoClass supplies the class factory and _CreatorClass used by the tests below.
class CNamedClass : public CNamed, public CComCoClass<CNamedClass, &CLSID_McTestCounter> {};

class CNotAggregatable : public CNamed, public CComCoClass<CNotAggregatable> {
 public:
  DECLARE_NOT_AGGREGATABLE(CNotAggregatable)
};

TEST_F(AtlTest, ClassFactoryCreatesAndLocksTheServer) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, CNamedClass::GetClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  // The factory itself holds a module lock while it is referenced.
  EXPECT_EQ(1, Locks());
  ITestName* name = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITestName, reinterpret_cast<void**>(&name)));
  EXPECT_EQ(2, Locks());
  void* p = nullptr;
  // An outer object may ask only for IUnknown at creation. CNamedClass can be aggregated, so here
  // the interface asked for is the reason for the refusal.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(name, IID_ITestName, &p));
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &p));
  factory->LockServer(TRUE);
  // Factory, object and LockServer make three. The two failed creations above have left no lock
  // behind.
  EXPECT_EQ(3, Locks());
  factory->LockServer(FALSE);
  name->Release();
  factory->Release();
  EXPECT_EQ(0, Locks());
  // Compares addresses: the function returns a reference to the constant itself, not a copy.
  EXPECT_EQ(&CLSID_McTestCounter, &CNamedClass::GetObjectCLSID());
}

TEST_F(AtlTest, AggregatedObjectDelegatesToItsOuter) {
  Outer outer;
  ASSERT_EQ(S_OK, CNamedClass::_CreatorClass::CreateInstance(&outer, IID_IUnknown,
                                                             reinterpret_cast<void**>(&outer.inner)));
  // Creating the inner object must leave no reference on the outer, or the two would keep each
  // other alive.
  EXPECT_EQ(0u, outer.refs);
  EXPECT_EQ(1, Locks());

  ITestName* name = nullptr;
  ASSERT_EQ(S_OK, outer.QueryInterface(IID_ITestName, reinterpret_cast<void**>(&name)));
  EXPECT_EQ(1u, outer.refs);  // the inner interface counts on the outer object
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, name->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  // A client that starts from the inner interface must still see the outer object as the identity.
  EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
  identity->Release();
  name->Release();
  EXPECT_EQ(0u, outer.refs);

  EXPECT_EQ(0u, outer.inner->Release());  // the outer releases the inner's own IUnknown
  EXPECT_EQ(0, Locks());
  EXPECT_EQ(1, CNamed::released);

  void* p = nullptr;
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CNotAggregatable::_CreatorClass::CreateInstance(&outer, IID_IUnknown, &p));
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, CNotAggregatable::GetClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  // Asks for IUnknown, which aggregation allows, so the refusal comes from the class and not from
  // the interface.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IUnknown, &p));
  factory->Release();
  EXPECT_EQ(0, Locks());
}

TEST(AtlHoldersTest, CComBSTRAndCComVariant) {
  CComBSTR text(L"ab");
  text += L"cd";
  // Two UTF-8 bytes that form one character, so the length is 2 + 2 + 1 = 5.
  text.Append(CComBSTR("\xC3\xA9"));
  EXPECT_EQ(5u, text.Length());
  EXPECT_EQ(std::wstring(L"abcd\u00E9"), static_cast<BSTR>(text));
  CComBSTR copy(text);
  EXPECT_TRUE(copy == text);
  // Different addresses show that the copy has its own string.
  EXPECT_NE(static_cast<BSTR>(copy), static_cast<BSTR>(text));
  BSTR out = nullptr;
  ASSERT_EQ(S_OK, copy.CopyTo(&out));
  SysFreeString(out);
  copy.Empty();
  EXPECT_TRUE(!copy);

  CComVariant number(12);
  EXPECT_EQ(VT_I4, number.vt);
  ASSERT_EQ(S_OK, number.ChangeType(VT_BSTR));
  EXPECT_EQ(std::wstring(L"12"), number.bstrVal);
  CComVariant flag(true);
  EXPECT_EQ(VARIANT_TRUE, flag.boolVal);
  VARIANT raw;
  VariantInit(&raw);
  // The string moves to raw without being copied, so raw has to be cleared by hand below.
  ASSERT_EQ(S_OK, number.Detach(&raw));
  EXPECT_EQ(VT_EMPTY, number.vt);
  EXPECT_EQ(VT_BSTR, raw.vt);
  VariantClear(&raw);
}

}  // namespace
