/*
 * Writes EBML lengths of one to eight bytes, whose leading marker bit tells the width.
 */
#include <Mkv/CLength.h>

int CLength::Width(uint64_t v) {
  if (v == kUnknown) return 8;
  // All value bits set would mean unknown, so 126 is FE but 127 becomes 40 7F.
  for (int n = 1; n < 8; ++n)
    if (v < (uint64_t(1) << (7 * n)) - 1) return n;
  return 8;
}

void CLength::Bytes(uint64_t v, int width, std::vector<uint8_t>* out) {
  const size_t first = out->size();
  for (int i = width - 1; i >= 0; --i) out->push_back(uint8_t(v >> (8 * i)));
  (*out)[first] |= uint8_t(1 << (8 - width));
}

uint64_t CLength::GetSize(bool) { return uint64_t(Width(m_value)); }

int CLength::Write(IStream* stream) {
  std::vector<uint8_t> bytes;
  Bytes(m_value, Width(m_value), &bytes);
  return WriteRaw(stream, bytes.data(), bytes.size());
}
