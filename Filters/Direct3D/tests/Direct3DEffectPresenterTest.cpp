/*
 * Tests the effect presenter's drawing, its camera, its callbacks and its recovery from a lost
 * device. The fixture gives it an 8 by 8 input and a 64 by 64 output. The picture test draws by
 * hand on its own thread, while the callback and device-loss tests start the render thread and
 * wait with time limits, so a missing frame fails the test and does not hang it.
 */
#include <gtest/gtest.h>

#include <Direct3D/CDirect3DEffectPresenter.h>
#include <Direct3D9/McDeviceLoss.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Packs a surface of 32-bit pixels into one array, so pixel (x, y) is at y * width + x. Rows are
// found through the pitch, which can be larger than width * 4. A failed lock gives an empty array.
std::vector<DWORD> Read(IDirect3DSurface9* s) {
  D3DSURFACE_DESC d;
  s->GetDesc(&d);
  D3DLOCKED_RECT lr;
  std::vector<DWORD> out;
  if (FAILED(s->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return out;
  for (UINT y = 0; y < d.Height; ++y) {
    const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
    out.insert(out.end(), row, row + d.Width);
  }
  s->UnlockRect();
  return out;
}

class EffectPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sizes come before EnsureDevice, as the texture and target are created with them.
    presenter.SetInputSize(8, 8);
    presenter.SetOutputSize(64, 64);
    device = presenter.EnsureDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &input, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &output, nullptr),
              D3D_OK);
    // Top half green, bottom half red.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(input->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = y < 4 ? 0xFF00FF00 : 0xFFFF0000;
    input->UnlockRect();
  }
  void TearDown() override {
    // A failed assertion can end SetUp early, and TearDown still runs; the surfaces not yet made
    // are then null.
    if (input) input->Release();
    if (output) output->Release();
  }

  CDirect3DEffectPresenter presenter{nullptr, 50.0};
  // Borrowed from the presenter, so TearDown does not release it.
  IDirect3DDevice9* device = nullptr;
  IDirect3DSurface9* input = nullptr;
  IDirect3DSurface9* output = nullptr;
};

TEST_F(EffectPresenterTest, DrawsTheInputPictureAsAQuadThroughTheCamera) {
  EXPECT_EQ(presenter.GetOutputSurface(nullptr), E_FAIL);
  EXPECT_EQ(presenter.SetInputSurface(nullptr), E_FAIL);
  ASSERT_EQ(presenter.SetInputSurface(input), D3D_OK);
  // No render thread runs here, so the frame is complete when Render returns and no wait is
  // needed.
  presenter.Render(0);
  ASSERT_EQ(presenter.GetOutputSurface(output), D3D_OK);
  const std::vector<DWORD> out = Read(output);
  ASSERT_EQ(out.size(), 64u * 64u);
  // The quad's texture coordinates put the picture's first row at the bottom of the world.
  EXPECT_EQ(out[56 * 64 + 32], 0xFF00FF00u);
  // Index 8 * 64 + 32 = 544 is column 32 of row 8, near the top, where the picture's red lower
  // half appears.
  EXPECT_EQ(out[8 * 64 + 32], 0xFFFF0000u);
  size_t drawn = 0;
  for (DWORD p : out) {
    if (p != 0xFF0000FFu) ++drawn;  // the background is opaque blue
    EXPECT_EQ(p >> 24, 0xFFu);
  }
  // With whole numbers, 4096 * 9 / 10 is 3686: more pixels than that must differ from the
  // background.
  EXPECT_GT(drawn, out.size() * 9 / 10);  // the quad fills nearly the whole view
}

TEST_F(EffectPresenterTest, ProjectionKeepsTheQuadBetweenTheNearAndFarPlanes) {
  D3DXMATRIX view, projection;
  CDirect3DEffectPresenter::CameraMatrices(&view, &projection);
  // Multiplies a row vector by view and then projection, as Direct3D does, and divides z by w. The
  // result is 0 on the near plane and 1 on the far one; the quad's centre, about 10.05 from the
  // eye, gives roughly 0.95.
  auto depth = [&](float x, float y, float z) {
    const float v[4] = {x, y, z, 1};
    float t[4] = {}, c[4] = {};
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) t[j] += v[k] * view.m[k][j];
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) c[j] += t[k] * projection.m[k][j];
    return c[2] / c[3];
  };
  // A near plane of 0 would put every point at depth 1, on the far plane.
  for (float y : {-1.0f, 0.0f, 1.0f}) {
    EXPECT_GT(depth(0, y, 0), 0.0f);
    EXPECT_LT(depth(0, y, 0), 1.0f);
  }
  EXPECT_LT(depth(0, 1, 0), depth(0, -1, 0));  // the top edge is nearer the raised eye
}

// Counts callbacks made on the render thread and lets the test thread wait for them. The mutex
// covers both frames and desc, since the two threads share them.
struct Waiter : CDirect3DEffectPresenter::ISurfaceCallback {
  std::mutex lock;
  std::condition_variable changed;
  int frames = 0;
  D3DSURFACE_DESC desc{};
  void OnSurface(IDirect3DSurface9* s) override {
    std::lock_guard<std::mutex> guard(lock);
    s->GetDesc(&desc);
    ++frames;
    changed.notify_all();
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> guard(lock);
    // The predicate is checked before waiting, so frames that came earlier count too. After 5
    // seconds without enough of them the result is false.
    return changed.wait_for(guard, std::chrono::seconds(5), [&] { return frames >= n; });
  }
};

