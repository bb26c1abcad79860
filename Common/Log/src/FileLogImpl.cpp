/*
 * Owns the path of a file-based logger and calls the virtual CloseFile and OpenFile hooks when it
 * changes. The base hooks keep no file open.
 */
#include <Log/FileLogImpl.h>

#include "LockGuard.h"
#include "LogText.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>

namespace {

bool SameIgnoringCase(LPCWSTR a, LPCWSTR b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

CFileLogImpl::CFileLogImpl() : m_fileName(nullptr), m_create(0) {}

// CloseFile resolves to this class's version here, since the derived part is already destroyed; a
// derived logger must close its own file in its own destructor.
CFileLogImpl::~CFileLogImpl() {
  if (m_fileName) {
    CloseFile(m_fileName);
    delete[] m_fileName;
  }
}

LPCWSTR CFileLogImpl::GetFile() { return m_fileName; }

HRESULT CFileLogImpl::SetFile(LPCWSTR path) {
  CLockGuard guard(m_lock);
  if (path == m_fileName) return S_OK;
  if (path && m_fileName && SameIgnoringCase(path, m_fileName)) return S_OK;
  if (m_fileName) {
    CloseFile(m_fileName);
    delete[] m_fileName;
    // Cleared first, so a failed allocation below leaves the logger without a file.
    m_fileName = nullptr;
  }
  if (path) {
    const size_t length = std::wcslen(path);
    m_fileName = new (std::nothrow) WCHAR[length + 1]();
    if (m_fileName) {
      std::wmemcpy(m_fileName, path, length);
      OpenFile(m_fileName);
    }
  }
  return S_OK;
}

void CFileLogImpl::CloseFile(LPCWSTR) {}

void CFileLogImpl::OpenFile(LPCWSTR fileName) {
  if (m_create != 1 || !fileName) return;
  std::FILE* file = std::fopen(LogText::PathToNative(fileName).c_str(), "w");
  if (file) std::fclose(file);
}
