/*
 * Writes nested boxes straight through to the root sink: a box puts down a header with a
 * provisional size of 8, forwards its appends to its parent and patches the real size on Close. A
 * child's bytes must stay contiguous, so close it before appending to its parent again.
 */
#include <Mp4/AtomWriter.h>

namespace MP4Writer {

std::shared_ptr<Atom> AtomWriter::CreateAtom(uint32_t type) { return std::make_shared<Atom>(this, Length(), type); }

Atom::Atom(AtomWriter* parent, uint64_t offset, uint32_t type) : m_parent(parent), m_offset(offset) {
  Bytes header;
  header.U32(8).U32(type);
  HRESULT hr = m_parent->Append(header.Data());
  if (SUCCEEDED(hr)) m_length = 8;
  else m_hrFirstFailure = hr;
}

Atom::~Atom() {
  if (!m_closed) Close();
}

uint64_t Atom::Position() { return m_parent->Position() + m_offset; }

HRESULT Atom::Replace(uint64_t offset, const void* data, size_t size) {
  return m_parent->Replace(m_offset + offset, data, size);
}

HRESULT Atom::Append(const void* data, size_t size) {
  HRESULT hr = m_parent->Append(data, size);
  if (SUCCEEDED(hr)) m_length += size;
  else if (SUCCEEDED(m_hrFirstFailure)) m_hrFirstFailure = hr;
  return hr;
}

HRESULT Atom::Close() {
  m_closed = true;
  // The size field has 32 bits, so a box of 4 GiB or more fails here and keeps its provisional
  // size.
  if (m_length >= (uint64_t(1) << 32)) return E_INVALIDARG;
  if (m_length < 8) return FAILED(m_hrFirstFailure) ? m_hrFirstFailure : E_FAIL;
  // The size covers what was written, also after a failed append, which is then reported.
  Bytes size;
  size.U32(uint32_t(m_length));
  HRESULT hr = Replace(0, size.Data().data(), size.Size());
  return FAILED(m_hrFirstFailure) ? m_hrFirstFailure : hr;
}

}  // namespace MP4Writer
