/*
 * Turns a PCM stream into timed AAC frames, using a transform filter's pins but its own sample
 * path. Setting the input type opens the encoder, which GetMediaType needs to describe the output;
 * DecideBufferSize then allocates the working buffers. Receive gathers input in m_pcm,
 * EncodePending feeds whole chunks to the encoder, and DeliverFrame times the results for Deliver
 * to send. The end of the input, a drain and a stop without either meet in EndStream, which
 * flushes the encoder and signals the end once. After that m_streamEnded turns input away until a
 * flush ends or the filter leaves the stopped state.
 */
#include "Aac/CACCEncoderFilter.h"

#include <DirectShow/BaseClasses/CMediaType.h>

#include <Com/Com.h>
#include <MediaRuntime/FfmpegLog.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Gives the format block only when it is declared as WAVEFORMATEX and long enough to be read as
// one, otherwise null. The pointer leads into mt and lives no longer than its format block.
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

} // namespace

CUnknown* WINAPI CACCEncoderFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CACCEncoderFilter* filter = new (std::nothrow) CACCEncoderFilter(pUnk, phr);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

CACCEncoderFilter::CACCEncoderFilter(LPUNKNOWN pUnk, HRESULT*)
    : CTransformFilter(nullptr, pUnk, CLSID_ACCEncoderFilter)
{
    MediaRuntime::SendFfmpegLogToSystemLog(); // the encoder's messages go to the log, not stderr
}

CACCEncoderFilter::~CACCEncoderFilter()
{
    m_encoder.SetInputFormat(nullptr);
    CoTaskMemFree(m_pcm);
    CoTaskMemFree(m_output);
}

STDMETHODIMP CACCEncoderFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAACEncoderSettings)
        return GetInterface(static_cast<IAACEncoderSettings*>(this), ppv);
    if (riid == IID_IDrainOutput)
        return GetInterface(static_cast<IDrainOutput*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CACCEncoderFilter::GetBitrate(LONG* bitrate)
{
    if (!bitrate)
        return E_POINTER;
    *bitrate = m_encoder.GetBitrate();
    return S_OK;
}

STDMETHODIMP CACCEncoderFilter::SetBitrate(LONG bitrate)
{
    if (bitrate < 0)
        return E_INVALIDARG;
    // The rate is part of the connected output type, so it may change only while nothing streams.
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // Small values are taken as kbit/s: 192 becomes 192000 and 999 becomes 999000, but 1000 stays
    // 1000 bit/s. Zero selects the default.
    if (bitrate == 0)
        bitrate = 128000;
    else if (bitrate < 1000)
        bitrate *= 1000;
    const LONG previous = m_encoder.GetBitrate();
    if (bitrate == previous)
        return S_OK;
    CAutoLock guard(&m_encoderLock);
    HRESULT hr = m_encoder.SetBitrate(bitrate);
    // The downstream pin still holds a type with the old byte rate, so a connected filter has to
    // renegotiate. Without an input the rate is just kept for the next open.
    if (SUCCEEDED(hr) && m_pInput->IsConnected()) {
        hr = m_encoder.IsOpen() ? ReconnectOutput() : E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        // The connection stays with the bit rate it was made for; the caller learns why.
        m_encoder.SetBitrate(previous);
        return hr;
    }
    return S_OK;
}

// Offers the new type through ReconnectEx, which fixes the type to use, and falls back to a plain
// Reconnect when the graph lacks IFilterGraph2 or no offer went through. An unconnected output
// needs nothing and counts as success.
HRESULT CACCEncoderFilter::ReconnectOutput()
{
    if (!m_pOutput->IsConnected())
        return S_OK;
    IFilterGraph2* graph2 = nullptr;
    HRESULT hr = m_pGraph ? m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)) : E_FAIL;
    bool done = false;
    if (SUCCEEDED(hr)) {
        for (int position = 0;; ++position) {
            CMediaType mt;
            // The end of the list is VFW_S_NO_MORE_ITEMS, a success code, so a FAILED test would
            // never leave this loop.
            if (GetMediaType(position, &mt) != S_OK)
                break;
            if (m_pOutput->GetConnected()->QueryAccept(&mt) == S_OK && graph2->ReconnectEx(m_pOutput, &mt) == S_OK) {
                done = true;
                break;
            }
        }
        graph2->Release();
    }
    if (done)
        return S_OK;
    return m_pGraph ? m_pGraph->Reconnect(m_pOutput) : E_FAIL;
}

