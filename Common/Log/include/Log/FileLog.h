// A logger that appends one text line per message to a file.
#pragma once

#include <Com/Atl.h>
#include <Log/FileLogImpl.h>

class CFileLog : public CFileLogImpl,
                 public IFileLogImpl<CFileLog, IFileLog>,
                 public ILogCallbackImpl<CFileLog>,
                 public CComObjectRootEx<CComMultiThreadModel> {
 public:
  CFileLog();

  BEGIN_COM_MAP(CFileLog)
    COM_INTERFACE_ENTRY(IFileLog)
    COM_INTERFACE_ENTRY(ILogger)
    COM_INTERFACE_ENTRY(ILog)
    COM_INTERFACE_ENTRY(ILogCallback)
  END_COM_MAP()

  // Time, type, text, HRESULT, Information, source, function and line, then the extra data, as one
  // line ended by CR LF; E_FAIL when the file cannot be opened.
  HRESULT Write(ILogMessage* message) override;
};
