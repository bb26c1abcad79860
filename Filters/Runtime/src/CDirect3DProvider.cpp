/*
 * Supplies a Direct3D 9 device, and the surfaces and textures made on it. The device is created on
 * first need by EnsureDevice, or given from outside through SetDevice; m_ownDevice tells the two
 * apart, and only an own device can be reset. Creation first tries parameters passed through
 * AdjustPresentParameters, then falls back to plain defaults. Reference counting is passed to an
 * owner when there is one.
 */
#include <MediaRuntime/CDirect3DProvider.h>

#include <Direct3D9/d3dx9.h>

#include <cstring>

namespace {

const UINT kSdkVersion = 32;
// FPU_PRESERVE stops Direct3D from lowering the calling thread's floating-point precision;
// MULTITHREADED is needed when several threads use the device.
const DWORD kBehaviour = D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING;

}  // namespace

// The owner is stored without AddRef, so it must outlive this object.
CDirect3DProvider::CDirect3DProvider(LPUNKNOWN owner, HRESULT* phr)
    : m_adjust(TRUE),
      m_device(nullptr),
      m_d3d(nullptr),
      m_focusWindow(nullptr),
      m_ownDevice(FALSE),
      m_presentParams(),
      m_resetPending(FALSE),
      m_module(nullptr),
      m_owner(owner) {
  if (phr) *phr = S_OK;
}

CDirect3DProvider::~CDirect3DProvider() {
  if (m_device) m_device->Release();
  if (m_d3d) m_d3d->Release();
  m_device = nullptr;
  m_d3d = nullptr;
}

STDMETHODIMP CDirect3DProvider::QueryInterface(REFIID riid, void** ppv) {
  if (m_owner) return m_owner->QueryInterface(riid, ppv);
  return QueryProvider(riid, ppv);
}

// Without an owner nothing is counted and Release never deletes, so whoever made the object
// controls its lifetime.
STDMETHODIMP_(ULONG) CDirect3DProvider::AddRef() { return m_owner ? m_owner->AddRef() : 1; }

STDMETHODIMP_(ULONG) CDirect3DProvider::Release() { return m_owner ? m_owner->Release() : 1; }

HRESULT CDirect3DProvider::QueryProvider(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IDirect3DProvider || riid == IID_IUnknown) {
    *ppv = static_cast<IDirect3DProvider*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == IID_IDirect3DDevice9) {
    IDirect3DDevice9* device = EnsureDevice();
    if (!device) return E_NOINTERFACE;
    device->AddRef();
    *ppv = device;
    return S_OK;
  }
  if (riid == IID_IDirect3D9) {
    IDirect3DDevice9* device = EnsureDevice();
    IDirect3D9* d3d = nullptr;
    // GetDirect3D already adds the caller's reference.
    if (!device || FAILED(device->GetDirect3D(&d3d)) || !d3d) return E_NOINTERFACE;
    *ppv = d3d;
    return S_OK;
  }
  return E_NOINTERFACE;
}

// A failed creation is not remembered, so the next call tries again.
IDirect3DDevice9* CDirect3DProvider::EnsureDevice() {
  if (!m_device) m_device = CreateDevice();
  return m_device;
}

IDirect3D9* CDirect3DProvider::CreateDirect3D() {
  // The module handle is kept for later calls. A missing DLL or export gives null, which
  // CreateDevice turns into no device.
  if (!m_module) m_module = LoadLibraryW(L"d3d9.dll");
  if (!m_module) return nullptr;
  typedef IDirect3D9*(WINAPI * CreateFunction)(UINT);
  auto create = reinterpret_cast<CreateFunction>(GetProcAddress(m_module, "Direct3DCreate9"));
  return create ? create(kSdkVersion) : nullptr;
}

// Sets five fields only; the rest are zero on creation and keep their earlier values on a reset.
void CDirect3DProvider::SetBasicPresentParameters() {
  m_presentParams.BackBufferFormat = D3DFMT_A8R8G8B8;
  m_presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  m_presentParams.hDeviceWindow = m_focusWindow;
  m_presentParams.Windowed = TRUE;
  m_presentParams.Flags = D3DPRESENTFLAG_DEVICECLIP | D3DPRESENTFLAG_VIDEO;
}

IDirect3DDevice9* CDirect3DProvider::CreateDevice() {
  if (!m_d3d) m_d3d = CreateDirect3D();
  if (!m_d3d) return nullptr;
  // The desktop has no window handle of its own on this platform: null stands for it.
  std::memset(&m_presentParams, 0, sizeof(m_presentParams));
  SetBasicPresentParameters();
  const D3DPRESENT_PARAMETERS defaults = m_presentParams;
  m_adjust = TRUE;
  UINT adapter = D3DADAPTER_DEFAULT;
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  DWORD behaviour = kBehaviour;
  IDirect3DDevice9* device = nullptr;
  HRESULT hr = AdjustPresentParameters(m_d3d, &adapter, &type, &behaviour, &m_presentParams);
  if (SUCCEEDED(hr)) hr = m_d3d->CreateDevice(adapter, type, m_focusWindow, behaviour, &m_presentParams, &device);
  if (FAILED(hr) || !device) {
    // Also tells ResetDevice to leave out the adjustment that did not work here.
    m_adjust = FALSE;
    m_presentParams = defaults;
    device = nullptr;
    m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_focusWindow, kBehaviour, &m_presentParams, &device);
  }
  m_ownDevice = device != nullptr;
  // m_device is not assigned yet, so OnDeviceChanged must use its argument; calling EnsureDevice
  // from it would create another device.
  if (device) OnDeviceChanged(device);
  return device;
}

