/*
 * Holds the process's current logger and carries messages to it. Logging from a function shortens
 * its signature, builds a message object with the given fields, hands it to the logger from
 * GetLogger and releases both. The logger is created on first use under the lock, and GetLogger
 * adds a reference for its caller. Select the kind before setting mask or file, because a change
 * of kind drops the old logger together with its settings.
 */
#include <Log/GlobalLog.h>

#include <Log/FileLog.h>
#include <Log/LogMessage.h>
#include <Log/TraceLog.h>
#include <Log/XmlLog.h>
#include <Win32/DebugApi.h>
#include <Win32/StringApi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "LockGuard.h"

namespace {

CGlobalLog g_globalLog;

template <class T>
ILogger* CreateLogger() {
  CComObject<T>* object = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&object)) || !object) return nullptr;
  ILogger* logger = nullptr;
  // A new CComObject starts with a count of zero, so this reference keeps it alive through
  // QueryInterface. The Release below leaves the logger with one reference, or destroys the object
  // when the query failed.
  object->AddRef();
  object->QueryInterface(__uuidof(ILogger), reinterpret_cast<void**>(&logger));
  object->Release();
  return logger;
}

// A zero-filled wide copy of narrow ANSI text; empty for null.
std::vector<WCHAR> ToWide(LPCSTR text) {
  if (!text) return {};
  const int length = static_cast<int>(std::strlen(text));
  // The extra zero element is the terminator: MultiByteToWideChar writes none when it is given an
  // explicit length.
  std::vector<WCHAR> wide(static_cast<size_t>(length) + 1, 0);
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), length);
  return wide;
}

// Empty text still has its terminator and so gives a valid pointer to ""; only null text gives
// null.
LPCWSTR OrNull(const std::vector<WCHAR>& text) { return text.empty() ? nullptr : text.data(); }

}  // namespace

CGlobalLog::CGlobalLog() : m_kind(LOGGER_XML), m_logger(nullptr), m_alive(true) { InitializeCriticalSection(&m_lock); }

CGlobalLog::~CGlobalLog() {
  {
    CLockGuard guard(m_lock);
    if (m_logger) m_logger->Release();
    m_logger = nullptr;
    m_alive = false;
  }
  DeleteCriticalSection(&m_lock);
}

// GetLogger and SelectLogger ask here before they take the lock; null makes them return early.
CGlobalLog* CGlobalLog::Instance() { return g_globalLog.m_alive ? &g_globalLog : nullptr; }

ILogger* CGlobalLog::GetLogger() {
  CGlobalLog* self = Instance();
  if (!self) return nullptr;
  CLockGuard guard(self->m_lock);
  // Checked and filled under the lock, so two threads cannot both create a logger. After a failed
  // creation the pointer stays null and the next call tries again.
  if (!self->m_logger) {
    switch (self->m_kind) {
      case LOGGER_FILE: self->m_logger = CreateLogger<CFileLog>(); break;
      case LOGGER_XML: self->m_logger = CreateLogger<CXmlLog>(); break;
      case LOGGER_TRACE: self->m_logger = CreateLogger<CTraceLog>(); break;
      default: break;
    }
  }
  if (self->m_logger) self->m_logger->AddRef();
  return self->m_logger;
}

void CGlobalLog::SelectXmlLogger() { SelectLogger(LOGGER_XML); }

void CGlobalLog::SelectLogger(LONG kind) {
  CGlobalLog* self = Instance();
  if (!self) return;
  ILogger* old = nullptr;
  {
    CLockGuard guard(self->m_lock);
    if (self->m_kind == kind) return;
    // Only detached here and released after the block, so that the old logger's destructor never
    // runs under this lock.
    old = self->m_logger;
    self->m_logger = nullptr;
    self->m_kind = kind;
  }
  // Callers that still hold the old logger keep it alive until they release it.
  if (old) old->Release();
}

void CGlobalLog::SetLevelMask() {
  ILogger* logger = GetLogger();
  if (!logger) return;
  logger->SetMask(LOGFIELD_ALL);
  logger->Release();
}

void CGlobalLog::SetLogFile(LPCWSTR path) {
  ILogger* logger = GetLogger();
  if (!logger) return;
  IFileLog* fileLog = nullptr;
  // The trace logger has no IFileLog in its COM map, so the query fails and the path is ignored.
  if (SUCCEEDED(logger->QueryInterface(__uuidof(IFileLog), reinterpret_cast<void**>(&fileLog))) && fileLog) {
    fileLog->SetFile(path);
    fileLog->Release();
  }
  logger->Release();
}

