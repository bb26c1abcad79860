// Names with their values, in the order added.
#pragma once

#include <Recovery/StringsList.h>

class CNamedList {
 public:
  // A null name adds nothing and returns the count of names; a null value is stored as "".
  int Add(LPCWSTR name, LPCWSTR value);
  void Clear();
  int GetCount() const { return m_names.GetCount(); }
  LPCWSTR GetName(int index) const { return m_names.GetAt(index); }
  LPCWSTR GetValue(int index) const { return m_values.GetAt(index); }

 private:
  CStringsList m_names;
  CStringsList m_values;
};