HRESULT CACCEncoderFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED; // frames leave from Receive
}

HRESULT CACCEncoderFilter::CheckInputType(const CMediaType* mtIn)
{
    if (!mtIn)
        return E_POINTER;
    const WAVEFORMATEX* wfx = WaveFormat(*mtIn);
    // 8-bit PCM passes here but is refused by the encoder in SetMediaType, so such a connection
    // still fails.
    if (mtIn->majortype != MEDIATYPE_Audio || !wfx || wfx->wFormatTag != 1
        || (wfx->wBitsPerSample != 8 && wfx->wBitsPerSample != 16))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CACCEncoderFilter::CheckTransform(const CMediaType*, const CMediaType* mtOut)
{
    // 18 bytes is a whole WAVEFORMATEX, the least that can be read as one.
    if (mtOut && mtOut->formattype == FORMAT_WaveFormatEx && mtOut->cbFormat > 17)
        return S_OK;
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT CACCEncoderFilter::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!pMediaType)
        return E_POINTER;
    if (!m_encoder.IsOpen())
        return E_FAIL;
    WAVEFORMATEX* wfx = nullptr;
    ULONG size = 0;
    const HRESULT hr = m_encoder.GetOutputFormat(&wfx, &size);
    if (FAILED(hr))
        return hr;
    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Audio);
    pMediaType->SetSubtype(&MEDIASUBTYPE_RAW_AAC1);
    pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
    // SetFormat copies the block, so the encoder's allocation is freed whether or not the copy
    // succeeded.
    const BOOL set = pMediaType->SetFormat(reinterpret_cast<BYTE*>(wfx), size);
    CoTaskMemFree(wfx);
    return set ? S_OK : E_OUTOFMEMORY;
}

HRESULT CACCEncoderFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    if (!pmt || pmt->formattype != FORMAT_WaveFormatEx)
        return VFW_E_INVALIDMEDIATYPE;
    if (direction == PINDIR_INPUT) {
        CAutoLock guard(&m_encoderLock);
        // The encoder has to take the format before the base class records it; a failure here
        // refuses the connection.
        const HRESULT hr = m_encoder.SetInputFormat(WaveFormat(*pmt));
        if (FAILED(hr))
            return hr;
    }
    return CTransformFilter::SetMediaType(direction, pmt);
}

HRESULT CACCEncoderFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest)
{
    if (!pAllocator || !pRequest)
        return E_POINTER;
    if (!m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const WAVEFORMATEX* in = m_encoder.InputFormat();
    if (!in || !m_encoder.IsOpen())
        return E_UNEXPECTED;
    CAutoLock guard(&m_encoderLock);
    // A reconnection comes through here again, perhaps with other sizes, so the old buffers go
    // first.
    CoTaskMemFree(m_pcm);
    CoTaskMemFree(m_output);
    // Room for two seconds or one chunk, whichever is larger: 16-bit stereo at 44100 Hz gives 2 *
    // 176400 = 352800 bytes against a chunk of 4 * 2048 / 2 = 4096. It must never be less than a
    // chunk, or Receive would fill the buffer, encode nothing and loop forever.
    m_pcmSize = std::max<ULONG>(2 * in->nAvgBytesPerSec, in->nBlockAlign * m_encoder.InputSamples() / in->nChannels);
    m_pcm = static_cast<BYTE*>(CoTaskMemAlloc(m_pcmSize));
    m_output = static_cast<BYTE*>(CoTaskMemAlloc(m_encoder.MaxOutputBytes()));
    m_pending = 0;
    if (!m_pcm || !m_output)
        return E_OUTOFMEMORY;
    pRequest->cBuffers = 2;
    // The same limit is given to FAAC for each call, so one media sample can hold any frame.
    pRequest->cbBuffer = static_cast<long>(m_encoder.MaxOutputBytes());
    if (pRequest->cbAlign < 1)
        pRequest->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAllocator->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < pRequest->cBuffers || actual.cbBuffer < pRequest->cbBuffer)
        return E_INVALIDARG;
    return S_OK;
}

REFERENCE_TIME CACCEncoderFilter::FrameDuration() const
{
    const WAVEFORMATEX* in = m_encoder.InputFormat();
    // InputSamples counts all channels: 2048 in stereo is 1024 sample frames, and 1024 * 10000000
    // / 44100 gives 232199 units of 100 ns.
    const LONGLONG frames = m_encoder.InputSamples() / in->nChannels;
    return frames * 10000000LL / in->nSamplesPerSec;
}

