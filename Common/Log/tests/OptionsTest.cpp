// Option bags, the string converter and log messages.
#include <Log/GlobalLog.h>
#include <Log/LogMessage.h>
#include <Log/OptionsList.h>

#include <Com/Com.h>
#include <gtest/gtest.h>

#include <string>

#include "LogTestSupport.h"

namespace {

// Consumes the BSTR: the text is copied into a wstring and the original freed, so a caller must
// not use or free the argument afterwards. The length comes from SysStringLen, which keeps
// embedded null characters. A null pointer becomes the text <null>, so a test expecting an empty
// string fails when it gets null instead.
std::wstring Take(BSTR text) {
  std::wstring result = text ? std::wstring(text, SysStringLen(text)) : std::wstring(L"<null>");
  SysFreeString(text);
  return result;
}

// Queries another interface of the same object. The result carries its own reference, which the
// caller must release. A failed query is recorded but does not stop the test, so callers that
// can't go on without the pointer assert on it themselves.
template <class I>
I* Face(IUnknown* unknown) {
  I* face = nullptr;
  EXPECT_EQ(S_OK, unknown->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&face)));
  return face;
}

// Gives each test its own message seen through two interfaces. Both pointers refer to one object,
// so a change made through options shows in what message returns.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    message = logtest::MakeMessage(LOGTYPE_INFORMATION, nullptr, S_OK);
    ASSERT_NE(nullptr, message);
    options = Face<IOptions>(message);
    ASSERT_NE(nullptr, options);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, and then either pointer may still
    // be null.
    if (options) options->Release();
    if (message) message->Release();
  }
  // Reads one option by name as a wstring. A null result shows up as <null> rather than as empty
  // text.
  std::wstring Value(LPCWSTR name) {
    BSTR value = nullptr;
    EXPECT_EQ(S_OK, options->GetValue(name, &value));
    return Take(value);
  }

  ILogMessage* message = nullptr;
  IOptions* options = nullptr;
};

// Builds a message straight from the ATL class and sets nothing on it, for tests that care about
// what the first call does.
ILogMessage* NewRawMessage() {
  CComObject<CLogMessage>* object = nullptr;
  EXPECT_EQ(S_OK, CComObject<CLogMessage>::CreateInstance(&object));
  ILogMessage* message = nullptr;
  // CreateInstance hands back an object with a reference count of zero. This query takes the first
  // reference, so one Release by the caller destroys the object.
  object->QueryInterface(__uuidof(ILogMessage), reinterpret_cast<void**>(&message));
  return message;
}

// The order matters: a field's position here is its index in the bag, from 0 for Message to 8 for
// Time.
const wchar_t* const kStandardNames[] = {L"Message", L"Line",        L"Type", L"HRESULT", L"Target",
                                         L"Source",  L"Information", L"Date", L"Time"};

TEST(LogMessage, FreshMessageHasNineStandardFieldsInOrder) {
  ILogMessage* message = NewRawMessage();
  IOptions* options = Face<IOptions>(message);
  LONG count = 0;
  EXPECT_EQ(S_OK, options->GetCount(&count));
  EXPECT_EQ(9, count);
  for (LONG i = 0; i < 9; ++i) {
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, options->GetNameAt(i, &name));
    EXPECT_EQ(kStandardNames[i], Take(name));
  }
  // The pointer starts as a non-null dummy, so the check passes only if the call itself writes
  // null. Index 9 is one past the last field, which gives S_OK and null rather than an error.
  BSTR outside = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(S_OK, options->GetNameAt(9, &outside));
  EXPECT_EQ(nullptr, outside);
  IOptions* fields = nullptr;
  EXPECT_EQ(S_OK, message->GetFields(&fields));
  fields->GetCount(&count);
  EXPECT_EQ(9, count);
  fields->Release();
  options->Release();
  message->Release();
}

