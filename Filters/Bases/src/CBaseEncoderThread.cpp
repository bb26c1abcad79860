/*
 * Runs an encoder on a worker thread between two sample queues. Put adds input, the worker encodes
 * it outside the lock and queues the result, and Get fetches it without waiting. One state lock
 * ties the input queue, the idle event and a flush counter together, so that idle is reported
 * correctly and results begun before a flush are thrown away. Start must come before any encoding;
 * Stop ends the thread and discards what is still queued, so a caller that wants the remaining
 * output first uses WaitUntilIdle and Get.
 */
#include "Bases/CBaseEncoderThread.h"

#include <MediaRuntime/CBufferedMediaSample.h>
#include <MediaRuntime/RuntimeLog.h>

#include <new>

namespace {
// The worker looks at an empty input queue this often.
const DWORD kIdlePollMs = 10;
// How long Stop waits for the worker to leave.
const DWORD kStopWaitMs = 10000;
}  // namespace

// A caller's output queue is used but never deleted here; with null the object makes its own and
// deletes it.
CBaseEncoderThread::CBaseEncoderThread(CEncoderBase* owner, CQueueIUnknown<IMediaSample>* outputQueue, HRESULT* phr)
    : CAMThread(phr),
      m_owner(owner),
      m_input(new CQueueIUnknown<IMediaSample>(0)),
      m_output(outputQueue ? outputQueue : new CQueueIUnknown<IMediaSample>(0)),
      m_ownsOutput(outputQueue == nullptr) {
  m_exit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Both events are manual-reset. Idle starts signalled because nothing is pending yet.
  m_idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if ((!m_exit || !m_idle) && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

CBaseEncoderThread::~CBaseEncoderThread() {
  Stop();
  if (ThreadExists()) {
    // The queues go with this object: the worker must be gone first.
    MC_RUNTIME_LOG_ERROR("CBaseEncoderThread::~CBaseEncoderThread", "Encoder thread still running, waiting for it",
                         E_FAIL);
    // Stop gives up after its time limit, but the worker still uses the queues and events freed
    // below, so here the wait has no limit.
    Close(INFINITE);
  }
  delete m_input;
  if (m_ownsOutput) delete m_output;
  if (m_exit) CloseHandle(m_exit);
  if (m_idle) CloseHandle(m_idle);
}

HRESULT CBaseEncoderThread::Start() {
  if (ThreadExists()) return S_FALSE;
  if (!m_owner || !m_exit || !m_idle) return E_UNEXPECTED;
  m_owner->Restart();
  // The exit event stays signalled after a Stop; without the reset a new worker would leave at
  // once.
  ResetEvent(m_exit);
  if (!Create()) return E_FAIL;
  SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
  return S_OK;
}

HRESULT CBaseEncoderThread::Stop() {
  HRESULT hr = S_OK;
  if (ThreadExists()) {
    SetThreadPriority(m_hThread, THREAD_PRIORITY_LOWEST);
    SetEvent(m_exit);
    if (WaitForSingleObject(m_hThread, kStopWaitMs) == WAIT_OBJECT_0) {
      SetThreadPriority(m_hThread, THREAD_PRIORITY_NORMAL);
      Close();
    } else {
      MC_RUNTIME_LOG_ERROR("CBaseEncoderThread::Stop", "Encoder thread did not stop in time", E_FAIL);
      // The thread still exists in this case, so a later Start returns S_FALSE until it is gone.
      hr = S_FALSE;
    }
  }
  // Also raises the flush counter, so a worker that outlived the wait cannot queue its late
  // result.
  Flush();
  // Releases anyone blocked in WaitUntilIdle, since the discarded input will never be encoded.
  if (m_idle) SetEvent(m_idle);
  return hr;
}

HRESULT CBaseEncoderThread::Put(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // This reference goes to the queue; the caller keeps its own.
  sample->AddRef();
  CAutoLock lock(&m_stateLock);
  // Reset and Put share the lock with the worker's empty check. Otherwise the worker could see an
  // empty queue and signal idle just after a sample was added.
  ResetEvent(m_idle);
  m_input->Put(sample, QUEUE_PUT_APPEND);
  return S_OK;
}

void CBaseEncoderThread::Flush() {
  CAutoLock lock(&m_stateLock);
  // Lets the worker recognise a stale result. If it took its input at count 3 and a flush makes it
  // 4, the finished output no longer matches and is released.
  ++m_flushes;
  m_input->RemoveAll();
  m_output->RemoveAll();
}

HRESULT CBaseEncoderThread::Get(IMediaSample** sample) {
  if (!sample) return E_POINTER;
  return m_output->Get(sample, QUEUE_GET_REMOVE) ? S_OK : S_FALSE;
}

BOOL CBaseEncoderThread::WaitUntilIdle(DWORD milliseconds) {
  // Without a worker nothing will drain the queue, so the answer is given at once instead of
  // waiting.
  if (!ThreadExists()) return m_input->GetCount() == 0;
  return WaitForSingleObject(m_idle, milliseconds) == WAIT_OBJECT_0;
}

DWORD CBaseEncoderThread::ThreadProc() {
  while (WaitForSingleObject(m_exit, 0) != WAIT_OBJECT_0) {
    IMediaSample* input = nullptr;
    LONG flushes = 0;
    {
      CAutoLock lock(&m_stateLock);
      // Idle is signalled only when the worker comes back to an empty queue, by which time the
      // previous result is already in the output queue.
      if (!m_input->Get(&input, QUEUE_GET_REMOVE)) SetEvent(m_idle);
      flushes = m_flushes;
    }
    if (!input) {
      // Nothing to encode: look again shortly, or leave at once when asked to.
      WaitForSingleObject(m_exit, kIdlePollMs);
      continue;
    }
    // Encoding runs without the state lock, so Put and Flush are not held up by a slow encoder.
    IMediaSample* output = Encode(input);
    input->Release();
    if (!output) continue;
    CAutoLock lock(&m_stateLock);
    if (flushes == m_flushes) {
      m_output->Put(output, QUEUE_PUT_APPEND);  // the queue takes the reference
    } else {
      output->Release();
    }
  }
  return 0;
}

IMediaSample* CBaseEncoderThread::Encode(IMediaSample* input) {
  // The output gets the input's buffer capacity, not its data length: 1000 bytes in a 4096-byte
  // buffer leave room for 4096 encoded bytes.
  CBufferedMediaSample* output = new (std::nothrow) CBufferedMediaSample(input->GetSize(), reinterpret_cast<LONG_PTR>(this));
  if (!output) {
    MC_RUNTIME_LOG_ERROR("CBaseEncoderThread::Encode", "No memory for an encoded sample", E_OUTOFMEMORY);
    return nullptr;
  }
  // This reference is the one handed to the caller, or released below when there is no output.
  output->AddRef();
  ISampleParam* param = nullptr;
  if (SUCCEEDED(input->QueryInterface(IID_ISampleParam, reinterpret_cast<void**>(&param))) && param) {
    output->SetParam(param->GetParam());
    param->Release();
  }
  // The encoded sample keeps the input's place in time.
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(input->GetTime(&start, &stop))) output->SetTime(&start, &stop);
  LONGLONG mediaStart = 0, mediaStop = 0;
  if (SUCCEEDED(input->GetMediaTime(&mediaStart, &mediaStop))) output->SetMediaTime(&mediaStart, &mediaStop);
  output->SetDiscontinuity(input->IsDiscontinuity() == S_OK);
  output->SetPreroll(input->IsPreroll() == S_OK);

  HRESULT hr = m_owner->EncodeSample(input, output);
  if (FAILED(hr)) MC_RUNTIME_LOG_ERROR("CBaseEncoderThread::Encode", "Encoding failed", hr);
  // S_OK with no data also counts as no output, so empty samples never reach the output queue.
  if (hr != S_OK || output->GetActualDataLength() <= 0) {
    // Nothing came out of this input (a failure, or data the encoder holds back).
    output->Release();
    return nullptr;
  }
  return output;
}
