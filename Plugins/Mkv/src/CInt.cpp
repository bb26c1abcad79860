/*
 * Writes a signed integer, highest byte first, in as few bytes as keep its sign.
 */
#include <Mkv/CInt.h>

uint64_t CInt::PayloadSize() {
  uint64_t n = 1;
  // The fewest bytes whose sign-extension gives the value back.
  while (n < 8) {
    // One byte holds -128 to 127, so 128 takes two: 00 80.
    const int64_t low = -(int64_t(1) << (8 * n - 1)), high = (int64_t(1) << (8 * n - 1)) - 1;
    if (m_value >= low && m_value <= high) break;
    ++n;
  }
  return n;
}

int CInt::WritePayload(IStream* stream) {
  const int n = int(PayloadSize());
  uint8_t bytes[8];
  const auto value = uint64_t(m_value);
  for (int i = 0; i < n; ++i) bytes[i] = uint8_t(value >> (8 * (n - 1 - i)));
  return WriteRaw(stream, bytes, size_t(n));
}