TEST_F(EffectPresenterTest, RenderThreadHandsTheTargetToTheOutputCallback) {
  Waiter in, out;
  presenter.SetInputCallback(&in);
  presenter.SetOutputCallback(&out);
  ASSERT_EQ(presenter.StartPresenter(), S_OK);
  EXPECT_TRUE(presenter.IsPresenterRunning());
  EXPECT_TRUE(in.WaitFor(2));
  EXPECT_TRUE(out.WaitFor(2));
  presenter.StopPresenter();
  EXPECT_FALSE(presenter.IsPresenterRunning());
  // Read without the mutex, as the render thread has ended and no longer writes it.
  EXPECT_EQ(in.desc.Width, 8u);
  EXPECT_EQ(out.desc.Width, 64u);
  EXPECT_TRUE(out.desc.Usage & D3DUSAGE_RENDERTARGET);
  // The waiters go out of scope before the fixture's presenter, so it must not keep pointers to
  // them.
  presenter.SetInputCallback(nullptr);
  presenter.SetOutputCallback(nullptr);
}


// Counts its resets and remembers the thread of the last one.
class CResetCountingPresenter : public CDirect3DEffectPresenter {
 public:
  CResetCountingPresenter() : CDirect3DEffectPresenter(nullptr, 100.0) {
    // Auto-reset: each successful wait uses up one signal.
    resetDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~CResetCountingPresenter() override { CloseHandle(resetDone); }
  HRESULT ResetDevice() override {
    resetThread = GetCurrentThreadId();
    HRESULT hr = CDirect3DEffectPresenter::ResetDevice();
    ++resets;
    // Set last, so a test woken by it finds the thread and the new count in place.
    SetEvent(resetDone);
    return hr;
  }
  std::atomic<int> resets{0};
  std::atomic<DWORD> resetThread{0};
  HANDLE resetDone;
};

// Dispatches this thread's messages until the event is set; FALSE when 10 s passed first.
bool PumpUntil(HANDLE event) {
  const DWORD begin = GetTickCount();
  while (GetTickCount() - begin < 10000) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    // The wait is short so that a message posted in the meantime is dispatched within about 5 ms.
    // The reset itself runs inside DispatchMessage, on this thread.
    if (WaitForSingleObject(event, 5) == WAIT_OBJECT_0) return true;
  }
  return false;
}

// A lost device is reset once, on the thread of the notification window, and drawing goes on.
TEST(EffectPresenterNotify, LostDeviceIsResetOnTheWindowsThread) {
  Waiter out;
  {
    // The inner scope destroys the presenter and its window before the class name is checked at
    // the end.
    CResetCountingPresenter presenter;
    presenter.SetInputSize(8, 8);
    presenter.SetOutputSize(16, 16);
    ASSERT_EQ(presenter.CreateNotifyWindow(), S_OK);
    HWND window = presenter.GetNotifyWindow();
    ASSERT_NE(window, nullptr);
    presenter.SetOutputCallback(&out);
    ASSERT_EQ(presenter.StartPresenter(), S_OK);
    // One frame must arrive first, so that the loss strikes a presenter that is already drawing.
    ASSERT_TRUE(out.WaitFor(1));

    IMcDeviceLoss* loss = nullptr;
    ASSERT_EQ(presenter.EnsureDevice()->QueryInterface(IID_IMcDeviceLoss, reinterpret_cast<void**>(&loss)), S_OK);
    loss->MarkLost();
    loss->Release();
    // The render thread finds the loss in its next step and posts the reset to the window, which
    // belongs to this thread, so nothing happens until messages are pumped.
    ASSERT_TRUE(PumpUntil(presenter.resetDone));
    // Several render steps may pass before the message is handled; the pending flag keeps them
    // from asking again.
    EXPECT_EQ(presenter.resets, 1);
    EXPECT_EQ(presenter.resetThread, GetCurrentThreadId());
    EXPECT_EQ(presenter.EnsureDevice()->TestCooperativeLevel(), D3D_OK);
    EXPECT_TRUE(presenter.IsPresenterRunning());
    // Taken after the reset, so earlier frames cannot satisfy the wait that follows.
    int drawn = 0;
    {
      std::lock_guard<std::mutex> guard(out.lock);
      drawn = out.frames;
    }
    EXPECT_TRUE(out.WaitFor(drawn + 2));

    // Without a presenter in the message the window's own one is reset.
    SendMessage(window, CDirect3DProviderPresenter::kResetMessage, 0, 0);
    // SendMessage returns after the window procedure has run, so the second reset is counted
    // without pumping.
    EXPECT_EQ(presenter.resets, 2);
    presenter.StopPresenter();
    presenter.SetOutputCallback(nullptr);
  }
  // The presenter took its window class with it.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PresenterNotify";
  // RegisterClass returns 0 for a name that is still registered, so success shows that the
  // destructor removed the class.
  EXPECT_NE(RegisterClass(&wc), 0);
  UnregisterClass(L"PresenterNotify", wc.hInstance);
}

}  // namespace
