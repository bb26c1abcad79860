// The file of the XML logger: replaced whole, then extended before its closing root tag.
#pragma once

#include <Win32/WinTypes.h>

#include <cstdio>
#include <string>

class CXmlLogFile {
 public:
  CXmlLogFile() = default;
  ~CXmlLogFile();
  CXmlLogFile(const CXmlLogFile&) = delete;
  CXmlLogFile& operator=(const CXmlLogFile&) = delete;

  // Replaces the file with the text: written beside it and renamed over it, so that a failure leaves
  // the old file as it was. The file stays open for Append when the text ends with the closing tag.
  HRESULT WriteAll(const std::string& path, const std::string& text, const std::string& closingTag);
  // Writes the text where the closing tag stands and the closing tag after it again; fails (and
  // closes) when the file on disk is no longer the one written last.
  HRESULT Append(const std::string& text);
  // True while the file is open and the position of its closing tag is known.
  bool CanAppend() const { return m_file != nullptr; }
  void Close();

 private:
  bool IsUnchanged() const;

  std::FILE* m_file = nullptr;
  std::string m_path;
  long m_tail = 0;
  std::string m_closing;
};
