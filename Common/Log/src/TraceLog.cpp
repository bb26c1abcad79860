/*
 * Writes each message to the debugger output as one line of tab-separated fields, followed by one
 * line for each extra data entry. Write takes the fields in a fixed order, each if its mask bit is
 * set, and collects them in a CTraceLine that enforces the length limits. The line is sent once
 * complete, and the data lines come after it.
 */
#include <Log/TraceLog.h>

#include <DxErr/DxErr.h>
#include <Win32/DebugApi.h>

#include "LogText.h"

#include <cstdio>

namespace {

const size_t kLineSize = 10240;
const size_t kFieldSize = 4096;

// Collects fields and puts a tab between them. An empty field is dropped together with its tab, so
// a reader cannot rely on column positions.
class CTraceLine {
 public:
  void Append(std::string field) {
    LogText::CutToFit(field, kFieldSize);
    if (field.empty()) return;
    if (!m_line.empty()) m_line += '\t';
    m_line += field;
    // Room for the line feed and the terminating zero.
    LogText::CutToFit(m_line, kLineSize - 1);
  }
  // Append leaves at most 10238 bytes, so the line feed and the terminating zero bring the total
  // to exactly kLineSize, 10240.
  void Send() {
    if (m_line.empty()) return;
    m_line += '\n';
    OutputDebugStringA(m_line.c_str());
  }

 private:
  std::string m_line;
};

}  // namespace

CTraceLog::CTraceLog() { m_mask = 645; }

HRESULT CTraceLog::Write(ILogMessage* message) {
  using LogText::CBstr;
  const LONG mask = m_mask;
  CTraceLine line;
  LONG type = 0;
  message->GetType(&type);
  // Information messages can go without their type word while errors and warnings keep theirs.
  if ((mask & LOGFIELD_TYPE) && !(type == 8 && (mask & LOGFIELD_HIDE_INFORMATION))) {
    if (const char* word = LogText::TypeWord(type)) line.Append(word);
  }
  SYSTEMTIME time;
  // The mask is tested first, and time is read only when MessageTime has filled it.
  if ((mask & LOGFIELD_TIME) && LogText::MessageTime(message, &time)) {
    char text[64];
    std::snprintf(text, sizeof(text), "%02d/%02d/%04d %02d:%02d:%02d", time.wDay, time.wMonth, time.wYear, time.wHour,
                  time.wMinute, time.wSecond);
    line.Append(text);
  }
  if (mask & LOGFIELD_MESSAGE) {
    CBstr text;
    message->GetMessageText(&text);
    line.Append(LogText::ToAnsi(text, kFieldSize));
  }
  if (mask & LOGFIELD_HRESULT) {
    LONG hr = 0;
    message->GetHResult(&hr);
    // A zero HRESULT carries no error, and this mask bit leaves it out.
    if (!(hr == 0 && (mask & LOGFIELD_HIDE_ZERO_HRESULT))) {
      char text[160];
      // The cast prints the bits of a negative code: -2147467259 appears as 0x80004005.
      std::snprintf(text, sizeof(text), "0x%08X\t\"%s\"", static_cast<unsigned>(hr), DXGetErrorStringA(hr));
      line.Append(text);
    }
  }
  if (mask & LOGFIELD_DATA) {
    CBstr text;
    message->GetInformation(&text);
    line.Append(LogText::ToAnsi(text, kFieldSize));
  }
  if (mask & LOGFIELD_SOURCE) {
    CBstr text;
    message->GetSource(&text);
    line.Append(LogText::ToAnsi(text, kFieldSize));
  }
  if (mask & LOGFIELD_TARGET) {
    CBstr text;
    message->GetTarget(&text);
    line.Append(LogText::ToAnsi(text, kFieldSize));
  }
  if (mask & LOGFIELD_LINE) {
    LONG number = 0;
    message->GetLine(&number);
    // Zero, the default of the Line field, means that no line was given.
    if (number > 0) line.Append(std::to_string(number));
  }
  // Nothing is sent when no field produced text, but the data entries below still are.
  line.Send();

  IOptions* data = nullptr;
  if ((mask & LOGFIELD_DATA) && SUCCEEDED(message->GetData(&data)) && data) {
    LONG count = 0;
    data->GetCount(&count);
    for (LONG i = 0; i < count; ++i) {
      // Declared inside the loop because CBstr's & operator does not free earlier text; reusing
      // one object would leak a BSTR on each pass.
      CBstr name;
      CBstr value;
      data->GetNameAt(i, &name);
      data->GetValueAt(i, &value);
      if (name.IsEmpty() || value.IsEmpty()) continue;
      std::string datum = "\t" + LogText::ToAnsi(name, kFieldSize) + "\t" + LogText::ToAnsi(value, kFieldSize);
      LogText::CutToFit(datum, kLineSize - 1);
      datum += '\n';
      OutputDebugStringA(datum.c_str());
    }
    data->Release();
  }
  return S_OK;
}
