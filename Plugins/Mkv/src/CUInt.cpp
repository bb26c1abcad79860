/*
 * Stores an unsigned value as its shortest big-endian byte run, with one byte kept even for zero.
 */
#include <Mkv/CUInt.h>

uint64_t CUInt::PayloadSize() {
  uint64_t n = 1;
  while (n < 8 && (m_value >> (8 * n)) != 0) ++n;
  return n;
}

int CUInt::WritePayload(IStream* stream) {
  const int n = int(PayloadSize());
  uint8_t bytes[8];
  for (int i = 0; i < n; ++i) bytes[i] = uint8_t(m_value >> (8 * (n - 1 - i)));
  return WriteRaw(stream, bytes, size_t(n));
}
