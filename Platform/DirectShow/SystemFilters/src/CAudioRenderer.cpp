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

HRESULT CAudioRenderer::CheckMediaType(const CMediaType* pmt) {
  int rate = 0, channels = 0;
  if (!sysfilters::IsPcm16(*pmt, &rate, &channels)) return VFW_E_TYPE_NOT_ACCEPTED;
  return rate >= 1000 && rate <= 384000 && channels >= 1 && channels <= 8 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioRenderer::SetMediaType(const CMediaType* pmt) {
  if (!sysfilters::IsPcm16(*pmt, &m_rate, &m_channels)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAudioRenderer::OnStartStreaming() {
  CAutoLock lock(&m_playerLock);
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
  const size_t bytes = static_cast<size_t>(pSample->GetActualDataLength()) & ~size_t(1);
  const LONG volume = m_volume.load();
  const LONG balance = m_balance.load();
  const void* out = data;
  if (volume != 0 || (balance != 0 && m_channels == 2)) {
    // Gains from hundredths of a decibel; balance lowers the other side.
    const double gain = volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
    const double left = balance > 0 ? std::pow(10.0, -balance / 2000.0) : 1.0;
    const double right = balance < 0 ? std::pow(10.0, balance / 2000.0) : 1.0;
    m_scaled.resize(bytes / 2);
    std::memcpy(m_scaled.data(), data, bytes);
    for (size_t i = 0; i < m_scaled.size(); ++i) {
      double g = gain;
      if (m_channels == 2) g *= (i % 2 == 0) ? left : right;
      m_scaled[i] = static_cast<int16_t>(std::lround(m_scaled[i] * g));
    }
    out = m_scaled.data();
  }
  CAutoLock lock(&m_playerLock);
  if (!m_open) return VFW_E_WRONG_STATE;
  mcmedia::MediaStatus st = m_player.Write(out, bytes);
  return st ? S_OK : sysfilters::HresultOfStatus(st);
}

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
