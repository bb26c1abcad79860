// An input pin of the QuickTime writer: accepts uncompressed video or PCM (and MP3) audio, copies each
// sample (bottom-up pictures turned top-down) into its queue, and writes its track of the movie on the
// writer's worker: the video track through image compression, the audio track as PCM, MP3 or through
// an audio encoder.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CPosPassThru.h>
#include <MediaRuntime/CAudioFormatsHelper.h>
#include <MediaRuntime/CQueueBase.h>
#include <Plugins/CFormatsHelper.h>
#include <Plugins/CSampleTimes.h>
#include <QuickTime/MovieToolbox.h>

class CQuickTimeWriter;

class CQuickTimeInputPin : public CBaseInputPin, public CFormatsHelper {
 public:
  CQuickTimeInputPin(CQuickTimeWriter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
  ~CQuickTimeInputPin() override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;

  // For the writer.
  BOOL IsEnded() const { return m_ended; }
  REFERENCE_TIME LastWrittenStart() const { return m_lastWrittenStart; }
  CQueueIUnknown<IMediaSample>& Queue() { return m_queue; }
  CRendererPosPassThru* PassThru() { return m_passThru; }
  bool IsVideo() const;
  // Track set-up, one sample, and completion (worker thread).
  HRESULT SetupTrack();
  HRESULT WriteSample(IMediaSample* sample);
  HRESULT FinishTrack();

 private:
  HRESULT SetupVideoTrack();
  HRESULT SetupAudioTrack();
  // The movie's new track and its media, ready for samples.
  HRESULT NewTrack(Fixed width, Fixed height, OSType type);
  HRESULT WriteVideoSample(IMediaSample* sample);
  HRESULT WriteAudioSample(IMediaSample* sample);
  HRESULT AddMedia(unsigned long size, TimeValue durationPerSample, Handle description, long count, int16_t flags);
  HRESULT EncodeAudio(const BYTE* data, ULONG length, bool drain);
  void DrainEncoder();
  HRESULT NegotiateInput(const WAVEFORMATEX& wf, AudioStreamBasicDescription* in);
  HRESULT SetInputFormat(AudioStreamBasicDescription* in);
  void FreeTrack();
  // Duration in media units of a frame of 100-ns duration d, kept exact over the track.
  TimeValue FrameUnits(REFERENCE_TIME d);

  CQuickTimeWriter* m_filter;
  volatile BOOL m_ended = TRUE;
  CRendererPosPassThru* m_passThru = nullptr;
  CSampleTimes m_times;
  REFERENCE_TIME m_lastWrittenStart = 0;
  CQueueIUnknown<IMediaSample> m_queue;
  BOOL m_flip = FALSE;

  // Track state.
  TimeScale m_timeScale = 0;
  CodecQ m_quality = 0;
  DWORD m_code = 0;
  BOOL m_codeTaken = FALSE;
  Track m_track = nullptr;
  Media m_media = nullptr;
  Handle m_data = nullptr;
  Component m_compressor = nullptr;
  ImageSequence m_sequence = 0;
  GWorldPtr m_world = nullptr;
  Rect m_rect{};
  ImageDescriptionHandle m_imageDescription = nullptr;
  // Exact frame timing: 100-ns position written so far and the media units given for it.
  REFERENCE_TIME m_position = 0;
  int64_t m_units = 0;

  BOOL m_mp3 = FALSE;
  CAudioFormatsHelper* m_converter = nullptr;
  BYTE* m_convertBuffer = nullptr;
  DWORD m_convertSize = 0;
  ULONG m_framesPerPacket = 0;
  ULONG m_dataCapacity = 0;
  ComponentInstance m_encoder = nullptr;
  Handle m_soundDescription = nullptr;
  BOOL m_variablePackets = FALSE;
  ULONG m_inputBlockAlign = 0;
};
