// Apartments, class objects of this process, GUID text and global memory.
#include <Com/Com.h>
#include <Com/Stream.h>

#include "TempRegistry.h"
#include "TestInterfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

// No test of this program reads or writes the user's own registry.
class TempRegistryEnvironment : public ::testing::Environment {
 public:
  // The registry is created once, before the first test, and shared by the whole run, so keys left
  // by one test stay visible to later ones.
  void SetUp() override { registry_ = std::make_unique<mc::test::TempRegistry>(); }
  void TearDown() override { registry_.reset(); }

 private:
  std::unique_ptr<mc::test::TempRegistry> registry_;
};
// The call runs during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes ownership
// of the environment, so nothing here deletes it.
const auto* const kRegistryEnvironment = ::testing::AddGlobalTestEnvironment(new TempRegistryEnvironment);

// {0B5D8E21-6F7A-4C3D-8E9F-102132435465}
DEFINE_GUID(CLSID_LocalThing, 0x0B5D8E21, 0x6F7A, 0x4C3D, 0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65);

// A plain object for the local class factory: answers ITestCounter and IUnknown.
class Counter final : public ITestCounter {
 public:
  // The outer pointer is stored without AddRef; the caller must keep it alive.
  explicit Counter(IUnknown* outer) : outer_(outer) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown || iid == IID_ITestCounter) {
      *ppv = static_cast<ITestCounter*>(this);
      // The reference is taken for the caller, who has to give it back with Release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    // Deleting at zero suits objects made with new. A Counter on the stack must not have its count
    // raised and brought back to zero.
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP Increment(LONG* value) override {
    *value = 7;
    return S_OK;
  }
  IUnknown* outer_;

 private:
  // The count starts at zero, so whoever creates a Counter takes the first reference before making
  // calls that may release it.
  ULONG refs_ = 0;
};

// Class factory that records the outer unknown it was handed.
class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Unlike Counter, the factory does not delete itself: tests keep it on the stack and read refs
  // to see who still holds it.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    // Kept for comparison with the address the test passed in, so no reference is taken.
    lastOuter = outer;
    auto* object = new Counter(outer);
    // This temporary reference guards the object during QueryInterface. On success the count goes
    // 1, 2 and back to 1, which belongs to the caller. If the interface is refused it goes 1 to 0,
    // and Release deletes the object.
    object->AddRef();
    HRESULT hr = object->QueryInterface(iid, ppv);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  ULONG refs = 0;
  IUnknown* lastOuter = nullptr;
};

class ComRuntimeTest : public ::testing::Test {
 protected:
  // S_OK rather than S_FALSE also proves that earlier tests left this thread uninitialised, so a
  // missing CoUninitialize shows up here.
  void SetUp() override { ASSERT_EQ(S_OK, CoInitialize(nullptr)); }
  void TearDown() override { CoUninitialize(); }
};

// Uses no fixture, because the first check needs a thread on which COM has not been initialised.
TEST(ComApartmentTest, InitialisationIsCountedPerThread) {
  ITestCounter* counter = nullptr;
  EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(CLSID_LocalThing, nullptr, CLSCTX_ALL, IID_ITestCounter,
                                                  reinterpret_cast<void**>(&counter)));
  EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  // S_FALSE still counts as an initialisation and needs its own CoUninitialize. The refused change
  // of model on the next line does not count, so two calls balance this test.
  EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr));
  // The same call now gets past the apartment check and fails at the class lookup, since nothing
  // is registered under this CLSID.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_LocalThing, nullptr, CLSCTX_ALL, IID_ITestCounter,
                                                  reinterpret_cast<void**>(&counter)));
  HRESULT other = S_OK;
  // Initialising the first thread does not cover a new one, even with the multithreaded model. The
  // join comes before other is read, so the result is complete and there is no data race.
  std::thread([&] {
    void* p = nullptr;
    other = CoGetClassObject(CLSID_LocalThing, CLSCTX_ALL, nullptr, IID_IClassFactory, &p);
  }).join();
  EXPECT_EQ(CO_E_NOTINITIALIZED, other);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(S_OK, CoInitialize(nullptr));  // a new model once fully uninitialised
  CoUninitialize();
  EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(CLSID_LocalThing, nullptr, CLSCTX_ALL, IID_ITestCounter,
                                                  reinterpret_cast<void**>(&counter)));
}

