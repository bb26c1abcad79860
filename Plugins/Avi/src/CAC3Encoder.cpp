/*
 * Turns PCM or floating-point audio of one or two channels into AC-3 frames with Aften.
 * CheckInputType narrows the input, MakeContext then translates the wave format into an Aften
 * context, and the base class feeds that context chunk by chunk. PrepareInput must run on PCM
 * before EncodeChunk sees it, because Aften expects its own channel order. The output type is
 * described from the live context, so it can be given only after MakeContext has succeeded.
 */
#include <Avi/CAC3Encoder.h>

#include <Com/Com.h>
#include <DirectShow/MmReg.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>

#include <cstring>
#include <new>

namespace {
// The last three are the half rates of the first three.
const DWORD kRates[] = {48000, 44100, 32000, 24000, 22050, 16000};
// Channels of the coding modes 0 to 7, without the LFE.
const int kModeChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
// Index into kModeChannels: mode 2 is plain stereo, with two channels.
const int kPreferredMode = 2;

}  // namespace

CUnknown* WINAPI CAC3Encoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CAC3Encoder(outer);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CAC3Encoder::CAC3Encoder(LPUNKNOWN outer) : CAudioEncoderFilter(L"Brix AC3 Audio Encoder", outer, CLSID_AC3Encoder, 0) {}

// The context has to go here: FreeContext is virtual, and once the base destructor runs this
// class's override can no longer be reached.
CAC3Encoder::~CAC3Encoder() { DestroyContext(); }

STDMETHODIMP CAC3Encoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The cast picks the settings base, whose vtable differs from that of the filter's other
  // interfaces.
  if (IsEqualIID(riid, IID_IAC3EncoderSettings)) return GetInterface(static_cast<IAC3EncoderSettings*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAC3Encoder::CheckInputType(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  const WAVEFORMATEX* wf = GetWaveFormat(mt);
  if (!IsEqualGUID(mt->majortype, MEDIATYPE_Audio) || !wf) return VFW_E_TYPE_NOT_ACCEPTED;
  const WORD tag = wf->wFormatTag;
  if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT && tag != WAVE_FORMAT_EXTENSIBLE) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsFourCCSubtype(mt->subtype, {WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_EXTENSIBLE}))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // Zero channels count as a malformed type and get a different error from formats that are merely
  // unsupported.
  if (wf->nChannels == 0) return VFW_E_INVALIDMEDIATYPE;
  if (wf->nChannels > 2) return VFW_E_TYPE_NOT_ACCEPTED;
  if (wf->wBitsPerSample != 8 && wf->wBitsPerSample != 16 && wf->wBitsPerSample != 32) return VFW_E_TYPE_NOT_ACCEPTED;
  for (DWORD rate : kRates)
    if (wf->nSamplesPerSec == rate) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// Builds the context in a local pointer and stores it in m_context only once Aften has accepted
