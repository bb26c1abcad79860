/*
 * Ends a graph by writing PCM to an AudioPlayer. SetMediaType stores the format, OnStartStreaming
 * opens the player with it, and DoRenderSample brings each sample to 16 bits, applies volume and
 * balance and writes it. m_open says whether the player can be used and is guarded, like the
 * player, by m_playerLock. Volume and balance are atomics, so they can be changed from another
 * thread while sound plays.
 */
#include "CAudioRenderer.h"

#include <cmath>
#include <cstring>

#include "MediaFormats.h"

CUnknown* WINAPI CAudioRenderer::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CAudioRenderer(pUnk, phr); }

CAudioRenderer::CAudioRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_DSoundRender, L"Audio Renderer", pUnk, phr) {}

CAudioRenderer::~CAudioRenderer() {
  CAutoLock lock(&m_playerLock);
  if (m_open) m_player.Close();
}

STDMETHODIMP CAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

namespace {

// Interleaved PCM of 8 (unsigned) or 16 (signed) bits; rate and channels of the type.
bool PcmFormat(const CMediaType& mt, int* rate, int* channels, int* bits) {
  mcmedia::WaveFormat wf;
  if (!sysfilters::WaveFormatOfType(mt, &wf) || wf.formatTag != mcmedia::kWaveFormatPcm) return false;
  if (wf.bitsPerSample != 8 && wf.bitsPerSample != 16) return false;
  // Refuses padded layouts: 16-bit stereo must have a block of exactly 4 bytes, because the
  // samples are later read as one unbroken run.
  if (wf.blockAlign != wf.channels * wf.bitsPerSample / 8) return false;
  *rate = static_cast<int>(wf.samplesPerSec);
  *channels = wf.channels;
  *bits = wf.bitsPerSample;
  return true;
}

}  // namespace

HRESULT CAudioRenderer::CheckMediaType(const CMediaType* pmt) {
  int rate = 0, channels = 0, bits = 0;
  if (!PcmFormat(*pmt, &rate, &channels, &bits)) return VFW_E_TYPE_NOT_ACCEPTED;
  // The rate and channel limits are applied only here; SetMediaType repeats just the format test.
  return rate >= 1000 && rate <= 384000 && channels >= 1 && channels <= 8 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioRenderer::SetMediaType(const CMediaType* pmt) {
  // PcmFormat writes its results only on success, so a refused type leaves the stored format as it
  // was.
  if (!PcmFormat(*pmt, &m_rate, &m_channels, &m_bits)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAudioRenderer::OnStartStreaming() {
  CAutoLock lock(&m_playerLock);
  // A repeated start keeps the player that is already open.
  if (m_open) return S_OK;
  mcmedia::MediaStatus st = m_player.Open(m_rate, m_channels, "Mattecraft", true);
  if (!st) return sysfilters::HresultOfStatus(st);
  m_open = true;
  return S_OK;
}

HRESULT CAudioRenderer::OnStopStreaming() {
  CAutoLock lock(&m_playerLock);
  if (m_open) {
    m_player.Flush().ok();
    m_player.Close();
  }
  m_open = false;
  return S_OK;
}

HRESULT CAudioRenderer::BeginFlush() {
  {
    CAutoLock lock(&m_playerLock);
    // m_playerLock is let go before the base class runs, since a DoRenderSample under way needs it
    // to finish.
    if (m_open) m_player.Flush().ok();
  }
  return CBaseRenderer::BeginFlush();
}

mcmedia::AudioOutputKind CAudioRenderer::OutputKind() {
  CAutoLock lock(&m_playerLock);
  return m_open ? m_player.Kind() : mcmedia::AudioOutputKind::None;
}

HRESULT CAudioRenderer::DoRenderSample(IMediaSample* pSample) {
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const size_t length = static_cast<size_t>(pSample->GetActualDataLength());
  // Volume and balance are read once, so one sample is scaled evenly even if they change
  // meanwhile.
  const LONG volume = m_volume.load();
  const LONG balance = m_balance.load();
  // The player takes 16-bit samples; 8-bit ones are widened.
  const size_t count = m_bits == 8 ? length : length / 2;
  // Balance counts only for stereo. 16-bit sound at full volume and centre balance goes to the
  // player straight from the sample's buffer, with no copy.
  const bool scale = volume != 0 || (balance != 0 && m_channels == 2);
  const void* out = data;
  if (m_bits == 8 || scale) {
    m_scaled.resize(count);
    if (m_bits == 8) {
      // Unsigned 8-bit silence is 128 and becomes 0; the ends 0 and 255 become -32768 and 32512.
      for (size_t i = 0; i < count; ++i) m_scaled[i] = static_cast<int16_t>((int(data[i]) - 128) * 256);
    } else {
      std::memcpy(m_scaled.data(), data, count * 2);
    }
    // A volume of -600 gives 10^-0.3, about 0.501, so a value of 10000 becomes 5012. No gain
    // exceeds 1, so the result fits in 16 bits. -10000 is made exact silence.
    if (scale) {
      // Gains from hundredths of a decibel; balance lowers the other side.
      const double gain = volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
      // A balance of 2000 multiplies the left side by 0.1 and leaves the right alone; negative
      // values do the reverse.
      const double left = balance > 0 ? std::pow(10.0, -balance / 2000.0) : 1.0;
      const double right = balance < 0 ? std::pow(10.0, balance / 2000.0) : 1.0;
      for (size_t i = 0; i < count; ++i) {
        double g = gain;
        // Samples are interleaved, left first, so even positions are the left channel.
        if (m_channels == 2) g *= (i % 2 == 0) ? left : right;
        m_scaled[i] = static_cast<int16_t>(std::lround(m_scaled[i] * g));
      }
    }
    out = m_scaled.data();
  }
  const size_t bytes = count * 2;
  // Taken only now, so converting doesn't hold up a stop or flush. The player may have been closed
  // in the meantime, which is why m_open is tested under the lock.
  CAutoLock lock(&m_playerLock);
  if (!m_open) return VFW_E_WRONG_STATE;
  mcmedia::MediaStatus st = m_player.Write(out, bytes);
  return st ? S_OK : sysfilters::HresultOfStatus(st);
}

// IBasicAudio derives from IDispatch, so these four must exist. They report no type information
// and refuse calls by name; the volume and balance methods are reached directly.
STDMETHODIMP CAudioRenderer::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP CAudioRenderer::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CAudioRenderer::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CAudioRenderer::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// Only stores the value, so it works while stopped too; DoRenderSample picks it up with the next
// sample.
STDMETHODIMP CAudioRenderer::put_Volume(LONG lVolume) {
  if (lVolume < -10000 || lVolume > 0) return E_INVALIDARG;
  m_volume = lVolume;
  return S_OK;
}
STDMETHODIMP CAudioRenderer::get_Volume(LONG* plVolume) {
  if (!plVolume) return E_POINTER;
  *plVolume = m_volume;
  return S_OK;
}
STDMETHODIMP CAudioRenderer::put_Balance(LONG lBalance) {
  if (lBalance < -10000 || lBalance > 10000) return E_INVALIDARG;
  m_balance = lBalance;
  return S_OK;
}
STDMETHODIMP CAudioRenderer::get_Balance(LONG* plBalance) {
  if (!plBalance) return E_POINTER;
  *plBalance = m_balance;
  return S_OK;
}
