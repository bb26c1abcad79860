/*
 * Checks the HRESULT name lookup against a table of codes, then checks where its texts live. The
 * first test walks the table and asks for each name in narrow form, in wide form and through the
 * macro. The second compares the returned pointers instead of their text.
 */
#include <DxErr/DxErr.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  HRESULT hr;
  const char* name;
};

// The Win32 rows wrap a plain error number, so 2 is looked up as 0x80070002 and must give the bare
// Win32 name, while the unwrapped 0x00000002 further down must give "Unknown".
const NameCase kCases[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_POINTER, "E_POINTER"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ABORT, "E_ABORT"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_PENDING, "E_PENDING"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {HRESULT_FROM_WIN32(2), "ERROR_FILE_NOT_FOUND"},
    {HRESULT_FROM_WIN32(183), "ERROR_ALREADY_EXISTS"},
    {HRESULT_FROM_WIN32(206), "ERROR_FILENAME_EXCED_RANGE"},
    {HRESULT_FROM_WIN32(111), "ERROR_BUFFER_OVERFLOW"},
    {HRESULT_FROM_WIN32(1157), "ERROR_DLL_NOT_FOUND"},
    {HRESULT_FROM_WIN32(1247), "ERROR_ALREADY_INITIALIZED"},
    {MC_HR(0x80040200L), "VFW_E_INVALIDMEDIATYPE"},
    {MC_HR(0x80040204L), "VFW_E_ALREADY_CONNECTED"},
    {MC_HR(0x80040209L), "VFW_E_NOT_CONNECTED"},
    {MC_HR(0x80040224L), "VFW_E_NOT_STOPPED"},
    {MC_HR(0x80040227L), "VFW_E_WRONG_STATE"},
    {MC_HR(0x8004022AL), "VFW_E_TYPE_NOT_ACCEPTED"},
    {MC_HR(0x80040249L), "VFW_E_SAMPLE_TIME_NOT_SET"},
    {MC_HR(0x00040103L), "VFW_S_NO_MORE_ITEMS"},
    {MC_HR(0x00040270L), "VFW_S_NO_STOP_TIME"},
    {MC_HR(0x88760868L), "D3DERR_DEVICELOST"},
    {MC_HR(0x88760869L), "D3DERR_DEVICENOTRESET"},
    {MC_HR(0x8876086CL), "D3DERR_INVALIDCALL"},
    {MC_HR(0x8876017CL), "D3DERR_OUTOFVIDEOMEMORY"},
    {MC_HR(0x0876086FL), "D3DOK_NOAUTOGEN"},
    {MC_HR(0x88760870L), "D3DERR_DEVICEREMOVED"},
    {MC_HR(0x80080001L), "CO_E_CLASS_CREATE_FAILED"},
    {MC_HR(0x88760B5CL), "D3DXERR_CANNOTREMOVELASTITEM"},
    // Codes that are listed nowhere, including neighbours of listed ones and both ends of the range.
    {MC_HR(0x80004006L), "Unknown"},
    {MC_HR(0x12345678L), "Unknown"},
    {MC_HR(0xFFFFFFFFL), "Unknown"},
    {MC_HR(0x00000002L), "Unknown"},
    {MC_HR(0x88760B5DL), "Unknown"},
};

// Widens char by char without a code page, which is enough because the expected names are plain
// ASCII.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

TEST(DxErr, NamesCodesInBothForms) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.name, DXGetErrorStringA(c.hr));
    EXPECT_EQ(Widen(c.name), std::wstring(DXGetErrorStringW(c.hr)));
    // The macro must lead to the wide function; a narrow result would not even build a
    // std::wstring.
    EXPECT_EQ(std::wstring(DXGetErrorStringW(c.hr)), std::wstring(DXGetErrorString(c.hr)));
  }
}

TEST(DxErr, TextsAreStatic) {
  // EXPECT_EQ on two char pointers compares addresses, so a fresh copy made for each call would
  // fail here.
  EXPECT_EQ(DXGetErrorStringA(E_FAIL), DXGetErrorStringA(E_FAIL));
  // Two different unlisted codes must share one "Unknown" text.
  EXPECT_EQ(DXGetErrorStringW(MC_HR(0x7FFFFFFFL)), DXGetErrorStringW(MC_HR(0x7FFFFFFEL)));
}

}  // namespace
