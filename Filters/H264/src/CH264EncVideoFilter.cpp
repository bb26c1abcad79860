/*
 * Takes raw NV12 samples from a DirectShow input pin and sends them downstream as H.264. A new
 * input type makes BuildEncoderParams derive the encoder parameters, and m_paramsBuilt tells
 * whether they are valid. Receive opens the pipeline on the first sample and submits surfaces that
 * point into the sample's own memory. Encoded pictures come back on the pipeline's output thread
 * through Notify, which copies, stamps and delivers them. Ending the stream drains the encoder
 * before the end marker goes downstream.
 */
#include "H264/CH264EncVideoFilter.h"

#include "H264/MfxParams.h"

#include <DirectShow/BaseClasses/CMediaType.h>
#include <MediaRuntime/FfmpegLog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Marks a picture without a time stamp. It is tested by equality, so other negative times stay
// usable.
const REFERENCE_TIME kUnknownTime = -10000000;

// The first row whose widthBelow exceeds the aligned width applies. Rates are kbps at 25 frames
// per second and scale with the frame rate: width 1920 takes the last row, whose standard is 11500
// at 25 and 23000 at 50. An aligned width of 3840 or more has no row, and BuildEncoderParams then
// fails.
struct LimitRow { mfxU16 widthBelow; mfxU32 minimum; mfxU32 maximum; mfxU32 standard; };
const LimitRow kLimits[] = {
    {264, 60, 480, 200}, {496, 150, 4000, 900}, {960, 500, 20000, 6000}, {1600, 1000, 30000, 9000},
    {3840, 2000, 40000, 11500},
};

// Bit rates are 16-bit in the parameters: larger products saturate rather than wrap.
mfxU16 Kbps(double value)
{
    // Converting a double outside the target's range is undefined in C++, so both ends are tested
    // before the cast.
    if (value <= 0)
        return 0;
    return value >= 0xFFFF ? mfxU16(0xFFFF) : static_cast<mfxU16>(value);
}

