/*
 * Supplies the LAME side of the audio encoder base: it checks the PCM format, sets up a
 * constant-bitrate encoder, encodes chunks and describes the resulting stream. The base decides
 * when these hooks run and holds the lock around the context. Bitrate and channel mode are offered
 * through a settings interface, and changing them with a live context goes through the base's
 * rebuild with rollback.
 */
#include <Avi/CMp3Encoder.h>

#include <DirectShow/MmReg.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <lame/lame.h>

#include <cstring>
#include <new>

namespace {
// MakeContext gives LAME the same rate for input and output, so nothing is resampled and the input
// has to be at one of these MP3 rates.
const DWORD kRates[] = {48000, 44100, 32000, 24000, 22050, 16000};

// The MPEG-1 wave-format block under tag 0x55 (40 bytes in the file layout).
#pragma pack(push, 1)
struct Mpeg1WaveFormat {
  // This header takes 18 bytes and the fields after it 22, which is the cbSize written in
  // OutputFormat.
  WAVEFORMATEX wfx;
  WORD fwHeadLayer;
  DWORD dwHeadBitrate;
  WORD fwHeadMode;
  WORD fwHeadModeExt;
  WORD wHeadEmphasis;
  WORD fwHeadFlags;
  DWORD dwPTSLow;
  DWORD dwPTSHigh;
};
#pragma pack(pop)
}  // namespace

CUnknown* WINAPI CMp3Encoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // The non-throwing new keeps an exception from crossing the COM boundary; failure is reported
  // through phr instead.
  auto* filter = new (std::nothrow) CMp3Encoder(outer);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CMp3Encoder::CMp3Encoder(LPUNKNOWN outer)
    : CAudioEncoderFilter(L"Brix Mpeg III Audio Encoder", outer, CLSID_Mp3Encoder, 128) {}

// The context must be freed here, because virtual calls made from the base destructor no longer
// reach this class's FreeContext.
CMp3Encoder::~CMp3Encoder() { DestroyContext(); }

