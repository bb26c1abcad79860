/*
 * Writes a file through a COM stream. Appends are positioned writes at the known end, and every
 * write seeks first, so the stream's own position does not matter. The first failure sticks: later
 * writes are refused with its code, and Close reports it too.
 */
#include "StreamByteSink.h"

#include <cstdio>

StreamByteSink::StreamByteSink(IStream* pStream, HRESULT* pFailure) : m_pStream(pStream), m_pFailure(pFailure) {
  if (m_pStream) m_pStream->AddRef();
}

StreamByteSink::~StreamByteSink() {
  if (m_pStream) m_pStream->Release();
}

mcmedia::MediaStatus StreamByteSink::Fail(HRESULT hr, const char* what) {
  if (m_failure == S_OK) {
    m_failure = hr;
    if (m_pFailure) *m_pFailure = hr;
  }
  char text[96];
  std::snprintf(text, sizeof(text), "%s failed on the output stream (0x%08X)", what, static_cast<unsigned>(hr));
  return mcmedia::MediaStatus(mcmedia::MediaErrc::Io, text);
}

mcmedia::MediaStatus StreamByteSink::Write(const void* data, size_t size) { return WriteAt(m_size, data, size); }

mcmedia::MediaStatus StreamByteSink::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!m_pStream) return Fail(E_UNEXPECTED, "write");
  if (m_failure != S_OK) return Fail(m_failure, "write");
  LARGE_INTEGER pos;
  pos.QuadPart = static_cast<LONGLONG>(offset);
  HRESULT hr = m_pStream->Seek(pos, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return Fail(hr, "seek");
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // The stream counts in 32 bits, so large blocks go out in pieces of 1 GiB: 2.5 GiB takes three
    // writes.
    const ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    ULONG written = 0;
    hr = m_pStream->Write(bytes, chunk, &written);
    if (FAILED(hr)) return Fail(hr, "write");
    // A short write that reports success is treated as a full medium.
    if (written != chunk) return Fail(STG_E_MEDIUMFULL, "write");
    bytes += chunk;
    size -= chunk;
    offset += chunk;
  }
  // A patch inside the file leaves the size alone; only writing past the end moves it.
  if (offset > m_size) m_size = offset;
  return mcmedia::MediaStatus::Ok();
}

mcmedia::MediaStatus StreamByteSink::Close() {
  if (!m_pStream) return mcmedia::MediaStatus::Ok();
  // The file is closed even after a failure: what was written stays readable.
  HRESULT hr = m_pStream->Commit(STGC_DEFAULT);
  // Clearing the pointer keeps the destructor from releasing twice and makes a second Close
  // succeed without effect.
  m_pStream->Release();
  m_pStream = nullptr;
  if (m_failure != S_OK) return Fail(m_failure, "write");
  if (FAILED(hr)) return Fail(hr, "commit");
  return mcmedia::MediaStatus::Ok();
}
