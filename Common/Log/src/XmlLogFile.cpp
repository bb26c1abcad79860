/*
 * Keeps an XML log on disk that is a complete document after each successful write. WriteAll
 * replaces the whole file by way of a temporary one, then reopens it and remembers where the
 * closing tag starts. Append overwrites that tag with the new text and writes the tag again behind
 * it, so it needs the file that WriteAll left open. When Append fails on an open file, it closes
 * it, and another WriteAll has to come first.
 */
#include <Log/XmlLogFile.h>

#include <Win32/WinError.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteBytes(std::FILE* file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

CXmlLogFile::~CXmlLogFile() { Close(); }

void CXmlLogFile::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_tail = 0;
  m_closing.clear();
  m_path.clear();
}

bool CXmlLogFile::IsUnchanged() const {
  struct stat open;
  struct stat named;
  return fstat(fileno(m_file), &open) == 0 && stat(m_path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino &&
         open.st_size == static_cast<off_t>(m_tail) + static_cast<off_t>(m_closing.size());
}

HRESULT CXmlLogFile::WriteAll(const std::string& path, const std::string& text, const std::string& closingTag) {
  Close();
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return E_FAIL;
  // Flushed to disk before the rename, so that the old file gives way only to a complete one.
  bool written = WriteBytes(file, text) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  written = std::fclose(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return E_FAIL;
  }
  const size_t tail = text.rfind(closingTag);
  if (tail == std::string::npos) return S_OK;
  m_file = std::fopen(path.c_str(), "r+b");
  if (!m_file) return S_OK;
  m_path = path;
  // If a 15-byte text has its 6-byte closing tag at offset 9, m_tail is 9. Appending 20 bytes
  // moves it to 29, and IsUnchanged then expects 35 bytes.
  m_tail = static_cast<long>(tail);
  m_closing = text.substr(tail);
  return S_OK;
}

HRESULT CXmlLogFile::Append(const std::string& text) {
  if (!m_file) return E_UNEXPECTED;
  // A file removed, replaced or changed by someone else gets written whole again.
  if (!IsUnchanged()) {
    Close();
    return E_FAIL;
  }
  if (std::fseek(m_file, m_tail, SEEK_SET) != 0 || !WriteBytes(m_file, text) || !WriteBytes(m_file, m_closing) ||
      std::fflush(m_file) != 0) {
    Close();
    return E_FAIL;
  }
  m_tail += static_cast<long>(text.size());
  return S_OK;
}
