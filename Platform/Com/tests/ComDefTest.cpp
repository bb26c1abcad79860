// _bstr_t, _variant_t, _com_error and _com_ptr_t.
#include <Com/ComDef.h>

#include "TestInterfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

// These define the smart pointer types ITestNamePtr, ITestNameExPtr and ITestCounterPtr.
_COM_SMARTPTR_TYPEDEF(ITestName, __uuidof(ITestName));
_COM_SMARTPTR_TYPEDEF(ITestNameEx, __uuidof(ITestNameEx));
_COM_SMARTPTR_TYPEDEF(ITestCounter, __uuidof(ITestCounter));

namespace {

// Answers ITestNameEx (and through it ITestName) but not ITestCounter.
class NamedThing : public ITestNameEx {
 public:
  // One pointer serves all three interfaces, because ITestNameEx derives from ITestName in a
  // single line.
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown || iid == IID_ITestName || iid == IID_ITestNameEx) {
      *ppv = static_cast<ITestNameEx*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Only counts and never deletes, as the tests keep the object on the stack and check refs after
  // the smart pointers are gone.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetName(BSTR* name) override {
    *name = name_.copy();
    return S_OK;
  }
  STDMETHODIMP SetName(BSTR name) override {
    name_ = name;
    return S_OK;
  }
  ULONG refs = 0;

 private:
  _bstr_t name_;
};

TEST(BstrTTest, ConvertsSharesAndConcatenates) {
  // The literal is split before the e because a hex escape takes every hex digit that follows, so
  // \x9Fe would be read as one number. The 7 bytes make 5 characters.
  _bstr_t text("Gr\xC3\xBC\xC3\x9F" "e");  // UTF-8
  EXPECT_EQ(5u, text.length());
  EXPECT_EQ(std::wstring(L"Gr\u00FC\u00DFe"), static_cast<const wchar_t*>(text));
  EXPECT_STREQ("Gr\xC3\xBC\xC3\x9F" "e", static_cast<const char*>(text));

  _bstr_t copy = text;
  EXPECT_EQ(static_cast<const wchar_t*>(text), static_cast<const wchar_t*>(copy));  // one shared string
  // Appending must give copy a string of its own; the next two checks show that text keeps the old
  // one.
  copy += L" Welt";
  EXPECT_EQ(_bstr_t(L"Gr\u00FC\u00DFe Welt"), copy);
  EXPECT_EQ(_bstr_t(L"Gr\u00FC\u00DFe"), text);
  EXPECT_TRUE(_bstr_t(L"abc") < _bstr_t(L"abd"));
  EXPECT_TRUE(_bstr_t(L"abc") == L"abc");
  EXPECT_TRUE(L"x" + _bstr_t("y") == "xy");

  _bstr_t empty;
  EXPECT_TRUE(!empty);
  EXPECT_EQ(nullptr, static_cast<const wchar_t*>(empty));
  EXPECT_EQ(0u, empty.length());
  // A null string and an empty one compare equal.
  EXPECT_TRUE(empty == _bstr_t(L""));

  BSTR owned = text.copy();
  EXPECT_EQ(5u, SysStringLen(owned));
  // With false the string is taken over, not copied. The pointer stays the same and the test must
  // not free owned.
  _bstr_t attached(owned, false);
  EXPECT_EQ(owned, static_cast<const wchar_t*>(attached));
  copy = attached;  // shares the attached string
  EXPECT_EQ(owned, static_cast<const wchar_t*>(copy));
}

TEST(BstrTTest, UtilityConversions) {
  BSTR wide = _com_util::ConvertStringToBSTR("\xE6\x97\xA5 x");
  // Three bytes become the single character U+65E5.
  EXPECT_EQ(std::wstring(L"\u65E5 x"), wide);
  char* narrow = _com_util::ConvertBSTRToString(wide);
  EXPECT_STREQ("\xE6\x97\xA5 x", narrow);
  // The narrow string comes from new[] and the wide one from the BSTR allocator, so each needs its
  // own way of freeing.
  delete[] narrow;
  SysFreeString(wide);
  EXPECT_EQ(nullptr, _com_util::ConvertStringToBSTR(nullptr));
}

TEST(BstrTTest, OutArgumentsAndDetach) {
  _bstr_t name;
  *name.GetAddress() = SysAllocString(L"filled");
  EXPECT_EQ(_bstr_t(L"filled"), name);
  // A second holder of the same string, which makes the Detach below fail with E_POINTER.
  _bstr_t shared = name;
  try {
    name.Detach();
    ADD_FAILURE() << "a shared string cannot be detached";
  } catch (const _com_error& e) {
    EXPECT_EQ(E_POINTER, e.Error());
  }
  // Drops the second holder. With name as the sole owner, Detach can hand the string out.
  shared = _bstr_t();
  BSTR detached = name.Detach();
  EXPECT_EQ(std::wstring(L"filled"), detached);
  EXPECT_TRUE(!name);
  SysFreeString(detached);
}

TEST(VariantTTest, ConstructorsChooseTheSystemsTypes) {
  struct Case {
    _variant_t value;
    VARTYPE vt;
  };
  // Typed variables show which constructor LONG and DWORD select; a bare literal would test int
  // instead.
  const LONG longValue = -5;
  const DWORD dwordValue = 5;
  Case cases[] = {
      {_variant_t(longValue), VT_I4},     {_variant_t(7), VT_I4},        {_variant_t(7L), VT_I4},
      {_variant_t(dwordValue), VT_UI4},   {_variant_t(true), VT_BOOL},   {_variant_t(2.5), VT_R8},
      {_variant_t(2.5f), VT_R4},          {_variant_t(L"w"), VT_BSTR},   {_variant_t("n"), VT_BSTR},
      {_variant_t(_bstr_t(L"b")), VT_BSTR}, {_variant_t(short(3)), VT_I2}, {_variant_t(1LL << 40), VT_I8},
      {_variant_t(), VT_EMPTY},
  };
  for (const auto& c : cases) EXPECT_EQ(c.vt, c.value.vt);
  EXPECT_EQ(VARIANT_TRUE, _variant_t(true).boolVal);
  // A long is stored as VT_I4 by default, and 2^40 does not fit. The same value as long long is
  // accepted above as VT_I8.
  EXPECT_THROW(_variant_t(1L << 40), _com_error);
}

