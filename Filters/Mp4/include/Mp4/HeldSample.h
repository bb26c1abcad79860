// A sample the multiplexer keeps until its chunk is written: either a reference to the upstream
// sample (counted, so that the upstream pool is never drained) or a copy of its bytes.
#pragma once

#include <DirectShow/StrmIf.h>
#include <DirectShow/VfwMsgs.h>

#include <atomic>
#include <memory>
#include <vector>

class HeldSample : public IMediaSample {
 public:
  // Holds the upstream sample itself; 'held' counts the upstream samples held at once.
  static HeldSample* Wrap(IMediaSample* upstream, std::shared_ptr<std::atomic<long>> held);
  // Copies bytes, times and flags.
  static HeldSample* Copy(IMediaSample* source);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override { return m_size; }
  STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
  STDMETHODIMP SetSyncPoint(BOOL b) override { m_sync = b != FALSE; return S_OK; }
  STDMETHODIMP IsPreroll() override { return m_preroll ? S_OK : S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL b) override { m_preroll = b != FALSE; return S_OK; }
  STDMETHODIMP_(LONG) GetActualDataLength() override { return m_length; }
  STDMETHODIMP SetActualDataLength(LONG length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDiscontinuity() override { return m_discontinuity ? S_OK : S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL b) override { m_discontinuity = b != FALSE; return S_OK; }
  STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

 private:
  explicit HeldSample(IMediaSample* source);
  ~HeldSample();

  std::atomic<ULONG> m_refs{1};
  IMediaSample* m_upstream = nullptr;
  std::shared_ptr<std::atomic<long>> m_held;
  std::vector<BYTE> m_bytes;
  BYTE* m_data = nullptr;
  LONG m_size = 0;
  LONG m_length = 0;
  HRESULT m_timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
  REFERENCE_TIME m_start = 0, m_stop = 0;
  bool m_mediaTimeSet = false;
  LONGLONG m_mediaStart = 0, m_mediaStop = 0;
  bool m_sync = false, m_preroll = false, m_discontinuity = false;
};
