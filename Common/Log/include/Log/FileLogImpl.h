// A logger that writes to a named file.
#pragma once

#include <Log/Logger.h>

class CFileLogImpl : public CLogger {
 public:
  CFileLogImpl();
  ~CFileLogImpl() override;

  virtual LPCWSTR GetFile();
  // Keeps the current file when the path is the same ignoring letter case; null clears.
  virtual HRESULT SetFile(LPCWSTR path);
  virtual void CloseFile(LPCWSTR fileName);
  // With the create flag set, creates the file empty.
  virtual void OpenFile(LPCWSTR fileName);

 protected:
  LPWSTR m_fileName;
  LONG m_create;
};

// IFileLog of a logger class T (which derives from CFileLogImpl).
template <class T, class I>
class IFileLogImpl : public ILoggerImpl<T, I> {
 public:
  STDMETHOD_(LPCWSTR, GetFile)() override { return AsFileLog()->GetFile(); }
  STDMETHOD(SetFile)(LPCWSTR path) override { return AsFileLog()->SetFile(path); }

 private:
  CFileLogImpl* AsFileLog() { return static_cast<CFileLogImpl*>(static_cast<T*>(this)); }
};
