/*
 * Passes errors and warnings, each with its place and HRESULT, through Write to the global log; in
 * a build without MC_RUNTIME_HAS_LOG the calls do nothing.
 */
#include <MediaRuntime/RuntimeLog.h>

#ifdef MC_RUNTIME_HAS_LOG
#include <Log/GlobalLog.h>
#endif

namespace MediaRuntime {

namespace {

// The log's message types.
constexpr LONG kError = 2;
constexpr LONG kWarning = 4;

void Write(LONG type, LPCSTR function, LONG line, LPCSTR file, LPCSTR text, HRESULT hr) {
#ifdef MC_RUNTIME_HAS_LOG
  ILogMessage* message = CreateLogMessage(type, function, line, file, text, hr);
  if (message) {
    WriteLogMessage(message);
    // Drops the reference that came with creation, once the message has been written.
    message->Release();
  }
#else
  (void)type, (void)function, (void)line, (void)file, (void)text, (void)hr;
#endif
}

}  // namespace

void LogError(LPCSTR function, LONG line, LPCSTR file, LPCSTR text, HRESULT hr) {
  Write(kError, function, line, file, text, hr);
}

void LogWarning(LPCSTR function, LONG line, LPCSTR file, LPCSTR text, HRESULT hr) {
  Write(kWarning, function, line, file, text, hr);
}

}  // namespace MediaRuntime
