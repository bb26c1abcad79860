/*
 * Gives the logging tests a scratch folder, a capture of the debugger output and readers for the
 * logs they wrote. The capture works through one process-wide hook and one static pointer, so a
 * single TraceCapture can be active at a time. The XML readers parse the whole file with libxml2,
 * which makes a successful read also a check that the file is well-formed.
 */
#include "LogTestSupport.h"

#include <Win32/DebugApi.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace logtest {

TempDir::TempDir() {
  // mkdtemp fills in the six X characters in place, so it gets the string's own buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "mc-log-XXXXXX").string();
  if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot create a temporary folder");
  m_path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::wstring TempDir::WideFile(const std::string& name) const { return Widen(File(name)); }

// A file that cannot be opened reads as an empty string. Binary mode keeps \r\n as written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// Each byte becomes one wide character without UTF-8 decoding, so this suits ASCII text.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TraceCapture* TraceCapture::s_active = nullptr;

TraceCapture::TraceCapture() {
  // The pointer is set before the hook and cleared after it, so Sink finds the object from its
  // first call on.
  s_active = this;
  McSetDebugOutputHook(&TraceCapture::Sink, nullptr);
}

TraceCapture::~TraceCapture() {
  McSetDebugOutputHook(nullptr, nullptr);
  s_active = nullptr;
}

void TraceCapture::Sink(const char* text, void*) {
  TraceCapture* self = s_active;
  if (!self || !text) return;
  std::lock_guard<std::mutex> lock(self->m_mutex);
  self->m_text += text;
}

std::string TraceCapture::Text() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_text;
}

// Text after the last line feed is left out: "a\nb" gives only "a".
std::vector<std::string> TraceCapture::Lines() {
  std::vector<std::string> lines;
  std::string text = Text();
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool ReadXmlLog(const std::string& path, std::vector<XmlEvent>* events) {
  events->clear();
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                         XML_PARSE_NOWARNING);
  if (!doc) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  bool ok = root && xmlStrcmp(root->name, BAD_CAST "Log") == 0;
  for (xmlNodePtr event = ok ? root->children : nullptr; event; event = event->next) {
    if (event->type != XML_ELEMENT_NODE) continue;
    XmlEvent fields;
    for (xmlNodePtr child = event->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      xmlChar* content = xmlNodeGetContent(child);
      fields.emplace_back(reinterpret_cast<const char*>(child->name),
                          content ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
    }
    events->push_back(fields);
  }
  xmlFreeDoc(doc);
  return ok;
}

int CountXmlEvents(const std::string& path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                         XML_PARSE_NOWARNING);
  if (!doc) return -1;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // The count starts at 0 for a Log root and at -1 otherwise, and the loop runs only from 0.
  int count = root && xmlStrcmp(root->name, BAD_CAST "Log") == 0 ? 0 : -1;
  for (xmlNodePtr event = count == 0 ? root->children : nullptr; event; event = event->next) {
    if (event->type == XML_ELEMENT_NODE) ++count;
  }
  xmlFreeDoc(doc);
  return count;
}

ILogMessage* MakeMessage(LONG type, LPCWSTR text, HRESULT hr, LPCWSTR function, LONG line, LPCWSTR file,
                         LPCWSTR information) {
  return CreateLogMessageW(type, function, line, file, text, hr, information);
}

}  // namespace logtest
