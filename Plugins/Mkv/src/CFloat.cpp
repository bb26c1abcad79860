/*
 * Writes a float as its four bytes, highest first, whatever the byte order of the host.
 */
#include <Mkv/CFloat.h>

#include <cstring>

int CFloat::WritePayload(IStream* stream) {
  uint32_t bits = 0;
  std::memcpy(&bits, &m_value, 4);
  const uint8_t bytes[4] = {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
  return WriteRaw(stream, bytes, 4);
}
