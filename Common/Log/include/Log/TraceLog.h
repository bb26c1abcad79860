// A logger that writes one line per message to the debugger output.
#pragma once

#include <Com/Atl.h>
#include <Log/Logger.h>

class CTraceLog : public CLogger,
                  public ILoggerImpl<CTraceLog, ITraceLog>,
                  public ILogCallbackImpl<CTraceLog>,
                  public CComObjectRootEx<CComMultiThreadModel> {
 public:
  CTraceLog();

  BEGIN_COM_MAP(CTraceLog)
    COM_INTERFACE_ENTRY(ITraceLog)
    COM_INTERFACE_ENTRY(ILogger)
    COM_INTERFACE_ENTRY(ILog)
    COM_INTERFACE_ENTRY(ILogCallback)
  END_COM_MAP()

  // Type, time, text, HRESULT, Information, source, function and line, TAB-separated; then one
  // line per datum.
  HRESULT Write(ILogMessage* message) override;
};
