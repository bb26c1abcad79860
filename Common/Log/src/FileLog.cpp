/*
 * Turns a message into one TAB-separated line of ANSI text and appends it to the logger's file.
 * Write opens the file, lets the mask choose which fields enter a CRecord, then converts the line
 * ends and writes the record with a single fwrite. The file is closed again before Write returns,
 * so the state kept between calls is the inherited path and mask.
 */
#include <Log/FileLog.h>

#include <DxErr/DxErr.h>

#include "LogText.h"

#include <cstdio>

namespace {

const size_t kFieldSize = 10240;

class CRecord {
 public:
  // A field after another one starts with a TAB; the message field always does.
  void Field(const std::string& text, bool tab = false) {
    // With only the message field selected, the line therefore still starts with a TAB.
    if (tab || m_any) m_text += '\t';
    m_text += text;
    m_any = true;
  }
  void Quoted(const char* label, LPCWSTR text) {
    Field(std::string(label) + "\"" + LogText::ToAnsi(text, kFieldSize) + "\"");
  }
  bool Any() const { return m_any; }
  // The file is written in text mode: every line feed becomes CR LF.
  std::string TextModeBytes() const {
    std::string bytes;
    bytes.reserve(m_text.size() + 8);
    for (char c : m_text) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    return bytes + "\r\n";
  }

 private:
  std::string m_text;
  bool m_any = false;
};

}  // namespace

// Makes OpenFile truncate: a newly set path starts as an empty file, to which Write then appends.
CFileLog::CFileLog() { m_create = 1; }

HRESULT CFileLog::Write(ILogMessage* message) {
  using LogText::CBstr;
  // Without a file the message is dropped, and that counts as success.
  if (!m_fileName) return S_OK;
  // Binary mode, because TextModeBytes already supplies each CR; a text-mode stream on Windows
  // would add a second one.
  std::FILE* file = std::fopen(LogText::PathToNative(m_fileName).c_str(), "ab");
  if (!file) return E_FAIL;

  const LONG mask = m_mask;
  CRecord record;
  SYSTEMTIME time;
  if ((mask & LOGFIELD_TIME) && LogText::MessageTime(message, &time)) {
    char text[80];
    std::snprintf(text, sizeof(text), "Date: %02d/%02d/%04d Time: %02d:%02d:%02d UTC", time.wDay, time.wMonth,
                  time.wYear, time.wHour, time.wMinute, time.wSecond);
    record.Field(text);
  }
  LONG type = 0;
  message->GetType(&type);
  if ((mask & LOGFIELD_TYPE) && !(type == 8 && (mask & LOGFIELD_HIDE_INFORMATION))) {
    if (const char* word = LogText::TypeWord(type)) record.Field(word);
  }
  if (mask & LOGFIELD_MESSAGE) {
    CBstr text;
    message->GetMessageText(&text);
    if (!text.IsNull()) record.Field("Message: \"" + LogText::ToAnsi(text, kFieldSize) + "\"", true);
  }
  if (mask & LOGFIELD_HRESULT) {
    LONG hr = 0;
    message->GetHResult(&hr);
    // LOGFIELD_ALL contains the hide bit, so under the full mask an HRESULT of 0 leaves no field.
    if (!(hr == 0 && (mask & LOGFIELD_HIDE_ZERO_HRESULT))) {
      char text[160];
      std::snprintf(text, sizeof(text), "HRESULT: 0x%08X\t\"%s\"", static_cast<unsigned>(hr), DXGetErrorStringA(hr));
      record.Field(text);
    }
  }
  if (mask & LOGFIELD_DATA) {
    CBstr text;
    message->GetInformation(&text);
    if (!text.IsEmpty()) record.Quoted("Data: ", text);
  }
  if (mask & LOGFIELD_SOURCE) {
    CBstr text;
    message->GetSource(&text);
    if (!text.IsEmpty()) record.Quoted("Source: ", text);
  }
  if (mask & LOGFIELD_TARGET) {
    CBstr text;
    message->GetTarget(&text);
    if (!text.IsEmpty()) record.Quoted("Target: ", text);
  }
  if (mask & LOGFIELD_LINE) {
    LONG number = 0;
    message->GetLine(&number);
    if (number > 0) record.Field("Line: \"" + std::to_string(number) + "\"");
  }
  IOptions* data = nullptr;
  if ((mask & LOGFIELD_DATA) && SUCCEEDED(message->GetData(&data)) && data) {
    LONG count = 0;
    data->GetCount(&count);
    for (LONG i = 0; i < count; ++i) {
      CBstr name;
      CBstr value;
      data->GetNameAt(i, &name);
      data->GetValueAt(i, &value);
      // A datum needs both a name and a value; otherwise a bare "name=" or "=value" would appear.
      if (name.IsEmpty() || value.IsEmpty()) continue;
      record.Field(LogText::ToAnsi(name, kFieldSize) + "=" + LogText::ToAnsi(value, kFieldSize), true);
    }
    data->Release();
  }

  HRESULT hr = S_OK;
  if (record.Any()) {
    const std::string bytes = record.TextModeBytes();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) hr = E_FAIL;
  }
  // Buffered bytes may reach the disk only here, so a full disk can show up after fwrite has
  // succeeded.
  if (std::fclose(file) != 0) hr = E_FAIL;
  return hr;
}
