/*
 * Represents a log message as a bag of options: the standard fields are entries flagged built-in,
 * and anything a caller adds is extra data. The typed getters read those entries by name, so
 * changing an option changes what its getter returns. The fields are created on first access,
 * which is also when the time is taken. GetFields and GetData copy out the two groups according to
 * the flag.
 */
#include <Log/LogMessage.h>

#include <Com/Com.h>

CLogMessage::CLogMessage() : m_custom(0) {}

void CLogMessage::Populate() {
  // A custom message gets no standard fields. The flag must be set before the first access, since
  // SetCustom does not remove fields that already exist.
  if (m_custom) return;
  FILETIME now = {0, 0};
  CoFileTimeNow(&now);
  // The two halves of the time are stored as signed decimals. A low half of 0x80000000 becomes
  // "-2147483648", and GetDateTime casts it back to the same bits.
  const std::wstring date = LongToString(static_cast<LONG>(now.dwHighDateTime));
  const std::wstring time = LongToString(static_cast<LONG>(now.dwLowDateTime));
  AppendOption(L"Message", L"", TRUE);
  AppendOption(L"Line", L"0", TRUE);
  AppendOption(L"Type", L"8", TRUE);
  AppendOption(L"HRESULT", L"0", TRUE);
  AppendOption(L"Target", L"", TRUE);
  AppendOption(L"Source", L"", TRUE);
  AppendOption(L"Information", L"", TRUE);
  AppendOption(L"Date", date.c_str(), TRUE);
  AppendOption(L"Time", time.c_str(), TRUE);
}

HRESULT CLogMessage::GetNumber(LPCWSTR name, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  EnsurePopulated();
  // A missing field gives index -1, for which OptionAt returns null, so the value stays 0 and the
  // call still succeeds.
  COption* option = OptionAt(FindOption(name));
  if (option) *value = StringToLong(option->GetValue());
  return S_OK;
}

STDMETHODIMP CLogMessage::GetMessageText(BSTR* text) { return GetValue(L"Message", text); }
STDMETHODIMP CLogMessage::GetType(LONG* type) { return GetNumber(L"Type", type); }
STDMETHODIMP CLogMessage::GetHResult(LONG* hr) { return GetNumber(L"HRESULT", hr); }
STDMETHODIMP CLogMessage::GetTarget(BSTR* target) { return GetValue(L"Target", target); }
STDMETHODIMP CLogMessage::GetSource(BSTR* source) { return GetValue(L"Source", source); }
STDMETHODIMP CLogMessage::GetInformation(BSTR* information) { return GetValue(L"Information", information); }
STDMETHODIMP CLogMessage::GetLine(LONG* line) { return GetNumber(L"Line", line); }

STDMETHODIMP CLogMessage::GetDateTime(FILETIME* time) {
  if (!time) return E_POINTER;
  LONG high = 0;
  LONG low = 0;
  GetNumber(L"Date", &high);
  GetNumber(L"Time", &low);
  time->dwHighDateTime = static_cast<DWORD>(high);
  time->dwLowDateTime = static_cast<DWORD>(low);
  return S_OK;
}

STDMETHODIMP CLogMessage::GetFields(IOptions** fields) { return CopyOptions(TRUE, fields); }
STDMETHODIMP CLogMessage::GetData(IOptions** data) { return CopyOptions(FALSE, data); }

STDMETHODIMP CLogMessage::GetCustom(VARIANT_BOOL* custom) {
  if (!custom) return E_POINTER;
  *custom = m_custom ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CLogMessage::SetCustom(VARIANT_BOOL custom) {
  m_custom = custom == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}
