/*
 * Implements a Direct3D 9 device that works on surface memory in software. Create builds the
 * device, and ApplyPresentParameters gives it one back buffer that is also the first render
 * target; Reset runs the same path again. Copies and fills first pass their surfaces through
 * Inspect, check pools, formats and sizes, then hand the pixels to ConvertImage or FillImage.
 * Bound objects and state tables sit behind one recursive lock, and bindings hold references.
 * Lifetime rests on two counters, one for interface references and one for resources, and the
 * device is deleted when the second reaches zero.
 */
#include "CDirect3DDevice9.h"

#include <algorithm>
#include <cstring>

#include "CDirect3DSurface9.h"
#include "CDirect3DTexture9.h"
#include "DeviceCaps.h"
#include "PixelFormat.h"
#include "SurfaceConverter.h"

namespace {

// The memory and description of one of our surfaces; false for a foreign or null surface.
bool Inspect(IDirect3DSurface9* surface, mcd3d::SurfaceImage* image, D3DSURFACE_DESC* desc) {
  if (!surface) return false;
  IMcSurfaceMemory* memory = nullptr;
  // Asking for the private interface replaces a blind cast: a surface of another implementation
  // fails the query and is turned away before its memory is touched.
  if (FAILED(surface->QueryInterface(IID_IMcSurfaceMemory, reinterpret_cast<void**>(&memory)))) return false;
  memory->GetImage(image);
  // Gives back the reference that QueryInterface added. The callers go on using the image
  // afterwards, so they rely on their own hold on the surface to keep it alive.
  memory->Release();
  return SUCCEEDED(surface->GetDesc(desc));
}

// Full extent as a half-open rectangle: a 640 by 480 surface gives 0, 0, 640, 480, with right and
// bottom one past the last pixel.
RECT WholeOf(const D3DSURFACE_DESC& desc) {
  return RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

}  // namespace

// Builds the device and its back buffer in one step. The output is nulled once the pointers are
// checked and set again only on success, so a caller never sees a half-built device.
HRESULT CDirect3DDevice9::Create(IDirect3D9* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
  if (!device || !params) return D3DERR_INVALIDCALL;
  *device = nullptr;
  // The nothrow form returns null when memory runs out, which becomes an HRESULT instead of an
  // exception crossing the COM boundary.
  auto* d = new (std::nothrow) CDirect3DDevice9();
  if (!d) return E_OUTOFMEMORY;
  d->m_d3d = d3d;
  // The device keeps its parent alive until the destructor. A null parent is accepted, and
  // GetDirect3D then fails.
  if (d3d) d3d->AddRef();
  d->m_creation = creation;
  // Software processing is the result unless the hardware flag is present, so software and mixed
  // creation both start with TRUE.
  d->m_softwareVertexProcessing = (creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) ? FALSE : TRUE;
  const HRESULT hr = d->ApplyPresentParameters(params);
  if (FAILED(hr)) {
    // Goes through Release rather than delete, so the normal teardown runs and the destructor
    // returns the reference taken on the parent.
    d->Release();
    return hr;
  }
  *device = d;
  return D3D_OK;
}

CDirect3DDevice9::~CDirect3DDevice9() {
  // The parent is all that is left to release here, because Unbind has already let go of the
  // textures, stream and targets.
  if (m_d3d) m_d3d->Release();
}

// Drops what the device holds of its resources once the application has let go of the device.
void CDirect3DDevice9::Unbind() {
  IDirect3DBaseTexture9* textures[16];
  IDirect3DSurface9 *renderTarget, *backBuffer;
  IDirect3DVertexBuffer9* stream;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The pointers move into locals and the members are cleared under the lock, while the releases
    // come after it. No release therefore runs with the lock held, and another thread sees either
    // the old binding or null. The copy size is that of the local array, 16 pointers, so it has to
    // change together with the stage limit in SetTexture and GetTexture.
    std::memcpy(textures, m_textures, sizeof(textures));
    std::memset(m_textures, 0, sizeof(m_textures));
    renderTarget = m_renderTarget;
    backBuffer = m_backBuffer;
    m_renderTarget = m_backBuffer = nullptr;
    stream = m_stream;
    m_stream = nullptr;
  }
  if (stream) stream->Release();
  for (IDirect3DBaseTexture9* t : textures)
    if (t) t->Release();
  // The render target and back buffer may be the same surface. Each member owns its own reference,
  // so both releases are needed.
  if (renderTarget) renderTarget->Release();
  if (backBuffer) backBuffer->Release();
}

