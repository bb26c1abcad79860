/*
 * Holds element bytes, and turns wide text into UTF-8 for them. Empty data has size 0 and writes
 * nothing, so a parent's size sum and its output agree.
 */
#include <Mkv/CBinary.h>
#include <Mkv/CUTF8.h>

#include <Win32/StringApi.h>

void CBinary::Set(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  m_data.assign(bytes, bytes + size);
}

uint64_t CBinary::GetSize(bool withHeader) {
  if (m_data.empty()) return 0;
  // Id 0 means bare bytes: size and write both leave out the id and length.
  if (m_id == 0) return m_data.size();
  return CID::GetSize(withHeader);
}

int CBinary::Write(IStream* stream) {
  if (m_data.empty()) return 0;
  if (m_id == 0) return WritePayload(stream);
  return CID::Write(stream);
}

int CBinary::WritePayload(IStream* stream) { return WriteRaw(stream, m_data.data(), m_data.size()); }

void CUTF8::SetString(const wchar_t* text) {
  m_data.clear();
  if (!text || !*text) return;
  // The count includes the terminator, so 1 means no text.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return;
  m_data.resize(size_t(bytes));
  WideCharToMultiByte(CP_UTF8, 0, text, -1, reinterpret_cast<char*>(m_data.data()), bytes, nullptr, nullptr);
  m_data.pop_back();  // the terminator
}