ILogMessage* CreateLogMessage(LONG type, LPCSTR function, LONG line, LPCSTR file, LPCSTR text, HRESULT hr) {
  // These buffers must outlive the call below, which receives pointers into them.
  const std::vector<WCHAR> wideFunction = ToWide(function);
  const std::vector<WCHAR> wideFile = ToWide(file);
  const std::vector<WCHAR> wideText = ToWide(text);
  return CreateLogMessageW(type, OrNull(wideFunction), line, OrNull(wideFile), OrNull(wideText), hr, nullptr);
}

ILogMessage* CreateLogMessageW(LONG type, LPCWSTR function, LONG line, LPCWSTR file, LPCWSTR text, HRESULT hr,
                               LPCWSTR information) {
  CComObject<CLogMessage>* object = nullptr;
  if (FAILED(CComObject<CLogMessage>::CreateInstance(&object)) || !object) return nullptr;
  object->AddRef();
  IOptions* options = static_cast<IOptions*>(object);
  VARIANT_BOOL set = VARIANT_FALSE;
  if (text) options->SetValue(L"Message", text, &set);
  if (function) options->SetValue(L"Target", function, &set);
  if (file) options->SetValue(L"Source", file, &set);
  if (information) options->SetValue(L"Information", information, &set);
  // Numbers are stored as text, which the typed readers parse back as signed decimal; E_FAIL
  // (0x80004005) thus travels as -2147467259.
  options->SetValue(L"Type", CStringUtil::IntToString(type).c_str(), &set);
  options->SetValue(L"Line", CStringUtil::IntToString(line).c_str(), &set);
  options->SetValue(L"HRESULT", CStringUtil::LongToString(hr).c_str(), &set);
  ILogMessage* message = nullptr;
  if (FAILED(object->QueryInterface(__uuidof(ILogMessage), reinterpret_cast<void**>(&message)))) message = nullptr;
  object->Release();
  return message;
}

void WriteLogMessage(ILogMessage* message) {
  // The reference from GetLogger keeps the logger alive during Log, even if another thread selects
  // a different kind meanwhile.
  ILogger* current = CGlobalLog::GetLogger();
  if (!current) return;
  ILogger* logger = nullptr;
  if (SUCCEEDED(current->QueryInterface(__uuidof(ILogger), reinterpret_cast<void**>(&logger))) && logger) {
    ILogMessage* logMessage = nullptr;
    if (message &&
        SUCCEEDED(message->QueryInterface(__uuidof(ILogMessage), reinterpret_cast<void**>(&logMessage))) &&
        logMessage) {
      logger->Log(logMessage);
      logMessage->Release();
    }
    logger->Release();
  }
  current->Release();
}

int TraceFormat(LPCSTR format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  // Measuring consumes an argument list, so it works on a copy and leaves the original for the
  // real formatting. For "%d" with 42 the length is 2 and the buffer holds 3 characters.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    return length;
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  OutputDebugStringA(buffer.data());
  return length;
}

// Finds the parameter list going forward, then walks back to the start of the name. "void A<int
// (*)(int)>::Run(long)" skips the parentheses inside the brackets, stops at the one after Run and
// gives "A<int (*)(int)>::Run".
std::string LogFunctionName(LPCSTR signature) {
  if (!signature) return std::string();
  const std::string text(signature);
  // The parameter list opens at the first parenthesis outside template brackets.
  int depth = 0;
  size_t open = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') ++depth;
    if (c == '>' && depth > 0) --depth;
    if (c == '(' && depth == 0) {
      open = i;
      break;
    }
  }
  // Without a parameter list there is nothing to cut, so the whole text serves as the name.
  if (open == std::string::npos || open == 0) return text;
  // The qualified name starts after the last space outside template brackets before it.
  depth = 0;
  size_t start = open;
  while (start > 0) {
    const char c = text[start - 1];
    if (c == '>') ++depth;
    if (c == '<' && depth > 0) --depth;
    // A '*' or '&' also ends the walk, because it may touch the name: "char *A::Get()" gives
    // "A::Get".
    if ((c == ' ' || c == '*' || c == '&') && depth == 0) break;
    --start;
  }
  std::string name = text.substr(start, open - start);
  // Names in anonymous namespaces carry a marker that is no part of the class name.
  static const std::string kAnonymous = "{anonymous}::";
  // Repeats until no marker is left, so nested ones go too: "{anonymous}::A::Run" becomes
  // "A::Run".
  for (size_t at; (at = name.find(kAnonymous)) != std::string::npos;) name.erase(at, kAnonymous.size());
  return name;
}

void WriteLogFrom(LPCSTR signature, LONG line, LPCSTR file, LONG type, LPCSTR text, HRESULT hr) {
  const std::string function = LogFunctionName(signature);
  ILogMessage* message = CreateLogMessage(type, function.c_str(), line, file, text, hr);
  // A message that cannot be created is dropped silently; the caller gets no result to check.
  if (!message) return;
  WriteLogMessage(message);
  message->Release();
}
