/*
 * Draws an input picture as a textured quad, seen through a fixed camera, into an offscreen render
 * target. OnDeviceChanged builds the texture, target and quad from sizes set beforehand;
 * SetInputSurface then fills the texture, Render draws it and GetOutputSurface copies the target
 * out. m_lock guards these resources and the two counters that tell WaitForFrame whether the
 * latest input has been drawn. The render thread takes the same lock for its steps, so the methods
 * that stop that thread do so before locking.
 */
#include "Direct3D/CDirect3DEffectPresenter.h"

#include <cstring>

namespace {

constexpr DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x142

// The fields follow the order Direct3D expects for kQuadFvf: position, diffuse colour, texture
// coordinates, 12 + 4 + 8 = 24 bytes.
struct QuadVertex {
  float x, y, z;
  DWORD colour;
  float u, v;
};
static_assert(sizeof(QuadVertex) == 24, "the quad's stride is 24 bytes");

constexpr float kPi = 3.14159265358979f;
const WCHAR kNotifyClass[] = L"PresenterNotify";
// The near plane must lie in front of the eye: at 0 every depth collapses onto the far plane.
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 20.0f;

template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

CDirect3DEffectPresenter::CDirect3DEffectPresenter(LPUNKNOWN owner, double frameRate, HRESULT* phr)
    : CDirect3DProviderPresenter(owner, frameRate, phr) {
  // Manual reset: a signal stays until WaitForFrame clears it, so a frame finished between its
  // check and its wait is still noticed.
  m_frameDrawn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_frameDrawn && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

CDirect3DEffectPresenter::~CDirect3DEffectPresenter() {
  // The render thread calls into this class: it stops before the resources go.
  StopPresenter();
  if (m_ownNotifyWindow) {
    // DestroyWindow works only on the thread that created the window, so a presenter with its own
    // window must be destroyed on the thread that called CreateNotifyWindow.
    SetNotifyWindow(nullptr);
    DestroyWindow(m_ownNotifyWindow);
    UnregisterClass(kNotifyClass, GetModuleHandleW(nullptr));  // fails harmlessly while others use it
  }
  CAutoLock lock(&m_lock);
  ReleaseResources();
  if (m_frameDrawn) CloseHandle(m_frameDrawn);
}

// Runs on the thread that created the window. RenderStep posts its presenter in lParam; when
// lParam is zero, the one stored by CreateNotifyWindow is reset.
LRESULT CALLBACK CDirect3DEffectPresenter::NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kResetMessage) return DefWindowProc(window, message, wParam, lParam);
  auto* presenter = lParam ? reinterpret_cast<CDirect3DProviderPresenter*>(lParam)
                           : reinterpret_cast<CDirect3DProviderPresenter*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (presenter) presenter->ResetDevice();
  return 0;
}

// Makes a message-only window, or returns S_FALSE when there is one already. The calling thread
// must dispatch messages afterwards, or a posted reset never runs.
HRESULT CDirect3DEffectPresenter::CreateNotifyWindow() {
  if (m_ownNotifyWindow) return S_FALSE;
  WNDCLASSW wc{};
  wc.lpfnWndProc = NotifyWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kNotifyClass;
  // Another presenter in the process may have registered the class before; that counts as success.
  if (!RegisterClass(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return HRESULT_FROM_WIN32(GetLastError());
  HWND window = CreateWindowEx(0, kNotifyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!window) return HRESULT_FROM_WIN32(GetLastError());
  // Stored as the base type because NotifyWindowProc casts the number straight back to that type.
  SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<CDirect3DProviderPresenter*>(this)));
  m_ownNotifyWindow = window;
  SetNotifyWindow(window);
  return S_OK;
}

void CDirect3DEffectPresenter::CameraMatrices(D3DXMATRIX* view, D3DXMATRIX* projection) {
  const D3DXVECTOR3 eye{0, 1, -10}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(projection, kPi / 16, 1.0f, kNearPlane, kFarPlane);
}

HRESULT CDirect3DEffectPresenter::AdjustPresentParameters(IDirect3D9*, UINT*, D3DDEVTYPE*, DWORD*,
                                                          D3DPRESENT_PARAMETERS*) {
  return S_OK;
}

