// "Brix Xvid Video Encoder": MPEG-4 Part 2 (Advanced Simple) through the Xvid library, encoding on the
// upstream streaming thread.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <Plugins/CFormatsHelper.h>

#include "IXvidVideoEncoder.h"

// {92B767AA-4A7F-47E6-99D9-9D367126A644}
DEFINE_GUID(CLSID_XvidVideoEncoder, 0x92B767AA, 0x4A7F, 0x47E6, 0x99, 0xD9, 0x9D, 0x36, 0x71, 0x26, 0xA6, 0x44);

// Derives from CTransformFilter directly but replaces its Receive, so samples go through Encode
// instead of the one-in, one-out Transform path. The settings interface works on the same encoder
// that Encode feeds; a changed setting means remaking it.
class CXvidVideoEncoder : public CTransformFilter, public CFormatsHelper, public IXvidVideoEncoder {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  explicit CXvidVideoEncoder(LPUNKNOWN outer);
  ~CXvidVideoEncoder() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The base class's Receive would call this for each sample. With Receive overridden it is not
  // part of the data path, and a call reports an error.
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  // Accepts every pair of types, so the choice of formats rests on CheckInputType for the input
  // and on GetMediaType for what is offered downstream.
  HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;
  // Overridden because B-frames can leave pictures inside the encoder; they must come out before
  // the end of stream is passed on.
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;
  STDMETHODIMP Pause() override;

  STDMETHODIMP GetBitrate(int* bitrate) override;
  // The setters take unsigned values here, while GetBitrate and GetThreads return plain int.
  STDMETHODIMP SetBitrate(unsigned int bitrate) override;
  STDMETHODIMP GetThreads(int* threads) override;
  STDMETHODIMP SetThreads(unsigned int threads) override;
  STDMETHODIMP SetQuality(unsigned int quality) override;
  STDMETHODIMP SetProfile(int profile) override;
  STDMETHODIMP SetKeyInterval(int interval) override;
  STDMETHODIMP SetMaxBFrames(unsigned int count) override;
  STDMETHODIMP SetMotion(int flags) override;
  STDMETHODIMP SetVHQ(int level) override;
  STDMETHODIMP SetClosedGOP(int closed) override;
  STDMETHODIMP SetChromaMotion(int on) override;
  STDMETHODIMP SetChromaOpt(int on) override;

  // The effective bit rate of the encoder (0 when none exists).
  int EffectiveBitrate() const { return m_effectiveBitrate; }

 private:
  HRESULT MakeEncoder();
  void DestroyEncoder();
  // Stores a setting and remakes an existing encoder; the output is reconnected when it has a format.
  HRESULT StoreAndRemake(int* setting, int value, bool returnReconnect);
  HRESULT ReconnectOutput();
  // One picture (or the drain when data is null).
  HRESULT Encode(BYTE* data, REFERENCE_TIME start, REFERENCE_TIME stop);

  CCritSec m_encoderLock;
  // Quality starts at 85, and by the interface's rule a value above 0 selects a fixed quantiser,
  // so that is the default coding mode. Setting a bit rate alone does not change this member's
  // default.
  int m_bitrate = 0, m_bitrateFloor = 0, m_keyInterval = 60, m_profile = 0, m_maxBFrames = 0, m_closedGop = 1,
      m_threads = 10, m_quality = 85, m_motion = 17, m_vhq = 0, m_chromaMotion = 1, m_chromaOpt = 1;
  // The Xvid encoder handle, kept untyped so that this header does not need the library's; null
  // means no encoder exists.
  void* m_handle = nullptr;
  // Kept apart from m_bitrate, which holds the setting and not the rate in effect.
  int m_effectiveBitrate = 0;
  int m_width = 0, m_height = 0;
  int m_colorSpace = 0;
  int m_bytesPerPixel = 1;
  bool m_planar = true;
  bool m_forceKey = true;
  int m_vopFlags = 0, m_motionFlags = 0;
};
