/*
 * Keeps an ordered list of strings, each a private copy freed by Remove, Clear or the destructor.
 * Lookups ignore case and return the first match. The two static methods append the full paths of
 * a folder's direct files or subfolders to a list, without clearing it first.
 */
#include <Recovery/StringsList.h>

#include <Win32/FileApi.h>
#include <Win32/StringApi.h>

#include <cwchar>
#include <string>

namespace {

LPWSTR Copy(LPCWSTR text) {
  size_t length = wcslen(text);
  LPWSTR copy = new WCHAR[length + 1]();
  wmemcpy(copy, text, length);
  return copy;
}

void List(CStringsList& list, LPCWSTR folder, bool folders) {
  if (folder == nullptr || folder[0] == 0) return;
  std::wstring base = folder;
  if (base.back() != L'\\' && base.back() != L'/') base += L'/';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((base + L"*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
    if (isFolder != folders) continue;
    if (isFolder && (lstrcmpW(data.cFileName, L".") == 0 || lstrcmpW(data.cFileName, L"..") == 0)) continue;
    list.Add((base + data.cFileName).c_str());
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

}  // namespace

CStringsList::~CStringsList() { Clear(); }

int CStringsList::Add(LPCWSTR text) {
  // Null is ignored. The result is the new count, not the index of the item.
  if (text != nullptr) m_items.push_back(Copy(text));
  return GetCount();
}

LPCWSTR CStringsList::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  // The list keeps ownership; the pointer holds until that item is removed or the list is cleared.
  return m_items[index];
}

int CStringsList::IndexOf(LPCWSTR text) const {
  if (text == nullptr) return -1;
  for (int i = 0; i < GetCount(); ++i)
    if (lstrcmpiW(m_items[i], text) == 0) return i;
  return -1;
}

BOOL CStringsList::Remove(LPCWSTR text) {
  int index = IndexOf(text);
  if (index < 0) return FALSE;
  delete[] m_items[index];
  m_items.erase(m_items.begin() + index);
  return TRUE;
}

void CStringsList::Clear() {
  for (LPWSTR item : m_items) delete[] item;
  m_items.clear();
}

void CStringsList::ListSubfolders(CStringsList& list, LPCWSTR folder) { List(list, folder, true); }

void CStringsList::ListFiles(CStringsList& list, LPCWSTR folder) { List(list, folder, false); }
