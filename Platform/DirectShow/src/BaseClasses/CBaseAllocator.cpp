/*
 * Hands out a fixed pool of media samples. SetProperties fixes the sizes, Commit has Alloc build
 * the pool, GetBuffer takes a sample from the free list or blocks while it is empty, and
 * ReleaseBuffer puts it back. Decommit frees the pool at once only if no sample is in use;
 * otherwise the last ReleaseBuffer does it. m_cs guards the list, the flags and the waiter count,
 * while a semaphore wakes blocked callers. CMemAllocator supplies the memory by cutting one heap
 * block into aligned buffers.
 */
#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <cstdint>
#include <new>

void CBaseAllocator::CSampleList::Add(CMediaSample* pSample) {
  pSample->m_pNext = m_List;
  m_List = pSample;
  m_nOnList++;
}

CMediaSample* CBaseAllocator::CSampleList::RemoveHead() {
  CMediaSample* pSample = m_List;
  if (pSample) {
    m_List = pSample->m_pNext;
    pSample->m_pNext = nullptr;
    m_nOnList--;
  }
  return pSample;
}

void CBaseAllocator::CSampleList::Remove(CMediaSample* pSample) {
  // Walks the links rather than the samples, so unlinking the head needs no special case. A sample
  // that is not on the list leaves it unchanged.
  CMediaSample** pp = &m_List;
  while (*pp && *pp != pSample) pp = &(*pp)->m_pNext;
  if (*pp) {
    *pp = pSample->m_pNext;
    pSample->m_pNext = nullptr;
    m_nOnList--;
  }
}

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL bEvent, BOOL fEnableReleaseCallback)
    : CUnknown(pName, pUnk), m_fEnableReleaseCallback(fEnableReleaseCallback) {
  if (bEvent) {
    m_hSem = CreateSemaphore(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (!m_hSem && phr) *phr = E_OUTOFMEMORY;
  }
}

CBaseAllocator::~CBaseAllocator() {
  if (m_pNotify) m_pNotify->Release();
  if (m_hSem) CloseHandle(m_hSem);
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  if (riid == IID_IMemAllocatorCallbackTemp && m_fEnableReleaseCallback)
    return GetInterface(static_cast<IMemAllocatorCallbackTemp*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  CAutoLock cObjectLock(&m_cs);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // The sizes must not change while samples of the old size are still in use.
  if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
  *pActual = *pRequest;
  m_lSize = pRequest->cbBuffer;
  m_lCount = pRequest->cBuffers;
  m_lAlignment = pRequest->cbAlign;
  m_lPrefix = pRequest->cbPrefix;
  m_bChanged = TRUE;
  return NOERROR;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pActual) {
  if (!pActual) return E_POINTER;
  CAutoLock cObjectLock(&m_cs);
  pActual->cbBuffer = m_lSize;
  pActual->cBuffers = m_lCount;
  pActual->cbAlign = m_lAlignment;
  pActual->cbPrefix = m_lPrefix;
  return NOERROR;
}

STDMETHODIMP CBaseAllocator::Commit() {
  CAutoLock cObjectLock(&m_cs);
  if (m_bCommitted) return NOERROR;
  m_bCommitted = TRUE;
  if (m_bDecommitInProgress) {
    // The buffers were never freed: take them back into use.
    m_bDecommitInProgress = FALSE;
    // No AddRef on this path: the reference from the earlier commit is still held, because the
    // pending decommit never reached its Release.
    return NOERROR;
  }
  HRESULT hr = Alloc();
  if (FAILED(hr)) {
    m_bCommitted = FALSE;
    return hr;
  }
  // A committed allocator stays alive until its buffers are freed.
  AddRef();
  return NOERROR;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  bool bRelease = false;
  {
    CAutoLock cObjectLock(&m_cs);
    if (!m_bCommitted) return NOERROR;
    m_bCommitted = FALSE;
    if (!m_bDecommitInProgress) {
      // Samples are still in use, so their memory must stay. ReleaseBuffer finishes the job when
      // the last one returns.
      if (m_lFree.GetCount() < m_lAllocated) {
        m_bDecommitInProgress = TRUE;
      } else {
        Free();
        bRelease = true;
      }
    }
    // Wake every waiter: each sees that the allocator is no longer committed.
    if (m_lWaiting != 0) {
      ReleaseSemaphore(m_hSem, m_lWaiting, nullptr);
      m_lWaiting = 0;
    }
  }
  // Done outside the lock, since this may be the last reference and would destroy m_cs along with
  // the object.
  if (bRelease) Release();
  return NOERROR;
}

HRESULT CBaseAllocator::Alloc() {
  if (m_lCount <= 0 || m_lSize <= 0) return VFW_E_SIZENOTSET;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  CMediaSample* pSample = nullptr;
  for (;;) {
    {
      CAutoLock cObjectLock(&m_cs);
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      pSample = m_lFree.RemoveHead();
      if (pSample) break;
      if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      // The waiter is recorded before the lock is dropped. A buffer returned between here and the
      // wait raises the semaphore count, so the wake-up is not lost.
      SetWaiting();
    }
    // Waking promises nothing: another thread may have taken the sample, or a decommit may have
    // released the waiters. The loop therefore checks both again under the lock.
    WaitForSingleObject(m_hSem, INFINITE);
  }
  // The caller receives the sample with exactly one reference, which it must release.
  pSample->m_cRef = 1;
  *ppBuffer = pSample;
  return NOERROR;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  bool bRelease = false;
  IMemAllocatorNotifyCallbackTemp* pNotify = nullptr;
  {
    CAutoLock cObjectLock(&m_cs);
    m_lFree.Add(static_cast<CMediaSample*>(pSample));
    if (m_lWaiting != 0) NotifySample();
    if (m_pNotify) {
      pNotify = m_pNotify;
      // This reference keeps the callback alive if SetNotify replaces it once the lock is gone.
      // The call itself is made unlocked so that it can use the allocator from another thread
      // without deadlock.
      pNotify->AddRef();
    }
    if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
      Free();
      m_bDecommitInProgress = FALSE;
      bRelease = true;
    }
  }
  if (pNotify) {
    pNotify->NotifyRelease();
    pNotify->Release();
  }
  if (bRelease) Release();
  return NOERROR;
}

// Wakes one waiter for one returned buffer. The caller must hold m_cs, which keeps m_lWaiting in
// step with the semaphore.
void CBaseAllocator::NotifySample() {
  if (m_lWaiting != 0) {
    ReleaseSemaphore(m_hSem, 1, nullptr);
    m_lWaiting--;
  }
}

STDMETHODIMP CBaseAllocator::SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify) {
  CAutoLock cObjectLock(&m_cs);
  // AddRef comes before Release so that passing the current callback again cannot destroy it in
  // between.
  if (pNotify) pNotify->AddRef();
  if (m_pNotify) m_pNotify->Release();
  m_pNotify = pNotify;
  return S_OK;
}

