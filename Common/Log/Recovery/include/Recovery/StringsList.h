// Ordered list of owned wide strings, and the constructors that list a folder's entries.
#pragma once

#include <Win32/WinTypes.h>

#include <vector>

class CStringsList {
 public:
  CStringsList() = default;
  CStringsList(const CStringsList&) = delete;
  CStringsList& operator=(const CStringsList&) = delete;
  virtual ~CStringsList();

  // Appends a copy of a non-null text; returns the count.
  int Add(LPCWSTR text);
  // The string, or null outside 0..count-1.
  LPCWSTR GetAt(int index) const;
  // First string equal to text ignoring case; -1 when none or text is null.
  int IndexOf(LPCWSTR text) const;
  // Removes the first string equal to text ignoring case; TRUE when one was removed.
  BOOL Remove(LPCWSTR text);
  void Clear();
  int GetCount() const { return static_cast<int>(m_items.size()); }

  // The full paths of the folder's subfolders (without "." and ".."), or of its other entries.
  static void ListSubfolders(CStringsList& list, LPCWSTR folder);
  static void ListFiles(CStringsList& list, LPCWSTR folder);

 private:
  std::vector<LPWSTR> m_items;
};
