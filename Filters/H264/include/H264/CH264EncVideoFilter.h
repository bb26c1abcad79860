#pragma once
// "Brix MFX H.264 Encoder": NV12 in, H.264 access units (Annex B) out, one picture per sample.
#include <H264/CMfxEncoder.h>
#include <H264/IConfigureH264Encoder.h>
#include <Interfaces/IDrainOutput.h>

#include <DirectShow/BaseClasses/CTransformFilter.h>

// {75C1A125-9A53-437F-A57C-2CB01BCFDDAB}
DEFINE_GUID(CLSID_H264EncVideoFilter, 0x75C1A125, 0x9A53, 0x437F, 0xA5, 0x7C, 0x2C, 0xB0, 0x1B, 0xCF, 0xDD, 0xAB);

class CH264EncVideoFilter : public CTransformFilter, public INotifier, public IConfigureH264Encoder, public IDrainOutput
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CH264EncVideoFilter(LPUNKNOWN pUnk, HRESULT* phr);
    ~CH264EncVideoFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IConfigureVideoEncoder
    STDMETHODIMP SetParams(EncoderParams* params) override;
    STDMETHODIMP GetParams(EncoderParams* params) override;
    STDMETHODIMP GetRunTimeStatistics(EncoderStatistics* statistics) override;
    STDMETHODIMP GetTargetKbps(USHORT* kbps) override;
    STDMETHODIMP SetTargetKbps(USHORT kbps) override;
    STDMETHODIMP GetTimingMode(LONG* mode) override;
    STDMETHODIMP SetTimingMode(LONG mode) override;

    // Drains the encoder downstream and ends the stream, as at the end of the input.
    STDMETHODIMP DrainOutput() override;

    // INotifier: delivers one encoded picture downstream (output thread).
    mfxStatus Notify(mfxBitstream* bitstream) override;

    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    HRESULT BreakConnect(PIN_DIRECTION dir) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // Encoder parameters as built from the input type (for tests and diagnostics).
    const mfxVideoParam& EncoderParameters() const { return m_encoderParams; }
    double FrameRate() const { return m_frameRate; }

private:
    HRESULT BuildEncoderParams();
    void CloseEncoder();
    void DrainEncoder();
    HRESULT EndStream();
    HRESULT RenegotiateOutput();

    EncoderParams m_settings;
    mfxVideoParam m_encoderParams = {};
    mfxVideoParam m_vppParams = {};
    double m_frameRate = 0;
    LONG m_frameCount = 0;
    LONG m_measuredBitrate = 0;
    CMfxEncoder* m_pipeline = nullptr;
    BOOL m_inputDescribedByVpp = FALSE;
    USHORT m_requestedKbps = 0;
    LONG m_timingMode = 1;
    REFERENCE_TIME m_runningTime = -1;   // next presentation time handed to an input picture
    IStream* m_downstreamStream = nullptr;
    BOOL m_paramsBuilt = FALSE;
    bool m_streamEnded = false;   // ended by end of stream or a drain: no more input until stopped
};

// True when the access unit carries a recovery point SEI (a picture a decoder can start from).
bool HasRecoveryPoint(const BYTE* data, size_t size);