// Counts buffers not in use. With 4 requested and allocated and 1 on the free list, 4 - (4 - 1)
// gives 1; before allocation, 4 - (0 - 0) gives 4.
STDMETHODIMP CBaseAllocator::GetFreeCount(LONG* plBuffersFree) {
  if (!plBuffersFree) return E_POINTER;
  CAutoLock cObjectLock(&m_cs);
  *plBuffersFree = m_lCount - (m_lAllocated - m_lFree.GetCount());
  return NOERROR;
}

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseAllocator(pName, pUnk, phr, TRUE, TRUE) {}

CMemAllocator::~CMemAllocator() {
  Decommit();
  ReallyFree();
}

CUnknown* WINAPI CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  return new CMemAllocator(L"CMemAllocator", pUnk, phr);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  // A power of two shares no bits with its predecessor: 16 & 15 is 0 and passes, while 12 & 11 is
  // 8 and is refused.
  if (pRequest->cbAlign == 0 || (pRequest->cbAlign & (pRequest->cbAlign - 1)) != 0) return VFW_E_BADALIGN;
  if (pRequest->cbBuffer < 0 || pRequest->cBuffers < 0 || pRequest->cbPrefix < 0) return E_INVALIDARG;
  ALLOCATOR_PROPERTIES request = *pRequest;
  // Room for the prefix, rounded up so that every buffer starts aligned.
  LONG lSize = request.cbBuffer + request.cbPrefix;
  // For a buffer of 1000, a prefix of 4 and an alignment of 16, 1004 leaves 12, so the buffer
  // grows by 4 to 1004 and the sum becomes 1008. pActual reports the enlarged size.
  LONG lRemainder = lSize % request.cbAlign;
  if (lRemainder != 0) request.cbBuffer += request.cbAlign - lRemainder;
  return CBaseAllocator::SetProperties(&request, pActual);
}

