#pragma once
// "Brix AAC Encoder Filter": 16-bit PCM in, raw AAC-LC frames of 1024 samples out.
#include <Aac/CAACEncoder.h>
#include <Aac/IAACEncoderSettings.h>
#include <Interfaces/IDrainOutput.h>

#include <DirectShow/BaseClasses/CTransformFilter.h>

// {26DB343F-D09D-442E-8366-63147955CC7D}
DEFINE_GUID(CLSID_ACCEncoderFilter, 0x26DB343F, 0xD09D, 0x442E, 0x83, 0x66, 0x63, 0x14, 0x79, 0x55, 0xCC, 0x7D);

class CACCEncoderFilter : public CTransformFilter, public IAACEncoderSettings, public IDrainOutput
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CACCEncoderFilter(LPUNKNOWN pUnk, HRESULT* phr);
    ~CACCEncoderFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetBitrate(LONG* bitrate) override;
    STDMETHODIMP SetBitrate(LONG bitrate) override;

    // Flushes the encoder downstream and ends the stream, as at the end of the input.
    STDMETHODIMP DrainOutput() override;

    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

private:
    HRESULT EncodePending(bool discontinuity);
    HRESULT EndStream();
    // Times the frame (the encoder's first one is its priming, before the first input time).
    HRESULT DeliverFrame(const BYTE* bytes, ULONG length, bool discontinuity);
    HRESULT Deliver(const BYTE* bytes, ULONG length, REFERENCE_TIME start, REFERENCE_TIME stop, bool discontinuity,
                    bool preroll);
    HRESULT ReconnectOutput();
    REFERENCE_TIME FrameDuration() const;

    CAACEncoder m_encoder;
    BYTE* m_pcm = nullptr;
    ULONG m_pcmSize = 0;
    BYTE* m_output = nullptr;
    ULONG m_pending = 0;
    REFERENCE_TIME m_nextOutputTime = -1;
    bool m_primingDue = true;   // the next frame out is the encoder's priming frame
    bool m_streamEnded = false; // ended by end of stream or a drain: no more input until stopped
    CCritSec m_encoderLock;
};