TEST_F(MessageTest, NamesAreCaseSensitive) {
  struct Case {
    LPCWSTR name;
    LONG index;
  } cases[] = {{L"Message", 0}, {L"message", -1}, {L"MESSAGE", -1}, {L"Time", 8}, {L"Nope", -1}, {L"", -1}};
  // An unknown name, including the empty one, is not an error: the call succeeds and reports -1.
  // Starting index at 99 shows that the -1 was really written.
  for (const Case& c : cases) {
    LONG index = 99;
    EXPECT_EQ(S_OK, options->IndexOf(c.name, &index));
    EXPECT_EQ(c.index, index) << std::string(c.name, c.name + wcslen(c.name));
  }
  LONG index = 99;
  // A null name is refused, unlike an unknown one, yet the index is still set to -1.
  EXPECT_EQ(E_INVALIDARG, options->IndexOf(nullptr, &index));
  EXPECT_EQ(-1, index);
}

TEST_F(MessageTest, AddPutAndExtraData) {
  LONG count = 0;
  // Add refuses a name that is already in the bag and reports -1, while Put below overwrites the
  // value and keeps the field at index 0.
  EXPECT_EQ(E_INVALIDARG, options->Add(L"Message", L"x", &count));
  EXPECT_EQ(-1, count);
  EXPECT_EQ(E_INVALIDARG, options->Add(nullptr, L"x", &count));
  EXPECT_EQ(E_INVALIDARG, options->Add(L"New", nullptr, &count));

  LONG index = -1;
  EXPECT_EQ(S_OK, options->Put(L"Message", L"replaced", &index));
  EXPECT_EQ(0, index);
  EXPECT_EQ(L"replaced", Value(L"Message"));

  EXPECT_EQ(S_OK, options->Add(L"Camera", L"front", &count));
  EXPECT_EQ(10, count);
  EXPECT_EQ(S_OK, options->Put(L"Lens", L"wide", &index));
  EXPECT_EQ(11, index);

  IOptions* data = nullptr;
  // GetData returns just the options added beyond the standard fields, numbered from 0 again:
  // Camera is 0 and Lens is 1. The replaced Message value is not among them.
  ASSERT_EQ(S_OK, message->GetData(&data));
  data->GetCount(&count);
  ASSERT_EQ(2, count);
  BSTR text = nullptr;
  data->GetNameAt(0, &text);
  EXPECT_EQ(L"Camera", Take(text));
  data->GetValueAt(1, &text);
  EXPECT_EQ(L"wide", Take(text));
  // The copy is independent of the message.
  VARIANT_BOOL set = VARIANT_FALSE;
  data->SetValue(L"Camera", L"changed", &set);
  EXPECT_EQ(L"front", Value(L"Camera"));
  data->Release();
}

