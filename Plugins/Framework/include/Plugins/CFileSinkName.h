// The output file of a writer filter as IFileSinkFilter2 sets and reports it: a copy of a name of at
// most 260 characters and the overwrite mode. The filter's lock guards the name.
#pragma once

#include <DirectShow/DShow.h>
#include <DirectShow/BaseClasses/CCritSec.h>

class CFileSinkName {
 public:
  explicit CFileSinkName(CCritSec* lock) : m_lock(lock) {}
  ~CFileSinkName() { delete[] m_name; }
  CFileSinkName(const CFileSinkName&) = delete;
  CFileSinkName& operator=(const CFileSinkName&) = delete;

  // A longer name is refused (ERROR_FILENAME_EXCED_RANGE) and the old one kept.
  HRESULT SetFileName(LPCOLESTR name);
  // A CoTaskMemAlloc copy (null when no name is set); the type, when asked for, is a stream.
  HRESULT GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type);
  HRESULT SetMode(DWORD flags);
  HRESULT GetMode(DWORD* flags);

  // Read under the filter's lock.
  const WCHAR* Name() const { return m_name; }
  BOOL Overwrite() const { return m_overwrite; }

 private:
  CCritSec* m_lock;
  WCHAR* m_name = nullptr;
  BOOL m_overwrite = TRUE;
};
