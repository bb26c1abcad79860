// Test sink whose input pin offers IStream over bytes in memory, which may refuse to shrink (like
// the File Writer) or start with the bytes of an older file.
#pragma once

#include <Com/Stream.h>
#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CBaseInputPin.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace mp4test {

class StreamSinkFilter;

class StreamSinkPin : public CBaseInputPin, public IStream {
 public:
  StreamSinkPin(StreamSinkFilter* filter, CCritSec* lock, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP EndOfStream() override;
  // Waits (bounded) for the end of the stream from the multiplexer.
  bool WaitForEnd(int timeoutMs);

  STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { ++commits; return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

  std::vector<uint8_t> bytes;
  bool canShrink = false;
  // Writes that would go past this many bytes fail (a full disk).
  size_t limit = size_t(-1);
  int commits = 0;

 private:
  uint64_t m_position = 0;
  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_end = false;
};

class StreamSinkFilter : public CBaseFilter {
 public:
  StreamSinkFilter();
  ~StreamSinkFilter() override { delete m_pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
  StreamSinkPin* Pin() { return m_pin; }

 private:
  CCritSec m_lock;
  StreamSinkPin* m_pin;
};

}  // namespace mp4test
