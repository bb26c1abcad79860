// "Brix Mp4 Muxer": writes its input streams as tracks of an MP4 file through the IStream of the
// pin behind its output (the File Writer).
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <Interfaces/IRecordingRepair.h>
#include <Mp4/Movie.h>
#include <Mp4/MuxInput.h>
#include <Mp4/MuxOutput.h>

#include <vector>

// {06009398-D8B4-4329-B0D6-23D28018002F}
DEFINE_GUID(CLSID_BrixMp4Muxer, 0x06009398, 0xD8B4, 0x4329, 0xB0, 0xD6, 0x23, 0xD2, 0x80, 0x18, 0x00, 0x2F);

class Mpeg4Mux : public CBaseFilter, public IMediaSeeking, public IRecordingRepair {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  Mpeg4Mux(LPUNKNOWN pUnk, HRESULT* phr);
  ~Mpeg4Mux() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  std::shared_ptr<MP4Writer::Track> CreateTrack(const CMediaType& mt);
  void OnInputConnected(int index);
  void OnInputDisconnected(int index);
  // Tells the graph once per run that the file could not be written.
  void ReportWriteFailure(HRESULT hr);
  MuxOutput* Output() { return m_pOutput; }

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  // IRecordingRepair: rebuilds the index of a file this filter was writing when its process ended.
  STDMETHODIMP RepairRecording(LPCWSTR file, LONGLONG* duration) override;

 private:
  void AddSparePin();
  // The journal beside the file of the File Writer downstream; null for other sinks.
  std::unique_ptr<MP4Writer::Journal> OpenJournal();
  // Asks the filters feeding the inputs to deliver what they hold and end their streams.
  void DrainUpstream();
  std::vector<IMediaSeeking*> UpstreamSeeking(bool withFormat);
  static void ReleaseUpstream(std::vector<IMediaSeeking*>& list, bool withFormat);

  CCritSec m_filterLock;
  CCritSec m_trackLock;
  MuxOutput* m_pOutput = nullptr;
  std::vector<MuxInput*> m_inputs;
  std::vector<MuxInput*> m_retired;
  std::shared_ptr<MP4Writer::Movie> m_movie;
  REFERENCE_TIME m_finalDuration = 0;
  bool m_failureReported = false;
};