// Counts one more holder of the device's memory. All interface references together take a single
// count here, which AddRef and Release add and remove.
void CDirect3DDevice9::AddResource() { ++m_resources; }

void CDirect3DDevice9::ReleaseResource() {
  // The object may be gone after this line, so neither this method nor its callers may touch a
  // member afterwards.
  if (--m_resources == 0) delete this;
}

STDMETHODIMP CDirect3DDevice9::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Both identities return the same IDirect3DDevice9 pointer, which keeps COM's rule that IUnknown
  // compares equal however it was reached.
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
    *ppv = static_cast<IDirect3DDevice9*>(this);
    AddRef();
    return S_OK;
  }
  // The loss switch is a second base class, so the cast can shift the pointer; returning plain
  // this would give the caller the wrong vtable.
  if (riid == IID_IMcDeviceLoss) {
    *ppv = static_cast<IMcDeviceLoss*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDirect3DDevice9::AddRef() {
  const ULONG n = ++m_refs;
  // Going from 0 to 1 means the application had let go while a resource kept the memory alive. The
  // shared count that Release gave up has to be taken again, or the next drop to zero would remove
  // it twice. The bindings cleared by Unbind do not come back.
  if (n == 1) AddResource();  // a resource handed its device out again
  return n;
}

STDMETHODIMP_(ULONG) CDirect3DDevice9::Release() {
  // The result is kept in a local because the object may be deleted before the return.
  const ULONG n = --m_refs;
  if (n == 0) {
    // Unbind must run first: the shared count is still held then, so releasing the last bound
    // resource cannot delete the device in the middle of the loop.
    Unbind();
    ReleaseResource();
  }
  return n;
}

// Windowed only: a zero size takes the display's, an unknown format the display's.
HRESULT CDirect3DDevice9::ApplyPresentParameters(D3DPRESENT_PARAMETERS* params) {
  // These checks come before anything is changed, so refused parameters leave the current buffers
  // in place during a Reset.
  if (!params->Windowed) return D3DERR_NOTAVAILABLE;
  if (params->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
  // The accepted range runs from discard to copy, so a zeroed structure, whose swap effect is 0,
  // is refused.
  if (params->SwapEffect < D3DSWAPEFFECT_DISCARD || params->SwapEffect > D3DSWAPEFFECT_COPY)
    return D3DERR_INVALIDCALL;
  if (params->EnableAutoDepthStencil) return D3DERR_NOTAVAILABLE;
  // Defaults are filled into a copy, and the caller's structure is written only on success. On a
  // 1920 by 1080 display, a request of 0 by 0 with count 0 comes back as 1920 by 1080 with count
  // 1.
  D3DPRESENT_PARAMETERS p = *params;
  const D3DDISPLAYMODE mode = mcd3d::AdapterMode();
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = mode.Format;
  // Tested after the default is filled in, so a display format taken over for D3DFMT_UNKNOWN has
  // to pass as well.
  if (!mcd3d::IsBackBufferFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (p.BackBufferWidth == 0) p.BackBufferWidth = mode.Width;
  if (p.BackBufferHeight == 0) p.BackBufferHeight = mode.Height;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  // The new buffer is made before the old one is released. If this fails, the device still has its
  // previous back buffer, render target and viewport.
  CDirect3DSurface9* back =
      CDirect3DSurface9::Create(static_cast<mcd3d::ResourceOwner*>(this), nullptr, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat,
                                D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                                (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) ? TRUE : FALSE);
  if (!back) return D3DERR_OUTOFVIDEOMEMORY;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Both are null on the first call from Create. On a Reset the render target may be a surface the
  // application set, and it is replaced too.
  if (m_renderTarget) m_renderTarget->Release();
  if (m_backBuffer) m_backBuffer->Release();
  m_backBuffer = back;
  m_renderTarget = back;
  // Create's reference goes to m_backBuffer; this one belongs to m_renderTarget. Without it
  // SetRenderTarget would release the back buffer's own reference when it swaps the target out.
  back->AddRef();
  // The viewport covers the new target with the full depth range, since the old one might reach
  // past a smaller buffer.
  m_viewport = D3DVIEWPORT9{0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
  m_present = p;
  *params = p;
  return D3D_OK;
}

// A software device is lost only when marked so.
STDMETHODIMP CDirect3DDevice9::TestCooperativeLevel() { return m_lost ? D3DERR_DEVICENOTRESET : D3D_OK; }

// Makes TestCooperativeLevel answer D3DERR_DEVICENOTRESET until a Reset succeeds. Other methods do
// not look at the flag, so drawing and copying calls behave as before.
STDMETHODIMP CDirect3DDevice9::MarkLost() {
  m_lost = true;
  return S_OK;
}

// A fixed figure, 536,870,912 bytes, that does not fall as textures are created.
STDMETHODIMP_(UINT) CDirect3DDevice9::GetAvailableTextureMem() { return 512u * 1024u * 1024u; }

STDMETHODIMP CDirect3DDevice9::EvictManagedResources() { return D3D_OK; }

STDMETHODIMP CDirect3DDevice9::GetDirect3D(IDirect3D9** ppD3D9) {
  // The parent is null when Create was given none; the caller gets its own reference and must
  // release it.
  if (!ppD3D9 || !m_d3d) return D3DERR_INVALIDCALL;
  m_d3d->AddRef();
  *ppD3D9 = m_d3d;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetDeviceCaps(D3DCAPS9* pCaps) {
  if (!pCaps) return D3DERR_INVALIDCALL;
  // Uses the adapter and device type given at creation, so the caps describe the device as it was
  // asked for.
  mcd3d::FillDeviceCaps(m_creation.AdapterOrdinal, m_creation.DeviceType, pCaps);
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) {
  if (!pMode || iSwapChain != 0) return D3DERR_INVALIDCALL;
  *pMode = mcd3d::AdapterMode();
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) {
  if (!pParameters) return D3DERR_INVALIDCALL;
  *pParameters = m_creation;
  return D3D_OK;
}

STDMETHODIMP_(UINT) CDirect3DDevice9::GetNumberOfSwapChains() { return 1; }

// Rebuilds the back buffer through the same path as Create and resets target and viewport with it.
// Textures and state tables are not touched.
STDMETHODIMP CDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) {
  if (!pPresentationParameters) return D3DERR_INVALIDCALL;
  // A scene must be closed with EndScene first, because a reset would replace the render target in
  // the middle of it.
  if (m_inScene) return D3DERR_INVALIDCALL;
  const HRESULT hr = ApplyPresentParameters(pPresentationParameters);
  // The lost mark is cleared on success alone, so after a failed Reset TestCooperativeLevel keeps
  // asking for another one.
  if (SUCCEEDED(hr)) m_lost = false;
  return hr;
}

STDMETHODIMP CDirect3DDevice9::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                             IDirect3DSurface9** ppBackBuffer) {
  if (!ppBackBuffer) return D3DERR_INVALIDCALL;
  *ppBackBuffer = nullptr;
  // There is one swap chain with one reachable back buffer, so any index other than 0 and any
  // stereo type is refused.
  if (iSwapChain != 0 || iBackBuffer != 0 || Type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Null once Unbind has run, which can happen when a surviving resource hands the device out
  // again.
  if (!m_backBuffer) return D3DERR_INVALIDCALL;
  m_backBuffer->AddRef();
  *ppBackBuffer = m_backBuffer;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetDialogBoxMode(BOOL) { return D3D_OK; }

STDMETHODIMP CDirect3DDevice9::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                             D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) {
  // Sharing between devices is not supported, so a non-null handle pointer is refused rather than
  // ignored.
  if (!ppTexture || pSharedHandle) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  if (Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  // Direct3D 9 allows render targets in the default pool alone; managed, system and scratch
  // requests fail here.
  if ((Usage & D3DUSAGE_RENDERTARGET) && Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // With a null layout the call serves as a plain test of whether the format is known.
  if ((Usage & D3DUSAGE_DEPTHSTENCIL) || !mcd3d::GetFormatLayout(Format, nullptr)) return D3DERR_INVALIDCALL;
  CDirect3DTexture9* t =
      CDirect3DTexture9::Create(static_cast<mcd3d::ResourceOwner*>(this), Width, Height, Levels, Usage, Format, Pool);
  if (!t) return D3DERR_INVALIDCALL;
  *ppTexture = t;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                                  D3DMULTISAMPLE_TYPE MultiSample, DWORD, BOOL Lockable,
                                                  IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) {
  if (!ppSurface || pSharedHandle) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  if (MultiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  mcd3d::FormatLayout layout;
  // YUV formats are known to the layout table but cannot be render targets, so here the layout
  // itself is needed and not just the yes or no.
  if (!mcd3d::GetFormatLayout(Format, &layout) || layout.yuv) return D3DERR_INVALIDCALL;
  CDirect3DSurface9* s = CDirect3DSurface9::Create(static_cast<mcd3d::ResourceOwner*>(this), nullptr, Width, Height,
                                                   Format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, Lockable);
  if (!s) return D3DERR_INVALIDCALL;
  *ppSurface = s;
  return D3D_OK;
}

// The software device keeps no depth buffers.
STDMETHODIMP CDirect3DDevice9::CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                                         IDirect3DSurface9** ppSurface, HANDLE*) {
  // The output is cleared even though the call fails, so a caller that skips the HRESULT finds
  // null and not a stale pointer.
  if (ppSurface) *ppSurface = nullptr;
  return D3DERR_NOTAVAILABLE;
}

STDMETHODIMP CDirect3DDevice9::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                                           IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) {
  if (!ppSurface || pSharedHandle) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  // Managed has to be tested by name because it lies inside the range; default, system memory and
  // scratch remain.
  if (Pool == D3DPOOL_MANAGED || Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  // Plain surfaces carry no usage bits and are made lockable, so SetRenderTarget later refuses
  // them for lacking the render target usage.
  CDirect3DSurface9* s = CDirect3DSurface9::Create(static_cast<mcd3d::ResourceOwner*>(this), nullptr, Width, Height,
                                                   Format, Pool, 0, TRUE);
  if (!s) return D3DERR_INVALIDCALL;
  *ppSurface = s;
  return D3D_OK;
}

// System memory to the default pool, same format, no scaling.
STDMETHODIMP CDirect3DDevice9::UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                             IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) {
  mcd3d::SurfaceImage src, dst;
  D3DSURFACE_DESC sd, dd;
  if (!Inspect(pSourceSurface, &src, &sd) || !Inspect(pDestinationSurface, &dst, &dd)) return D3DERR_INVALIDCALL;
  if (sd.Pool != D3DPOOL_SYSTEMMEM || dd.Pool != D3DPOOL_DEFAULT || sd.Format != dd.Format)
    return D3DERR_INVALIDCALL;
  const RECT sr = pSourceRect ? *pSourceRect : WholeOf(sd);
  const POINT at = pDestPoint ? *pDestPoint : POINT{0, 0};
  // The destination takes its size from the source, which rules out scaling. Source 10, 20, 74, 52
  // placed at 100, 0 gives destination 100, 0, 164, 32, again 64 by 32.
  const RECT dr{at.x, at.y, at.x + (sr.right - sr.left), at.y + (sr.bottom - sr.top)};
  // With neither pointer given the copy is whole to whole, so the sizes must be equal. Once either
  // is given, this test is skipped and the rectangles go on to ConvertImage.
  if (!pDestPoint && !pSourceRect && (sd.Width != dd.Width || sd.Height != dd.Height)) return D3DERR_INVALIDCALL;
  return mcd3d::ConvertImage(src, sr, dst, dr, mcd3d::ScaleFilter::Point, 0);
}

STDMETHODIMP CDirect3DDevice9::UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                             IDirect3DBaseTexture9* pDestinationTexture) {
  if (!pSourceTexture || !pDestinationTexture) return D3DERR_INVALIDCALL;
  IDirect3DTexture9 *src = nullptr, *dst = nullptr;
  HRESULT hr = D3DERR_INVALIDCALL;
  // The queries turn away cube and volume textures. If the first fails, the second never runs and
  // dst stays null, which is why the releases at the end test for it.
  if (SUCCEEDED(pSourceTexture->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&src))) &&
      SUCCEEDED(pDestinationTexture->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&dst))) &&
      src->GetLevelCount() >= dst->GetLevelCount()) {
    hr = D3D_OK;
    // The source's top levels beyond the destination's size are skipped, as the device does.
    const DWORD skip = src->GetLevelCount() - dst->GetLevelCount();
    // With 5 source and 3 destination levels, skip is 2, so destination level 0 takes source level
    // 2. A source 256 wide is 64 wide at that level, and the destination must be too. A failing
    // level ends the loop, but levels copied before it stay written.
    for (DWORD i = 0; i < dst->GetLevelCount() && SUCCEEDED(hr); ++i) {
      IDirect3DSurface9 *s = nullptr, *d = nullptr;
      src->GetSurfaceLevel(i + skip, &s);
      dst->GetSurfaceLevel(i, &d);
      mcd3d::SurfaceImage si, di;
      D3DSURFACE_DESC sd, dd;
      // Inspect comes first in the chain because the descriptions hold nothing until it succeeds;
      // it also catches a level that came back null.
      if (!Inspect(s, &si, &sd) || !Inspect(d, &di, &dd) || sd.Format != dd.Format || sd.Width != dd.Width ||
          sd.Height != dd.Height || sd.Pool != D3DPOOL_SYSTEMMEM || dd.Pool != D3DPOOL_DEFAULT)
        hr = D3DERR_INVALIDCALL;
      else
        hr = mcd3d::ConvertImage(si, WholeOf(sd), di, WholeOf(dd), mcd3d::ScaleFilter::Point, 0);
      // Released on each pass, whether the level was copied or refused, or the textures would keep
      // leaked references.
      if (s) s->Release();
      if (d) d->Release();
    }
  }
  if (src) src->Release();
  if (dst) dst->Release();
  return hr;
}

