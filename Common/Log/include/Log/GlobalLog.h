// The process-wide log: the call pair that builds and writes a message, and the module object that
// holds the current logger.
#pragma once

#include <Com/Atl.h>
#include <Log/ILogger.h>
#include <Win32/Synch.h>

#include <string>

// Message types; a logger's type filter may combine them.
enum : LONG {
  LOGTYPE_ERROR = 2,
  LOGTYPE_WARNING = 4,
  LOGTYPE_INFORMATION = 8,
};

// Logger kinds of CGlobalLog.
enum : LONG {
  LOGGER_TRACE = -1,
  LOGGER_XML = -2,
  LOGGER_FILE = -3,
};

// The module object: counts the live objects of the logging framework and holds the current logger.
// Like every module object it is private to the binary that links it.
class MC_ATL_MODULE_LOCAL CGlobalLog : public CAtlModule {
 public:
  CGlobalLog();
  ~CGlobalLog();
  CGlobalLog(const CGlobalLog&) = delete;
  CGlobalLog& operator=(const CGlobalLog&) = delete;

  // The current logger, created when there is none, with a reference that the caller releases;
  // null when the kind names no logger.
  static ILogger* GetLogger();
  // Makes the XML logger current; keeps the current logger when the kind is already the XML one.
  static void SelectXmlLogger();
  // Makes the given kind current (LOGGER_TRACE, LOGGER_XML or LOGGER_FILE); the next use creates it.
  static void SelectLogger(LONG kind);
  // Selects every field of the current logger.
  static void SetLevelMask();
  // Points the current logger at a file; nothing for a logger without a file.
  static void SetLogFile(LPCWSTR path);

 private:
  static CGlobalLog* Instance();

  CRITICAL_SECTION m_lock;
  LONG m_kind;
  ILogger* m_logger;
  bool m_alive;
};

// A new message with one reference for the caller; null when it cannot be created. Narrow texts are
// in the ANSI code page; null texts leave their fields empty.
ILogMessage* CreateLogMessage(LONG type, LPCSTR function, LONG line, LPCSTR file, LPCSTR text, HRESULT hr);
ILogMessage* CreateLogMessageW(LONG type, LPCWSTR function, LONG line, LPCWSTR file, LPCWSTR text, HRESULT hr,
                               LPCWSTR information);
// Hands the message to the current logger; the caller keeps its reference. Null writes nothing.
void WriteLogMessage(ILogMessage* message);
// printf-style text to the debugger output; returns the number of characters formatted.
int TraceFormat(LPCSTR format, ...) __attribute__((format(printf, 1, 2)));

// "Class::Method" (or "Function") from a compiler's full function signature.
std::string LogFunctionName(LPCSTR signature);
// Builds, writes and releases one message from the function with the given signature.
void WriteLogFrom(LPCSTR signature, LONG line, LPCSTR file, LONG type, LPCSTR text, HRESULT hr);

// Logs from the calling function, for example MC_LOG(LOGTYPE_ERROR, DXGetErrorStringA(hr), hr).
#define MC_LOG(type, text, hr) WriteLogFrom(__PRETTY_FUNCTION__, __LINE__, __FILE__, (type), (text), (hr))
