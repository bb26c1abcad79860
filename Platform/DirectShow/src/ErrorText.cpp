/*
 * Turns an HRESULT into a short English text for display. AMGetErrorTextW looks the code up in one
 * constant table, which holds general COM errors, wrapped Win32 and network errors, signature
 * errors and a few DirectShow errors, and copies the match into the caller's buffer. The text is
 * cut to fit, and a code that is not in the table gives 0.
 */
#include <DirectShow/ErrorText.h>

#include <DirectShow/VfwMsgs.h>
#include <Win32/WinError.h>

#include <cwchar>

namespace {

struct Description {
  HRESULT hr;
  const wchar_t* text;
};

// Puts a Win32 error code into the low 16 bits of a failure HRESULT, so the code must fit in them:
// 2 becomes 0x80070002 and 12029 (0x2EFD) becomes 0x80072EFD.
#define MC_WIN32_HR(code) static_cast<HRESULT>(0x80070000u | (code))
#define MC_WIN32_HR(code) static_cast<HRESULT>(0x80070000u | (code))

// Searched from the top with the first match winning, so the order has no meaning as long as each
// code stands here once.
const Description kTexts[] = {
    {E_UNEXPECTED, L"Catastrophic failure"},
    {E_NOTIMPL, L"Not implemented"},
    {E_OUTOFMEMORY, L"Not enough storage is available to complete this operation."},
    {E_INVALIDARG, L"The parameter is incorrect."},
    {E_NOINTERFACE, L"No such interface supported"},
    {E_POINTER, L"Invalid pointer"},
    {E_HANDLE, L"Invalid handle"},
    {E_ABORT, L"Operation aborted"},
    {E_FAIL, L"Unspecified error"},
    {E_ACCESSDENIED, L"Access is denied."},
    {MC_WIN32_HR(2), L"The system cannot find the file specified."},
    {MC_WIN32_HR(3), L"The system cannot find the path specified."},
    {MC_WIN32_HR(32), L"The process cannot access the file because it is being used by another process."},
    {MC_WIN32_HR(80), L"The file exists."},
    {MC_WIN32_HR(111), L"The file name is too long."},
    {MC_WIN32_HR(112), L"There is not enough space on the disk."},
    {MC_WIN32_HR(183), L"Cannot create a file when that file already exists."},
    {MC_WIN32_HR(1460), L"This operation returned because the timeout period expired."},
    {MC_WIN32_HR(1157), L"One of the library files needed to run this application cannot be found."},
    {MC_WIN32_HR(12002), L"The operation timed out."},
    {MC_WIN32_HR(12005), L"The URL is invalid."},
    {MC_WIN32_HR(12007), L"The server name or address could not be resolved."},
    {MC_WIN32_HR(12029), L"A connection with the server could not be established."},
    {MC_WIN32_HR(12030), L"The connection with the server was terminated abnormally."},
    {MC_WIN32_HR(12152), L"The server returned an invalid or unrecognized response."},
    {static_cast<HRESULT>(0x800B0100u), L"No signature was present in the subject."},
    {static_cast<HRESULT>(0x800B0109u), L"A certificate chain processed, but terminated in a root certificate which is not trusted."},
    {static_cast<HRESULT>(0x80096010u), L"The digital signature of the object did not verify."},
    {VFW_E_NOT_CONNECTED, L"The operation cannot be performed because the pins are not connected."},
    {VFW_E_NOT_STOPPED, L"The operation could not be performed because the filter is not stopped."},
    {VFW_E_WRONG_STATE, L"The operation could not be performed because the filter is in the wrong state."},
};

}  // namespace

extern "C" DWORD WINAPI AMGetErrorTextW(HRESULT hr, LPWSTR buffer, DWORD size) {
  // There must be room for at least the terminator, since size - 1 below would wrap around for a
  // size of 0.
  if (buffer == nullptr || size == 0) return 0;
  for (const Description& d : kTexts) {
    if (d.hr != hr) continue;
    size_t length = wcslen(d.text);
    // Size counts characters including the terminator. With size 8, "Invalid pointer" (15
    // characters) is cut to 7: the buffer gets "Invalid", the terminator goes to index 7, and 7 is
    // returned.
    if (length >= size) length = size - 1;
    wmemcpy(buffer, d.text, length);
    buffer[length] = 0;
    return static_cast<DWORD>(length);
  }
  // For an unknown code the buffer is left as it was, so the caller must test for 0 before using
  // it.
  return 0;
}
