// A pooled media unit that owns one offscreen surface and the media times of the picture it holds.
// A returned unit keeps its picture and times: users set the times on every fill.
#pragma once

#include <DirectShow/DShow.h>

#include "CUnitAllocator.h"
#include "IDirect3DProvider.h"

typedef struct tagD3DALLOC_PARAM {
  IDirect3DProvider* provider;  // not counted
  UINT width;
  UINT height;
  D3DFORMAT format;
  D3DPOOL pool;
  DWORD usage;
} D3DALLOC_PARAM;

class CDirect3DBufferedSurface : public CBaseUnit {
 public:
  CDirect3DBufferedSurface(CUnitController* pool, IDirect3DProvider* provider, UINT width, UINT height,
                           D3DFORMAT format, D3DPOOL poolType, DWORD usage);
  // The form the surface pool uses.
  CDirect3DBufferedSurface(CUnitController* pool, const tagD3DALLOC_PARAM& param);
  ~CDirect3DBufferedSurface() override;

  // Without a reference; null when the surface could not be made.
  IDirect3DSurface9* GetSurface() const { return m_surface; }
  D3DPOOL GetPool() const { return m_pool; }
  UINT GetWidth() const { return m_width; }
  UINT GetHeight() const { return m_height; }
  D3DFORMAT GetFormat() const { return m_format; }
  DWORD GetUsage() const { return m_usage; }

  // VFW_E_SAMPLE_TIME_NOT_SET without a start; VFW_S_NO_STOP_TIME with a start only. Unset values read -1.
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop);
  // A null pointer clears that time.
  HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop);

 private:
  IDirect3DSurface9* m_surface;
  UINT m_width;
  UINT m_height;
  D3DFORMAT m_format;
  D3DPOOL m_pool;
  DWORD m_usage;
  REFERENCE_TIME m_start;
  REFERENCE_TIME m_stop;
};

typedef CAllocatorTemplate<CDirect3DBufferedSurface, tagD3DALLOC_PARAM> CDirect3DSurfaceAllocator;