HRESULT CACCEncoderFilter::DeliverFrame(const BYTE* bytes, ULONG length, bool discontinuity)
{
    if (m_nextOutputTime == -1)
        m_nextOutputTime = 0; // no input time seen yet: the stream starts at zero
    const REFERENCE_TIME duration = FrameDuration();
    if (m_primingDue) {
        // The priming frame decodes to the encoder's delay before the first input sample: it is
        // timed before it and marked preroll, so that the file can cut it.
        m_primingDue = false;
        return Deliver(bytes, length, m_nextOutputTime - duration, m_nextOutputTime, discontinuity, true);
    }
    // The priming frame leaves m_nextOutputTime alone, so the first real frame starts at the first
    // input time. For input from 1000000 at 44100 Hz, priming runs from 767801 to 1000000 and the
    // next frame to 1232199.
    const REFERENCE_TIME start = m_nextOutputTime;
    m_nextOutputTime += duration;
    return Deliver(bytes, length, start, start + duration, discontinuity, false);
}

HRESULT CACCEncoderFilter::Deliver(const BYTE* bytes, ULONG length, REFERENCE_TIME start, REFERENCE_TIME stop,
                                   bool discontinuity, bool preroll)
{
    IMediaSample* sample = nullptr;
    // May wait until downstream gives back a sample; decommitting the allocator ends the wait with
    // a failure.
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* out = nullptr;
    sample->GetPointer(&out);
    if (sample->GetSize() < static_cast<long>(length)) {
        sample->Release();
        return E_UNEXPECTED;
    }
    if (length)
        std::memcpy(out, bytes, length);
    sample->SetActualDataLength(static_cast<long>(length));
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    sample->SetPreroll(preroll ? TRUE : FALSE);
    sample->SetMediaTime(nullptr, nullptr);
    if (discontinuity)
        m_bSampleSkipped = FALSE;
    hr = m_pOutput->Deliver(sample);
    // This drops only the filter's own reference; a downstream filter that keeps the sample holds
    // another.
    sample->Release();
    return hr;
}

// Encodes every whole chunk pending; each chunk goes to the encoder once.
HRESULT CACCEncoderFilter::EncodePending(bool discontinuity)
{
    const WAVEFORMATEX* in = m_encoder.InputFormat();
    // Bytes the encoder takes per call, counted over all channels.
    const ULONG chunk = in->nBlockAlign * m_encoder.InputSamples() / in->nChannels;
    ULONG read = 0;
    HRESULT hr = S_OK;
    while (m_pending - read >= chunk) {
        ULONG bytes = 0;
        hr = m_encoder.Encode(m_pcm + read, m_output, &bytes);
        if (FAILED(hr))
            break;
        // Counted as soon as the encoder has taken it, so a failed delivery does not feed the same
        // PCM in again.
        read += chunk;
        // The encoder returns nothing while it fills its look-ahead; the discontinuity mark then
        // waits for the first frame this call delivers.
        if (bytes) {
            hr = DeliverFrame(m_output, bytes, discontinuity);
            discontinuity = false;
            if (FAILED(hr))
                break;
        }
    }
    // Runs after a failure too, so m_pcm again starts with the first byte not yet encoded. The
    // ranges can overlap, hence memmove.
    if (read) {
        std::memmove(m_pcm, m_pcm + read, m_pending - read);
        m_pending -= read;
    }
    return hr;
}