// Finds the bitmap header inside the format block, or null when there is no block, it is too short
// for its declared type, or the type is another one. An MPEG-2 format block starts with a
// VIDEOINFOHEADER2, so both share one cast.
const BITMAPINFOHEADER* BitmapHeader(const AM_MEDIA_TYPE& mt)
{
    if (!mt.pbFormat)
        return nullptr;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if ((mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video)
        && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    return nullptr;
}

// Returns a pointer into the format block so that BuildEncoderParams can write a default back.
// pbFormat is not tested here: the caller must have had a header from BitmapHeader first.
REFERENCE_TIME* AvgTimePerFrame(AM_MEDIA_TYPE& mt)
{
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    if ((mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video)
        && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame;
    return nullptr;
}

// Euclid's algorithm. The result is a divisor in GetMediaType, which therefore calls this only
// with two nonzero values.
DWORD Gcd(DWORD a, DWORD b)
{
    while (b) {
        const DWORD t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Compares every byte, reserved fields included, so both sides have to be fully initialised.
bool SameInfo(const mfxFrameInfo& a, const mfxFrameInfo& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Zero keeps a dimension as it is. The crop holds the visible size, while width is rounded up to
// 16 and height to 32, the multiple Media SDK wants for interlaced pictures: 1366x1080 becomes a
// 1376x1088 surface with a 1366x1080 crop.
void ApplySizeOverride(mfxFrameInfo& f, mfxU16 width, mfxU16 height)
{
    if (width)
        f.Width = f.CropW = width;
    if (height)
        f.Height = f.CropH = height;
    f.Width = static_cast<mfxU16>((f.Width + 15) & ~15);
    f.Height = static_cast<mfxU16>((f.Height + 31) & ~31);
}

} // namespace

// A filter whose pipeline could not be allocated is still returned, with the failure in phr; a
// null result means that the filter itself could not be allocated.
CUnknown* WINAPI CH264EncVideoFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CH264EncVideoFilter* filter = new (std::nothrow) CH264EncVideoFilter(pUnk, phr);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

// Fills the record that GetParams returns and SetParams compares with. BuildEncoderParams does not
// read it.
CH264EncVideoFilter::CH264EncVideoFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CTransformFilter(TEXT("h264 encoder"), pUnk, CLSID_H264EncVideoFilter)
{
    MediaRuntime::SendFfmpegLogToSystemLog(); // the scaler's messages go to the log, not stderr
    std::memset(&m_settings, 0, sizeof(m_settings));
    m_settings.preset = 3;
    m_settings.gopSize = 200;
    m_settings.referenceDistance = 2;
    m_settings.rateControl = 1;
    m_settings.reserved2 = 1;
    m_settings.pictureStructure = 1;
    m_settings.targetUsage = 4;
    m_pipeline = new (std::nothrow) CMfxEncoder;
    if (!m_pipeline && phr)
        *phr = E_OUTOFMEMORY;
}

// The output thread calls Notify on this object, so CloseLocked has to join it before any member
// goes away. The stream reference is still held here if Stop did not run after Pause took it.
CH264EncVideoFilter::~CH264EncVideoFilter()
{
    if (m_pipeline)
        m_pipeline->CloseLocked();
    delete m_pipeline;
    if (m_downstreamStream)
        m_downstreamStream->Release();
}

// Both configuration identifiers get the same pointer, because IConfigureH264Encoder adds no
// methods to its base.
STDMETHODIMP CH264EncVideoFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IConfigureH264Encoder || riid == IID_IConfigureVideoEncoder)
        return GetInterface(static_cast<IConfigureH264Encoder*>(this), ppv);
    if (riid == IID_IDrainOutput)
        return GetInterface(static_cast<IDrainOutput*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Derives the encoder and preprocessing parameters from the connected input type. While
// m_paramsBuilt is set it returns at once, so whoever wants fresh values must call CloseEncoder
// first.
HRESULT CH264EncVideoFilter::BuildEncoderParams()
{
    if (m_paramsBuilt)
        return S_OK;
    if (!m_pInput || !m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    CMediaType& input = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* bmi = BitmapHeader(input);
    // Width and height are divisors in the aspect ratio below, so zero is refused. A negative
    // height is allowed, and its absolute value is used.
    if (!bmi || bmi->biWidth <= 0 || bmi->biHeight == 0)
        return E_FAIL;

    mfxInfoMFX& m = m_encoderParams.mfx;
    m.CodecId = MFX_CODEC_AVC;
    m.TargetUsage = 4;
    m.GopPicSize = 6;
    m.GopRefDist = 6;
    m.GopOptFlag = MFX_GOP_CLOSED;
    m.IdrInterval = 3;
    // Zero means that no rate was requested; the limit table then supplies one further down.
    m.TargetKbps = m_requestedKbps;

    const LONG width = bmi->biWidth;
    const LONG height = std::abs(bmi->biHeight);
    // Without a picture aspect ratio in the format block, width to height stands in for it, which
    // yields square pixels (1000:1000).
    double aspectX = width;
    double aspectY = height;
    DWORD interlace = 0;
    if (input.formattype == FORMAT_VideoInfo2 || input.formattype == FORMAT_MPEG2Video) {
        const VIDEOINFOHEADER2* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(input.pbFormat);
        interlace = vih2->dwInterlaceFlags;
        if (vih2->dwPictAspectRatioX > 0 && vih2->dwPictAspectRatioY > 0) {
            aspectX = vih2->dwPictAspectRatioX;
            aspectY = vih2->dwPictAspectRatioY;
        }
    }
    mfxFrameInfo& f = m.FrameInfo;
    f.FourCC = MFX_FOURCC_NV12;
    f.Width = static_cast<mfxU16>((width + 15) & ~15);
    f.Height = static_cast<mfxU16>((height + 31) & ~31);
    f.CropX = f.CropY = 0;
    f.CropW = static_cast<mfxU16>(width);
    f.CropH = static_cast<mfxU16>(height);
    f.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    f.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    // With bit 0x1 clear the picture is progressive. With it set, bit 0x80 is tested before 0x4:
    // flags 0x85 give progressive, 0x5 top field first and 0x1 bottom field first.
    const bool interlaced = interlace & 0x1;
    if (interlaced)
        f.PicStruct = (interlace & 0x80) ? MFX_PICSTRUCT_PROGRESSIVE
                      : (interlace & 0x4) ? MFX_PICSTRUCT_FIELD_TFF : MFX_PICSTRUCT_FIELD_BFF;
    // Pixel aspect ratio in thousandths, from the picture's ratio. A 720x576 picture shown at 16:9
    // gives 16 * 576 / 9 / 720 = 1.422, stored as 1422:1000.
    f.AspectRatioW = static_cast<mfxU16>(aspectX * height / aspectY / width * 1000);
    f.AspectRatioH = 1000;

    REFERENCE_TIME* avg = AvgTimePerFrame(input);
    if (!avg)
        return E_FAIL;
    // The default, about 30 frames per second, is written into the pin's own media type, so later
    // readers of that type see it too. It also keeps the division below away from zero.
    if (*avg <= 0)
        *avg = 333333;
    // Interlaced input counts at twice the rate: a duration of 400000 gives 50, against 25 for
    // progressive input.
    m_frameRate = interlaced ? 1e7 / (*avg / 2.0) : 1e7 / double(*avg);
    if (FrameRateToFraction(m_frameRate, &f.FrameRateExtN, &f.FrameRateExtD) != MFX_ERR_NONE)
        return E_FAIL;
    m_encoderParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;

    // In must be copied before the size override, since f refers to the encoder's own frame
    // description. The override reads the crop size left in Out, where zero keeps the input size,
    // and the result becomes both the encoder's input and the preprocessor's output.
    m_vppParams.vpp.In = f;
    ApplySizeOverride(f, m_vppParams.vpp.Out.CropW, m_vppParams.vpp.Out.CropH);
    m_vppParams.vpp.Out = f;

    const LimitRow* row = nullptr;
    for (const LimitRow& candidate : kLimits) {
        if (f.Width < candidate.widthBelow) {
            row = &candidate;
            break;
        }
    }
    if (!row)
        return E_FAIL;
    // At 1920 wide and 25 frames per second the range is 2000 to 40000. No request gives target
    // and maximum 11500; 1000 is raised to 2000 with maximum 11500; 50000 falls back to 11500 for
    // both; 8000 is kept and MaxKbps is left alone.
    const double scale = m_frameRate / 25.0;
    if (m.TargetKbps == 0) {
        m.TargetKbps = m.MaxKbps = Kbps(scale * row->standard);
    } else if (scale * row->minimum > m.TargetKbps) {
        m.TargetKbps = Kbps(scale * row->minimum);
        m.MaxKbps = Kbps(scale * row->standard);
    } else if (m.TargetKbps > scale * row->maximum) {
        m.TargetKbps = m.MaxKbps = Kbps(scale * row->standard);
    }
    // Set only after every step has succeeded, so a failed build is tried again on the next call.
    m_paramsBuilt = TRUE;
    return S_OK;
}

// Clearing m_paramsBuilt matters even if the pipeline was never opened: the next
// BuildEncoderParams then starts afresh, and until that happens Receive accepts samples without
// encoding them.
void CH264EncVideoFilter::CloseEncoder()
{
    if (m_paramsBuilt) {
        if (m_pipeline->IsInitialized())
            m_pipeline->CloseLocked();
        m_paramsBuilt = FALSE;
    }
}

// A null surface asks the encoder for a picture it still holds, and each MFX_ERR_NONE means one
// more was queued. The last call answers MFX_ERR_MORE_DATA after waiting for the output queue to
// empty, so on return those pictures have been through Notify, unless the output thread stopped
// early.
void CH264EncVideoFilter::DrainEncoder()
{
    if (m_paramsBuilt && m_pipeline->IsInitialized()) {
        while (m_pipeline->EncodeFrame(nullptr, nullptr) == MFX_ERR_NONE) {
        }
    }
}

// Works only while stopped. The new values go into the encoder parameters, a changed surface size
// is first negotiated downstream, Media SDK then corrects the whole set, and the output pin is
// reconnected so that the next connection carries the result.
STDMETHODIMP CH264EncVideoFilter::SetParams(EncoderParams* params)
{
    if (!params)
        return E_POINTER;
    if (!IsStopped())
        return VFW_E_WRONG_STATE;
    // The stored size is refreshed from the encoder so that the comparison is made with the size
    // in force. A caller repeating the current settings gets S_OK without a reconnection.
    m_settings.width = m_encoderParams.mfx.FrameInfo.CropW;
    m_settings.height = m_encoderParams.mfx.FrameInfo.CropH;
    if (std::memcmp(params, &m_settings, sizeof(m_settings)) == 0)
        return S_OK;
    m_settings = *params;
    const mfxVideoParam savedEncoder = m_encoderParams;
    const mfxVideoParam savedVpp = m_vppParams;

    mfxInfoMFX& m = m_encoderParams.mfx;
    m.CodecLevel = static_cast<mfxU16>(params->level);
    m.CodecProfile = static_cast<mfxU16>(params->profile);
    // These three values equal the MFX_PICSTRUCT constants, so they can be copied directly. Any
    // other value keeps the structure found in the input type.
    if (params->pictureStructure == 1 || params->pictureStructure == 2 || params->pictureStructure == 4)
        m.FrameInfo.PicStruct = static_cast<mfxU16>(params->pictureStructure);
    m.RateControlMethod = static_cast<mfxU16>(params->rateControl);
    m.NumSlice = static_cast<mfxU16>(params->slices);
    m.GopRefDist = static_cast<mfxU16>(params->referenceDistance);
    m.GopPicSize = static_cast<mfxU16>(params->gopSize);
    m.TargetUsage = static_cast<mfxU16>(params->targetUsage);
    m.TargetKbps = m.MaxKbps = Kbps(params->bitrate);
    if (params->width)
        m.FrameInfo.CropW = static_cast<mfxU16>(params->width);
    if (params->height)
        m.FrameInfo.CropH = static_cast<mfxU16>(params->height);
    // Runs after the single fields are copied, so a preset wins over them. The frame description
    // set just above is not part of a preset.
    ApplyEncoderPreset(&m_encoderParams, params->preset);

    HRESULT sizeResult = S_OK;
    // The crop size is already in FrameInfo, so what can differ here is the aligned surface size.
    // Going from 1920x1080 to 1280x720 changes it from 1920x1088 to 1280x736, and the connection
    // has to be renegotiated.
    mfxFrameInfo out = m.FrameInfo;
    ApplySizeOverride(out, static_cast<mfxU16>(params->width), static_cast<mfxU16>(params->height));
    m_vppParams.vpp.Out = out;
    if (!SameInfo(out, m.FrameInfo)) {
        const mfxFrameInfo previous = m.FrameInfo;
        m.FrameInfo = out;
        IPin* connected = m_pOutput->GetConnected();
        if (!connected) {
            sizeResult = VFW_E_NOT_CONNECTED;
        } else {
            // ConnectionMediaType fills in a copy that belongs to the caller: it can be edited
            // freely and has to be released with FreeMediaType on every path from here.
            AM_MEDIA_TYPE mt;
            sizeResult = connected->ConnectionMediaType(&mt);
            if (SUCCEEDED(sizeResult)) {
                VIDEOINFOHEADER* vih = (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
                                           ? reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat) : nullptr;
                VIDEOINFOHEADER2* vih2 = (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
                                             ? reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat) : nullptr;
                RECT r = {0, 0, out.CropW, out.CropH};
                if (vih) {
                    vih->rcSource = vih->rcTarget = r;
                    vih->bmiHeader.biWidth = out.CropW;
                    vih->bmiHeader.biHeight = out.CropH;
                } else if (vih2) {
                    vih2->rcSource = vih2->rcTarget = r;
                    vih2->bmiHeader.biWidth = out.CropW;
                    vih2->bmiHeader.biHeight = out.CropH;
                }
                // IFilterGraph2 is needed because ReconnectEx can propose a given media type,
                // which plain Reconnect cannot.
                IFilterGraph2* graph2 = nullptr;
                sizeResult = m_pGraph ? m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2))
                                      : E_FAIL;
                if (SUCCEEDED(sizeResult)) {
                    sizeResult = graph2->ReconnectEx(m_pOutput, &mt);
                    graph2->Release();
                }
                FreeMediaType(mt);
            }
        }
        if (FAILED(sizeResult))
            m.FrameInfo = previous;
    }

    mfxIMPL impl = 0;
    MFXQueryIMPL(m_pipeline->Session(), &impl);
    // The low byte of the implementation value names its kind, and the higher bits tell how it is
    // reached, so they are masked off. The pattern serves the query below; the pipeline sets
    // system memory itself when it opens.
    m_encoderParams.IOPattern = (impl & 0xFF) == MFX_IMPL_HARDWARE ? MFX_IOPATTERN_IN_VIDEO_MEMORY
                                                                    : MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    // Query needs the codec set in the output structure as well; it fills in the rest with values
    // the encoder can accept.
    mfxVideoParam corrected = {};
    corrected.mfx.CodecId = m_encoderParams.mfx.CodecId;
    mfxStatus status = MFXVideoENCODE_Query(m_pipeline->Session(), &m_encoderParams, &corrected);
    HRESULT hr = S_OK;
    if (status == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM || status == MFX_WRN_PARTIAL_ACCELERATION)
        status = MFX_ERR_NONE;
    if (status < MFX_ERR_NONE)
        hr = E_FAIL;
    else
        m_encoderParams = corrected;

    if (SUCCEEDED(hr)) {
        IPin* connected = m_pOutput->GetConnected();
        if (!connected) {
            hr = E_FAIL;
        } else if (m_pGraph) {
            // An open pipeline still runs with the old parameters. Once closed, it is opened again
            // by the next sample that Receive takes.
            if (m_pipeline->IsInitialized())
                m_pipeline->CloseLocked();
            hr = m_pGraph->Reconnect(m_pOutput);
            if (FAILED(hr))
                hr = E_FAIL;
        }
    }
    // A failed size change outranks hr: both parameter sets return to what they were on entry,
    // including anything the query corrected.
    if (FAILED(sizeResult)) {
        m_encoderParams = savedEncoder;
        m_vppParams = savedVpp;
        return sizeResult;
    }
    return hr;
}

STDMETHODIMP CH264EncVideoFilter::GetParams(EncoderParams* params)
{
    if (!params)
        return E_POINTER;
    *params = m_settings;
    return S_OK;
}

// Asks the encoder only while the filter runs. In other states the caller gets the values last
// known.
STDMETHODIMP CH264EncVideoFilter::GetRunTimeStatistics(EncoderStatistics* statistics)
{
    if (!statistics)
        return E_POINTER;
    std::memset(statistics, 0, sizeof(*statistics));
    if (m_State == State_Running) {
        m_pipeline->GetVideoParam(&m_encoderParams);
        mfxEncodeStat stat = {};
        if (m_pipeline->GetEncodeStat(&stat) == MFX_ERR_NONE) {
            m_frameCount = static_cast<LONG>(stat.NumFrame);
            // Average bits per picture times the frame rate: 8,000,000 bits over 100 pictures is
            // 80,000 each, or 2,000,000 bits per second at 25. The test on NumFrame avoids
            // dividing by zero before the first picture.
            if (stat.NumFrame)
                m_measuredBitrate = static_cast<LONG>(m_frameRate * double(stat.NumBit / stat.NumFrame));
        }
    }
    const mfxFrameInfo& f = m_encoderParams.mfx.FrameInfo;
    statistics->width = f.CropW;
    statistics->height = f.CropH;
    statistics->frameRateX100 = static_cast<LONG>(m_frameRate * 100);
    statistics->aspectX = f.AspectRatioW;
    statistics->aspectY = f.AspectRatioH;
    statistics->measuredBitrate = m_measuredBitrate;
    statistics->frameCount = m_frameCount;
    statistics->targetBitrate = static_cast<LONG>(m_encoderParams.mfx.TargetKbps) * 1000;
    return S_OK;
}

STDMETHODIMP CH264EncVideoFilter::GetTargetKbps(USHORT* kbps)
{
    if (!kbps)
        return E_POINTER;
    *kbps = m_requestedKbps;
    return S_OK;
}

// Stored for the next BuildEncoderParams; an encoder already open keeps its rate. Zero leaves the
// choice to the limit table.
STDMETHODIMP CH264EncVideoFilter::SetTargetKbps(USHORT kbps)
{
    m_requestedKbps = kbps;
    return S_OK;
}

STDMETHODIMP CH264EncVideoFilter::GetTimingMode(LONG* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = m_timingMode;
    return S_OK;
}

// Any nonzero mode makes Receive space the pictures evenly. The value is read for each sample, so
// a change takes effect with the next one.
STDMETHODIMP CH264EncVideoFilter::SetTimingMode(LONG mode)
{
    m_timingMode = mode;
    return S_OK;
}

// The base class calls this from its own Receive, which this class replaces.
HRESULT CH264EncVideoFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED; // pictures leave through Notify
}

// NV12 is required because the surfaces are always described as NV12. A format block too short for
// its declared type is refused here, before other methods read from it.
HRESULT CH264EncVideoFilter::CheckInputType(const CMediaType* mtIn)
{
    if (!mtIn)
        return E_POINTER;
    if (mtIn->majortype != MEDIATYPE_Video || mtIn->subtype != MEDIASUBTYPE_NV12)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!mtIn->pbFormat || mtIn->cbFormat == 0)
        return VFW_E_INVALIDMEDIATYPE;
    if (mtIn->formattype == FORMAT_VideoInfo || mtIn->formattype == FORMAT_VideoInfo2)
        return BitmapHeader(*mtIn) ? S_OK : VFW_E_INVALIDMEDIATYPE;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

// Accepts any pair, since CheckInputType vets the input side and GetMediaType builds the offered
// output types from it.
HRESULT CH264EncVideoFilter::CheckTransform(const CMediaType*, const CMediaType*)
{
    return S_OK;
}

// Sizes output buffers as one raw NV12 picture of the input size: 1920x1080 gives 3,110,400 bytes.
// Notify checks each encoded picture against the buffer it gets.
HRESULT CH264EncVideoFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest)
{
    if (!pAllocator)
        return E_POINTER;
    if (!pRequest)
        return E_INVALIDARG;
    if (!m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const BITMAPINFOHEADER* bmi = BitmapHeader(m_pInput->CurrentMediaType());
    if (!bmi)
        return VFW_E_NOT_CONNECTED;
    pRequest->cbBuffer = std::abs(bmi->biHeight) * bmi->biWidth * 3 / 2;
    pRequest->cBuffers = std::max<long>(pRequest->cBuffers, 1);
    pRequest->cbAlign = std::max<long>(pRequest->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAllocator->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed and still grant less than was asked, so the actual values are
    // checked too.
    if (actual.cBuffers < pRequest->cBuffers || actual.cbBuffer < pRequest->cbBuffer)
        return E_FAIL;
    return S_OK;
}

// Offers, in order of preference, a VIDEOINFOHEADER2 type, a VIDEOINFOHEADER type and a plain byte
// stream without a format block. Size, rate and aspect come from the encoder parameters, which are
// built here if a caller asks before they exist.
HRESULT CH264EncVideoFilter::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!pMediaType)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 2)
        return VFW_S_NO_MORE_ITEMS;
    if (!m_paramsBuilt) {
        const HRESULT hr = BuildEncoderParams();
        if (FAILED(hr))
            return hr;
    }
    const mfxFrameInfo& f = m_encoderParams.mfx.FrameInfo;
    if (iPosition == 2) {
        pMediaType->InitMediaType();
        pMediaType->SetType(&MEDIATYPE_Stream);
        pMediaType->SetSubtype(&MEDIASUBTYPE_H264);
        pMediaType->SetFormatType(&FORMAT_None);
        return S_OK;
    }
    const CMediaType& input = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* inBmi = BitmapHeader(input);
    if (!inBmi)
        return E_FAIL;
    const RECT rect = {0, 0, f.CropW, f.CropH};
    const REFERENCE_TIME avg = m_frameRate > 0 ? static_cast<REFERENCE_TIME>(1e7 / m_frameRate) : 0;
    // Starting from the input's header keeps the fields that are not replaced below.
    BITMAPINFOHEADER bmi = *inBmi;
    bmi.biWidth = f.CropW;
    bmi.biHeight = f.CropH;
    bmi.biCompression = MAKEFOURCC('H', '2', '6', '4');
    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Video);
    pMediaType->SetSubtype(&MEDIASUBTYPE_H264);
    pMediaType->SetTemporalCompression(TRUE);
    if (iPosition == 0) {
        VIDEOINFOHEADER2* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        if (!vih2)
            return E_OUTOFMEMORY;
        std::memset(vih2, 0, sizeof(*vih2));
        pMediaType->SetFormatType(&FORMAT_VideoInfo2);
        vih2->rcSource = vih2->rcTarget = rect;
        vih2->bmiHeader = bmi;
        vih2->dwBitRate = m_encoderParams.mfx.TargetKbps * 1000u;
        vih2->AvgTimePerFrame = avg;
        // Turns the pixel ratio back into a picture ratio: 1000 * 1920 to 1000 * 1080 has the
        // common divisor 120000 and becomes 16:9. The DWORD casts matter, because the product of
        // two 16-bit values can exceed a signed int but still fits in 32 unsigned bits.
        DWORD x = DWORD(f.AspectRatioW) * f.CropW;
        DWORD y = DWORD(f.AspectRatioH) * f.CropH;
        if (x && y) {
            const DWORD g = Gcd(x, y);
            x /= g;
            y /= g;
        }
        vih2->dwPictAspectRatioX = x;
        vih2->dwPictAspectRatioY = y;
    } else {
        VIDEOINFOHEADER* vih = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih)
            return E_OUTOFMEMORY;
        std::memset(vih, 0, sizeof(*vih));
        pMediaType->SetFormatType(&FORMAT_VideoInfo);
        vih->rcSource = vih->rcTarget = rect;
        vih->bmiHeader = bmi;
        vih->dwBitRate = m_encoderParams.mfx.TargetKbps * 1000u;
        vih->AvgTimePerFrame = avg;
    }
    return S_OK;
}

