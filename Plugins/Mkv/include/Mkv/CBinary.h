// A byte element (an owned copy); empty is not written. With ID 0 it is written as bare bytes (a
// frame inside a block).
#pragma once

#include "CID.h"

#include <string>

class CBinary : public CID {
 public:
  explicit CBinary(uint32_t id) : CID(id) {}
  ~CBinary() override = default;

  void Set(const void* data, size_t size);
  // Text with its terminating zero byte (the CodecID convention).
  void SetText(const char* text) { Set(text, std::char_traits<char>::length(text) + 1); }
  const std::vector<uint8_t>& Data() const { return m_data; }
  bool IsPresent() const override { return !m_data.empty(); }
  uint64_t GetSize(bool withHeader) override;
  int Write(IStream* stream) override;

 protected:
  uint64_t PayloadSize() override { return m_data.size(); }
  int WritePayload(IStream* stream) override;

  std::vector<uint8_t> m_data;
};
