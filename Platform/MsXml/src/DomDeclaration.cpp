/*
 * Finds the XML declaration in a tree or in raw text and converts its data between a string and an
 * ordered list of name and value pairs. FromText yields the same kind of data string that Parse
 * accepts, and Format turns the pairs back into one.
 */
#include "DomDeclaration.h"

#include <cstring>

namespace DomDeclaration {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool IsDeclaration(xmlNodePtr node) {
  return node && node->type == XML_PI_NODE && node->name &&
         std::strcmp(reinterpret_cast<const char*>(node->name), "xml") == 0;
}

xmlNodePtr Find(xmlDocPtr doc) {
  if (!doc) return nullptr;
  for (xmlNodePtr n = doc->children; n; n = n->next)
    if (IsDeclaration(n)) return n;
  return nullptr;
}

PseudoAttributes Parse(const std::string& data) {
  PseudoAttributes out;
  size_t i = 0;
  const size_t n = data.size();
  for (;;) {
    while (i < n && IsSpace(data[i])) ++i;
    size_t nameStart = i;
    while (i < n && !IsSpace(data[i]) && data[i] != '=') ++i;
    if (i == nameStart) break;
    std::string name = data.substr(nameStart, i - nameStart);
    while (i < n && IsSpace(data[i])) ++i;
    if (i >= n || data[i] != '=') break;
    ++i;
    while (i < n && IsSpace(data[i])) ++i;
    // Values must be quoted. For a="1" b=2 the loop stops here at b, and the pair already read is
    // still returned.
    if (i >= n || (data[i] != '"' && data[i] != '\'')) break;
    char quote = data[i++];
    size_t valueEnd = data.find(quote, i);
    if (valueEnd == std::string::npos) break;
    out.emplace_back(name, data.substr(i, valueEnd - i));
    i = valueEnd + 1;
  }
  return out;
}

std::string Format(const PseudoAttributes& attributes) {
  std::string out;
  for (const auto& a : attributes) {
    if (!out.empty()) out += ' ';
    out += a.first;
    // A value that contains a double quote is written in single quotes, so that Parse finds its
    // real end.
    out += a.second.find('"') == std::string::npos ? "=\"" + a.second + "\"" : "='" + a.second + "'";
  }
  return out;
}

std::string Value(const PseudoAttributes& attributes, const std::string& name) {
  // With duplicate names the first one wins.
  for (const auto& a : attributes)
    if (a.first == name) return a.second;
  return std::string();
}

bool FromText(const char* text, size_t size, std::string& data) {
  if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    size -= 3;
  }
  // The white space after the target matters: it keeps an instruction such as xml-stylesheet from
  // passing as a declaration.
  if (size < 6 || std::memcmp(text, "<?xml", 5) != 0 || !IsSpace(text[5])) return false;
  // At most 1024 bytes are copied and searched, so a declaration that closes later than that is
  // reported as absent.
  std::string rest(text + 5, size - 5 < 1024 ? size - 5 : 1024);
  size_t end = rest.find("?>");
  if (end == std::string::npos) return false;
  size_t start = 0;
  while (start < end && IsSpace(rest[start])) ++start;
  size_t stop = end;
  while (stop > start && IsSpace(rest[stop - 1])) --stop;
  data = rest.substr(start, stop - start);
  return true;
}

}  // namespace DomDeclaration
