// One MPEG-4 systems descriptor (tag, body) with its serialised form, as used by esds and iods.
#pragma once

#include <Mp4/AtomWriter.h>

namespace MP4Writer {

class DescriptorBuilder {
 public:
  explicit DescriptorBuilder(uint8_t tag) : m_tag(tag) {}
  void Append(const void* bytes, size_t count);
  void AppendDescriptor(const DescriptorBuilder& child);
  size_t SerialisedSize() const;
  std::vector<uint8_t> Serialised() const;
  HRESULT WriteTo(AtomWriter& box) const { return box.Append(Serialised()); }

 private:
  uint8_t m_tag;
  std::vector<uint8_t> m_body;
};

}  // namespace MP4Writer
