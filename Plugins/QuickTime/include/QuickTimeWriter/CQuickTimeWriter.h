// "Brix QuickTime Writer": a sink filter that writes one QuickTime movie, one track per connected input
// pin, through the movie toolbox on a worker thread that interleaves the pins' queues by time.
#pragma once

#include <DirectShow/BaseClasses/CAMThread.h>
#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <Plugins/CFactoryObject.h>
#include <Plugins/CFileSinkName.h>
#include <Plugins/CPluginContainerObject.h>
#include <QuickTime/MovieToolbox.h>

#include <vector>

#include "CQuickTimeInputPin.h"
#include "IQuickTimeWriter.h"

// {D0C9994A-46F0-4D57-9F04-5BB8AA4A5AE8}
DEFINE_GUID(CLSID_QuickTimeWriter, 0xD0C9994A, 0x46F0, 0x4D57, 0x9F, 0x04, 0x5B, 0xB8, 0xAA, 0x4A, 0x5A, 0xE8);

class CQuickTimeWriter : public CBaseFilter,
                         public CFactoryObject,
                         public CAMThread,
                         public IFileSinkFilter2,
                         public IAMFilterMiscFlags,
                         public CPluginContainerObject,
                         public IQuickTimeWriter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CQuickTimeWriter(LPUNKNOWN outer, HRESULT* phr);
  ~CQuickTimeWriter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  const _AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }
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
  // IQuickTimeWriter
  STDMETHODIMP_(DWORD) GetAudioCodec() override;
  STDMETHODIMP_(DWORD) GetVideoCodec() override;
  STDMETHODIMP SetAudioCodec(DWORD code) override;
  STDMETHODIMP SetVideoCodec(DWORD code) override;
  STDMETHODIMP EnumAudioCodecs(IEnumCodecs** codecs) override;
  STDMETHODIMP EnumVideoCodecs(IEnumCodecs** codecs) override;

  // For the pins and the enumerators.
  void AddPin();
  void ForgetSeekingPin(CQuickTimeInputPin* pin);
  HRESULT CheckEndOfStreams();
  HANDLE StopEvent() const { return m_stopEvent; }
  CCritSec* QuickTimeLock() { return &m_quickTimeLock; }
  CCritSec* FilterLock() { return &m_filterLock; }
  Movie CurrentMovie() const { return m_movie; }
  CodecQ VideoQuality() const { return m_videoQuality; }
  CodecQ AudioQuality() const { return m_audioQuality; }
  // Initialises the toolbox when this object has not yet: true when it is ready.
  bool EnsureQuickTime();
  // A failure that loses what was recorded: logged and sent to the graph once per recording.
  void ReportWriteError(HRESULT hr, const char* what);

 protected:
  DWORD ThreadProc() override;

 private:
  static bool InitializeQuickTime();
  static void LeaveQuickTime();
  HRESULT CreateMovie();
  HRESULT FinishMovie();
  void StopWorker();
  static bool ComponentExists(OSType type, DWORD code);

  std::vector<CQuickTimeInputPin*> m_pins;
  CCritSec m_pinListLock;
  CQuickTimeInputPin* m_seekingPin = nullptr;
  CCritSec m_filterLock;
  CFileSinkName m_file;
  CCritSec m_quickTimeLock;
  BOOL m_quickTimeReady = FALSE;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_idleEvent = nullptr;
  CodecQ m_videoQuality = codecHighQuality;
  DWORD m_videoCodec = FourCC('j', 'p', 'e', 'g');
  CodecQ m_audioQuality = codecNormalQuality;
  DWORD m_audioCodec = FourCC('i', 'm', 'a', '4');
  Movie m_movie = nullptr;
  int16_t m_movieRefNum = 0;
  // The recording's failure has been reported (reset when the worker starts).
  volatile LONG m_errorReported = 0;
  // Guards the completion of a recording, which Stop and the last pin's end of stream may both do.
  CCritSec m_finishLock;
  BOOL m_completed = FALSE;
};
