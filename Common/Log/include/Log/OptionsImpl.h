// The storage of an option bag: an ordered list of owned options.
#pragma once

#include <Log/Option.h>
#include <Log/StringUtil.h>

#include <memory>
#include <vector>

class COptionsImpl : public CStringUtil {
 public:
  COptionsImpl();
  virtual ~COptionsImpl();

 protected:
  LONG OptionCount() const { return static_cast<LONG>(m_options.size()); }
  // The option at a 0-based position, null outside the bag.
  COption* OptionAt(LONG index) const;
  // Position of the first option named exactly so, -1 when absent.
  LONG FindOption(LPCWSTR name) const;
  // Appends at the tail; false when memory runs out.
  bool AppendOption(LPCWSTR name, LPCWSTR value, BOOL builtIn);
  bool RemoveOption(LONG index);
  // Removes every option from the front; true when anything was removed.
  bool RemoveAllOptions();

  BYTE m_populated;
  BYTE m_populating;

 private:
  std::vector<std::unique_ptr<COption>> m_options;
};