// The default changes nothing. A failure result sends CreateDevice to its fallback but makes
// ResetDevice give up.
HRESULT CDirect3DProvider::AdjustPresentParameters(IDirect3D9*, UINT*, D3DDEVTYPE*, DWORD*, D3DPRESENT_PARAMETERS*) {
  return S_OK;
}

HRESULT CDirect3DProvider::OnDeviceChanged(IDirect3DDevice9*) { return S_OK; }

HRESULT CDirect3DProvider::ResetDevice() {
  if (!m_device || !m_ownDevice) return E_FAIL;
  m_resetPending = FALSE;
  SetBasicPresentParameters();
  UINT adapter = D3DADAPTER_DEFAULT;
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  DWORD behaviour = kBehaviour;
  if (m_adjust) {
    const HRESULT hr = AdjustPresentParameters(m_d3d, &adapter, &type, &behaviour, &m_presentParams);
    if (FAILED(hr)) return hr;
  }
  // Direct3D fails a reset while resources in its default pool are still held, so they must be
  // released before.
  const HRESULT hr = m_device->Reset(&m_presentParams);
  if (FAILED(hr)) return hr;
  return OnDeviceChanged(m_device);
}

STDMETHODIMP CDirect3DProvider::GetDevice(IDirect3DDevice9** ppDevice) {
  if (!ppDevice) return E_POINTER;
  *ppDevice = EnsureDevice();
  if (!*ppDevice) return E_OUTOFMEMORY;
  (*ppDevice)->AddRef();
  return S_OK;
}

// Null drops the current device, and the next EnsureDevice creates one. A given device is
// referenced but not owned, so ResetDevice refuses it.
STDMETHODIMP CDirect3DProvider::SetDevice(IDirect3DDevice9* pDevice) {
  if (pDevice == m_device) return S_OK;
  if (m_device) m_device->Release();
  if (m_d3d) m_d3d->Release();
  m_device = nullptr;
  m_d3d = nullptr;
  m_ownDevice = FALSE;
  if (pDevice) {
    m_device = pDevice;
    m_device->AddRef();
    m_device->GetDirect3D(&m_d3d);
    OnDeviceChanged(m_device);
  }
  return S_OK;
}

STDMETHODIMP CDirect3DProvider::CreateOffscreenSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                       IDirect3DSurface9** ppSurface) {
  if (!ppSurface) return E_POINTER;
  *ppSurface = nullptr;
  IDirect3DDevice9* device = EnsureDevice();
  if (!device) return E_UNEXPECTED;
  HRESULT hr = device->CreateOffscreenPlainSurface(width, height, format, pool, ppSurface, nullptr);
  // One more try in the default pool, unless that pool was the one that failed.
  if (FAILED(hr) && pool != GetDefaultPool())
    hr = device->CreateOffscreenPlainSurface(width, height, format, GetDefaultPool(), ppSurface, nullptr);
  return hr;
}

// Prefers level 0 of a texture. The fallback to a plain surface ignores levels and usage.
STDMETHODIMP CDirect3DProvider::CreateSurface(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DSurface9** ppSurface) {
  if (!ppSurface) return E_POINTER;
  *ppSurface = nullptr;
  IDirect3DTexture9* texture = nullptr;
  if (SUCCEEDED(CreateTexture(width, height, levels, usage, format, pool, &texture)) && texture) {
    const HRESULT hr = texture->GetSurfaceLevel(0, ppSurface);
    texture->Release();  // the surface keeps its texture alive
    if (SUCCEEDED(hr)) return hr;
  }
  return CreateOffscreenSurface(width, height, format, pool, ppSurface);
}

STDMETHODIMP CDirect3DProvider::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DTexture9** ppTexture) {
  if (!ppTexture) return E_POINTER;
  *ppTexture = nullptr;
  IDirect3DDevice9* device = EnsureDevice();
  if (!device) return E_UNEXPECTED;
  // D3DX may adjust the size or format to suit the device, so read the real values from the
  // texture.
  return D3DXCreateTexture(device, width, height, levels, usage, format, pool, ppTexture);
}

// System memory can be locked by the CPU and survives a device reset.
STDMETHODIMP_(D3DPOOL) CDirect3DProvider::GetDefaultPool() { return D3DPOOL_SYSTEMMEM; }
