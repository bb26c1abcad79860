/*
 * Writes the output through the IStream of the connected pin. m_length is the append position:
 * Append moves it forward, Replace rewrites at a given offset without changing it, and PadTail
 * deals with old data beyond it. The public writing methods take m_writerLock, while WriteAt takes
 * no lock and relies on its callers to hold it.
 */
#include <Mp4/MuxOutput.h>

#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <Mp4/Mpeg4Mux.h>

MuxOutput::MuxOutput(Mpeg4Mux* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(L"Mp4 mux output", filter, lock, phr, L"Output") {}

MuxOutput::~MuxOutput() {
  if (m_pStream) m_pStream->Release();
}

HRESULT MuxOutput::CheckMediaType(const CMediaType* pmt) {
  return pmt && pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MuxOutput::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pmt->InitMediaType();
  pmt->majortype = MEDIATYPE_Stream;
  pmt->subtype = GUID_NULL;
  return S_OK;
}

HRESULT MuxOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  if (!pAlloc || !pRequest) return E_POINTER;
  pRequest->cBuffers = 20;
  pRequest->cbBuffer = 4096;
  pRequest->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  return pAlloc->SetProperties(pRequest, &actual);
}

HRESULT MuxOutput::CompleteConnect(IPin* pReceivePin) {
  IStream* stream = nullptr;
  HRESULT hr = pReceivePin->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  // The downstream pin must offer IStream, or the connection is refused. The reference from the
  // query is kept in m_pStream until it is replaced, disconnected or destroyed.
  if (FAILED(hr) || !stream) return E_NOINTERFACE;
  {
    CAutoLock lock(&m_writerLock);
    if (m_pStream) m_pStream->Release();
    m_pStream = stream;
  }
  return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT MuxOutput::BreakConnect() {
  {
    CAutoLock lock(&m_writerLock);
    if (m_pStream) m_pStream->Release();
    m_pStream = nullptr;
  }
  return CBaseOutputPin::BreakConnect();
}

uint64_t MuxOutput::Length() {
  CAutoLock lock(&m_writerLock);
  return m_length;
}

HRESULT MuxOutput::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!m_pStream) return E_NOINTERFACE;
  LARGE_INTEGER position;
  position.QuadPart = LONGLONG(offset);
  HRESULT hr = m_pStream->Seek(position, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  while (size > 0) {
    // Write takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // becomes 1, 1 and 0.5.
    const ULONG part = size > 0x40000000 ? 0x40000000 : ULONG(size);
    ULONG written = 0;
    hr = m_pStream->Write(bytes, part, &written);
    if (FAILED(hr)) return hr;
    // A short write counts as a failure even when the stream reports success.
    if (written < part) return E_FAIL;
    bytes += part;
    size -= part;
  }
  return S_OK;
}

HRESULT MuxOutput::Replace(uint64_t offset, const void* data, size_t size) {
  CAutoLock lock(&m_writerLock);
  return WriteAt(offset, data, size);
}

HRESULT MuxOutput::Append(const void* data, size_t size) {
  CAutoLock lock(&m_writerLock);
  // After a failure m_length stays put, so the next Append writes over the partial data.
  HRESULT hr = WriteAt(m_length, data, size);
  // The file ends where the last complete write ended.
  if (SUCCEEDED(hr)) m_length += size;
  return hr;
}

void MuxOutput::ResetLength() {
  CAutoLock lock(&m_writerLock);
  m_length = 0;
}

HRESULT MuxOutput::PadTail() {
  CAutoLock lock(&m_writerLock);
  if (!m_pStream) return E_NOINTERFACE;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER end;
  end.QuadPart = 0;
  HRESULT hr = m_pStream->Seek(zero, STREAM_SEEK_END, &end);
  // Nothing needs covering when the stream ends at or before m_length. A failed seek is also
  // treated as nothing to do.
  if (FAILED(hr) || end.QuadPart <= m_length) return S_OK;
  // A stream that can shrink simply ends after the last box.
  ULARGE_INTEGER size;
  size.QuadPart = m_length;
  if (SUCCEEDED(m_pStream->SetSize(size))) {
    ULARGE_INTEGER check;
    // The end is read again because success from SetSize alone is not taken as proof that the
    // stream shrank.
    if (SUCCEEDED(m_pStream->Seek(zero, STREAM_SEEK_END, &check)) && check.QuadPart == m_length) return S_OK;
  }
  // Otherwise a 'free' box covers the remainder: a plain header up to 4 GiB, a large one beyond, and a
  // box of 8 bytes (reaching past the old end) when fewer than 8 bytes remain.
  const uint64_t excess = end.QuadPart - m_length;
  // Only the header is written; the old bytes behind it become the box content. With m_length 1000
  // and an old end of 5000, the box size is 4000. With an old end of 1005, the 8-byte box moves
  // the end to 1008.
  MP4Writer::Bytes b;
  if (excess < 8) b.U32(8).U32(MP4Writer::FourCC("free"));
  else if (excess < 0x100000000ULL) b.U32(uint32_t(excess)).U32(MP4Writer::FourCC("free"));
  else b.U32(1).U32(MP4Writer::FourCC("free")).U64(excess);
  hr = WriteAt(m_length, b.Data().data(), b.Size());
  // m_length moves past the whole box, so a later Append lands after it.
  if (SUCCEEDED(hr)) m_length += b.Size() > excess ? b.Size() : excess;
  return hr;
}

HRESULT MuxOutput::CommitStream() {
  CAutoLock lock(&m_writerLock);
  if (!m_pStream) return E_NOINTERFACE;
  return m_pStream->Commit(STGC_DEFAULT);
}