// Callers hold m_lock. The texture, target and quad live in the default pool, and Direct3D 9
// refuses to reset a device while such resources remain.
void CDirect3DEffectPresenter::ReleaseResources() {
  SafeRelease(m_quad);
  SafeRelease(m_inputTexture);
  SafeRelease(m_renderTarget);
  SafeRelease(m_renderToSurface);
}

void CDirect3DEffectPresenter::SetInputSize(UINT width, UINT height) {
  m_inputWidth = width;
  m_inputHeight = height;
}

void CDirect3DEffectPresenter::SetOutputSize(UINT width, UINT height) {
  m_outputWidth = width;
  m_outputHeight = height;
}

// Rebuilds the resources for the device, or just releases them when it is null. A call from
// another thread stops the render thread before taking m_lock, because waiting for it with the
// lock held could block both. The thread is not restarted here. After a failure the resources made
// so far stay until the next release, and Render draws nothing while one is missing.
HRESULT CDirect3DEffectPresenter::OnDeviceChanged(IDirect3DDevice9* device) {
  if (IsPresenterRunning() && !IsOnRenderThread()) StopPresenter();
  CAutoLock lock(&m_lock);
  ReleaseResources();
  if (!device) return S_OK;
  HRESULT hr = device->CreateRenderTarget(m_outputWidth, m_outputHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                          FALSE, &m_renderTarget, nullptr);
  if (SUCCEEDED(hr))
    hr = D3DXCreateRenderToSurface(device, m_outputWidth, m_outputHeight, D3DFMT_A8R8G8B8, FALSE, D3DFMT_UNKNOWN,
                                   &m_renderToSurface);
  if (SUCCEEDED(hr))
    hr = device->CreateTexture(m_inputWidth, m_inputHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                               D3DPOOL_DEFAULT, &m_inputTexture, nullptr);
  if (SUCCEEDED(hr)) {
    // A device reset returns these states to their defaults, so they are set with every successful
    // rebuild. With lighting off, the white vertex colour passes the texture's colours through
    // unchanged.
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_GAUSSIANQUAD);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_GAUSSIANQUAD);
    hr = device->CreateVertexBuffer(4 * sizeof(QuadVertex), 0, kQuadFvf, D3DPOOL_DEFAULT, &m_quad, nullptr);
  }
  if (SUCCEEDED(hr)) {
    // Strip order: two corners at y = -1, then two at y = 1. v grows with y, so the texture's
    // first row lands on the quad's lower edge.
    const QuadVertex quad[4] = {{-1, -1, 0, 0xFFFFFFFF, 0, 0},
                                {1, -1, 0, 0xFFFFFFFF, 1, 0},
                                {-1, 1, 0, 0xFFFFFFFF, 0, 1},
                                {1, 1, 0, 0xFFFFFFFF, 1, 1}};
    void* data = nullptr;
    hr = m_quad->Lock(0, 0, &data, 0);
    if (SUCCEEDED(hr)) {
      std::memcpy(data, quad, sizeof(quad));
      hr = m_quad->Unlock();
    }
  }
  return hr;
}

// Releases the resources, lets the base class reset the device and restarts the render thread if
// this call stopped it. The result is S_OK whatever the base call returns.
HRESULT CDirect3DEffectPresenter::ResetDevice() {
  // The render thread itself may reset the device; it cannot stop and restart itself.
  const bool onThread = IsOnRenderThread();
  const BOOL wasRunning = !onThread && IsPresenterRunning();
  if (wasRunning) StopPresenter();
  {
    CAutoLock lock(&m_lock);
    ReleaseResources();
  }
  CDirect3DProviderPresenter::ResetDevice();
  if (wasRunning) StartPresenter();
  return S_OK;
}

