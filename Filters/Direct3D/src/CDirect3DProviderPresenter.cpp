/*
 * Runs a render thread over a device provider, paced by a frame rate. StartPresenter sees to a
 * device and starts the thread; RenderStep does one frame, passing the time since the start
 * through prepare, render and finish. When a lost device can be reset, the step requests that
 * instead of drawing.
 */
#include "Direct3D/CDirect3DProviderPresenter.h"

#include <new>

CDirect3DProviderPresenter::CDirect3DProviderPresenter(LPUNKNOWN owner, double frameRate, HRESULT* phr)
    : CDirect3DProvider(owner, phr), m_frameRate(frameRate) {}

// Overrides of derived classes are gone by now, so a derived class that draws must stop the thread
// in its own destructor.
CDirect3DProviderPresenter::~CDirect3DProviderPresenter() { StopPresenter(); }

HRESULT CDirect3DProviderPresenter::StartPresenter() {
  if (m_thread) return S_FALSE;
  m_elapsed = 0;
  // Elapsed time counts from the start.
  m_startTick = GetTickCount();
  EnsureDevice();
  // Fractions are dropped: 60 frames per second give 16 ms. A rate of zero or less gives 40 ms.
  const DWORD period = m_frameRate > 0 ? static_cast<DWORD>(1000.0 / m_frameRate) : 40;
  m_thread = new (std::nothrow) CPresenterThread(this, period);
  if (!m_thread) return E_OUTOFMEMORY;
  if (!m_thread->Start(TRUE)) {
    delete m_thread;
    m_thread = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CDirect3DProviderPresenter::StopPresenter() {
  if (m_thread) {
    m_thread->Stop();
    delete m_thread;
    m_thread = nullptr;
  }
  m_startTick = 0;
  m_elapsed = 0;
  return S_OK;
}

BOOL CDirect3DProviderPresenter::IsPresenterRunning() const { return m_thread && m_thread->IsRunning(); }

void CDirect3DProviderPresenter::RenderStep() {
  if (!m_device) return;
  const HRESULT level = m_device->TestCooperativeLevel();
  if (SUCCEEDED(level)) {
    const DWORD elapsed = GetTickCount() - m_startTick;
    m_elapsed = elapsed;
    PrepareFrame(elapsed);
    Render(elapsed);
    FinishFrame(elapsed);
  } else if (level == D3DERR_DEVICENOTRESET && !IsResetPending()) {
    // Once per loss: the window's thread resets the device, or this thread when there is no window.
    SetResetPending(TRUE);
    HWND target = m_notifyWindow ? HWND(m_notifyWindow) : GetFocusWindow();
    // Posted, not sent: the reset may stop this thread, which could not end while waiting for a
    // sent message to return.
    if (!target || !PostMessage(target, kResetMessage, 0, reinterpret_cast<LPARAM>(this))) ResetDevice();
  }
}
