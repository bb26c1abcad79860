/*
 * Stores a growing table of big-endian integers in fixed blocks, so growth never moves entries and
 * Write can append whole blocks as box content. Every block but the last is full, which Count,
 * Read and Write rely on.
 */
#include <Mp4/EntryBlocks.h>

namespace MP4Writer {

// One block exists from the start, because Add uses back() and Count subtracts one.
EntryBlocks::EntryBlocks(bool wide) : m_wide(wide) { m_blocks.push_back(std::make_unique<Block>()); }

void EntryBlocks::Add(uint64_t value) {
  if (m_inLast == PerBlock()) {
    m_blocks.push_back(std::make_unique<Block>());
    m_inLast = 0;
  }
  uint8_t* p = m_blocks.back()->data() + m_inLast * EntrySize();
  for (size_t i = 0; i < EntrySize(); ++i) p[i] = uint8_t(value >> (8 * (EntrySize() - 1 - i)));
  ++m_inLast;
}

size_t EntryBlocks::Count() const { return (m_blocks.size() - 1) * PerBlock() + m_inLast; }

uint64_t EntryBlocks::Read(size_t i) const {
  if (i >= Count()) return 0;
  const uint8_t* p = m_blocks[i / PerBlock()]->data() + (i % PerBlock()) * EntrySize();
  uint64_t v = 0;
  for (size_t k = 0; k < EntrySize(); ++k) v = (v << 8) | p[k];
  return v;
}

HRESULT EntryBlocks::Write(AtomWriter& box) const {
  for (size_t b = 0; b + 1 < m_blocks.size(); ++b) {
    HRESULT hr = box.Append(m_blocks[b]->data(), m_blocks[b]->size());
    if (FAILED(hr)) return hr;
  }
  if (m_inLast == 0) return S_OK;
  return box.Append(m_blocks.back()->data(), m_inLast * EntrySize());
}

}  // namespace MP4Writer
