// Cuts PCM audio into gap-free blocks of a tenth of a second, hands each to the program's callback
// and passes it downstream; gaps and overlaps are evened out in steps of about a millisecond.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>

#include "PickerInterfaces.h"

class CAudioPickerFilter : public CTransformFilter, public ISpecifyPropertyPages, public IAudioPicker {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CAudioPickerFilter(LPUNKNOWN outer, HRESULT* phr);
  ~CAudioPickerFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;
  // IAudioPicker
  STDMETHODIMP SetCallback(IAudioPickerCallback* callback) override;
  STDMETHODIMP GetFormat(WAVEFORMATEX** format) override;
  STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES** properties) override;
  STDMETHODIMP DeliverEndOfStream() override;
  STDMETHODIMP SetSynchronized(LONG on) override;
  STDMETHODIMP GetSynchronized(LONG* on) override;
  STDMETHODIMP_(LONG) IsEndOfStream() override;
  STDMETHODIMP SetValue(LONG value) override;
  STDMETHODIMP GetValue(LONG* value) override;

  // CTransformFilter
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

 private:
  LONG BlockSize() const;
  LONG StepSize() const;
  REFERENCE_TIME Duration(LONGLONG bytes) const;
  // Appends bytes (or silence when data is null), delivering blocks when the buffer would overflow.
  void Append(const BYTE* data, LONG length);
  void DeliverBlocks(BOOL keepOneBlock);
  HRESULT Deliver(BYTE* data, LONG length, REFERENCE_TIME start, REFERENCE_TIME stop);
  void DeliverTail();

  CCritSec m_stateLock;
  CCritSec m_valueLock;
  CCritSec m_callbackLock;
  IAudioPickerCallback* m_callback = nullptr;
  WAVEFORMATEX* m_inputFormat = nullptr;
  REFERENCE_TIME m_expectedTime = 0;
  volatile LONG m_synchronized = 0;
  BYTE* m_buffer = nullptr;
  LONG m_capacity = 0;
  LONG m_fill = 0;
  REFERENCE_TIME m_drift = 0;
  REFERENCE_TIME m_outputTime = 0;
  volatile LONG m_endOfStreamReceived = 0;
  BOOL m_endOfStreamDelivered = FALSE;
  LONG m_value = 3;
};
