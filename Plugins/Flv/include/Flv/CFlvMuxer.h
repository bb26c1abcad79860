// "Brix FLV Writer": a sink filter that writes one video and one audio stream into a Flash Video file
// of its own, interleaved by time on a worker thread.
#pragma once

#include <DirectShow/BaseClasses/CAMThread.h>
#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <Plugins/CFactoryObject.h>
#include <Plugins/CFileSinkName.h>
#include <Plugins/CPluginContainerObject.h>

#include <vector>

#include "CFlvInputPin.h"

// {11138CF1-2552-4D04-83A9-C1457E10B2F6}
DEFINE_GUID(CLSID_FlvMuxer, 0x11138CF1, 0x2552, 0x4D04, 0x83, 0xA9, 0xC1, 0x45, 0x7E, 0x10, 0xB2, 0xF6);

class CFlvMuxer : public CBaseFilter,
                  public CAMThread,
                  public IFileSinkFilter2,
                  public IAMFilterMiscFlags,
                  public CFactoryObject,
                  public CPluginContainerObject {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CFlvMuxer(LPUNKNOWN outer, HRESULT* phr);
  ~CFlvMuxer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  // IFileSinkFilter2
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;
  STDMETHODIMP SetMode(DWORD flags) override;
  STDMETHODIMP GetMode(DWORD* flags) override;
  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  // For the pins.
  // Adds a pin while fewer than two exist.
  void AddPin();
  // The other connected pin with the same major type, if any.
  BOOL MajorTypeTaken(const CFlvInputPin* pin, const GUID& majortype);
  void ForgetSeekingPin(CFlvInputPin* pin);
  // The end-of-stream check: once running and every pin has ended, finishes the file.
  HRESULT CheckEndOfStreams();
  // The first write failure of the current or last run (S_OK when none).
  HRESULT WriteError() const { return m_writeError; }
  // While no worker runs the queues' producers are not held.
  HANDLE StopEvent() const { return m_stopEvent; }
  // Another connected input still streams but has nothing queued: the worker waits for it.
  BOOL OtherInputStarved(const CFlvInputPin* pin);

 protected:
  DWORD ThreadProc() override;

 private:
  HRESULT CreateFileAndHeader();
  void StopWorkerAndClose();
  HRESULT Write(const void* data, ULONG size);
  void WriteSample(CFlvInputPin* pin, IMediaSample* sample, DWORD* previousTagSize);
  void WritePrevious(DWORD size);

  std::vector<CFlvInputPin*> m_pins;
  const REFERENCE_TIME m_interleave = 2000000;
  CCritSec m_pinListLock;
  CFlvInputPin* m_seekingPin = nullptr;
  CCritSec m_filterLock;
  CFileSinkName m_file;
  IStream* m_stream = nullptr;
  HANDLE m_stopEvent;
  HANDLE m_idleEvent;
  // Guards finishing the file, which Stop and the last pin's end of stream may both do.
  CCritSec m_fileLock;
  HRESULT m_writeError = S_OK;
  // The run's completion has been reported (guarded by m_fileLock).
  BOOL m_completed = FALSE;
  // Added to every time written: room for the decode delay of reordered H.264 before its first picture.
  REFERENCE_TIME m_decodeDelay = 0;
};
