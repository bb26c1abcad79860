/*
 * Passes media samples to a downstream pin in batches, either on the caller's thread or through a
 * worker thread. In queued mode the calls append items to m_items under m_mutex and ThreadProc
 * takes them from the front, so end of stream and new segment keep their place behind earlier
 * samples. The queue takes over one reference per sample and releases it after delivery or when
 * the sample is dropped. While m_hr is not S_OK new samples are refused, until EndFlush or Reset
 * clears it.
 */
#include <DirectShow/BaseClasses/COutputQueue.h>

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize,
                           BOOL bBatchExact, LONG, DWORD, bool bFlushingOpt)
    : CBaseObject(L"Output queue"),
      m_pPin(pInputPin),
      m_lBatchSize(lBatchSize > 0 ? lBatchSize : 1),
      m_bBatchExact(bBatchExact),
      m_bFlushingOpt(bFlushingOpt) {
  if (!pInputPin) {
    if (phr) *phr = E_POINTER;
    return;
  }
  m_pPin->AddRef();
  HRESULT hr = m_pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr)) {
    if (phr) *phr = hr;
    return;
  }
  // S_FALSE means that Receive does not block, so no thread is needed. Any other answer, an error
  // included, selects the thread.
  m_bQueue = bAuto ? (m_pInputPin->ReceiveCanBlock() != S_FALSE) : bQueue;
  if (m_bQueue) m_thread = std::thread([this] { ThreadProc(); });
}

COutputQueue::~COutputQueue() {
  if (m_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Exit joins the back of the queue, so the worker first handles what is already there. The
      // join must precede the releases below, as the worker uses both pins.
      m_items.push_back(Item{Kind::Exit, nullptr, 0, 0, 0});
    }
    m_cv.notify_all();
    m_thread.join();
  }
  FreeItems();
  for (IMediaSample* s : m_batch) s->Release();
  if (m_pInputPin) m_pInputPin->Release();
  if (m_pPin) m_pPin->Release();
}

// In queued mode the caller must hold m_mutex or have joined the worker.
void COutputQueue::FreeItems() {
  for (Item& item : m_items)
    if (item.sample) item.sample->Release();
  m_items.clear();
}

HRESULT COutputQueue::DeliverBatch(std::vector<IMediaSample*>& batch) {
  if (batch.empty()) return S_OK;
  LONG processed = 0;
  HRESULT hr = batch.size() == 1 ? m_pInputPin->Receive(batch[0])
                                 : m_pInputPin->ReceiveMultiple(batch.data(), static_cast<LONG>(batch.size()), &processed);
  // The references are given up whatever the result, so a failed batch is not retried.
  for (IMediaSample* s : batch) s->Release();
  batch.clear();
  return hr;
}

