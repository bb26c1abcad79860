/*
 * Stores the options in insertion order and owns them; lookups are linear and the position serves
 * as the index. Names are compared case-sensitively and the first match wins.
 */
#include <Log/OptionsImpl.h>

#include <cwchar>
#include <new>

COptionsImpl::COptionsImpl() : m_populated(0), m_populating(0) {}

COptionsImpl::~COptionsImpl() = default;

COption* COptionsImpl::OptionAt(LONG index) const {
  if (index < 0 || index >= OptionCount()) return nullptr;
  return m_options[static_cast<size_t>(index)].get();
}

LONG COptionsImpl::FindOption(LPCWSTR name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_options.size(); ++i) {
    if (std::wcscmp(m_options[i]->GetName().c_str(), name) == 0) return static_cast<LONG>(i);
  }
  return -1;
}

// Duplicates are not checked here; callers that need unique names must look first. If memory runs
// out, the list stays as it was.
bool COptionsImpl::AppendOption(LPCWSTR name, LPCWSTR value, BOOL builtIn) {
  try {
    m_options.push_back(std::make_unique<COption>(name, value, builtIn));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool COptionsImpl::RemoveOption(LONG index) {
  if (index < 0 || index >= OptionCount()) return false;
  // Later options move down by one, so indexes held by a caller past this point no longer fit.
  m_options.erase(m_options.begin() + index);
  return true;
}

bool COptionsImpl::RemoveAllOptions() {
  bool removed = !m_options.empty();
  while (!m_options.empty()) m_options.erase(m_options.begin());
  return removed;
}