STDMETHODIMP CMp3Encoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMP3EncoderSettings)) return GetInterface(static_cast<IMP3EncoderSettings*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMp3Encoder::CheckInputType(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  const WAVEFORMATEX* wf = GetWaveFormat(mt);
  if (!IsEqualGUID(mt->majortype, MEDIATYPE_Audio) || !wf || wf->wFormatTag != WAVE_FORMAT_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
  // EncodeChunk reads the data as 16-bit shorts, so no other sample width can be let through.
  if ((wf->nChannels != 1 && wf->nChannels != 2) || wf->wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
  for (DWORD rate : kRates)
    if (wf->nSamplesPerSec == rate) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// Tries the configured bitrate first, then 0, which leaves the choice to LAME. A pair of rate and
// bitrate that LAME refuses can thus still give a working encoder, and ContextBitrate tells what
// was chosen.
HRESULT CMp3Encoder::MakeContext(const WAVEFORMATEX& input) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    lame_global_flags* gf = lame_init();
    if (!gf) return E_OUTOFMEMORY;
    lame_set_num_channels(gf, input.nChannels);
    lame_set_in_samplerate(gf, int(input.nSamplesPerSec));
    lame_set_out_samplerate(gf, int(input.nSamplesPerSec));
    lame_set_brate(gf, attempt == 0 ? m_bitrate : 0);
    lame_set_copyright(gf, 0);
    lame_set_original(gf, 0);
    lame_set_extension(gf, 0);
    lame_set_VBR(gf, vbr_off);
    lame_set_VBR_min_bitrate_kbps(gf, 80);
    lame_set_VBR_max_bitrate_kbps(gf, 160);
    lame_set_VBR_q(gf, 4);
    lame_set_VBR_hard_min(gf, 0);
    lame_set_no_short_blocks(gf, 0);
    lame_set_quality(gf, 5);
    // The tag frame would have to be rewritten at the start of the stream after encoding, so none
    // is produced.
    lame_set_bWriteVbrTag(gf, 0);
    lame_set_error_protection(gf, 0);
    lame_set_free_format(gf, 0);
    // One channel is always encoded as mono; the mode setting counts for stereo input.
    lame_set_mode(gf, input.nChannels == 1 ? MONO : MPEG_mode(m_mode));
    if (lame_init_params(gf) >= 0) {
      m_lame = gf;
      // Two bytes per sample and channel. It is computed here because the base corrects
      // nBlockAlign only after this call.
      m_blockAlign = input.nChannels * 2;
      return S_OK;
    }
    lame_close(gf);
    // With a setting of 0 the second attempt would repeat the first.
    if (m_bitrate == 0) break;
  }
  return E_FAIL;
}

void CMp3Encoder::FreeContext() {
  if (m_lame) lame_close(m_lame);
  m_lame = nullptr;
}

int CMp3Encoder::ContextBitrate() const { return m_lame ? lame_get_brate(m_lame) : m_bitrate; }

// LAME counts samples per channel, so 4608 bytes of stereo are 1152 samples. The result is the
// number of bytes written, 0 while LAME is still collecting input, or negative on error, which are
// the three cases Receive tells apart.
int CMp3Encoder::EncodeChunk(BYTE* pcm, int bytes, BYTE* out, int room) {
  const int samples = bytes / m_blockAlign;
  if (lame_get_num_channels(m_lame) == 1)
    return lame_encode_buffer(m_lame, reinterpret_cast<short*>(pcm), nullptr, samples, out, room);
  return lame_encode_buffer_interleaved(m_lame, reinterpret_cast<short*>(pcm), samples, out, room);
}

int CMp3Encoder::FlushCodec(BYTE* out, int room) { return lame_encode_flush(m_lame, out, room); }

GUID CMp3Encoder::OutputSubtype() const { return FourCCSubtype(0x55); }

// The values are read back from LAME rather than from the settings, so they describe what is
// really encoded.
HRESULT CMp3Encoder::OutputFormat(CMediaType* pmt) {
  if (!m_lame) return VFW_E_NOT_CONNECTED;
  pmt->formattype = FORMAT_WaveFormatEx;
  auto* f = reinterpret_cast<Mpeg1WaveFormat*>(pmt->AllocFormatBuffer(sizeof(Mpeg1WaveFormat)));
  if (!f) return E_OUTOFMEMORY;
  std::memset(f, 0, sizeof(*f));
  const int kbps = lame_get_brate(m_lame);
  const int rate = lame_get_out_samplerate(m_lame);
  const int version = lame_get_version(m_lame);
  f->wfx.wFormatTag = 0x55;
  f->wfx.nChannels = WORD(lame_get_num_channels(m_lame));
  f->wfx.nSamplesPerSec = DWORD(rate);
  // One kilobit per second is 125 bytes per second, so 128 gives 16000.
  f->wfx.nAvgBytesPerSec = DWORD(kbps * 125);
  // At 44100 Hz the frame length varies with padding, so the block is a single byte. For MPEG-1 at
  // 48000 Hz and 128 kbit/s it is the frame length, 384 bytes.
  f->wfx.nBlockAlign = WORD(rate == 44100 ? 1 : version ? kbps * 1000 * 144 / rate : kbps * 1000 * 12 / rate);
  f->wfx.wBitsPerSample = 0;
  f->wfx.cbSize = 22;
  f->fwHeadLayer = WORD(version == 1 ? 2 : version == 2 ? 4 : 1);
  f->dwHeadBitrate = DWORD(kbps * 1000);
  const int mode = lame_get_mode(m_lame);
  f->fwHeadMode = WORD(mode == STEREO ? 1 : mode == JOINT_STEREO ? 2 : mode == DUAL_CHANNEL ? 4 : 8);
  f->wHeadEmphasis = WORD(lame_get_emphasis(m_lame));
  f->fwHeadFlags = 0x10;
  return S_OK;
}

STDMETHODIMP CMp3Encoder::GetBitrate(int* bitrate) {
  if (!bitrate) return E_POINTER;
  *bitrate = BitrateBits();
  return S_OK;
}

STDMETHODIMP CMp3Encoder::SetBitrate(int bitrate) { return SetBitrateSetting(bitrate); }

// Translates LAME's mode number to the interface's: 0 stays 0, 3 becomes 2, and anything else
// reads as 1.
STDMETHODIMP CMp3Encoder::GetChannelMode(int* mode) {
  if (!mode) return E_POINTER;
  *mode = m_mode == 0 ? 0 : m_mode == 3 ? 2 : 1;
  return S_OK;
}

STDMETHODIMP CMp3Encoder::SetChannelMode(int mode) {
  if (mode < 0 || mode > 2) return E_INVALIDARG;
  // The reverse of GetChannelMode: 2 becomes LAME's 3 for mono, so LAME's own 2, dual channel,
  // cannot be selected.
  const int lameMode = mode == 2 ? 3 : mode;
  const int old = m_mode;
  {
    CAutoLock lock(&m_encoderLock);
    if (lameMode == m_mode) return S_OK;
    // Without a context the value is just stored for the next MakeContext to read.
    if (!HasContext()) {
      m_mode = lameMode;
      return S_OK;
    }
  }
  return ApplySetting([&](bool restore) { m_mode = restore ? old : lameMode; });
}
