// Byte sinks of the MP4 writer: the root (the multiplexer's output) and the boxes written into it.
#pragma once

#include <Win32/WinTypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace MP4Writer {

class Atom;

class AtomWriter {
 public:
  virtual ~AtomWriter() = default;
  // Bytes written into this sink so far.
  virtual uint64_t Length() = 0;
  // File offset of the sink's first byte.
  virtual uint64_t Position() = 0;
  // Overwrites bytes already written.
  virtual HRESULT Replace(uint64_t offset, const void* data, size_t size) = 0;
  // Adds bytes at the end; the length grows only by what was written.
  virtual HRESULT Append(const void* data, size_t size) = 0;

  HRESULT Append(const std::vector<uint8_t>& bytes) { return Append(bytes.data(), bytes.size()); }
  // A new box at the current end of this sink.
  std::shared_ptr<Atom> CreateAtom(uint32_t type);
};

// One box: its header is appended at once, its size is patched on Close.
class Atom : public AtomWriter {
 public:
  Atom(AtomWriter* parent, uint64_t offset, uint32_t type);
  ~Atom() override;

  uint64_t Length() override { return m_length; }
  uint64_t Position() override;
  HRESULT Replace(uint64_t offset, const void* data, size_t size) override;
  HRESULT Append(const void* data, size_t size) override;
  using AtomWriter::Append;

  // Writes the size; E_INVALIDARG for 4 GiB or more. Reports the first failed write of the box.
  HRESULT Close();

 private:
  AtomWriter* m_parent;
  bool m_closed = false;
  uint64_t m_offset;
  uint64_t m_length = 0;
  HRESULT m_hrFirstFailure = S_OK;
};

// Big-endian byte building.
class Bytes {
 public:
  Bytes& U8(uint32_t v) { m_data.push_back(uint8_t(v)); return *this; }
  Bytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
  Bytes& U24(uint32_t v) { return U8(v >> 16).U8(v >> 8).U8(v); }
  Bytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
  Bytes& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
  Bytes& Zero(size_t n) { m_data.insert(m_data.end(), n, 0); return *this; }
  Bytes& Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_data.insert(m_data.end(), b, b + n);
    return *this;
  }
  const std::vector<uint8_t>& Data() const { return m_data; }
  size_t Size() const { return m_data.size(); }

 private:
  std::vector<uint8_t> m_data;
};

constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

}  // namespace MP4Writer
