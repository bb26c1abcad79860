// The VC-1 encoder filter: every picture is converted to I420 and queued; a worker thread of the
// filter feeds the queue to the VC-1 encoder kit's engine and delivers what it codes, or writes it into
// the downstream pin's IStream. The settings (IVC1Encoder) and the engine's configuration live here too.
#pragma once

#include <DirectShow/BaseClasses/CAMThread.h>
#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <MediaRuntime/CQueueBase.h>
#include <Plugins/CFactoryObject.h>
#include <Plugins/CFormatsHelper.h>
#include <Vc1Encoder/Vc1EncoderKit.h>

#include <atomic>
#include <memory>

#include "IVC1Encoder.h"

// The hexadecimal value is the four letters in little-endian order: 0x31435657 holds W, V, C, 1
// from the lowest byte upwards.
MC_FOURCC_GUID(MEDIASUBTYPE_WVC1, 0x31435657);
MC_FOURCC_GUID(MEDIASUBTYPE_WMV3, 0x33564D57);
MC_FOURCC_GUID(MEDIASUBTYPE_YUYV, 0x56595559);

// The upstream thread converts and queues, and one worker encodes. m_csFilter guards the settings,
// m_workerLock guards starting and ending the worker, and the fields of the worker's run are
// touched only by the worker's own steps, so they need no lock. The engine is shared: connecting
// pins and reading types configure it, while the worker encodes with it, so setters refuse to
// replace it unless the filter is stopped.
class CVC1EncoderFilter : public CTransformFilter,
                          public IVC1Encoder,
                          public CAMThread,
                          public CFormatsHelper,
                          public CFactoryObject {
 public:
  CVC1EncoderFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, int profile, HRESULT* phr);
  ~CVC1EncoderFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Never used for streaming, because Receive is overridden and hands the samples to the worker
  // instead of transforming them in place.
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  // Accepts each pairing, since the output does not depend on the input's pixel format;
  // SetMediaType does the check of the output FourCC.
  HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT BreakConnect(PIN_DIRECTION dir) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // IVC1Encoder
  STDMETHODIMP GetBitrate(int* value) override;
  STDMETHODIMP SetBitrate(int value) override;
  STDMETHODIMP GetParam2(int* value) override;
  STDMETHODIMP SetParam2(int value) override;
  STDMETHODIMP GetBitrateFloor(int* value) override;
  STDMETHODIMP SetBitrateFloor(int value) override;
  STDMETHODIMP GetProfile(int* value) override;
  STDMETHODIMP SetProfile(int value) override;
  STDMETHODIMP GetLevel(int* value) override;
  STDMETHODIMP SetLevel(int value) override;
  STDMETHODIMP GetParam6(int* value) override;
  STDMETHODIMP SetParam6(int value) override;
  STDMETHODIMP GetParam7(int* value) override;
  STDMETHODIMP SetParam7(int value) override;
  STDMETHODIMP GetParam8(unsigned short* value) override;
  STDMETHODIMP SetParam8(unsigned short value) override;
  STDMETHODIMP GetThreads(int* value) override;
  STDMETHODIMP SetThreads(int value) override;
  STDMETHODIMP GetParam10(int* value) override;
  STDMETHODIMP SetParam10(int value) override;
  STDMETHODIMP GetParam11(int* value) override;
  STDMETHODIMP SetParam11(int value) override;
  STDMETHODIMP GetGOP(int* keyDistance, int* bFrames) override;
  STDMETHODIMP SetGOP(const int* keyDistance, const int* bFrames) override;
  STDMETHODIMP GetParam13(int* value) override;
  STDMETHODIMP SetParam13(int value) override;
  STDMETHODIMP GetParam14(int* value) override;
  STDMETHODIMP SetParam14(int value) override;
  STDMETHODIMP GetParam15(int* value) override;
  STDMETHODIMP SetParam15(int value) override;
  STDMETHODIMP GetParam16(int* value) override;
  STDMETHODIMP SetParam16(int value) override;
  STDMETHODIMP GetParam17(int* value) override;
  STDMETHODIMP SetParam17(int value) override;
  STDMETHODIMP GetInStreamHeaders(int* value) override;
  STDMETHODIMP SetInStreamHeaders(int value) override;

  // The configuration the engine reports (valid while an engine exists).
  const VC1_ENCODER_CONFIG& EngineConfig() const { return m_engineConfig; }
  bool HasEngine() const { return m_engine != nullptr; }

 protected:
  // Runs from StartWorker until a stop, or until an end of stream has been drained.
  DWORD ThreadProc() override;

 private:
  using Conversion = void (CVC1EncoderFilter::*)(const BYTE* source, BYTE* target);

  HRESULT MakeEngine();
  void DestroyEngine();
  // Configures the engine; profile 0 takes the profile from the setting (and the output connection).
  HRESULT ConfigureEngine(int profile = 0);
  // Bitrate in kbit/s derived from the picture size, used when none is set.
  int AutomaticBitrate() const;
  // Resolves the automatic setting to 1 or 2.
  int EffectiveProfile() const;
  HRESULT ReconnectOutput();
  // The common steps of a setter once the stored value changed.
  HRESULT SettingChanged();
  template <class T>
  HRESULT SetValue(T* field, T value);
  // Builds the k-th (0 to 7) of the eight video types offered for a profile.
  HRESULT VideoType(int profile, int k, CMediaType* mt);
  // Leaves size at 0 and the header empty when the engine has none to give, which is not an error.
  HRESULT SequenceHeader(int profile, std::unique_ptr<BYTE[]>* header, int* size);

  // The worker's steps.
  void StopWorker();
  void StartWorker();
  // Called with the first sample because the output buffer's size depends on it; false means the
  // sample is skipped and the next one tries again.
  bool BeginRun(IMediaSample* first);
  void EncodeAndDeliver(IMediaSample* sample);
  void Drain();
  void Output(int length, REFERENCE_TIME stamp, REFERENCE_TIME duration, int frameType);
  void EndRun();

  void FromYV12(const BYTE* source, BYTE* target);
  void FromNV12(const BYTE* source, BYTE* target);
  void FromYUY2(const BYTE* source, BYTE* target);
  void FromRGB(const BYTE* source, BYTE* target);

  // Settings.
  int m_bitrate = 0;
  int m_param2 = 1;
  int m_bitrateFloor = 0;
  // 1 is the main profile, 2 the advanced one, and -1 takes it from the output connection.
  int m_profile;
  // -1 lets ConfigureEngine choose the level from the picture area.
  int m_level = -1;
  int m_param6 = 1;
  int m_param7 = 0;
  unsigned short m_param8 = 1;
  int m_threads = 4;
  int m_param10 = 10;
  int m_param11 = 1;
  // Kept greater than m_bFrames by SetGOP.
  int m_keyDistance = 15;
  int m_bFrames = 1;
  int m_param13 = 0;
  int m_param14 = 1;
  int m_param15 = 0;
  int m_param16 = 0;
  int m_param17 = 0;
  int m_inStreamHeaders = 0;

  std::unique_ptr<IVc1EncoderEngine> m_engine;
  // Read back after configuring, so it may differ from what was asked for; the offered types take
  // their bitrate from it.
  VC1_ENCODER_CONFIG m_engineConfig{};

  // Input geometry and conversion.
  int m_width = 0;
  int m_height = 0;
  // Luma bytes per row of the converted picture; equal to the width, so rows carry no padding.
  int m_rowLength = 0;
  // Null for I420 input, which is queued without a copy.
  Conversion m_conversion = nullptr;
  int m_rgbBytes = 0;
  bool m_rgbTopDown = false;
  long m_inputBytes = 0;  // bytes of one input picture

  CCritSec m_workerLock;  // starting and ending the worker
  // Filled by Receive and emptied by the worker; what remains after a stop or flush is removed by
  // the thread that ended the worker.
  CQueueIUnknown<IMediaSample> m_queue{10};
  // Manual-reset, so each wait and poll sees the same signal until StartWorker resets it.
  HANDLE m_stopEvent = nullptr;
  // Atomic because EndOfStream sets it while the worker polls it.
  std::atomic<bool> m_endOfStream{false};

  // The worker's run.
  bool m_runStarted = false;
  // Can be false while a run is started; pictures are then taken from the queue and dropped.
  bool m_engineStarted = false;
  bool m_firstOutput = true;
  // Held for the life of the worker thread and released in EndRun; null means samples are
  // delivered.
  IStream* m_stream = nullptr;
  // Coded data lands here first, then is copied to a sample or written to the stream.
  BYTE* m_outBuffer = nullptr;
  int m_outCapacity = 0;
  // Owned; goes out with the first delivered sample, then is deleted.
  CMediaType* m_pendingType = nullptr;
  // Gives the pictures drained at the end a duration, as they have no input sample of their own.
  REFERENCE_TIME m_lastDuration = 0;
};
