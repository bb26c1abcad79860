// A media sample whose memory is a Direct3D surface: filters that only know IMediaSample get the
// locked surface's bits; Direct3D-aware filters take the surface (IDirect3DMediaSample, IVMRSurface9).
#pragma once

#include <Direct3D9/d3d9.h>
#include <DirectShow/BaseClasses/CMediaSample.h>

// {88E0876B-AC13-4F2C-8E4E-8094C2223116}
MC_INTERFACE_IID(IDirect3DMediaSample, 0x88E0876B, 0xAC13, 0x4F2C, 0x8E, 0x4E, 0x80, 0x94, 0xC2, 0x23, 0x31, 0x16);
struct IDirect3DMediaSample : public IUnknown {
  // S_OK when locked, S_FALSE when not.
  STDMETHOD(IsSurfaceLocked)() = 0;
  STDMETHOD(LockSurface)(BYTE** ppBits) = 0;
  STDMETHOD(UnlockSurface)() = 0;
  // Unlocks first; the surface comes with a reference.
  STDMETHOD(GetSurface)(IDirect3DSurface9** ppSurface) = 0;
};

#ifndef MC_HAS_IVMRSURFACE9
#define MC_HAS_IVMRSURFACE9
// {DFC581A1-6E1F-4C3A-8D0A-5E9792EA2AFC}
MC_INTERFACE_IID(IVMRSurface9, 0xDFC581A1, 0x6E1F, 0x4C3A, 0x8D, 0x0A, 0x5E, 0x97, 0x92, 0xEA, 0x2A, 0xFC);
struct IVMRSurface9 : public IUnknown {
  STDMETHOD(IsSurfaceLocked)() = 0;
  STDMETHOD(LockSurface)(BYTE** lpSurface) = 0;
  STDMETHOD(UnlockSurface)() = 0;
  STDMETHOD(GetSurface)(IDirect3DSurface9** lplpSurface) = 0;
};
#endif

class CDirect3DMediaSample : public CMediaSample, public IDirect3DMediaSample, public IVMRSurface9 {
 public:
  // Takes a reference on the surface; its size and format fix the buffer size.
  CDirect3DMediaSample(LPCTSTR name, CBaseAllocator* allocator, HRESULT* phr, IDirect3DSurface9* surface);
  ~CDirect3DMediaSample() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Locks the surface when it is not locked yet.
  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;

  STDMETHODIMP IsSurfaceLocked() override;
  STDMETHODIMP LockSurface(BYTE** ppBits) override;
  STDMETHODIMP UnlockSurface() override;
  STDMETHODIMP GetSurface(IDirect3DSurface9** ppSurface) override;

  UINT GetWidth() const { return m_width; }
  UINT GetHeight() const { return m_height; }

 private:
  IDirect3DSurface9* m_surface;
  BOOL m_locked;
  UINT m_width;
  UINT m_height;
};
