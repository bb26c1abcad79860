/*
 * Keeps a file name and an overwrite flag for a file sink. The name is an owned copy swapped and
 * read under m_lock, and a caller of GetCurFile gets a separate copy to free with CoTaskMemFree.
 */
#include <Plugins/CFileSinkName.h>

#include <Com/Com.h>
#include <DirectShow/Uuids.h>

#include <cstring>
#include <cwchar>
#include <new>

namespace {
const size_t kMaxFileName = 260;
}

HRESULT CFileSinkName::SetFileName(LPCOLESTR name) {
  if (!name) return E_POINTER;
  const size_t length = wcslen(name);
  // The limit leaves out the terminator: 260 characters pass, 261 fail.
  if (length > kMaxFileName) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  auto* copy = new (std::nothrow) WCHAR[length + 1];
  if (!copy) return E_OUTOFMEMORY;
  wmemcpy(copy, name, length + 1);
  // The copy is ready before the old name is deleted, so a failed allocation leaves the old name
  // in place.
  CAutoLock lock(m_lock);
  delete[] m_name;
  m_name = copy;
  return S_OK;
}

HRESULT CFileSinkName::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) {
  if (!name) return E_POINTER;
  CAutoLock lock(m_lock);
  *name = nullptr;
  // With no name set the call still succeeds and hands back null.
  if (m_name) {
    const size_t bytes = (wcslen(m_name) + 1) * sizeof(WCHAR);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    std::memcpy(*name, m_name, bytes);
  }
  if (type) {
    std::memset(type, 0, sizeof(*type));
    type->majortype = MEDIATYPE_Stream;
  }
  return S_OK;
}

HRESULT CFileSinkName::SetMode(DWORD flags) {
  m_overwrite = flags == AM_FILE_OVERWRITE;
  return S_OK;
}

HRESULT CFileSinkName::GetMode(DWORD* flags) {
  if (!flags) return E_POINTER;
  *flags = m_overwrite ? 1 : 0;
  return S_OK;
}