// A missing target is reported through the flag, not the HRESULT: an absent name or an index
// outside the bag gives S_OK with VARIANT_FALSE.
TEST_F(MessageTest, RemoveAndSetValueOutsideTheBag) {
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(S_OK, options->Remove(nullptr, &flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_OK, options->Remove(L"absent", &flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_OK, options->RemoveAt(9, &flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_OK, options->RemoveAt(-1, &flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_OK, options->SetValue(L"absent", L"x", &flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  // Index 0 exists, so it is the null value that is refused here. The next call has a good value
  // and a bad index, which merely clears the flag.
  EXPECT_EQ(E_INVALIDARG, options->SetValueAt(0, nullptr, &flag));
  EXPECT_EQ(S_OK, options->SetValueAt(42, L"x", &flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  BSTR value = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(S_OK, options->GetValueAt(42, &value));
  EXPECT_EQ(nullptr, value);
  EXPECT_EQ(S_OK, options->GetValue(nullptr, &value));
  EXPECT_EQ(nullptr, value);

  EXPECT_EQ(S_OK, options->Remove(L"Line", &flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  LONG count = 0;
  options->GetCount(&count);
  EXPECT_EQ(8, count);
  // Starting from 7 shows that the getter writes 0 when its field has been removed, instead of
  // failing or leaving the variable alone.
  LONG line = 7;
  EXPECT_EQ(S_OK, message->GetLine(&line));
  EXPECT_EQ(0, line);
}

// A null out pointer gives E_POINTER, while a null name with a good out pointer gives
// E_INVALIDARG.
TEST_F(MessageTest, NullOutPointers) {
  EXPECT_EQ(E_POINTER, options->GetCount(nullptr));
  EXPECT_EQ(E_POINTER, options->Exists(L"Message", nullptr));
  EXPECT_EQ(E_POINTER, options->Clear(nullptr));
  EXPECT_EQ(E_POINTER, options->GetValue(L"Message", nullptr));
  EXPECT_EQ(E_POINTER, options->Add(L"x", L"y", nullptr));
  EXPECT_EQ(E_POINTER, options->Put(L"x", L"y", nullptr));
  EXPECT_EQ(E_POINTER, message->GetType(nullptr));
  EXPECT_EQ(E_POINTER, message->GetDateTime(nullptr));
  EXPECT_EQ(E_POINTER, message->GetData(nullptr));
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(E_INVALIDARG, options->Exists(nullptr, &exists));
}

TEST(LogMessage, ClearRestoresDefaultsWithANewTime) {
  ILogMessage* message = logtest::MakeMessage(LOGTYPE_ERROR, L"text", E_FAIL, L"C::M", 12, L"a.cpp");
  IOptions* options = Face<IOptions>(message);
  LONG count = 0;
  options->Add(L"Extra", L"1", &count);
  FILETIME before = {0, 0};
  message->GetDateTime(&before);
  VARIANT_BOOL removed = VARIANT_FALSE;
  EXPECT_EQ(S_OK, options->Clear(&removed));
  EXPECT_EQ(VARIANT_TRUE, removed);
  options->GetCount(&count);
  EXPECT_EQ(9, count);
  LONG type = 0, hr = 1, line = 1;
  message->GetType(&type);
  message->GetHResult(&hr);
  message->GetLine(&line);
  // The type falls back from the error value 2 to 8, the value that LOGTYPE_INFORMATION is stored
  // as.
  EXPECT_EQ(8, type);
  EXPECT_EQ(0, hr);
  EXPECT_EQ(0, line);
  FILETIME after = {0, 0};
  message->GetDateTime(&after);
  // The halves of a FILETIME are joined into 64-bit numbers for comparison. Equal times are
  // accepted because both stamps can fall within one clock tick.
  ULARGE_INTEGER b, a;
  b.u.LowPart = before.dwLowDateTime;
  b.u.HighPart = before.dwHighDateTime;
  a.u.LowPart = after.dwLowDateTime;
  a.u.HighPart = after.dwHighDateTime;
  EXPECT_GE(a.QuadPart, b.QuadPart);
  options->Release();
  message->Release();

  // Clear as the very first call populates once.
  message = NewRawMessage();
  options = Face<IOptions>(message);
  removed = VARIANT_TRUE;
  EXPECT_EQ(S_OK, options->Clear(&removed));
  // Nothing had been filled in before this Clear, so it reports no removal, yet the nine defaults
  // are there afterwards.
  EXPECT_EQ(VARIANT_FALSE, removed);
  options->GetCount(&count);
  EXPECT_EQ(9, count);
  options->Release();
  message->Release();
}

TEST(LogMessage, DateTimeRoundTripsBitForBit) {
  FILETIME now = {0, 0};
  CoFileTimeNow(&now);
  ILogMessage* message = NewRawMessage();
  FILETIME stamped = {0, 0};
  EXPECT_EQ(S_OK, message->GetDateTime(&stamped));
  ULARGE_INTEGER n, s;
  n.u.LowPart = now.dwLowDateTime;
  n.u.HighPart = now.dwHighDateTime;
  s.u.LowPart = stamped.dwLowDateTime;
  s.u.HighPart = stamped.dwHighDateTime;
  EXPECT_GE(s.QuadPart, n.QuadPart);
  // The limit is 60 seconds in 100 ns units. The subtraction is unsigned, so a stamp earlier than
  // now would wrap to a huge value and fail here too.
  EXPECT_LT(s.QuadPart - n.QuadPart, 600000000ull);  // taken at population, not long after

  // Each pair is the high half, then the low half. Values with the top bit set become negative
  // decimal text: 0xFFFFFFFF is stored as -1 and 0x80000000 as -2147483648, and both must read
  // back with the same bits. Date holds the high half and Time the low one.
  const DWORD halves[][2] = {{0x80000000u, 0xFFFFFFFFu}, {0x01DB1234u, 0x80000001u}, {0xFFFFFFFFu, 0u}};
  IOptions* options = Face<IOptions>(message);
  for (const auto& h : halves) {
    VARIANT_BOOL set = VARIANT_FALSE;
    options->SetValue(L"Date", CStringUtil::LongToString(static_cast<LONG>(h[0])).c_str(), &set);
    options->SetValue(L"Time", CStringUtil::LongToString(static_cast<LONG>(h[1])).c_str(), &set);
    FILETIME read = {0, 0};
    message->GetDateTime(&read);
    EXPECT_EQ(h[0], read.dwHighDateTime);
    EXPECT_EQ(h[1], read.dwLowDateTime);
  }
  options->Release();
  message->Release();
}

TEST(LogMessage, CustomMessageCarriesOnlyItsData) {
  ILogMessage* message = NewRawMessage();
  ILogCustomMessage* custom = Face<ILogCustomMessage>(message);
  // The flag is set before any field is read, and the bag then stays at zero options instead of
  // getting the nine standard ones.
  EXPECT_EQ(S_OK, custom->SetCustom(VARIANT_TRUE));
  VARIANT_BOOL flag = VARIANT_FALSE;
  custom->GetCustom(&flag);
  EXPECT_EQ(VARIANT_TRUE, flag);
  IOptions* options = Face<IOptions>(message);
  LONG count = -1;
  options->GetCount(&count);
  EXPECT_EQ(0, count);
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(S_OK, message->GetMessageText(&text));
  EXPECT_EQ(nullptr, text);
  // Only exactly -1 sets the flag.
  custom->SetCustom(1);
  custom->GetCustom(&flag);
  EXPECT_EQ(VARIANT_FALSE, flag);
  options->Release();
  custom->Release();
  message->Release();
}

TEST(CreateLogMessage, DefaultsAndNegativeHResult) {
  // Null target and source must be stored as empty text, not null; Take would turn a null into
  // <null> and fail the comparison.
  ILogMessage* message = CreateLogMessage(LOGTYPE_INFORMATION, nullptr, 0, nullptr, "Started", 0);
  ASSERT_NE(nullptr, message);
  IOptions* options = Face<IOptions>(message);
  struct Expect {
    LPCWSTR name;
    LPCWSTR value;
  } expected[] = {{L"Message", L"Started"}, {L"Target", L""}, {L"Source", L""}, {L"Information", L""},
                  {L"Line", L"0"},          {L"HRESULT", L"0"}, {L"Type", L"8"}};
  for (const Expect& e : expected) {
    BSTR value = nullptr;
    options->GetValue(e.name, &value);
    EXPECT_EQ(e.value, Take(value));
  }
  options->Release();
  message->Release();

  // The narrow text is read as UTF-8: the bytes C3 BC become the single character U+00FC.
  message = CreateLogMessage(LOGTYPE_ERROR, "CRendering::Start", 120, "Rendering\\Rendering.cpp", "f\xC3\xBC r", E_FAIL);
  options = Face<IOptions>(message);
  BSTR value = nullptr;
  options->GetValue(L"HRESULT", &value);
  // E_FAIL is 0x80004005, which is -2147467259 as a signed 32-bit number; the option holds that
  // decimal form.
  EXPECT_EQ(L"-2147467259", Take(value));
  options->GetValue(L"Message", &value);
  EXPECT_EQ(L"f\u00FC r", Take(value));
  LONG hr = 0, line = 0, type = 0;
  message->GetHResult(&hr);
  message->GetLine(&line);
  message->GetType(&type);
  EXPECT_EQ(E_FAIL, hr);
  EXPECT_EQ(120, line);
  EXPECT_EQ(2, type);
  message->GetTarget(&value);
  EXPECT_EQ(L"CRendering::Start", Take(value));
  message->GetSource(&value);
  EXPECT_EQ(L"Rendering\\Rendering.cpp", Take(value));
  options->Release();
  message->Release();
}

TEST(StringConverter, Conversions) {
  CComObject<COptionsList>* list = nullptr;
  ASSERT_EQ(S_OK, CComObject<COptionsList>::CreateInstance(&list));
  // The new object starts with no references, so the test takes one of its own before the query
  // adds a second. Both are released at the end.
  list->AddRef();
  // The cast selects one interface base, which makes the conversion to IUnknown unambiguous.
  IStringConverter* converter = Face<IStringConverter>(static_cast<IOptions*>(list));
  struct BoolCase {
    LPCWSTR text;
    // Text is true when it is -1 or starts with "true" in any letter case, so TRUEly passes and 1
    // does not. Null counts as false and still returns S_OK.
    VARIANT_BOOL value;
  } bools[] = {{L"-1", VARIANT_TRUE},   {L"true", VARIANT_TRUE}, {L"TrUe", VARIANT_TRUE},
               {L"TRUEly", VARIANT_TRUE}, {L"0", VARIANT_FALSE}, {L"yes", VARIANT_FALSE},
               {L"", VARIANT_FALSE},     {L"1", VARIANT_FALSE},  {L"false", VARIANT_FALSE},
               {nullptr, VARIANT_FALSE}};
  for (const BoolCase& c : bools) {
    VARIANT_BOOL value = 5;
    EXPECT_EQ(S_OK, converter->ToBool(c.text, &value));
    EXPECT_EQ(c.value, value) << (c.text ? std::string(c.text, c.text + wcslen(c.text)) : "null");
  }
  LONG number = 1;
  // Parsing stops at the first character that doesn't fit, so -42abc gives -42. Text without a
  // leading number, and null, give 0.
  converter->ToLong(L"-42abc", &number);
  EXPECT_EQ(-42, number);
  converter->ToLong(L"abc", &number);
  EXPECT_EQ(0, number);
  converter->ToLong(nullptr, &number);
  EXPECT_EQ(0, number);
  double real = 0;
  converter->ToDouble(L"2.5x", &real);
  EXPECT_DOUBLE_EQ(2.5, real);
  BSTR text = nullptr;
  converter->FromLong(-7, &text);
  EXPECT_EQ(L"-7", Take(text));
  converter->FromDouble(2.5, &text);
  EXPECT_EQ(L"2.500000", Take(text));
  converter->FromBool(VARIANT_TRUE, &text);
  EXPECT_EQ(L"true", Take(text));
  // Just the exact VARIANT_TRUE value, -1, is written as true; 1 becomes false.
  converter->FromBool(1, &text);
  EXPECT_EQ(L"false", Take(text));
  EXPECT_EQ(E_POINTER, converter->ToBool(L"true", nullptr));
  converter->Release();
  list->Release();
}

TEST(OptionsList, HasNoBuiltInOptions) {
  CComObject<COptionsList>* list = nullptr;
  ASSERT_EQ(S_OK, CComObject<COptionsList>::CreateInstance(&list));
  list->AddRef();
  // This pointer borrows the reference held by list, so it has no Release of its own.
  IOptions* options = static_cast<IOptions*>(list);
  LONG count = -1;
  options->GetCount(&count);
  EXPECT_EQ(0, count);
  options->Add(L"a", L"1", &count);
  options->Add(L"b", L"2", &count);
  VARIANT_BOOL removed = VARIANT_FALSE;
  EXPECT_EQ(S_OK, options->Clear(&removed));
  EXPECT_EQ(VARIANT_TRUE, removed);
  options->GetCount(&count);
  // Clearing leaves a plain list empty, whereas a message gets its nine standard fields back.
  EXPECT_EQ(0, count);
  list->Release();
}

}  // namespace