// Without CloseEncoder, BuildEncoderParams would return at once with the values of the previous
// input. A type it cannot handle makes this call fail.
HRESULT CH264EncVideoFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    HRESULT hr = CTransformFilter::SetMediaType(direction, pmt);
    if (FAILED(hr))
        return hr;
    if (direction == PINDIR_INPUT) {
        CloseEncoder();
        hr = BuildEncoderParams();
    }
    return hr;
}

// Losing the input invalidates the parameters. Losing only the output does not, so GetMediaType
// can still offer types for the next connection.
HRESULT CH264EncVideoFilter::BreakConnect(PIN_DIRECTION dir)
{
    if (dir == PINDIR_INPUT)
        CloseEncoder();
    return CTransformFilter::BreakConnect(dir);
}

// Goes through the types of GetMediaType until the connected pin accepts one and the graph agrees
// to reconnect with it. If none works, the graph is asked for an ordinary reconnection.
HRESULT CH264EncVideoFilter::RenegotiateOutput()
{
    IFilterGraph2* graph2 = nullptr;
    HRESULT hr = m_pGraph ? m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)) : E_FAIL;
    if (SUCCEEDED(hr)) {
        hr = E_FAIL;
        for (int position = 0;; ++position) {
            CMediaType mt;
            const HRESULT got = GetMediaType(position, &mt);
            if (got != S_OK) {
                // The end of the list is a success code, so it has to become a failure for the
                // fallback below to run.
                hr = FAILED(got) ? got : E_FAIL;
                break;
            }
            // QueryAccept answers S_FALSE for a refusal, which SUCCEEDED would count as a yes;
            // hence the exact comparison.
            if (m_pOutput->GetConnected()->QueryAccept(&mt) == S_OK && graph2->ReconnectEx(m_pOutput, &mt) == S_OK) {
                hr = S_OK;
                break;
            }
        }
        graph2->Release();
    }
    if (FAILED(hr))
        return m_pGraph ? m_pGraph->Reconnect(m_pOutput) : hr;
    return S_OK;
}