TEST(VariantTTest, ConversionsAndChangeType) {
  _variant_t number(L"42");
  EXPECT_EQ(42, static_cast<int>(number));
  EXPECT_DOUBLE_EQ(42.0, static_cast<double>(number));
  EXPECT_EQ(VT_BSTR, number.vt);  // conversion operators leave the value alone
  number.ChangeType(VT_I4);
  EXPECT_EQ(VT_I4, number.vt);
  EXPECT_EQ(_bstr_t(L"42"), static_cast<_bstr_t>(number));

  EXPECT_EQ(_bstr_t(L"2.5"), static_cast<_bstr_t>(_variant_t(2.5)));
  EXPECT_TRUE(static_cast<bool>(_variant_t(L"true")));
  EXPECT_FALSE(static_cast<bool>(_variant_t(0)));

  try {
    static_cast<int>(_variant_t(L"abc"));
    ADD_FAILURE() << "not a number";
  } catch (const _com_error& e) {
    EXPECT_EQ(DISP_E_TYPEMISMATCH, e.Error());
  }
  // 100000 is above 32767, the largest value of a VT_I2.
  EXPECT_THROW(static_cast<short>(_variant_t(100000)), _com_error);

  _variant_t text(L"x");
  // raw is now the only owner of the string. It is not cleared here because back takes it over.
  VARIANT raw = text.Detach();
  EXPECT_EQ(VT_EMPTY, text.vt);
  _variant_t back(raw, false);  // takes the string over
  EXPECT_EQ(_variant_t(L"x"), back);
  EXPECT_NE(_variant_t(L"y"), back);
  EXPECT_NE(_variant_t(1), _variant_t(1u));  // types differ
}

TEST(VariantTTest, HoldsInterfaceReferences) {
  NamedThing thing;
  {
    _variant_t value(static_cast<IUnknown*>(&thing));
    EXPECT_EQ(1u, thing.refs);
    ITestNamePtr name(value);
    EXPECT_TRUE(name);
    // One reference belongs to the variant and one to the smart pointer. Both are given back at
    // the end of the block.
    EXPECT_EQ(2u, thing.refs);
  }
  EXPECT_EQ(0u, thing.refs);
}

TEST(ComErrorTest, CarriesTheResultAndItsText) {
  try {
    _com_issue_error(E_OUTOFMEMORY);
  } catch (const _com_error& e) {
    EXPECT_EQ(E_OUTOFMEMORY, e.Error());
    EXPECT_NE(0u, std::wcslen(e.ErrorMessage()));
  }
  EXPECT_EQ(std::wstring(L"Unspecified error"), _com_error(E_FAIL).ErrorMessage());
  // A code without a known text is shown as a hexadecimal number.
  EXPECT_EQ(std::wstring(L"Unknown error 0x8BADF00D"), _com_error(static_cast<HRESULT>(0x8BADF00D)).ErrorMessage());
  // The copy must keep its message after the temporary it came from is gone.
  _com_error copy = _com_error(REGDB_E_CLASSNOTREG);
  EXPECT_EQ(std::wstring(L"Class not registered"), copy.ErrorMessage());
}

TEST(ComPtrTTest, AssigningAnotherInterfaceQueriesForIt) {
  NamedThing thing;
  {
    ITestNameExPtr ex(&thing);
    EXPECT_EQ(1u, thing.refs);
    ITestNamePtr name = ex;  // QueryInterface
    EXPECT_EQ(2u, thing.refs);
    ITestCounterPtr counter = ex;  // E_NOINTERFACE leaves it empty
    EXPECT_FALSE(counter);
    EXPECT_TRUE(!counter);
    // Using an empty smart pointer throws instead of calling through null.
    EXPECT_THROW(counter->Increment(nullptr), _com_error);

    ex->SetName(_bstr_t(L"set"));
    BSTR out = nullptr;
    name->GetName(&out);
    EXPECT_EQ(std::wstring(L"set"), out);
    SysFreeString(out);

    IUnknownPtr unknown(static_cast<IUnknown*>(&thing));
    ITestNamePtr fromRaw;
    // A raw IUnknown has no known type, so the assignment asks the object for ITestName.
    fromRaw = static_cast<IUnknown*>(unknown);
    EXPECT_EQ(static_cast<ITestName*>(&thing), fromRaw.GetInterfacePtr());
    ITestName** slot = &fromRaw;  // releases for an out argument
    EXPECT_EQ(nullptr, *slot);
    ITestNameEx* raw = ex.Detach();
    EXPECT_FALSE(ex);
    // Detach gave up the pointer without releasing it. Without this call the count would end at 1.
    raw->Release();
  }
  EXPECT_EQ(0u, thing.refs);

  ITestCounterPtr missing;
  // The test does not initialise COM, so creation by class id fails there. The string form below
  // fails earlier, because its text is not a class id.
  EXPECT_EQ(CO_E_NOTINITIALIZED, missing.CreateInstance(CLSID_McTestCounter));
  EXPECT_EQ(CO_E_CLASSSTRING, missing.CreateInstance(L"not a clsid"));
}

}  // namespace
