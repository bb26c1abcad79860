// The sample tables of a track that go into stbl: sizes (stsz), chunk map (stsc), chunk offsets
// (stco/co64) and sync samples (stss).
#pragma once

#include <Mp4/EntryBlocks.h>

namespace MP4Writer {

class SizeTable {
 public:
  void Add(uint32_t size);
  uint32_t SampleCount() const { return m_count; }
  HRESULT WriteBox(AtomWriter& stbl) const;

 private:
  uint32_t m_common = 0;
  uint32_t m_run = 0;
  uint32_t m_count = 0;
  EntryBlocks m_entries;
};

class ChunkMapTable {
 public:
  void Add(uint32_t samplesInChunk);
  HRESULT WriteBox(AtomWriter& stbl) const;

 private:
  uint32_t m_descriptionIndex = 1;
  uint32_t m_chunks = 0;
  uint32_t m_last = 0;
  EntryBlocks m_entries;
};

class OffsetTable {
 public:
  OffsetTable() : m_wide(true) {}
  void Add(uint64_t offset);
  size_t Count() const { return m_narrow.Count() + m_wide.Count(); }
  HRESULT WriteBox(AtomWriter& stbl) const;

 private:
  EntryBlocks m_narrow;
  EntryBlocks m_wide;
};

class SyncTable {
 public:
  void Add(bool sync);
  bool AllSync() const { return m_allSync; }
  HRESULT WriteBox(AtomWriter& stbl) const;

 private:
  bool m_allSync = true;
  uint32_t m_count = 0;
  EntryBlocks m_entries;
};

}  // namespace MP4Writer
