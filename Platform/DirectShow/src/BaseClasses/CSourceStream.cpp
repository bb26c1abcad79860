/*
 * Runs one worker thread behind an output pin and turns commands sent to it into a stream of
 * samples. Active and Inactive start and end the thread under the filter's state lock, and the
 * thread answers commands with Reply, on which the sender waits. DoBufferProcessingLoop fetches a
 * buffer, has FillBuffer fill it and delivers it, polling for commands between samples. Init has
 * to be the first command, and Exit ends the thread.
 */
#include <DirectShow/BaseClasses/CSourceStream.h>

#include <DirectShow/BaseClasses/CSource.h>

#include <cstdio>
#include <cwchar>

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* ps, LPCWSTR pPinName)
    : CAMThread(phr), CBaseOutputPin(pObjectName, ps, ps->pStateLock(), phr, pPinName), m_pFilter(ps) {
  HRESULT hr = m_pFilter->AddPin(this);
  if (FAILED(hr) && phr) *phr = hr;
}

CSourceStream::~CSourceStream() { m_pFilter->RemovePin(this); }

STDMETHODIMP CSourceStream::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  // FindPinNumber counts from zero, so the first pin gets the id "1". A pin that is not in the
  // list gives -1 + 1 = 0 and is rejected.
  int i = m_pFilter->FindPinNumber(this) + 1;
  if (i < 1) return VFW_E_NOT_FOUND;
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", i);
  size_t n = std::wcslen(text) + 1;
  *Id = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(WCHAR)));
  if (!*Id) return E_OUTOFMEMORY;
  std::wmemcpy(*Id, text, n);
  return NOERROR;
}

HRESULT CSourceStream::Active() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (m_pFilter->IsActive()) return S_FALSE;
  if (!IsConnected()) return NOERROR;
  // The base class commits the allocator, which has to happen before the thread asks for buffers.
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) return E_UNEXPECTED;
  if (!Create()) return E_FAIL;
  hr = Init();
  if (FAILED(hr)) return hr;
  return Pause();
}

HRESULT CSourceStream::Inactive() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (!IsConnected()) return NOERROR;
  // Decommit first so that a thread waiting for a buffer wakes up.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) {
    // Stop ends the processing loop, Exit ends ThreadProc, and Close then waits for the thread and
    // frees its handle.
    hr = Stop();
    if (FAILED(hr)) return hr;
    hr = Exit();
    if (FAILED(hr)) return hr;
    Close();
  }
  return NOERROR;
}

DWORD CSourceStream::ThreadProc() {
  Command com;
  do {
    com = GetRequest();
    if (com != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
  } while (com != CMD_INIT);

  HRESULT hr = OnThreadCreate();
  if (FAILED(hr)) {
    OnThreadDestroy();
    Reply(static_cast<DWORD>(hr));
    return 1;
  }
  // Init is blocked on the calling side until this reply, so it returns the outcome of
  // OnThreadCreate.
  Reply(NOERROR);

  Command cmd;
  do {
    cmd = GetRequest();
    switch (cmd) {
      case CMD_EXIT:
        Reply(NOERROR);
        break;
      case CMD_RUN:
      case CMD_PAUSE:
        // Replying before the loop starts keeps the caller from waiting for as long as the stream
        // plays.
        Reply(NOERROR);
        DoBufferProcessingLoop();
        break;
      case CMD_STOP:
        Reply(NOERROR);
        break;
      default:
        Reply(static_cast<DWORD>(E_NOTIMPL));
        break;
    }
  } while (cmd != CMD_EXIT);

  OnThreadDestroy();
  return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  Command com;
  do {
    // CheckRequest only peeks, so a stop found here stays pending; ThreadProc fetches it again
    // after the loop and replies to it.
    while (!CheckRequest(&com)) {
      IMediaSample* pSample = nullptr;
      HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        // Decommitted: the stop request follows.
        Sleep(1);
        continue;
      }
      hr = FillBuffer(pSample);
      if (hr == S_OK) {
        hr = Deliver(pSample);
        pSample->Release();
        // A refusal from downstream, for example during a flush, ends the loop quietly, and
        // ThreadProc waits for the next command.
        if (hr != S_OK) return S_OK;
      } else if (hr == S_FALSE) {
        pSample->Release();
        DeliverEndOfStream();
        return S_OK;
      } else {
        pSample->Release();
        DeliverEndOfStream();
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
      }
    }
    // Run and pause requests are answered without leaving the loop.
    if (com == CMD_RUN || com == CMD_PAUSE) Reply(NOERROR);
    else if (com != CMD_STOP) {
      Reply(static_cast<DWORD>(E_UNEXPECTED));
    }
  } while (com != CMD_STOP);
  return S_FALSE;
}

BOOL CSourceStream::CheckRequest(Command* pCom) {
  DWORD param = 0;
  BOOL b = CAMThread::CheckRequest(&param);
  if (b) *pCom = static_cast<Command>(param);
  return b;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType) {
  CAutoLock lock(m_pFilter->pStateLock());
  CMediaType mt;
  GetMediaType(&mt);
  return mt == *pMediaType ? NOERROR : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pMediaType);
}