HRESULT CMemAllocator::Alloc() {
  CAutoLock lck(&m_cs);
  HRESULT hr = CBaseAllocator::Alloc();
  if (FAILED(hr)) return hr;
  if (m_pBuffer && !m_bChanged) return NOERROR;
  ReallyFree();
  // In 64 bits: a size or count from a file's header must fail here, not wrap.
  int64_t alignedSize = int64_t(m_lSize) + int64_t(m_lPrefix);
  if (m_lAlignment > 1) {
    const int64_t remainder = alignedSize % m_lAlignment;
    if (remainder) alignedSize += m_lAlignment - remainder;
  }
  if (m_lCount < 0 || alignedSize < 0 || alignedSize > INT32_MAX) return E_OUTOFMEMORY;
  const LONG lAlignedSize = static_cast<LONG>(alignedSize);
  // The extra m_lAlignment bytes leave room to shift the first buffer up to its boundary.
  const uint64_t total = uint64_t(m_lCount) * uint64_t(alignedSize) + uint64_t(m_lAlignment > 0 ? m_lAlignment : 0);
  if (total > uint64_t(PTRDIFF_MAX)) return E_OUTOFMEMORY;
  m_pBuffer = new (std::nothrow) BYTE[static_cast<size_t>(total)];
  if (!m_pBuffer) return E_OUTOFMEMORY;
  // The first buffer's data (after its prefix) starts on the alignment.
  uintptr_t base = reinterpret_cast<uintptr_t>(m_pBuffer) + static_cast<uintptr_t>(m_lPrefix);
  uintptr_t align = static_cast<uintptr_t>(m_lAlignment > 0 ? m_lAlignment : 1);
  // Rounds up: a block at address 1000 with prefix 4 and alignment 16 gives base 1004 and aligned
  // 1008. The prefix then begins at 1004, still inside the block.
  uintptr_t aligned = (base + align - 1) / align * align;
  LPBYTE pNext = reinterpret_cast<LPBYTE>(aligned);
  for (LONG i = 0; i < m_lCount; i++, pNext += lAlignedSize) {
    auto* pSample = new CMediaSample(L"Default memory media sample", this, &hr, pNext, m_lSize);
    m_lFree.Add(pSample);
  }
  m_lAllocated = m_lCount;
  m_bChanged = FALSE;
  return NOERROR;
}

void CMemAllocator::Free() { ReallyFree(); }

// Deletes just the samples on the free list, which is why Decommit and ReleaseBuffer call Free
// only once the list holds all m_lAllocated of them.
void CMemAllocator::ReallyFree() {
  while (CMediaSample* pSample = m_lFree.RemoveHead()) delete pSample;
  m_lAllocated = 0;
  delete[] m_pBuffer;
  m_pBuffer = nullptr;
  // The next commit allocates again.
  m_bChanged = TRUE;
}
