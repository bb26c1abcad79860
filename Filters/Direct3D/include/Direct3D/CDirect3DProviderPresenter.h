// A Direct3D provider with a periodic render thread: each period PrepareFrame, Render and
// FinishFrame run with the milliseconds since the presenter started.
#pragma once

#include <MediaRuntime/CDirect3DProvider.h>
#include <MediaRuntime/CThread.h>
#include <User/WinUser.h>

#include <atomic>

class CDirect3DProviderPresenter : public CDirect3DProvider {
 public:
  class CPresenterThread : public CThread {
   public:
    CPresenterThread(CDirect3DProviderPresenter* presenter, DWORD period)
        : CThread(L"PresenterThread", period, FALSE), m_presenter(presenter) {}

    // Whether the caller runs on this thread.
    BOOL IsCurrentThread() const { return m_threadId == GetCurrentThreadId(); }

   protected:
    void OnThreadStart() override { m_threadId = GetCurrentThreadId(); }
    void DoWork(LPVOID) override { m_presenter->RenderStep(); }

   private:
    CDirect3DProviderPresenter* m_presenter;
    std::atomic<DWORD> m_threadId{0};
  };

  // Posted to the notify window (lParam: the presenter) when the device needs a reset.
  static const UINT kResetMessage = 0x700;

  CDirect3DProviderPresenter(LPUNKNOWN owner, double frameRate, HRESULT* phr = nullptr);
  ~CDirect3DProviderPresenter() override;

  HRESULT StartPresenter();
  HRESULT StopPresenter();
  BOOL IsPresenterRunning() const;
  // Whether the caller is the render thread (which cannot stop itself).
  BOOL IsOnRenderThread() const { return m_thread && m_thread->IsCurrentThread(); }
  void SetFrameRate(double frameRate) { m_frameRate = frameRate; }
  double GetFrameRate() const { return m_frameRate; }
  // The window that resets the device on its own thread; null leaves it to the focus window, and
  // without either the render thread resets the device itself.
  void SetNotifyWindow(HWND window) { m_notifyWindow = window; }
  HWND GetNotifyWindow() const { return m_notifyWindow; }
  using CDirect3DProvider::ResetDevice;

  virtual void Render(DWORD /*elapsed*/) {}
  virtual void PrepareFrame(DWORD /*elapsed*/) {}
  virtual void FinishFrame(DWORD /*elapsed*/) {}

  // One cycle of the render thread.
  void RenderStep();

 protected:
  std::atomic<HWND> m_notifyWindow{nullptr};
  double m_frameRate;
  CPresenterThread* m_thread = nullptr;
  std::atomic<DWORD> m_startTick{0};
  std::atomic<DWORD> m_elapsed{0};
};