HRESULT CH264EncVideoFilter::CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin)
{
    const HRESULT hr = CTransformFilter::CompleteConnect(direction, pReceivePin);
    if (FAILED(hr))
        return hr;
    // An input connected while the output already is may change the picture size, which the output
    // type carries. The byte-stream type has no format block and so nothing to update.
    if (direction == PINDIR_INPUT && m_pOutput->IsConnected() && m_pOutput->CurrentMediaType().pbFormat)
        return RenegotiateOutput();
    return hr;
}

// Submits one sample to the encoder and delivers nothing itself. The picture is not copied: the
// surface points into the sample's buffer.
HRESULT CH264EncVideoFilter::Receive(IMediaSample* pSample)
{
    if (!pSample)
        return E_POINTER;
    // CheckStreaming answers S_FALSE during a flush. That is no failure, but it must still stop
    // the sample here.
    HRESULT hr = m_pInput->CheckStreaming();
    if (hr != S_OK)
        return hr;
    // Set by EndStream and cleared by EndFlush or a Pause from the stopped state. S_FALSE tells
    // the upstream filter to send no more.
    if (m_streamEnded)
        return S_FALSE;
    if (pSample->IsPreroll() == S_OK || pSample->IsDiscontinuity() == S_OK)
        return S_OK;
    REFERENCE_TIME start = kUnknownTime, stop = 0;
    if (FAILED(pSample->GetTime(&start, &stop)))
        start = kUnknownTime;
    // Here -1 means that the evenly spaced sequence has no origin yet. The first sample provides
    // it, or zero if that sample has no time.
    if (m_runningTime == -1)
        m_runningTime = start == kUnknownTime ? 0 : start;
    if (!m_paramsBuilt)
        return S_OK;

    mfxStatus status = MFX_ERR_NONE;
    if (!m_pipeline->IsInitialized()) {
        // When preprocessing changes the picture, incoming surfaces must be described by its input
        // side. Open also writes the encoder's actual values back into m_encoderParams, so this
        // comparison is made before it.
        m_inputDescribedByVpp = !SameInfo(m_vppParams.vpp.In, m_vppParams.vpp.Out);
        status = m_pipeline->Open(&m_encoderParams, &m_vppParams, this);
    }
    if (status >= MFX_ERR_NONE) {
        mfxFrameSurface1* surface = new (std::nothrow) mfxFrameSurface1();
        if (!surface)
            return E_OUTOFMEMORY;
        // Presentation time of the picture: in timing mode 1 a gap-free sequence from the first start.
        REFERENCE_TIME presentation = start;
        if (m_timingMode != 0 && m_frameRate > 0) {
            // With a first start of 1,000,000 at 25 frames per second the times are 1,000,000,
            // 1,400,000, 1,800,000 and so on, whatever the later samples say.
            presentation = m_runningTime;
            m_runningTime += static_cast<REFERENCE_TIME>(1e7 / m_frameRate);
        }
        // Converts 100 ns units to the 90 kHz clock of Media SDK: 400,000 becomes 3,600. Notify
        // converts back.
        surface->Data.TimeStamp = presentation == kUnknownTime
                                      ? MFX_TIMESTAMP_UNKNOWN
                                      : static_cast<mfxU64>(std::llround(double(presentation) / 1e7 * 90000));
        const mfxFrameInfo& src = m_inputDescribedByVpp ? m_vppParams.vpp.In : m_encoderParams.mfx.FrameInfo;
        mfxFrameInfo& info = surface->Info;
        info.FourCC = src.FourCC;
        info.Width = src.Width;
        info.Height = src.Height;
        info.CropW = src.CropW;
        info.CropH = src.CropH;
        info.PicStruct = src.PicStruct;
        info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
        // CropH is a divisor below. Until EncodeFrame is called the surface belongs to this
        // method, so each early exit deletes it.
        if (info.FourCC != MFX_FOURCC_NV12 || info.CropH == 0) {
            delete surface;
            return E_UNEXPECTED;
        }
        BYTE* data = nullptr;
        pSample->GetPointer(&data);
        const BITMAPINFOHEADER* bmi = BitmapHeader(m_pInput->CurrentMediaType());
        const long length = pSample->GetActualDataLength();
        // Recovers the row pitch from the sample length, as NV12 takes one and a half bytes per
        // pixel: 3,110,400 / 1080 = 2880, and 2880 / 3 * 2 = 1920. Rows padded to 2048 bytes give
        // 2048 in the same way.
        const mfxU32 pitch = static_cast<mfxU32>((length / info.CropH) / 3 * 2);
        const mfxU32 rows = bmi ? static_cast<mfxU32>(std::abs(bmi->biHeight)) : info.CropH;
        // A sample too short for the picture would be read beyond its end.
        if (!data || pitch < info.CropW || static_cast<long>(pitch * rows + pitch * ((info.CropH + 1) / 2)) > pSample->GetSize()) {
            delete surface;
            NotifyEvent(EC_ERRORABORT, E_UNEXPECTED, 0);
            return E_FAIL;
        }
        surface->Data.Pitch = static_cast<mfxU16>(pitch);
        // The interleaved chroma plane follows the luma rows in the same buffer. EncodeFrame takes
        // over the surface on every path and holds a reference to the sample for as long as the
        // encoder has the surface locked.
        surface->Data.Y = data;
        surface->Data.UV = data + pitch * rows;
        status = m_pipeline->EncodeFrame(pSample, surface);
    }
    // MFX_ERR_MORE_DATA is normal: the encoder took the picture and needs further ones before it
    // can put out a result.
    if (status != MFX_ERR_NONE && status != MFX_ERR_MORE_DATA) {
        NotifyEvent(EC_ERRORABORT, 0, 0);
        return E_FAIL;
    }
    return S_OK;
}

