/*
 * Gives a test a one-pin sink that edits a byte vector the way a file is edited, then signals when
 * the stream has ended. Write, Seek and SetSize work on bytes and m_position without a lock; the
 * mutex covers just the end flag, which EndOfStream sets and WaitForEnd waits on.
 */
#include "StreamSinkFilter.h"

#include <chrono>
#include <cstring>

namespace mp4test {

// {1E6A2C33-47B8-4D9E-A0F1-5B2C3D4E6F72}
DEFINE_GUID(CLSID_TestStreamSink, 0x1E6A2C33, 0x47B8, 0x4D9E, 0xA0, 0xF1, 0x5B, 0x2C, 0x3D, 0x4E, 0x6F, 0x72);

StreamSinkPin::StreamSinkPin(StreamSinkFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"Test stream sink pin", filter, lock, phr, L"In") {}

STDMETHODIMP StreamSinkPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IStream || riid == IID_ISequentialStream) return GetInterface(static_cast<IStream*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP StreamSinkPin::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  // A write that would pass the limit stores nothing: with limit 100 and position 90, 20 bytes are
  // refused but 10 still fit.
  if (m_position + cb > limit) {
    if (pcbWritten) *pcbWritten = 0;
    return STG_E_MEDIUMFULL;
  }
  // Grows only past the current end, so overwriting keeps the size; a gap left by an earlier Seek
  // is filled with zeros.
  if (m_position + cb > bytes.size()) bytes.resize(size_t(m_position + cb));
  std::memcpy(bytes.data() + m_position, pv, cb);
  m_position += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

STDMETHODIMP StreamSinkPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_position) : int64_t(bytes.size());
  m_position = uint64_t(base + move.QuadPart);
  if (position) position->QuadPart = m_position;
  return S_OK;
}

STDMETHODIMP StreamSinkPin::SetSize(ULARGE_INTEGER size) {
  if (size.QuadPart < bytes.size() && !canShrink) return STG_E_INVALIDFUNCTION;
  bytes.resize(size_t(size.QuadPart));
  return S_OK;
}

STDMETHODIMP StreamSinkPin::EndOfStream() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_end = true;
  m_ended.notify_all();
  return S_OK;
}

bool StreamSinkPin::WaitForEnd(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate makes an end signalled before this call count at once.
  return m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_end; });
}

StreamSinkFilter::StreamSinkFilter() : CBaseFilter(L"Test stream sink", nullptr, &m_lock, CLSID_TestStreamSink) {
  HRESULT hr = S_OK;
  m_pin = new StreamSinkPin(this, &m_lock, &hr);
}

}  // namespace mp4test