HRESULT CACCEncoderFilter::Receive(IMediaSample* pSample)
{
    if (!pSample)
        return E_POINTER;
    // While the pin is flushing this is S_FALSE, which goes back unchanged to tell upstream to
    // stop sending.
    HRESULT hr = m_pInput->CheckStreaming();
    if (hr != S_OK)
        return hr;
    CAutoLock guard(&m_encoderLock);
    if (m_streamEnded)
        return S_FALSE;
    if (!m_pcm || !m_encoder.IsOpen())
        return E_UNEXPECTED;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = pSample->GetTime(&start, &stop);
    // Only the first timed sample sets the time base; from then on output times advance by frame
    // durations and later input times are not used.
    if (m_nextOutputTime == -1 && SUCCEEDED(timed))
        m_nextOutputTime = start;
    const bool discontinuity = pSample->IsDiscontinuity() == S_OK;
    BYTE* data = nullptr;
    pSample->GetPointer(&data);
    ULONG remaining = static_cast<ULONG>(std::max<LONG>(0, pSample->GetActualDataLength()));
    // Input larger than the room left is taken in parts, encoding in between.
    while (remaining) {
        // EncodePending leaves less than one chunk behind when it succeeds, so there is room on
        // each pass and the loop moves on.
        const ULONG part = std::min(remaining, m_pcmSize - m_pending);
        std::memcpy(m_pcm + m_pending, data, part);
        m_pending += part;
        data += part;
        remaining -= part;
        hr = EncodePending(discontinuity);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CACCEncoderFilter::EndOfStream()
{
    {
        CAutoLock guard(&m_encoderLock);
        if (m_streamEnded)
            return S_OK; // already ended by a drain
    }
    return EndStream();
}

HRESULT CACCEncoderFilter::EndStream()
{
    HRESULT hr = S_OK;
    {
        CAutoLock guard(&m_encoderLock);
        // Set under the lock before flushing, so a Receive that comes in afterwards adds nothing
        // to a finished stream.
        m_streamEnded = true;
        if (m_encoder.IsOpen() && m_pcm) {
            const WAVEFORMATEX* in = m_encoder.InputFormat();
            ULONG bytes = 0;
            // The remainder as a short last frame, then whatever the encoder still holds.
            if (m_pending >= in->nBlockAlign) {
                // Whole sample frames only, counted over all channels: 4000 pending bytes of
                // 16-bit stereo are 4000 / 4 * 2 = 2000 samples.
                const ULONG samples = m_pending / in->nBlockAlign * in->nChannels;
                hr = m_encoder.EncodePartial(m_pcm, samples, m_output, &bytes);
                if (SUCCEEDED(hr) && bytes)
                    hr = DeliverFrame(m_output, bytes, false);
            }
            // Ends when the encoder has nothing left; the cap keeps one that never runs dry from
            // blocking the stop.
            for (int guardCount = 0; SUCCEEDED(hr) && guardCount < 64; ++guardCount) {
                bytes = 0;
                hr = m_encoder.Flush(m_output, &bytes);
                if (FAILED(hr) || bytes == 0)
                    break;
                hr = DeliverFrame(m_output, bytes, false);
            }
            m_pending = 0;
            // The flushed encoder is reopened so that a following stream starts clean, again with
            // a priming frame.
            m_encoder.Reset();
            m_primingDue = true;
        }
    }
    // Sent even when flushing failed, so that downstream is not left waiting for an end; the flush
    // error still wins as the result.
    const HRESULT eos = CTransformFilter::EndOfStream();
    m_nextOutputTime = -1;
    return FAILED(hr) ? hr : eos;
}

STDMETHODIMP CACCEncoderFilter::DrainOutput()
{
    // Keeps streaming calls that take this lock out until the end has been sent. It is taken
    // before m_encoderLock, and that order must stay the same everywhere.
    CAutoLock receiving(pReceiveLock());
    {
        CAutoLock guard(&m_encoderLock);
        // S_FALSE says there was nothing to drain, so a second drain sends no second end of
        // stream.
        if (m_State == State_Stopped || m_streamEnded)
            return S_FALSE;
    }
    if (!m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return EndStream();
}

HRESULT CACCEncoderFilter::EndFlush()
{
    {
        CAutoLock guard(&m_encoderLock);
        m_streamEnded = false; // the stream goes on after a flush
    }
    return CTransformFilter::EndFlush();
}

STDMETHODIMP CACCEncoderFilter::Stop()
{
    // Stopped without end of stream: what the encoder holds still goes to a downstream that takes it.
    if (m_State != State_Stopped && m_pOutput->IsConnected())
        DrainOutput();
    // Draining has to come before this call, which deactivates the pins and leaves no way to
    // deliver. The encoder is reset after it, once streaming is over.
    const HRESULT hr = CTransformFilter::Stop();
    CAutoLock guard(&m_encoderLock);
    m_encoder.Reset();
    m_nextOutputTime = -1;
    m_pending = 0;
    m_primingDue = true;
    return hr;
}

STDMETHODIMP CACCEncoderFilter::Pause()
{
    // Only leaving the stopped state begins a new stream; pausing a running one must keep its
    // pending samples and time base.
    if (m_State == State_Stopped) {
        CAutoLock guard(&m_encoderLock);
        m_pending = 0;
        m_nextOutputTime = -1;
        m_primingDue = true;
        m_streamEnded = false;
    }
    return CTransformFilter::Pause();
}