TEST_F(ComRuntimeTest, RegisteredClassObjectsComeFirstAndPassTheOuterThrough) {
  Factory factory;
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_LocalThing, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  // The registration holds one reference to the factory until it is revoked.
  EXPECT_EQ(1u, factory.refs);

  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_LocalThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                   reinterpret_cast<void**>(&counter)));
  LONG value = 0;
  counter->Increment(&value);
  // The local Counter stores a fixed 7, so this value shows that the object came from the factory
  // above.
  EXPECT_EQ(7, value);
  counter->Release();

  // Stands in for an aggregating object; the test needs just its address, to compare with what
  // reaches the factory.
  Counter outer(nullptr);
  IUnknown* inner = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_LocalThing, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&inner)));
  EXPECT_EQ(&outer, factory.lastOuter);
  inner->Release();
  // The non-null start value makes the later null check meaningful: a failed creation has to clear
  // the pointer.
  void* p = reinterpret_cast<void*>(1);
  // With an outer object, the first request must be for IUnknown. Asking for ITestCounter is
  // refused even though the factory would answer it.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_LocalThing, &outer, CLSCTX_INPROC_SERVER, IID_ITestCounter, &p));
  EXPECT_EQ(nullptr, p);
  // The class object was registered for in-process use, so a request limited to local servers does
  // not find it.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_LocalThing, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCounter, &p));

  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
  EXPECT_EQ(0u, factory.refs);
  // A cookie is good for one revocation.
  EXPECT_TRUE(FAILED(CoRevokeClassObject(cookie)));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_LocalThing, nullptr, CLSCTX_ALL, IID_ITestCounter, &p));
}

TEST_F(ComRuntimeTest, SingleUseClassObjectServesOnce) {
  Factory factory;
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_LocalThing, &factory, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &cookie));
  void* p = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_LocalThing, nullptr, CLSCTX_ALL, IID_ITestCounter, &p));
  static_cast<IUnknown*>(p)->Release();
  // The first creation used up the class object, so the second finds none. The cookie stays valid
  // and must still be revoked.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_LocalThing, nullptr, CLSCTX_ALL, IID_ITestCounter, &p));
  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
}

TEST(GuidTextTest, RoundTripsAndRefusesMalformedText) {
  const GUID guid = {0x00A1B2C3, 0xD4E5, 0x0F60, {0x71, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8}};
  // The text form has 38 characters, and the terminator makes 39. The returned count includes the
  // terminator, and a buffer one short gives 0.
  wchar_t text[39];
  ASSERT_EQ(39, StringFromGUID2(guid, text, 39));
  EXPECT_EQ(std::wstring(L"{00A1B2C3-D4E5-0F60-7182-93A4B5C6D7E8}"), text);
  EXPECT_EQ(0, StringFromGUID2(guid, text, 38));

  LPOLESTR allocated = nullptr;
  ASSERT_EQ(S_OK, StringFromCLSID(guid, &allocated));
  // The comparison also relies on the failed call above having left the earlier text in the
  // buffer.
  EXPECT_EQ(std::wstring(text), allocated);
  CoTaskMemFree(allocated);

  struct Case {
    const wchar_t* text;
    HRESULT hr;
  };
  // Hex digits may have either case, but braces, hyphens and length must match exactly. The row
  // with the hyphen moved to the end keeps the right length of 38, so a length check alone would
  // let it through.
  const Case cases[] = {
      {L"{00a1b2c3-d4e5-0f60-7182-93a4b5c6d7e8}", S_OK},
      {L"{00A1B2C3-D4E5-0F60-7182-93A4B5C6D7E8}", S_OK},
      {L"00A1B2C3-D4E5-0F60-7182-93A4B5C6D7E8", CO_E_CLASSSTRING},
      {L"{00A1B2C3-D4E5-0F60-7182-93A4B5C6D7E}", CO_E_CLASSSTRING},
      {L"{00A1B2C3-D4E5-0F60-7182-93A4B5C6D7E8}x", CO_E_CLASSSTRING},
      {L"{00A1B2C3-D4E5-0F60-718293A4B5C6D7E8-}", CO_E_CLASSSTRING},
      {L"{00A1B2C3-D4E5-0F60-7182-93A4B5C6D7G8}", CO_E_CLASSSTRING},
      {L"{00A1B2C3 D4E5-0F60-7182-93A4B5C6D7E8}", CO_E_CLASSSTRING},
      {L"", CO_E_CLASSSTRING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
    CLSID parsed = GUID_NULL;
    EXPECT_EQ(c.hr, CLSIDFromString(c.text, &parsed));
    // Refused text must not yield the GUID even when it contains all of it, as in the row with a
    // trailing x.
    EXPECT_EQ(c.hr == S_OK, parsed == guid);
    IID iid = GUID_NULL;
    EXPECT_EQ(c.hr, IIDFromString(c.text, &iid));
  }
  // Null text is not an error, unlike the empty string: it gives GUID_NULL. Starting from a
  // different value proves that the output is written.
  CLSID none = guid;
  EXPECT_EQ(S_OK, CLSIDFromString(nullptr, &none));
  EXPECT_EQ(GUID_NULL, none);
}

TEST(GuidTextTest, NewGuidsAreRandomVersionFour) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 64; ++i) {
    GUID guid;
    ASSERT_EQ(S_OK, CoCreateGuid(&guid));
    // The top four bits of Data3 hold the version, 4. The top two bits of Data4[0] hold the
    // variant, binary 10, so that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(0x4000, guid.Data3 & 0xF000);
    EXPECT_EQ(0x80, guid.Data4[0] & 0xC0);
    wchar_t text[39];
    StringFromGUID2(guid, text, 39);
    seen.insert(text);
  }
  // The set drops duplicates, so a size of 64 means no GUID came twice.
  EXPECT_EQ(64u, seen.size());
  FILETIME now{};
  ASSERT_EQ(S_OK, CoFileTimeNow(&now));
  // FILETIME splits a count of 100-nanosecond ticks since 1601 into two 32-bit halves. The high
  // half must be widened before the shift.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  EXPECT_GT(ticks, 132000000000000000ull);  // after 2019
}

