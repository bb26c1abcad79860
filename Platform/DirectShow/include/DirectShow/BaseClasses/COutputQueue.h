// Delivers samples and stream events to a downstream input pin, on a thread of its own when that pin
// may block (or when asked), else directly. A failed delivery is remembered and refuses what follows
// until the next flush.
#pragma once

#include "CUnknown.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#define DEFAULTCACHE 10

class COutputQueue : public CBaseObject {
 public:
  // bAuto: use a thread when the pin's ReceiveCanBlock says it may block; otherwise bQueue decides.
  COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto = TRUE, BOOL bQueue = TRUE, LONG lBatchSize = 1,
               BOOL bBatchExact = FALSE, LONG lListSize = DEFAULTCACHE, DWORD dwPriority = 0,
               bool bFlushingOpt = false);
  ~COutputQueue() override;

  // Takes over one reference on each sample.
  HRESULT Receive(IMediaSample* pSample);
  HRESULT ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* nSamplesProcessed);
  void EOS();
  void BeginFlush();
  void EndFlush();
  void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  // Delivers a partial batch now.
  void SendAnyway();
  // Forgets a remembered failure.
  void Reset();
  // TRUE when nothing waits for delivery.
  BOOL IsIdle();
  // Signalled each time the thread takes an item.
  void SetPopEvent(HANDLE hEvent);
  BOOL IsQueued() const { return m_bQueue; }

 private:
  enum class Kind { Sample, EndOfStream, NewSegment, SendAnyway, Exit };
  struct Item {
    Kind kind;
    IMediaSample* sample;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
  };

  void ThreadProc();
  HRESULT DeliverBatch(std::vector<IMediaSample*>& batch);
  void FreeItems();

  IPin* m_pPin;
  IMemInputPin* m_pInputPin = nullptr;
  BOOL m_bQueue = FALSE;
  LONG m_lBatchSize;
  BOOL m_bBatchExact;
  bool m_bFlushingOpt;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Item> m_items;
  std::vector<IMediaSample*> m_batch;  // direct mode: the batch being collected
  bool m_bFlushing = false;
  bool m_bDelivering = false;
  HRESULT m_hr = S_OK;
  HANDLE m_hPopEvent = nullptr;
  std::thread m_thread;
};
