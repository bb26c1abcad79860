// Base of the plug-ins' multiplexers. A subclass supplies the media-type checks and three writing
// hooks; the base owns the pins (one free input always), the interleaver and a worker thread that
// hands the queued packets to WritePacket in time order.
//
// What a subclass overrides:
//   CheckInputType / SetInputType / BreakInputConnect   which inputs it takes and what it keeps of them;
//   IsStreamAwaited                                       whether the interleaver waits for an input;
//   WriteHeader / WritePacket / WriteTrailer              the file, written through a sink of its own or
//                                                          WriteBytes (the downstream IStream).
// What the base does: every input's packets reach WritePacket once, in time order over all inputs —
// while running, at the end of the streams and at Stop; the run ends (end of stream downstream) when
// every input has ended. Write failures reported through ReportWriteError abort the graph once.
#pragma once

#include <DirectShow/BaseClasses/CAMThread.h>
#include <DirectShow/BaseClasses/CBaseFilter.h>

#include <vector>

#include "CBaseMuxPins.h"
#include "CMuxInterleaver.h"

class CBaseMux : public CBaseFilter, public CAMThread {
 public:
  // repairH264Times: stamp 'AVC1' inputs whose encoder gives every sample time 0 on a frame grid.
  CBaseMux(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, BOOL repairH264Times, HRESULT* phr);
  ~CBaseMux() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP Stop() override;

  virtual int CreateInputPin(CBaseMuxInputPin** ppPin, LPCWSTR name);
  virtual int AddInputPin();
  virtual void RemoveInputPins();
  virtual HRESULT CheckInputType(const CMediaType* pmt);
  virtual HRESULT SetInputType(CBaseMuxInputPin* pin, const CMediaType* pmt);
  virtual HRESULT BreakInputConnect(CBaseMuxInputPin* pin);
  virtual HRESULT CompleteInputConnect(CBaseMuxInputPin* pin, IPin* receivePin);
  virtual HRESULT CheckOutputType(const CMediaType* pmt);
  virtual HRESULT SetOutputType(const CMediaType* pmt);
  virtual HRESULT CompleteOutputConnect(IPin* receivePin);
  virtual HRESULT BreakOutputConnect();
  virtual HRESULT GetOutputMediaType(int position, CMediaType* pmt);
  virtual HRESULT DecideOutputBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request);
  virtual HRESULT WriteHeader();
  virtual HRESULT WriteTrailer();
  virtual HRESULT WritePacket(CMuxInterPacket* packet, CBaseMuxInputPin* pin);
  virtual int IsStreamAwaited(const CMediaType* pmt);
  // Writes through the downstream stream at the write position: 0, or -1 (reported).
  virtual int WriteBytes(const void* data, int length);

  // The downstream stream with a reference for the caller, or null when the output is not connected.
  IStream* DownstreamStream();
  // Records the first write failure of the run and aborts the graph with it.
  void ReportWriteError(HRESULT hr);
  HRESULT WriteError() const { return m_writeError; }

  CMuxInterleaver& Interleaver() { return m_interleaver; }
  BOOL IsStopping() const { return m_stopping; }
  BOOL RepairsH264Times() const { return m_repairH264; }
  CBaseMuxOutputPin* OutputPin() { return m_output; }

 protected:
  DWORD ThreadProc() override;
  // The position pass-through, when a query has made it (not referenced).
  IUnknown* PositionPassThru() const { return m_passThru; }

  CCritSec m_filterLock;
  std::vector<CBaseMuxInputPin*> m_inputs;
  CBaseMuxOutputPin* m_output = nullptr;
  CMuxInterleaver m_interleaver;

 private:
  void WriteRemaining();

  IUnknown* m_passThru = nullptr;
  volatile BOOL m_stopping = FALSE;
  const BOOL m_repairH264;
  IStream* m_downstream = nullptr;
  ULONGLONG m_writePosition = 0;
  HRESULT m_writeError = S_OK;
};
