#include <MediaRuntime/RuntimeLog.h>

#ifdef MC_RUNTIME_HAS_LOG
#include <Log/GlobalLog.h>
#endif

namespace MediaRuntime {

void LogError(LPCSTR function, LONG line, LPCSTR file, LPCSTR text, HRESULT hr) {
#ifdef MC_RUNTIME_HAS_LOG
  ILogMessage* message = CreateLogMessage(LOGTYPE_ERROR, function, line, file, text, hr);
  if (message) {
    WriteLogMessage(message);
    message->Release();
  }
#else
  (void)function, (void)line, (void)file, (void)text, (void)hr;
#endif
}

}  // namespace MediaRuntime