// A render target (default pool) into a system-memory surface of the same size and format.
STDMETHODIMP CDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) {
  mcd3d::SurfaceImage src, dst;
  D3DSURFACE_DESC sd, dd;
  if (!Inspect(pRenderTarget, &src, &sd) || !Inspect(pDestSurface, &dst, &dd)) return D3DERR_INVALIDCALL;
  // Everything has to match, so the copy is one to one and the point filter never has to choose
  // between pixels.
  if (!(sd.Usage & D3DUSAGE_RENDERTARGET) || sd.Pool != D3DPOOL_DEFAULT || dd.Pool != D3DPOOL_SYSTEMMEM ||
      sd.Format != dd.Format || sd.Width != dd.Width || sd.Height != dd.Height)
    return D3DERR_INVALIDCALL;
  return mcd3d::ConvertImage(src, WholeOf(sd), dst, WholeOf(dd), mcd3d::ScaleFilter::Point, 0);
}

// Between default-pool surfaces, converting and scaling (D3DTEXF_NONE samples the nearest pixel).
STDMETHODIMP CDirect3DDevice9::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                           IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                                           D3DTEXTUREFILTERTYPE Filter) {
  mcd3d::SurfaceImage src, dst;
  D3DSURFACE_DESC sd, dd;
  if (!Inspect(pSourceSurface, &src, &sd) || !Inspect(pDestSurface, &dst, &dd)) return D3DERR_INVALIDCALL;
  if (sd.Pool != D3DPOOL_DEFAULT || dd.Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  mcd3d::ScaleFilter filter;
  // Other filters, such as anisotropic, are refused rather than replaced by a nearby one.
  switch (Filter) {
    case D3DTEXF_NONE:
    case D3DTEXF_POINT:
      filter = mcd3d::ScaleFilter::Point;
      break;
    case D3DTEXF_LINEAR:
      filter = mcd3d::ScaleFilter::Linear;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  const RECT sr = pSourceRect ? *pSourceRect : WholeOf(sd);
  const RECT dr = pDestRect ? *pDestRect : WholeOf(dd);
  // Source and destination may share a surface if the rectangles do not overlap, since the copy
  // would otherwise read pixels it had already written. Edges that touch are allowed: columns 0 to
  // 64 and 64 to 128 fail the test 64 < 64 and go through.
  if (pSourceSurface == pDestSurface && sr.left < dr.right && dr.left < sr.right && sr.top < dr.bottom &&
      dr.top < sr.bottom)
    return D3DERR_INVALIDCALL;
  return mcd3d::ConvertImage(src, sr, dst, dr, filter, 0);
}

STDMETHODIMP CDirect3DDevice9::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
  mcd3d::SurfaceImage image;
  D3DSURFACE_DESC desc;
  // Managed, system and scratch surfaces are refused, as in StretchRect; a null rectangle fills
  // the whole surface.
  if (!Inspect(pSurface, &image, &desc) || desc.Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  return mcd3d::FillImage(image, pRect ? *pRect : WholeOf(desc), color);
}

STDMETHODIMP CDirect3DDevice9::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) {
  // There is one target slot and it cannot be emptied, so null is refused.
  if (RenderTargetIndex != 0 || !pRenderTarget) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc;
  if (FAILED(pRenderTarget->GetDesc(&desc)) || !(desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  IDirect3DSurface9* old;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The new reference is taken before the old one is dropped, so setting the current target
    // again cannot destroy it in between.
    pRenderTarget->AddRef();
    old = m_renderTarget;
    m_renderTarget = pRenderTarget;
    // Changing the target resets the viewport to all of it, so a caller that wants a smaller one
    // must call SetViewport afterwards.
    m_viewport = D3DVIEWPORT9{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
  }
  // Released after the lock is gone, as the last release may run the surface's teardown.
  if (old) old->Release();
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) {
  if (!ppRenderTarget) return D3DERR_INVALIDCALL;
  *ppRenderTarget = nullptr;
  if (RenderTargetIndex != 0) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Empty after Unbind; the code differs from the one for a bad index, so a caller can tell the
  // two apart.
  if (!m_renderTarget) return D3DERR_NOTFOUND;
  m_renderTarget->AddRef();
  *ppRenderTarget = m_renderTarget;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
  // Unbinding with null succeeds because nothing is ever bound, which agrees with
  // GetDepthStencilSurface reporting none.
  return pNewZStencil ? D3DERR_INVALIDCALL : D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) {
  if (!ppZStencilSurface) return D3DERR_INVALIDCALL;
  *ppZStencilSurface = nullptr;
  return D3DERR_NOTFOUND;
}

STDMETHODIMP CDirect3DDevice9::BeginScene() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Scenes do not nest: a second BeginScene fails, as does EndScene without an open scene. Reset
  // reads the same flag.
  if (m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = true;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::EndScene() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = false;
  return D3D_OK;
}

// Clears the render target (the viewport, or the given rectangles inside it); there is no depth buffer.
STDMETHODIMP CDirect3DDevice9::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float, DWORD) {
  // Asking for depth or stencil fails the whole call, even when the target flag is set too, so no
  // colour is cleared in that case.
  if ((Count && !pRects) || (Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
  if (!(Flags & D3DCLEAR_TARGET)) return D3D_OK;
  // Held through the fills so that the target and viewport stay a matching pair and the surface is
  // not released by another thread's SetRenderTarget.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  mcd3d::SurfaceImage image;
  D3DSURFACE_DESC desc;
  if (!Inspect(m_renderTarget, &image, &desc)) return D3DERR_INVALIDCALL;
  const RECT vp{static_cast<LONG>(m_viewport.X), static_cast<LONG>(m_viewport.Y),
                static_cast<LONG>(m_viewport.X + m_viewport.Width), static_cast<LONG>(m_viewport.Y + m_viewport.Height)};
  // Cuts a rectangle down to the viewport before filling. With a viewport from 100 to 300, a span
  // of 50 to 200 becomes 100 to 200, while 0 to 50 becomes 100 to 50 and is skipped as empty.
  auto fill = [&](RECT r) {
    r.left = std::max(r.left, vp.left);
    r.top = std::max(r.top, vp.top);
    r.right = std::min(r.right, vp.right);
    r.bottom = std::min(r.bottom, vp.bottom);
    if (r.left < r.right && r.top < r.bottom) mcd3d::FillImage(image, r, Color);
  };
  // The count decides, not the pointer: with a count of 0 a rectangle list is ignored and the
  // whole viewport is cleared.
  if (Count == 0) {
    fill(vp);
  } else {
    for (DWORD i = 0; i < Count; ++i) fill(RECT{pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2});
  }
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetViewport(const D3DVIEWPORT9* pViewport) {
  if (!pViewport) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  D3DSURFACE_DESC desc;
  // The viewport must end within the target. On a target 640 wide, X 600 with width 40 reaches 640
  // and passes, while width 41 is refused and the old viewport stays. Without a target there is
  // nothing to measure against, so the values are stored as given.
  if (m_renderTarget && SUCCEEDED(m_renderTarget->GetDesc(&desc)) &&
      (pViewport->X + pViewport->Width > desc.Width || pViewport->Y + pViewport->Height > desc.Height))
    return D3DERR_INVALIDCALL;
  m_viewport = *pViewport;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetViewport(D3DVIEWPORT9* pViewport) {
  if (!pViewport) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *pViewport = m_viewport;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Values are stored under the state number without being checked; a second set replaces the
  // first.
  m_renderStates[State] = Value;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
  if (!pValue) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Looked up with find, so reading a state does not add an entry. One that was never set reads as
  // 0.
  auto it = m_renderStates.find(State);
  *pValue = it == m_renderStates.end() ? 0 : it->second;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
  if (!ppTexture || Stage >= 16) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *ppTexture = m_textures[Stage];
  // The caller owns the added reference. An empty stage succeeds with null, so D3D_OK does not
  // mean a texture was found.
  if (*ppTexture) (*ppTexture)->AddRef();
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
  if (Stage >= 16) return D3DERR_INVALIDCALL;
  IDirect3DBaseTexture9* old;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Taken before the old texture is released, so binding the same texture again keeps it alive;
    // null empties the stage.
    if (pTexture) pTexture->AddRef();
    old = m_textures[Stage];
    m_textures[Stage] = pTexture;
  }
  if (old) old->Release();
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
  if (!pValue) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The key joins stage and type, so the same type on stages 0 and 1 is kept apart. As with render
  // states, an unset pair reads as 0.
  auto it = m_stageStates.find({Stage, Type});
  *pValue = it == m_stageStates.end() ? 0 : it->second;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_stageStates[{Stage, Type}] = Value;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
  if (!pValue) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Sampler states live in their own table, because their type numbers overlap those of the
  // texture stage states.
  auto it = m_samplerStates.find({Sampler, Type});
  *pValue = it == m_samplerStates.end() ? 0 : it->second;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_samplerStates[{Sampler, Type}] = Value;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetSoftwareVertexProcessing(BOOL bSoftware) {
  // Kept for the getter to report back, and accepted whatever behaviour flags the device was
  // created with.
  m_softwareVertexProcessing = bSoftware;
  return D3D_OK;
}

STDMETHODIMP_(BOOL) CDirect3DDevice9::GetSoftwareVertexProcessing() { return m_softwareVertexProcessing; }

// ---- Not offered by the software device ---------------------------------------------------------------
STDMETHODIMP CDirect3DDevice9::SetCursorProperties(UINT, UINT, IDirect3DSurface9*) { return D3DERR_INVALIDCALL; }
// A void method has no way to report that it is unsupported, so the call has no effect.
STDMETHODIMP_(void) CDirect3DDevice9::SetCursorPosition(int, int, DWORD) {}
STDMETHODIMP_(BOOL) CDirect3DDevice9::ShowCursor(BOOL) { return FALSE; }
// The refusing Create and Get methods leave their output pointers unwritten, unlike CreateTexture,
// so callers have to go by the HRESULT.
STDMETHODIMP CDirect3DDevice9::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**) { return D3DERR_INVALIDCALL; }
// Fails for chain 0 too, although GetNumberOfSwapChains answers 1; the implicit chain's surface is
// reached through GetBackBuffer.
STDMETHODIMP CDirect3DDevice9::GetSwapChain(UINT, IDirect3DSwapChain9**) { return D3DERR_INVALIDCALL; }
// Nothing is shown in a window. Rendered pixels leave the device through GetRenderTargetData,
// which copies a target into system memory.
STDMETHODIMP CDirect3DDevice9::Present(const RECT*, const RECT*, HWND, const RGNDATA*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetRasterStatus(UINT, D3DRASTER_STATUS*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP_(void) CDirect3DDevice9::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) {}
// Returns without writing the ramp, so the caller's structure keeps what it held.
STDMETHODIMP_(void) CDirect3DDevice9::GetGammaRamp(UINT, D3DGAMMARAMP*) {}
STDMETHODIMP CDirect3DDevice9::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**, HANDLE*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetFrontBufferData(UINT, IDirect3DSurface9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetMaterial(const D3DMATERIAL9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetMaterial(D3DMATERIAL9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetLight(DWORD, const D3DLIGHT9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetLight(DWORD, D3DLIGHT9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::LightEnable(DWORD, BOOL) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetLightEnable(DWORD, BOOL*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetClipPlane(DWORD, const float*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetClipPlane(DWORD, float*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) { return D3DERR_INVALIDCALL; }
// Since recording cannot start, the Set methods take effect at once and never go into a block.
STDMETHODIMP CDirect3DDevice9::BeginStateBlock() { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::EndStateBlock(IDirect3DStateBlock9**) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetClipStatus(const D3DCLIPSTATUS9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetClipStatus(D3DCLIPSTATUS9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::ValidateDevice(DWORD*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetPaletteEntries(UINT, const PALETTEENTRY*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetPaletteEntries(UINT, PALETTEENTRY*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetCurrentTexturePalette(UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetCurrentTexturePalette(UINT*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetScissorRect(const RECT*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetScissorRect(RECT*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetNPatchMode(float) { return D3DERR_INVALIDCALL; }
// Zero is Direct3D's value for N-patches switched off, which fits SetNPatchMode refusing every
// value.
STDMETHODIMP_(float) CDirect3DDevice9::GetNPatchMode() { return 0.0f; }
STDMETHODIMP CDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9**) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetVertexShader(IDirect3DVertexShader9**) { return D3DERR_INVALIDCALL; }
// Shader constants are not stored, so the matching Get methods fail as well instead of returning
// zeros.
STDMETHODIMP CDirect3DDevice9::SetVertexShaderConstantF(UINT, const float*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetVertexShaderConstantF(UINT, float*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetVertexShaderConstantI(UINT, const int*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetVertexShaderConstantI(UINT, int*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetVertexShaderConstantB(UINT, const BOOL*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetVertexShaderConstantB(UINT, BOOL*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetStreamSourceFreq(UINT, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetStreamSourceFreq(UINT, UINT*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetIndices(IDirect3DIndexBuffer9**) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetPixelShader(IDirect3DPixelShader9**) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetPixelShaderConstantF(UINT, const float*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetPixelShaderConstantF(UINT, float*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetPixelShaderConstantI(UINT, const int*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetPixelShaderConstantI(UINT, int*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::SetPixelShaderConstantB(UINT, const BOOL*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::GetPixelShaderConstantB(UINT, BOOL*, UINT) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) { return D3DERR_INVALIDCALL; }
STDMETHODIMP CDirect3DDevice9::DeletePatch(UINT) { return D3DERR_INVALIDCALL; }
// Fails for every query type, including the null output pointer that applications pass to ask
// whether a type is supported.
STDMETHODIMP CDirect3DDevice9::CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) { return D3DERR_INVALIDCALL; }