TEST(TaskMemoryTest, AllocatorInterfaceSharesTheTaskHeap) {
  IMalloc* allocator = nullptr;
  ASSERT_EQ(S_OK, CoGetMalloc(1, &allocator));
  void* block = allocator->Alloc(100);
  ASSERT_NE(nullptr, block);
  EXPECT_GE(allocator->GetSize(block), 100u);
  // The block comes from the allocator interface, is resized by the free function and goes back
  // through the interface, which works if both use one heap.
  block = CoTaskMemRealloc(block, 1000);
  std::memset(block, 1, 1000);
  allocator->Free(block);
  allocator->Release();
  // The first argument must be 1; other memory contexts are refused.
  EXPECT_EQ(E_INVALIDARG, CoGetMalloc(0, &allocator));
}

TEST(GlobalMemoryTest, MoveableHandlesSurviveGrowthAndStaleHandlesAreRefused) {
  HGLOBAL moveable = GlobalAlloc(GHND, 4);
  ASSERT_NE(nullptr, moveable);
  auto* bytes = static_cast<BYTE*>(GlobalLock(moveable));
  ASSERT_NE(nullptr, bytes);
  EXPECT_EQ(0, bytes[3]);
  bytes[0] = 0x5A;
  // FALSE means the lock count has dropped to zero, so it is the expected result here and not a
  // failure.
  EXPECT_FALSE(GlobalUnlock(moveable));
  // The handle stays the same while the memory behind it may move. The pointer from the first lock
  // is therefore stale, and the block is locked again below.
  EXPECT_EQ(moveable, GlobalReAlloc(moveable, 100000, GMEM_ZEROINIT));
  EXPECT_EQ(100000u, GlobalSize(moveable));
  bytes = static_cast<BYTE*>(GlobalLock(moveable));
  EXPECT_EQ(0x5A, bytes[0]);
  // GMEM_ZEROINIT clears the added part, while the byte written before the growth is kept.
  EXPECT_EQ(0, bytes[99999]);
  GlobalUnlock(moveable);
  EXPECT_EQ(nullptr, GlobalFree(moveable));
  // GlobalFree returns null on success and the handle itself on failure, so this second call is a
  // refusal.
  EXPECT_EQ(moveable, GlobalFree(moveable));
  EXPECT_EQ(0u, GlobalSize(moveable));
  EXPECT_EQ(nullptr, GlobalLock(moveable));

  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  EXPECT_EQ(fixed, GlobalLock(fixed));  // a fixed block's handle is its address
  EXPECT_EQ(nullptr, GlobalReAlloc(fixed, 1 << 20, 0));  // may not move without GMEM_MOVEABLE
  // When a fixed block may move, its handle may change with it, so from here on the returned
  // handle is used.
  HGLOBAL moved = GlobalReAlloc(fixed, 1 << 20, GMEM_MOVEABLE);
  ASSERT_NE(nullptr, moved);
  EXPECT_EQ(static_cast<SIZE_T>(1 << 20), GlobalSize(moved));
  EXPECT_EQ(nullptr, GlobalFree(moved));
}

}  // namespace