HRESULT CDirect3DEffectPresenter::SetInputSurface(IDirect3DSurface9* surface) {
  CAutoLock lock(&m_lock);
  if (!m_inputTexture || !surface || !m_device) return E_FAIL;
  IDirect3DSurface9* level = nullptr;
  HRESULT hr = m_inputTexture->GetSurfaceLevel(0, &level);
  if (FAILED(hr)) return hr;
  // UpdateSurface needs a system-memory source of the same format, StretchRect a source in the
  // default pool; D3DX covers the remaining pools and formats.
  hr = m_device->UpdateSurface(surface, nullptr, level, nullptr);
  if (FAILED(hr)) hr = m_device->StretchRect(surface, nullptr, level, nullptr, D3DTEXF_LINEAR);
  if (FAILED(hr)) hr = D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, surface, nullptr, nullptr, D3DX_DEFAULT, 0);
  level->Release();
  // Counted under the same lock as the copy, so a Render that sees the new count also draws the
  // new picture.
  if (SUCCEEDED(hr)) ++m_inputCount;
  return hr;
}

// Returns TRUE at once when no input is waiting to be drawn. The event is cleared under m_lock
// while the counts still differ, so a signal from Render cannot slip in between the check and the
// clearing.
BOOL CDirect3DEffectPresenter::WaitForFrame(DWORD milliseconds) {
  const DWORD begin = GetTickCount();
  for (;;) {
    {
      CAutoLock lock(&m_lock);
      if (m_drawnCount >= m_inputCount) return TRUE;
      ResetEvent(m_frameDrawn);
    }
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    const DWORD elapsed = GetTickCount() - begin;
    if (elapsed >= milliseconds || !m_frameDrawn) return FALSE;
    WaitForSingleObject(m_frameDrawn, milliseconds - elapsed);
  }
}

// Copies the target as it stands, so a caller who wants the newest picture calls WaitForFrame
// first.
HRESULT CDirect3DEffectPresenter::GetOutputSurface(IDirect3DSurface9* surface) {
  CAutoLock lock(&m_lock);
  if (!m_renderTarget || !surface || !m_device) return E_FAIL;
  HRESULT hr = m_device->GetRenderTargetData(m_renderTarget, surface);
  if (FAILED(hr)) hr = m_device->StretchRect(m_renderTarget, nullptr, surface, nullptr, D3DTEXF_LINEAR);
  if (FAILED(hr))
    hr = D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, m_renderTarget, nullptr, nullptr, D3DX_DEFAULT, 0);
  return hr;
}

// The callback runs under m_lock before Render, so what it writes into the texture appears in the
// same frame. It does not raise m_inputCount, so WaitForFrame does not wait for such pictures.
void CDirect3DEffectPresenter::PrepareFrame(DWORD) {
  CAutoLock lock(&m_lock);
  if (!m_inputCallback || !m_inputTexture) return;
  IDirect3DSurface9* level = nullptr;
  if (SUCCEEDED(m_inputTexture->GetSurfaceLevel(0, &level))) {
    m_inputCallback->OnSurface(level);
    level->Release();
  }
}

void CDirect3DEffectPresenter::Render(DWORD) {
  CAutoLock lock(&m_lock);
  if (!m_device || !m_renderTarget || !m_renderToSurface || !m_inputTexture || !m_quad) return;
  // The target is used without a depth buffer, so filling its colour is all the clearing it needs.
  // The fill shows wherever the quad does not reach.
  m_device->ColorFill(m_renderTarget, nullptr, 0xFF0000FF);
  if (FAILED(m_renderToSurface->BeginScene(m_renderTarget, nullptr))) return;
  D3DXMATRIX view, projection;
  CameraMatrices(&view, &projection);
  m_device->SetTransform(D3DTS_VIEW, &view);
  m_device->SetTransform(D3DTS_PROJECTION, &projection);
  m_device->SetTexture(0, m_inputTexture);
  m_device->SetStreamSource(0, m_quad, 0, sizeof(QuadVertex));
  m_device->SetFVF(kQuadFvf);
  m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  if (SUCCEEDED(m_renderToSurface->EndScene(D3DX_FILTER_NONE))) {
    // One drawing settles all inputs so far: with 5 taken and 2 drawn, the count jumps to 5, as
    // the texture holds only the last.
    m_drawnCount = m_inputCount;
    SetEvent(m_frameDrawn);
  }
}

// Runs even when Render returned early, so the callback can receive the target with an older
// picture. m_lock is held during the call.
void CDirect3DEffectPresenter::FinishFrame(DWORD) {
  CAutoLock lock(&m_lock);
  if (m_outputCallback && m_renderTarget) m_outputCallback->OnSurface(m_renderTarget);
}
