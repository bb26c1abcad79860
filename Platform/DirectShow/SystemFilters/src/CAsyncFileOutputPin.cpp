/*
 * Serves a file to a pulling pin through IAsyncReader, from a descriptor that is used here but not
 * closed. Request reads at once on the caller's thread and queues the outcome, which WaitForNext
 * hands out in order; the synchronous calls bypass the queue. One mutex guards the queue and the
 * flushing flag, and is not held during file reads. Reads use pread with explicit offsets, so
 * concurrent calls do not disturb each other's position.
 */
#include "CAsyncFileOutputPin.h"

#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

CAsyncFileOutputPin::CAsyncFileOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, int fd,
                                         const CMediaType& type)
    : CBasePin(L"Async output", pFilter, pLock, phr, L"Output", PINDIR_OUTPUT), m_fd(fd), m_type(type) {}

STDMETHODIMP CAsyncFileOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// The major type must match. The subtype is compared only when the pin's own type has one; with
// GUID_NULL there, any subtype is accepted.
HRESULT CAsyncFileOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(pmt->majortype, m_type.majortype)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(m_type.subtype, GUID_NULL) && !IsEqualGUID(pmt->subtype, m_type.subtype))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAsyncFileOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_type;
  return S_OK;
}

HRESULT CAsyncFileOutputPin::CheckConnect(IPin* pPin) { return CBasePin::CheckConnect(pPin); }

LONGLONG CAsyncFileOutputPin::FileLength() const {
  struct stat st {};
  // Asks the system on each call, so a file that grows is reported at its present size; a failed
  // fstat counts as length 0.
  return fstat(m_fd, &st) == 0 ? static_cast<LONGLONG>(st.st_size) : 0;
}

STDMETHODIMP CAsyncFileOutputPin::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                                   IMemAllocator** ppActual) {
  if (!pProps || !ppActual) return E_POINTER;
  *ppActual = nullptr;
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  // Raises an alignment or buffer count left at zero to one before the allocator sees the request;
  // larger wishes pass unchanged.
  if (want.cbAlign < 1) want.cbAlign = 1;
  if (want.cBuffers < 1) want.cBuffers = 1;
  IMemAllocator* pAlloc = pPreferred;
  if (pAlloc) {
    pAlloc->AddRef();
  } else {
    HRESULT hr = S_OK;
    auto* pMem = new CMemAllocator(L"Async allocator", nullptr, &hr);
    // A new base-class object starts with a reference count of zero. This temporary reference
    // keeps it alive through the query; after the release only the caller's reference remains, or
    // the object is destroyed if the query failed.
    pMem->NonDelegatingAddRef();
    hr = pMem->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&pAlloc));
    pMem->NonDelegatingRelease();
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) {
    pAlloc->Release();
    return hr;
  }
  *ppActual = pAlloc;
  return S_OK;
}

// For example, start 5,120,000,000 and stop 15,360,000,000 ask for 1024 bytes from position 512.
// If the file ends at byte 1000, 488 bytes are read, the stop time becomes 10,000,000,000 and
// S_FALSE is returned.
HRESULT CAsyncFileOutputPin::ReadSample(IMediaSample* pSample) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = pSample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  // Times are byte positions in units of 10,000,000 per byte, as the pulling side sets them.
  const LONGLONG position = start / 10000000;
  LONGLONG length = (stop - start) / 10000000;
  // The range has to fit the sample's buffer, because the loop below writes length bytes without a
  // further check.
  if (position < 0 || length < 0 || length > pSample->GetSize()) return E_INVALIDARG;
  BYTE* buffer = nullptr;
  hr = pSample->GetPointer(&buffer);
  if (FAILED(hr)) return hr;
  LONGLONG done = 0;
  // pread may return fewer bytes than asked, so it is repeated for the rest; 0 means the end of
  // the file, and a call interrupted by a signal is tried again.
  while (done < length) {
    const ssize_t n = pread(m_fd, buffer + done, static_cast<size_t>(length - done), position + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    if (n == 0) break;
    done += n;
  }
  pSample->SetActualDataLength(static_cast<long>(done));
  if (done < length) {
    REFERENCE_TIME end = start + done * 10000000;
    pSample->SetTime(&start, &end);
    return S_FALSE;
  }
  return S_OK;
}

STDMETHODIMP CAsyncFileOutputPin::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (!pSample) return E_POINTER;
  {
    // The lock is taken only for the check and again for queueing, so a slow read does not hold up
    // WaitForNext or a flush.
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_flushing) return VFW_E_WRONG_STATE;
  }
  HRESULT hr = ReadSample(pSample);
  // A malformed range is refused here and not queued. Other read results, failures included, are
  // queued and reach the caller through WaitForNext.
  if (hr == E_INVALIDARG) return hr;
  pSample->AddRef();
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_done.push_back(Done{pSample, dwUser, hr});
  m_queueSignal.notify_all();
  return S_OK;
}

STDMETHODIMP CAsyncFileOutputPin::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (!ppSample || !pdwUser) return E_POINTER;
  *ppSample = nullptr;
  *pdwUser = 0;
  std::unique_lock<std::mutex> lock(m_queueLock);
  // Waiting on this condition covers spurious wakeups and results queued before the wait began; a
  // flush ends the wait even with an empty queue.
  auto ready = [&] { return !m_done.empty() || m_flushing; };
  if (dwTimeout == INFINITE) {
    m_queueSignal.wait(lock, ready);
  } else if (!m_queueSignal.wait_for(lock, std::chrono::milliseconds(dwTimeout), ready)) {
    return VFW_E_TIMEOUT;
  }
  if (m_done.empty()) return VFW_E_WRONG_STATE;
  Done d = m_done.front();
  m_done.pop_front();
  // The caller owns the sample it handed in; our reference goes to it.
  *ppSample = d.sample;
  *pdwUser = d.user;
  // A flush does not empty the queue: waiting samples still come out one by one, marked
  // VFW_E_WRONG_STATE, until the empty queue returns that code with no sample.
  HRESULT hr = m_flushing ? VFW_E_WRONG_STATE : d.hr;
  d.sample->Release();
  return hr;
}

STDMETHODIMP CAsyncFileOutputPin::SyncReadAligned(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  return ReadSample(pSample);
}

STDMETHODIMP CAsyncFileOutputPin::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (!pBuffer) return E_POINTER;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  LONG done = 0;
  while (done < lLength) {
    const ssize_t n = pread(m_fd, pBuffer + done, static_cast<size_t>(lLength - done), llPosition + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    if (n == 0) break;
    done += static_cast<LONG>(n);
  }
  // A read that meets the end of the file returns S_FALSE, and the number of bytes copied is not
  // reported.
  return done == lLength ? S_OK : S_FALSE;
}

STDMETHODIMP CAsyncFileOutputPin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (!pTotal || !pAvailable) return E_POINTER;
  *pTotal = *pAvailable = FileLength();
  return S_OK;
}

STDMETHODIMP CAsyncFileOutputPin::BeginFlush() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_flushing = true;
  // Wakes threads blocked in WaitForNext, which might otherwise wait forever with INFINITE.
  m_queueSignal.notify_all();
  return S_OK;
}

STDMETHODIMP CAsyncFileOutputPin::EndFlush() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_flushing = false;
  return S_OK;
}
