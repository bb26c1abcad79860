// Index entries stored big-endian, exactly as written, in 4096-byte blocks that never move.
#pragma once

#include <Mp4/AtomWriter.h>

#include <array>

namespace MP4Writer {

class EntryBlocks {
 public:
  explicit EntryBlocks(bool wide = false);
  void Add(uint64_t value);
  size_t Count() const;
  uint64_t Read(size_t i) const;
  // Appends every block, one Append per block; the first failure is returned.
  HRESULT Write(AtomWriter& box) const;

 private:
  using Block = std::array<uint8_t, 4096>;
  size_t PerBlock() const { return m_wide ? 512 : 1024; }
  size_t EntrySize() const { return m_wide ? 8 : 4; }

  bool m_wide;
  std::vector<std::unique_ptr<Block>> m_blocks;
  size_t m_inLast = 0;
};

}  // namespace MP4Writer
