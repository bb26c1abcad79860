/*
 * Collects the sample tables of a track while it is recorded and writes them as boxes when the
 * movie closes. Each Add keeps the compact form as long as the data allows it and switches to a
 * full list once it does not. The order of the Add calls is the sample or chunk numbering, which
 * starts at 1 in the file.
 */
#include <Mp4/IndexTables.h>

namespace MP4Writer {

namespace {

// A full box: version and flags 0, the header fields, then the entries.
HRESULT WriteTableBox(AtomWriter& parent, uint32_t type, const Bytes& head, const EntryBlocks* a,
                      const EntryBlocks* b = nullptr) {
  std::shared_ptr<Atom> box = parent.CreateAtom(type);
  HRESULT hr = box->Append(head.Data());
  if (SUCCEEDED(hr) && a) hr = a->Write(*box);
  if (SUCCEEDED(hr) && b) hr = b->Write(*box);
  // The box is closed after a failure too, and the first error is the one returned.
  HRESULT hrClose = box->Close();
  return FAILED(hr) ? hr : hrClose;
}

}  // namespace

void SizeTable::Add(uint32_t size) {
  if (m_count == 0) {
    m_common = size;
    m_run = 1;
  } else if (m_run > 0) {
    if (size == m_common) {
      ++m_run;
    } else {
      // The first different size turns the run into a list: 100, 100, 200 is kept as a run of two
      // until 200 arrives, then as three entries. A run of 0 marks list mode from then on.
      for (uint32_t i = 0; i < m_run; ++i) m_entries.Add(m_common);
      m_run = 0;
      m_entries.Add(size);
    }
  } else {
    m_entries.Add(size);
  }
  ++m_count;
}

HRESULT SizeTable::WriteBox(AtomWriter& stbl) const {
  const bool list = m_entries.Count() > 0;
  Bytes head;
  head.U32(0).U32(list ? 0 : m_common).U32(m_count);
  return WriteTableBox(stbl, FourCC("stsz"), head, list ? &m_entries : nullptr);
}

void ChunkMapTable::Add(uint32_t n) {
  // An entry is added only when the samples per chunk change: chunks of 10, 10 and 8 give entries
  // starting at chunks 1 and 3.
  if (n != m_last) {
    m_entries.Add(m_chunks + 1);
    m_entries.Add(n);
    m_entries.Add(m_descriptionIndex);
    m_last = n;
  }
  ++m_chunks;
}

HRESULT ChunkMapTable::WriteBox(AtomWriter& stbl) const {
  Bytes head;
  head.U32(0).U32(uint32_t(m_entries.Count() / 3));
  return WriteTableBox(stbl, FourCC("stsc"), head, &m_entries);
}

void OffsetTable::Add(uint64_t offset) {
  // After the first wide offset, later ones go to the wide list even when small, since WriteBox
  // puts all narrow entries first.
  if (offset < 0x80000000ULL && m_wide.Count() == 0) m_narrow.Add(offset);
  else m_wide.Add(offset);
}

HRESULT OffsetTable::WriteBox(AtomWriter& stbl) const {
  Bytes head;
  head.U32(0).U32(uint32_t(Count()));
  if (m_wide.Count() == 0) return WriteTableBox(stbl, FourCC("stco"), head, &m_narrow);
  EntryBlocks all(true);
  for (size_t i = 0; i < m_narrow.Count(); ++i) all.Add(m_narrow.Read(i));
  return WriteTableBox(stbl, FourCC("co64"), head, &all, &m_wide);
}

void SyncTable::Add(bool sync) {
  if (m_allSync) {
    if (!sync) {
      m_allSync = false;
      // Samples so far were all sync and are listed now: sync, sync, not, sync ends as 1, 2, 4.
      for (uint32_t i = 1; i <= m_count; ++i) m_entries.Add(i);
    }
  } else if (sync) {
    m_entries.Add(m_count + 1);
  }
  ++m_count;
}

HRESULT SyncTable::WriteBox(AtomWriter& stbl) const {
  // A missing stss box tells readers that every sample is a sync sample.
  if (m_allSync) return S_OK;
  Bytes head;
  head.U32(0).U32(uint32_t(m_entries.Count()));
  return WriteTableBox(stbl, FourCC("stss"), head, &m_entries);
}

}  // namespace MP4Writer
