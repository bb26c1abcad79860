// Output pin of a CSource with its own streaming thread: get a buffer, fill it, deliver it.
#pragma once

#include "CAMThread.h"
#include "CBaseOutputPin.h"

class CSource;

class CSourceStream : public CAMThread, public CBaseOutputPin {
 public:
  CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
  ~CSourceStream() override;

  // Fills one sample; S_FALSE ends the stream with end-of-stream.
  virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
  // Called on the streaming thread when it starts and ends, and before the first buffer.
  virtual HRESULT OnThreadCreate() { return NOERROR; }
  virtual HRESULT OnThreadDestroy() { return NOERROR; }
  virtual HRESULT OnThreadStartPlay() { return NOERROR; }

  // Starts the thread after committing the allocator; stops it after decommitting.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // A source with one type overrides the single form; with several, the positioned form.
  HRESULT CheckMediaType(const CMediaType* pMediaType) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  virtual HRESULT GetMediaType(CMediaType* pMediaType) { return E_UNEXPECTED; }

  STDMETHODIMP QueryId(LPWSTR* Id) override;

 protected:
  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

  HRESULT Init() { return CallWorker(CMD_INIT); }
  HRESULT Exit() { return CallWorker(CMD_EXIT); }
  HRESULT Run() { return CallWorker(CMD_RUN); }
  HRESULT Pause() { return CallWorker(CMD_PAUSE); }
  HRESULT Stop() { return CallWorker(CMD_STOP); }
  Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
  BOOL CheckRequest(Command* pCom);

  DWORD ThreadProc() override;
  // Loops until a request arrives or the stream ends.
  virtual HRESULT DoBufferProcessingLoop();

  CSource* m_pFilter;
};