void COutputQueue::ThreadProc() {
  std::vector<IMediaSample*> batch;
  for (;;) {
    Item item;
    HANDLE popEvent;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_cv.wait(lock, [this] { return !m_items.empty(); });
      item = m_items.front();
      m_items.pop_front();
      // Set under the same lock as the pop; otherwise IsIdle and EndFlush could see an empty queue
      // while an item is still in hand.
      m_bDelivering = true;
      popEvent = m_hPopEvent;
    }
    if (popEvent) SetEvent(popEvent);
    if (item.kind == Kind::Exit) {
      for (IMediaSample* s : batch) s->Release();
      batch.clear();
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bDelivering = false;
      m_cv.notify_all();
      return;
    }
    HRESULT hr = S_OK;
    bool failed;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      failed = FAILED(m_hr) || m_bFlushing;
    }
    switch (item.kind) {
      case Kind::Sample:
        if (failed) {
          item.sample->Release();
          break;
        }
        batch.push_back(item.sample);
        // A batch goes when full, or at once when batches need not be exact and nothing else waits.
        {
          bool more;
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            more = !m_items.empty() && m_items.front().kind == Kind::Sample;
          }
          // With a batch size of 4 and three samples followed by end of stream, an inexact queue
          // sends 3 when it takes the third sample. An exact one holds them until the
          // end-of-stream item.
          if (static_cast<LONG>(batch.size()) >= m_lBatchSize || (!m_bBatchExact && !more)) hr = DeliverBatch(batch);
        }
        break;
      case Kind::SendAnyway:
        hr = DeliverBatch(batch);
        break;
      case Kind::EndOfStream:
        hr = DeliverBatch(batch);
        if (!failed) m_pPin->EndOfStream();
        break;
      case Kind::NewSegment:
        hr = DeliverBatch(batch);
        if (!failed) m_pPin->NewSegment(item.start, item.stop, item.rate);
        break;
      case Kind::Exit:
        break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Results that arrive during a flush are ignored, and success codes other than S_OK become
    // S_FALSE. A recorded failure is not replaced.
    if (hr != S_OK && SUCCEEDED(m_hr) && !m_bFlushing) m_hr = FAILED(hr) ? hr : S_FALSE;
    m_bDelivering = false;
    m_cv.notify_all();
  }
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
  LONG processed = 0;
  return ReceiveMultiple(&pSample, 1, &processed);
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* nSamplesProcessed) {
  if (nSamplesProcessed) *nSamplesProcessed = 0;
  if (!m_pInputPin) {
    for (LONG i = 0; i < nSamples; i++) ppSamples[i]->Release();
    return VFW_E_NOT_CONNECTED;
  }
  if (!m_bQueue) {
    HRESULT hr = S_OK;
    for (LONG i = 0; i < nSamples; i++) {
      if (hr != S_OK || m_hr != S_OK) {
        ppSamples[i]->Release();
        continue;
      }
      m_batch.push_back(ppSamples[i]);
      if (static_cast<LONG>(m_batch.size()) >= m_lBatchSize) hr = DeliverBatch(m_batch);
      // Samples still waiting in the batch count too. With batch size 2 and five samples, a
      // failure of the second delivery gives 3.
      if (nSamplesProcessed && hr == S_OK) (*nSamplesProcessed)++;
    }
    if (hr != S_OK && m_hr == S_OK) m_hr = hr;
    return m_hr;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (LONG i = 0; i < nSamples; i++) {
    // Without m_bFlushingOpt, samples arriving during a flush are still queued; the worker or
    // EndFlush then releases them.
    if (m_hr != S_OK || (m_bFlushing && m_bFlushingOpt)) {
      ppSamples[i]->Release();
      continue;
    }
    m_items.push_back(Item{Kind::Sample, ppSamples[i], 0, 0, 0});
    if (nSamplesProcessed) (*nSamplesProcessed)++;
  }
  // The worker and EndFlush wait on the same condition variable, so waking just one could wake the
  // wrong one.
  m_cv.notify_all();
  return m_hr;
}

void COutputQueue::EOS() {
  if (!m_bQueue) {
    HRESULT hr = DeliverBatch(m_batch);
    if (hr == S_OK && m_hr == S_OK && m_pPin) m_pPin->EndOfStream();
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_items.push_back(Item{Kind::EndOfStream, nullptr, 0, 0, 0});
  m_cv.notify_all();
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_bQueue) {
    DeliverBatch(m_batch);
    if (m_pPin) m_pPin->NewSegment(tStart, tStop, dRate);
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_items.push_back(Item{Kind::NewSegment, nullptr, tStart, tStop, dRate});
  m_cv.notify_all();
}

void COutputQueue::SendAnyway() {
  if (!m_bQueue) {
    HRESULT hr = DeliverBatch(m_batch);
    if (hr != S_OK && m_hr == S_OK) m_hr = hr;
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_items.push_back(Item{Kind::SendAnyway, nullptr, 0, 0, 0});
  m_cv.notify_all();
}

void COutputQueue::BeginFlush() {
  if (m_bQueue) {
    // The lock must be gone before the downstream call below, because a worker returning from a
    // blocked delivery needs it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFlushing = true;
    FreeItems();
  } else {
    for (IMediaSample* s : m_batch) s->Release();
    m_batch.clear();
  }
  // Downstream flushes at once, which also frees a delivery blocked there.
  if (m_pPin) m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
  if (m_bQueue) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits out the delivery in progress, so that its late result cannot land in m_hr after the
    // reset below.
    m_cv.wait(lock, [this] { return !m_bDelivering; });
    FreeItems();
    m_bFlushing = false;
    m_hr = S_OK;
  } else {
    m_hr = S_OK;
  }
  if (m_pPin) m_pPin->EndFlush();
}

// Clears only the remembered result; waiting samples stay.
void COutputQueue::Reset() {
  if (m_bQueue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hr = S_OK;
  } else {
    m_hr = S_OK;
  }
}

BOOL COutputQueue::IsIdle() {
  if (!m_bQueue) return m_batch.empty();
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items.empty() && !m_bDelivering;
}

void COutputQueue::SetPopEvent(HANDLE hEvent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hPopEvent = hEvent;
}
