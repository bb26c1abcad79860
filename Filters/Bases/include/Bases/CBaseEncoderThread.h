// Encodes samples on a thread of its own: what is put in comes out encoded, in the same order.
#pragma once

#include <DirectShow/BaseClasses/CAMThread.h>
#include <MediaRuntime/CQueueBase.h>

#include "CEncoderBase.h"

class CBaseEncoderThread : public CAMThread {
 public:
  // owner: the encoder object that restarts and encodes. outputQueue: where encoded samples go
  // (borrowed); null makes a queue the thread owns.
  CBaseEncoderThread(CEncoderBase* owner, CQueueIUnknown<IMediaSample>* outputQueue = nullptr, HRESULT* phr = nullptr);
  ~CBaseEncoderThread() override;

  // Restarts the encoder and starts the thread at time-critical priority; S_FALSE when it runs.
  HRESULT Start();
  // Asks the thread to leave, waits for it, and drops whatever both queues still hold.
  HRESULT Stop();
  // Drops every sample not yet taken out, also the one being encoded.
  void Flush();
  // Queues a sample for encoding; the thread takes its own reference.
  HRESULT Put(IMediaSample* sample);
  // The oldest encoded sample, handed over with its reference; S_FALSE and null when none is ready.
  HRESULT Get(IMediaSample** sample);
  // Samples put in and not yet taken by the thread.
  int PendingCount() { return m_input->GetCount(); }
  // Waits until every sample put in has been encoded; FALSE when the time ran out first.
  BOOL WaitUntilIdle(DWORD milliseconds);
  BOOL IsRunning() const { return ThreadExists(); }

 protected:
  DWORD ThreadProc() override;
  // Encodes one input into a new sample (returned with one reference); null when nothing came out.
  virtual IMediaSample* Encode(IMediaSample* input);

 private:
  CEncoderBase* m_owner;
  CQueueIUnknown<IMediaSample>* m_input;
  CQueueIUnknown<IMediaSample>* m_output;
  BOOL m_ownsOutput;
  CCritSec m_stateLock;  // between a put and the worker's look at the empty queue
  HANDLE m_exit;         // asks the worker to leave
  HANDLE m_idle;         // set while everything put in has been encoded
  LONG m_flushes = 0;    // a sample encoded across a flush is dropped
};
