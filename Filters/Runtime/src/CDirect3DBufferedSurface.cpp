/*
 * A pool unit that owns one offscreen surface and a start and stop time, with -1 standing for a
 * time that is not set.
 */
#include <MediaRuntime/CDirect3DBufferedSurface.h>

CDirect3DBufferedSurface::CDirect3DBufferedSurface(CUnitController* pool, IDirect3DProvider* provider, UINT width,
                                                   UINT height, D3DFORMAT format, D3DPOOL poolType, DWORD usage)
    : CBaseUnit(pool),
      m_surface(nullptr),
      m_width(width),
      m_height(height),
      m_format(format),
      m_pool(poolType),
      m_usage(usage),
      m_start(-1),
      m_stop(-1) {
  // A failure is not reported; it only leaves m_surface null.
  if (provider) provider->CreateOffscreenSurface(width, height, format, poolType, &m_surface);
}

CDirect3DBufferedSurface::CDirect3DBufferedSurface(CUnitController* pool, const tagD3DALLOC_PARAM& param)
    : CDirect3DBufferedSurface(pool, param.provider, param.width, param.height, param.format, param.pool,
                               param.usage) {}

CDirect3DBufferedSurface::~CDirect3DBufferedSurface() {
  if (m_surface) m_surface->Release();
  m_surface = nullptr;
}

HRESULT CDirect3DBufferedSurface::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  // Both outputs hold -1 whenever no real time can be given. A missing stop is reported only if
  // the caller asked for it; otherwise the result is S_OK.
  if (start) *start = -1;
  if (stop) *stop = -1;
  if (m_start == -1) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (start) *start = m_start;
  if (stop) {
    if (m_stop == -1) return VFW_S_NO_STOP_TIME;
    *stop = m_stop;
  }
  return S_OK;
}

// A null pointer clears that time to -1.
HRESULT CDirect3DBufferedSurface::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) {
  m_start = start ? *start : -1;
  m_stop = stop ? *stop : -1;
  return S_OK;
}