// it, so a failure leaves HasContext false. The early exits free the structure themselves.
HRESULT CAC3Encoder::MakeContext(const WAVEFORMATEX& input) {
  auto* s = static_cast<AftenContext*>(CoTaskMemAlloc(sizeof(AftenContext)));
  if (!s) return E_OUTOFMEMORY;
  aften_set_defaults(s);
  s->verbose = 0;
  s->channels = input.nChannels;
  s->samplerate = int(input.nSamplesPerSec);
  int bits = input.wBitsPerSample;
  bool isFloat = input.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  unsigned mask = 0;
  // 22 is the size of the extensible part behind a WAVEFORMATEX, so such a block counts as
  // extensible even under another tag.
  if (input.wFormatTag == WAVE_FORMAT_EXTENSIBLE || input.cbSize == 22) {
    const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(input);
    // The extensible part is read only when the pin's block holds it.
    const WAVEFORMATEX* pinFormat = InputFormat();
    // cbFormat describes the pin's own block, so it proves something about input only when both
    // are the same address. Otherwise the mask stays 0 and the plain fields decide.
    if (pinFormat == &input && m_pInput->CurrentMediaType().cbFormat >= sizeof(WAVEFORMATEXTENSIBLE)) {
      mask = ext.dwChannelMask;
      if (ext.Samples.wValidBitsPerSample && ext.Samples.wValidBitsPerSample != bits) bits = ext.Samples.wValidBitsPerSample;
      isFloat = IsEqualGUID(ext.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    }
  }
  // Without a mask the usual speakers are assumed: mono gets 0x4 (front centre), stereo 0x3 (front
  // left and right).
  if (!mask) {
    const unsigned masks[6] = {0x4, 0x3, 0x7, 0x33, 0x37, 0};
    mask = input.nChannels >= 1 && input.nChannels <= 5 ? masks[input.nChannels - 1] : 0;
  }
  if (isFloat) s->sample_format = bits > 32 ? A52_SAMPLE_FMT_DBL : A52_SAMPLE_FMT_FLT;
  else s->sample_format = bits == 8 ? A52_SAMPLE_FMT_U8 : bits == 24 ? A52_SAMPLE_FMT_S24 : bits == 32 ? A52_SAMPLE_FMT_S32 : A52_SAMPLE_FMT_S16;
  // Two channels take mode 2 without a look at the mask. Mono matches neither 2 nor 3 and is left
  // to Aften's own mapping.
  if (input.nChannels == kModeChannels[kPreferredMode] || input.nChannels == kModeChannels[kPreferredMode] + 1) {
    s->acmod = kPreferredMode;
    s->lfe = input.nChannels == kModeChannels[kPreferredMode] + 1 ? 1 : 0;
  } else if (aften_wav_channels_to_acmod(input.nChannels, mask, &s->acmod, &s->lfe) != 0) {
    CoTaskMemFree(s);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // With a setting of 0, Aften's default stays in place.
  if (m_bitrate) s->params.bitrate = m_bitrate;
  s->params.encoding_mode = AFTEN_ENC_MODE_CBR;
  if (aften_encode_init(s) != 0) {
    if (s->params.bitrate == 0) {
      CoTaskMemFree(s);
      return E_FAIL;
    }
    // A requested rate that Aften refuses is dropped, and a second attempt lets Aften choose.
    // m_bitrate keeps the request, while ContextBitrate reports the context's value.
    s->params.bitrate = 0;
    if (aften_encode_init(s) != 0) {
      CoTaskMemFree(s);
      return E_FAIL;
    }
  }
  m_context = s;
  m_blockAlign = input.nChannels * bits / 8;
  m_sampleRate = int(input.nSamplesPerSec);
  return S_OK;
}

void CAC3Encoder::FreeContext() {
  if (!m_context) return;
  // Close first: it releases what Aften holds inside the structure, which itself came from
  // CoTaskMemAlloc.
  aften_encode_close(m_context);
  CoTaskMemFree(m_context);
  m_context = nullptr;
}

int CAC3Encoder::OutputBound() const {
  if (!m_context) return 1024;
  // Takes the bits of one second as a byte count, eight times what that second needs: 192 kbit/s
  // gives 192000 bytes. With no positive rate, two seconds of PCM serve instead.
  const int bound = m_context->params.bitrate * 1000;
  return bound > 0 ? bound : 2 * m_blockAlign * m_sampleRate;
}

void CAC3Encoder::PrepareInput(BYTE* pcm, int bytes) {
  // Reorders the samples in place from WAV to AC-3 channel order; the division turns bytes into
  // samples per channel.
  if (m_context && m_blockAlign > 0)
    aften_remap_wav_to_a52(pcm, bytes / m_blockAlign, m_context->channels, m_context->sample_format, m_context->acmod);
}

int CAC3Encoder::EncodeChunk(BYTE* pcm, int bytes, BYTE* out, int room) {
  // Aften is not told the room, so a buffer below the largest possible frame is refused before the
  // call.
  if (room < A52_MAX_CODED_FRAME_SIZE) return -1;
  // A full 16-bit stereo chunk is 6144 / 4 = 1536 samples; only the last chunk of a drain may be
  // shorter.
  return aften_encode_frame(m_context, out, pcm, bytes / m_blockAlign);
}

int CAC3Encoder::FlushCodec(BYTE* out, int room) {
  // Too little room reads as nothing left to flush, not as an error as in EncodeChunk.
  if (room < A52_MAX_CODED_FRAME_SIZE) return 0;
  return aften_encode_frame(m_context, out, nullptr, 0);
}

// Must stay equal to the wFormatTag that OutputFormat writes.
GUID CAC3Encoder::OutputSubtype() const { return FourCCSubtype(0x2000); }

HRESULT CAC3Encoder::OutputFormat(CMediaType* pmt) {
  if (!m_context) return VFW_E_NOT_CONNECTED;
  pmt->formattype = FORMAT_WaveFormatEx;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(pmt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wf) return E_OUTOFMEMORY;
  std::memset(wf, 0, sizeof(*wf));
  const int mode = m_context->acmod;
  wf->wFormatTag = 0x2000;
  // Follows kModeChannels: modes 3 and 4 have three channels, 5 and 6 four, 7 five, and 0 and 2
  // two. The LFE is not counted.
  wf->nChannels = WORD(mode == 1 ? 1 : (mode == 3 || mode == 4) ? 3 : (mode == 5 || mode == 6) ? 4 : mode == 7 ? 5 : 2);
  wf->nSamplesPerSec = DWORD(m_sampleRate);
  // From kbit/s to bytes per second: 192 becomes 24000.
  wf->nAvgBytesPerSec = DWORD(m_context->params.bitrate * 1000 / 8);
  wf->nBlockAlign = 1;
  return S_OK;
}

STDMETHODIMP CAC3Encoder::GetBitrate(int* bitrate) {
  if (!bitrate) return E_POINTER;
  *bitrate = BitrateBits();
  return S_OK;
}

STDMETHODIMP CAC3Encoder::SetBitrate(int bitrate) { return SetBitrateSetting(bitrate); }
