/*
 * Keeps names and values in two lists that are filled and cleared together.
 */
#include <Recovery/NamedList.h>

int CNamedList::Add(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr) return m_names.GetCount();
  m_names.Add(name);
  return m_values.Add(value != nullptr ? value : L"");
}

void CNamedList::Clear() {
  m_names.Clear();
  m_values.Clear();
}