// Runs on the pipeline's output thread. Every path returns MFX_ERR_NONE, because another answer
// would end that thread; trouble is reported as a graph event instead.
mfxStatus CH264EncVideoFilter::Notify(mfxBitstream* bs)
{
    if (!bs || !bs->Data || !bs->DataLength)
        return MFX_ERR_NONE;
    IMediaSample* sample = nullptr;
    // This can wait until downstream gives a buffer back, and it fails once the allocator is
    // decommitted. The picture is then dropped.
    if (FAILED(m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) {
        bs->DataLength = 0;
        if (sample)
            sample->Release();
        return MFX_ERR_NONE;
    }
    if (sample->GetSize() < static_cast<long>(bs->DataLength)) {
        NotifyEvent(EC_ERRORABORT, E_UNEXPECTED, 0);
        sample->Release();
        return MFX_ERR_NONE;
    }
    BYTE* out = nullptr;
    sample->GetPointer(&out);
    std::memcpy(out, bs->Data + bs->DataOffset, bs->DataLength);
    sample->SetActualDataLength(static_cast<long>(bs->DataLength));

    // The picture's own presentation time, whatever order the encoder hands pictures out in.
    REFERENCE_TIME start = kUnknownTime;
    if (bs->TimeStamp != MFX_TIMESTAMP_UNKNOWN)
        start = static_cast<REFERENCE_TIME>(std::llround(double(bs->TimeStamp) * 1e7 / 90000));
    const double duration = m_frameRate > 0 ? 1e7 / m_frameRate : 0;
    // A picture without a time stamp gets its place by counting: at 25 frames per second the third
    // one starts at 2 * 400,000 = 800,000. Pause from the stopped state and NewSegment restart the
    // count.
    if (start == kUnknownTime && m_frameRate != 0) {
        start = static_cast<REFERENCE_TIME>(m_frameCount * duration);
        ++m_frameCount;
    }
    REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(start + duration);
    sample->SetTime(&start, &stop);
    // Delivery samples are reused, so a media time left from an earlier use is cleared.
    sample->SetMediaTime(nullptr, nullptr);
    // Only pictures a decoder can start from: IDR, or an I picture with a recovery point.
    const bool key = (bs->FrameType & MFX_FRAMETYPE_IDR) != 0
                     || ((bs->FrameType & MFX_FRAMETYPE_I) && HasRecoveryPoint(out, bs->DataLength));
    sample->SetSyncPoint(key ? TRUE : FALSE);
    const HRESULT hr = m_pOutput->Deliver(sample);
    bs->DataLength = 0;
    if (FAILED(hr))
        NotifyEvent(EC_STREAM_ERROR_STOPPED, hr, 0);
    sample->Release();
    return MFX_ERR_NONE;
}

HRESULT CH264EncVideoFilter::EndOfStream()
{
    if (m_streamEnded)
        return S_OK; // already ended by a drain
    return EndStream();
}

// The flag goes up first so that Receive refuses further samples, and the drain comes before the
// base call so that the last pictures reach downstream ahead of the end marker.
HRESULT CH264EncVideoFilter::EndStream()
{
    m_streamEnded = true;
    DrainEncoder();
    return CTransformFilter::EndOfStream();
}

// Taking the receive lock waits for a sample that is still inside Receive. S_FALSE means there was
// nothing to end. Afterwards no sample is taken until a flush or a restart.
STDMETHODIMP CH264EncVideoFilter::DrainOutput()
{
    CAutoLock receiving(pReceiveLock());
    if (m_State == State_Stopped || m_streamEnded)
        return S_FALSE;
    if (!m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return EndStream();
}

// When the downstream pin offers an IStream, the flush is not passed on and the encoder keeps its
// pictures. Otherwise downstream starts flushing first, so the pictures drained afterwards meet a
// pin that is already discarding.
HRESULT CH264EncVideoFilter::BeginFlush()
{
    HRESULT hr = S_OK;
    if (!m_downstreamStream) {
        hr = CTransformFilter::BeginFlush();
        DrainEncoder();
    }
    m_runningTime = -1;
    return hr;
}

// Tests the same condition as BeginFlush, so that downstream sees the two calls in pairs.
HRESULT CH264EncVideoFilter::EndFlush()
{
    m_streamEnded = false; // the stream goes on after a flush
    return m_downstreamStream ? S_OK : CTransformFilter::EndFlush();
}

HRESULT CH264EncVideoFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_frameCount = 0;
    return CTransformFilter::NewSegment(tStart, tStop, dRate);
}

STDMETHODIMP CH264EncVideoFilter::Stop()
{
    // Stopped without end of stream: the pictures the encoder holds still go to a downstream that
    // takes them.
    if (m_State != State_Stopped && m_pOutput->IsConnected())
        DrainOutput();
    // The drain above needs the allocator and the streaming state that this call ends.
    // CloseEncoder comes after it, because an output thread waiting for a delivery buffer is let
    // go once the allocator is decommitted, and only then can it be joined.
    const HRESULT hr = CTransformFilter::Stop();
    m_runningTime = -1;
    if (m_downstreamStream) {
        m_downstreamStream->Release();
        m_downstreamStream = nullptr;
    }
    CloseEncoder();
    return hr;
}

// The setup belongs to the step from stopped to paused. Pausing a running graph keeps the counters
// and the stream reference.
STDMETHODIMP CH264EncVideoFilter::Pause()
{
    if (m_State == State_Stopped) {
        m_frameCount = 0;
        m_streamEnded = false;
        if (!m_pInput->IsConnected() || !m_pOutput->IsConnected())
            return VFW_E_NOT_CONNECTED;
        if (!m_paramsBuilt) {
            const HRESULT hr = BuildEncoderParams();
            if (FAILED(hr))
                return hr;
        }
        m_runningTime = -1;
        IPin* downstream = m_pOutput->GetConnected();
        IStream* stream = nullptr;
        // The reference lasts until Stop or the destructor, and its presence makes the flush
        // methods hold back. Seeking to the start lets a new run write from the beginning.
        if (downstream && SUCCEEDED(downstream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) && stream) {
            if (m_downstreamStream)
                m_downstreamStream->Release();
            m_downstreamStream = stream;
            LARGE_INTEGER zero = {};
            m_downstreamStream->Seek(zero, STREAM_SEEK_SET, nullptr);
        }
    }
    return CTransformFilter::Pause();
}

// Walks the start codes (0, 0, 1) of an encoded picture, unpacks each SEI unit and looks through
// its messages for a recovery point.
bool HasRecoveryPoint(const BYTE* data, size_t size)
{
    size_t i = 0;
    // Three bytes of start code and the unit's header byte must all lie within the data, so
    // data[i] can still be read after the step of three.
    while (i + 3 < size) {
        if (!(data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)) {
            ++i;
            continue;
        }
        i += 3;
        if ((data[i] & 0x1F) != 6) // SEI
            continue;
        // The SEI's payload bytes without emulation prevention, up to the next start code.
        std::vector<BYTE> rbsp;
        // Bytes 0 0 3 1 inside a unit stand for 0 0 1, so the 3 is dropped and the zero count
        // restarts. The zeros of the following start code are collected too, but they come after
        // the closing 0x80, where the parsing below ends.
        for (size_t j = i + 1, zeros = 0; j < size; ++j) {
            if (zeros >= 2 && data[j] == 1)
                break;
            if (zeros >= 2 && data[j] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[j] == 0 ? zeros + 1 : 0;
            rbsp.push_back(data[j]);
        }
        size_t p = 0;
        while (p < rbsp.size() && rbsp[p] != 0x80) {
            // Type and length are each coded as a run of 0xFF bytes plus a last smaller byte, all
            // added up: FF 05 means 260.
            unsigned type = 0, length = 0;
            while (p < rbsp.size() && rbsp[p] == 0xFF)
                type += rbsp[p++];
            if (p >= rbsp.size())
                break;
            type += rbsp[p++];
            while (p < rbsp.size() && rbsp[p] == 0xFF)
                length += rbsp[p++];
            if (p >= rbsp.size())
                break;
            length += rbsp[p++];
            if (type == 6) // recovery point
                return true;
            // A length reaching past the data only ends the loop, since p is compared with the
            // size before each read.
            p += length;
        }
    }
    return false;
}
