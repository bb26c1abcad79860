// A presenter that draws its input picture as a textured quad into a render target on every period
// of its render thread; callbacks may fill the input texture before and read the target after.
#pragma once

#include <Direct3D9/d3dx9.h>
#include <DirectShow/BaseClasses/CCritSec.h>

#include "Direct3D/CDirect3DProviderPresenter.h"

class CDirect3DEffectPresenter : public CDirect3DProviderPresenter {
 public:
  // Receives the input texture's surface (before a frame) or the render target (after it).
  struct ISurfaceCallback {
    virtual void OnSurface(IDirect3DSurface9* surface) = 0;

   protected:
    ~ISurfaceCallback() = default;
  };

  CDirect3DEffectPresenter(LPUNKNOWN owner, double frameRate, HRESULT* phr = nullptr);
  ~CDirect3DEffectPresenter() override;

  HRESULT SetInputSurface(IDirect3DSurface9* surface);
  HRESULT GetOutputSurface(IDirect3DSurface9* surface);
  // Waits until the render thread has drawn the picture last handed to SetInputSurface; FALSE when
  // the time ran out first.
  BOOL WaitForFrame(DWORD milliseconds);
  void SetInputSize(UINT width, UINT height);
  void SetOutputSize(UINT width, UINT height);
  void SetInputCallback(ISurfaceCallback* callback) { m_inputCallback = callback; }
  void SetOutputCallback(ISurfaceCallback* callback) { m_outputCallback = callback; }

  // Window procedure of the "PresenterNotify" class: the reset message resets the presenter given in
  // lParam, or, when that is 0, the one in the window's user data.
  static LRESULT CALLBACK NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Registers "PresenterNotify" and makes this presenter's notification window on the calling
  // thread, which must dispatch its messages; the destructor destroys it again.
  HRESULT CreateNotifyWindow();

  // The camera the quad is drawn with.
  static void CameraMatrices(D3DXMATRIX* view, D3DXMATRIX* projection);

  HRESULT OnDeviceChanged(IDirect3DDevice9* device) override;
  HRESULT ResetDevice() override;
  void Render(DWORD elapsed) override;
  void PrepareFrame(DWORD elapsed) override;
  void FinishFrame(DWORD elapsed) override;

 protected:
  HRESULT AdjustPresentParameters(IDirect3D9* d3d, UINT* adapter, D3DDEVTYPE* type, DWORD* behaviour,
                                  D3DPRESENT_PARAMETERS* params) override;

 private:
  void ReleaseResources();

  ISurfaceCallback* m_inputCallback = nullptr;
  ISurfaceCallback* m_outputCallback = nullptr;
  UINT m_inputWidth = 0, m_inputHeight = 0;
  UINT m_outputWidth = 0, m_outputHeight = 0;
  CCritSec m_lock;
  IDirect3DVertexBuffer9* m_quad = nullptr;
  IDirect3DTexture9* m_inputTexture = nullptr;
  IDirect3DSurface9* m_renderTarget = nullptr;
  ID3DXRenderToSurface* m_renderToSurface = nullptr;
  // Pictures handed in, and the count the last drawn frame showed; guarded by m_lock.
  ULONGLONG m_inputCount = 0;
  ULONGLONG m_drawnCount = 0;
  HANDLE m_frameDrawn;
  HWND m_ownNotifyWindow = nullptr;
};
