// Helpers of the logging tests: temporary folders, file contents, captured debugger output and
// XML logs read back with libxml2.
#pragma once

#include <Log/GlobalLog.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace logtest {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  std::wstring WideFile(const std::string& name) const;

 private:
  std::string m_path;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
std::wstring Widen(const std::string& text);

// Collects what goes to the debugger output while it lives.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  std::string Text();
  std::vector<std::string> Lines();

 private:
  static void Sink(const char* text, void* context);
  static TraceCapture* s_active;
  std::mutex m_mutex;
  std::string m_text;
};

// One Event: its children as (name, text) in order.
using XmlEvent = std::vector<std::pair<std::string, std::string>>;

// Parses an XML log; false when the file is not well-formed or its root is not "Log".
bool ReadXmlLog(const std::string& path, std::vector<XmlEvent>* events);

// The number of Events of an XML log; -1 when the file is not well-formed or its root is not "Log".
int CountXmlEvents(const std::string& path);

// A message through CreateLogMessageW, with one reference.
ILogMessage* MakeMessage(LONG type, LPCWSTR text, HRESULT hr, LPCWSTR function = nullptr, LONG line = 0,
                         LPCWSTR file = nullptr, LPCWSTR information = nullptr);

// A logger object of class T through the given interface, with one reference.
template <class T, class I>
I* MakeLogger() {
  CComObject<T>* object = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&object)) || !object) return nullptr;
  I* face = nullptr;
  object->AddRef();
  object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&face));
  object->Release();
  return face;
}

}  // namespace logtest
