/*
 * Builds a tagged descriptor in memory: the tag, the body length in 7-bit groups, then the body. A
 * child is copied in serialised form, so it must be complete before it is appended.
 */
#include <Mp4/DescriptorBuilder.h>

namespace MP4Writer {

void DescriptorBuilder::Append(const void* bytes, size_t count) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  m_body.insert(m_body.end(), b, b + count);
}

void DescriptorBuilder::AppendDescriptor(const DescriptorBuilder& child) {
  std::vector<uint8_t> s = child.Serialised();
  Append(s.data(), s.size());
}

size_t DescriptorBuilder::SerialisedSize() const {
  size_t lengthBytes = 1;
  for (size_t l = m_body.size(); l >= 128; l >>= 7) ++lengthBytes;
  return 1 + lengthBytes + m_body.size();
}

std::vector<uint8_t> DescriptorBuilder::Serialised() const {
  std::vector<uint8_t> out;
  out.reserve(SerialisedSize());
  out.push_back(m_tag);
  size_t groups = 1;
  for (size_t l = m_body.size(); l >= 128; l >>= 7) ++groups;
  for (size_t g = groups; g-- > 0;) {
    // The highest group comes first and all but the last carry 0x80: a body of 200 bytes gets the
    // length bytes 81 48.
    uint8_t b = uint8_t((m_body.size() >> (7 * g)) & 0x7F);
    if (g != 0) b |= 0x80;
    out.push_back(b);
  }
  out.insert(out.end(), m_body.begin(), m_body.end());
  return out;
}

}  // namespace MP4Writer
