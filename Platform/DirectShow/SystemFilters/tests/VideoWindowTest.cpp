// The Video Renderer's window in a program with a window layer: a child of the owner at the set
// position, pictures drawn upright, input passed to the drain window, hiding, and the window gone with
// the owner link and the filter.
#include <DirectShow/Control.h>
#include <SystemFilters/SystemFilterIds.h>
#include <User/InputInjection.h>
#include <User/WinUser.h>
#include <User/WindowSurface.h>
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "GraphHelpers.h"
#include "TestMedia.h"
#include "TestPushSource.h"

using namespace systest;

namespace {

// Tells the timer of WaitForMessage apart from other timers of the same window.
constexpr UINT_PTR kGiveUpTimer = 77;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// When both tests run in one process, the second registration fails because the class already
// exists. The result is ignored, as CreateWindowExW can use the class from the first call.
HWND MakeOwner() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = L"VideoWindowTestOwner";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, L"VideoWindowTestOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 50, 40,
                               320, 240, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(owner, SW_SHOW);
  return owner;
}


// Waits for a message to the window, with a timer as the bound.
bool WaitForMessage(HWND hwnd, UINT wanted, MSG* out) {
  // GetMessageW blocks while the queue is empty, so the timer's message is what ends the wait
  // after 10 seconds.
  SetTimer(hwnd, kGiveUpTimer, 10000, nullptr);
  MSG msg;
  bool found = false;
  // Stops on WM_QUIT (0) and on an error (-1) as well.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The wanted message is handed to the caller and not dispatched. Others are dispatched, so the
    // windows go on working during the wait.
    if (msg.hwnd == hwnd && msg.message == wanted) {
      *out = msg;
      found = true;
      break;
    }
    if (msg.hwnd == hwnd && msg.message == WM_TIMER && msg.wParam == kGiveUpTimer) break;
    DispatchMessageW(&msg);
  }
  KillTimer(hwnd, kGiveUpTimer);
  return found;
}

// The renderer's top-level window, when there is one.
HWND FindRendererWindow(HWND anyTopLevel) {
  // Walks the siblings of a top-level window, so a renderer window that is a child of some owner
  // is not found.
  for (HWND w = GetWindow(anyTopLevel, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    if (std::wstring(name) == L"VideoRenderer") return w;
  }
  return nullptr;
}

// Follows one renderer window through its life with an owner: set up, played to the end, clicked,
// replayed at double size, hidden and detached. The steps build on each other, as later checks
// reuse the child handle and the origin found earlier.
TEST(VideoWindow, ChildOfTheOwnerShowsPicturesAndPassesInput) {
  const HWND owner = MakeOwner();
  ASSERT_NE(owner, nullptr);
  PushSettings settings;
  settings.frames = 3;
  settings.audio = false;
  // 10 ms per frame, so the three pictures play in about 30 ms.
  settings.frameTime = 100000;
  // Created outside the block, so that this reference outlives the graph and its release at the
  // end can show that nobody else holds the filter.
  IBaseFilter* renderer = CreateFilter(CLSID_VideoRenderer);
  ASSERT_NE(renderer, nullptr);
  {
    TestGraph graph;
    IBaseFilter* source = AsFilter(new CTestPushSource(settings));
    ASSERT_EQ(graph.builder->AddFilter(source, L"Pattern"), S_OK);
    ASSERT_EQ(graph.builder->AddFilter(renderer, L"Video Renderer"), S_OK);
    IPin* out = FindPin(source, PINDIR_OUTPUT);
    IPin* in = FindPin(renderer, PINDIR_INPUT);
    ASSERT_EQ(graph.builder->Connect(out, in), S_OK);
    out->Release();
    in->Release();

    // The window set-up the program makes after building a graph.
    IVideoWindow* window = nullptr;
    ASSERT_EQ(graph.builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
    EXPECT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(owner)), S_OK);
    EXPECT_EQ(window->put_MessageDrain(reinterpret_cast<OAHWND>(owner)), S_OK);
    // A style with a scroll bar must be refused. The next call sets the same style without it.
    EXPECT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_VSCROLL), E_INVALIDARG);
    EXPECT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
    EXPECT_EQ(window->SetWindowPosition(10, 6, settings.width, settings.height), S_OK);
    EXPECT_EQ(window->put_AutoShow(-1), S_OK);
    EXPECT_EQ(window->put_Visible(-1), S_OK);

    const HWND child = GetWindow(owner, GW_CHILD);
    ASSERT_NE(child, nullptr);
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    EXPECT_EQ(std::wstring(name), L"VideoRenderer");
    EXPECT_EQ(GetParent(child), owner);
    EXPECT_TRUE(IsWindowVisible(child));
    RECT r;
    GetWindowRect(child, &r);
    // Treats the RECT as two points and turns both corners from screen into owner client
    // coordinates, where the position was set.
    MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right - r.left, settings.width);
    EXPECT_EQ(r.bottom - r.top, settings.height);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // Completion comes after the last picture, which then stays in the window to be compared.
    ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 20000));

    // The client area shows the last picture, top row first.
    POINT origin{0, 0};
    // The child's pixels are read from the owner's surface, which starts at the corner of the
    // owner's window including its frame. The offset is therefore the child's screen origin less
    // the corner of ownerRect.
    ClientToScreen(child, &origin);
    RECT ownerRect;
    GetWindowRect(owner, &ownerRect);
    // A copy, so that later drawing can't change the pixels being compared.
    const QImage pixels = WindowSurface(owner)->Memory().copy();
    // Counting the mismatches gives one failure instead of up to 3072 for a 64x48 picture.
    int wrong = 0;
    for (int y = 0; y < settings.height; ++y)
      for (int x = 0; x < settings.width; ++x) {
        const QRgb p = pixels.pixel(origin.x - ownerRect.left + x, origin.y - ownerRect.top + y);
        // Alpha is masked out. The last of three frames is number 2.
        wrong += (p & 0xFFFFFF) != (PatternPixel(settings.frames - 1, x, y) & 0xFFFFFF);
      }
    EXPECT_EQ(wrong, 0);

    // A click in the picture reaches the drain in the video window's client coordinates.
    POINT click{origin.x + 5, origin.y + 7};
    InjectMouse(WM_LBUTTONDOWN, click);
    MSG forwarded{};
    // The message arrives at the owner but must still carry 5, 7. In the owner's own client
    // coordinates the same point would be 15, 13.
    ASSERT_TRUE(WaitForMessage(owner, WM_LBUTTONDOWN, &forwarded));
    EXPECT_EQ(GET_X_LPARAM(forwarded.lParam), 5);
    EXPECT_EQ(GET_Y_LPARAM(forwarded.lParam), 7);
    InjectMouse(WM_LBUTTONUP, click);

    // A larger window shows the picture scaled: the first picture again after a restart, twice the size.
    graph.control->Stop();
    // The top left corner stays at 10, 6, so the origin measured before still holds.
    EXPECT_EQ(window->SetWindowPosition(10, 6, 2 * settings.width, 2 * settings.height), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    OAFilterState state;
    // Pause may return before the change is complete. GetState waits up to 10 seconds for it, and
    // a renderer is fully paused only once it has a picture, here frame 0 again.
    EXPECT_EQ(graph.control->GetState(10000, &state), S_OK);
    const QImage scaled = WindowSurface(owner)->Memory().copy();
    wrong = 0;
    for (int y = 0; y < 2 * settings.height; ++y)
      for (int x = 0; x < 2 * settings.width; ++x) {
        const QRgb p = scaled.pixel(origin.x - ownerRect.left + x, origin.y - ownerRect.top + y);
        // Each picture pixel must fill a 2x2 block without smoothing: window columns 6 and 7 both
        // show picture column 3.
        wrong += (p & 0xFFFFFF) != (PatternPixel(0, x / 2, y / 2) & 0xFFFFFF);
      }
    EXPECT_EQ(wrong, 0);

    EXPECT_EQ(window->put_Visible(0), S_OK);
    EXPECT_FALSE(IsWindowVisible(child));
    graph.control->Stop();

    // As the program frees its graph: hidden, no owner, released.
    EXPECT_EQ(window->put_Owner(0), S_OK);
    // Taking the owner away must destroy the child window itself, not just hide it.
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetWindow(owner, GW_CHILD), nullptr);
    window->Release();
    source->Release();
  }
  // 0 means that the graph has dropped its references and this was the last one, so the filter is
  // gone and its window must be too.
  EXPECT_EQ(renderer->Release(), 0u);
  // The search starts from the owner, which therefore has to be destroyed after it.
  EXPECT_EQ(FindRendererWindow(owner), nullptr);
  DestroyWindow(owner);
}

// Without an owner the renderer has a top-level window of its own. It exists but is hidden once
// the pins are connected, and pausing brings it up without a call to put_Visible.
TEST(VideoWindow, WithoutOwnerAPausedGraphShowsItsOwnWindow) {
  const HWND other = MakeOwner();  // any top-level window, to walk the list from
  PushSettings settings;
  settings.frames = 2;
  settings.audio = false;
  IBaseFilter* renderer = CreateFilter(CLSID_VideoRenderer);
  ASSERT_NE(renderer, nullptr);
  {
    TestGraph graph;
    IBaseFilter* source = AsFilter(new CTestPushSource(settings));
    ASSERT_EQ(graph.builder->AddFilter(source, L"Pattern"), S_OK);
    ASSERT_EQ(graph.builder->AddFilter(renderer, L"Video Renderer"), S_OK);
    IPin* out = FindPin(source, PINDIR_OUTPUT);
    IPin* in = FindPin(renderer, PINDIR_INPUT);
    ASSERT_EQ(graph.builder->Connect(out, in), S_OK);
    out->Release();
    in->Release();
    const HWND video = FindRendererWindow(other);
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(IsWindowVisible(video));
    wchar_t caption[64] = {};
    GetWindowTextW(video, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"ActiveMovie Window");
    EXPECT_EQ(GetParent(video), nullptr);

    // AutoShow: pausing shows the window with the first picture, upright and the picture's size.
    graph.control->Pause();
    OAFilterState state;
    // Waits for the pause to complete, so that the first picture has arrived before visibility and
    // pixels are checked.
    EXPECT_EQ(graph.control->GetState(10000, &state), S_OK);
    EXPECT_TRUE(IsWindowVisible(video));
    RECT client;
    GetClientRect(video, &client);
    // The client area must match the picture, so the window's frame lies outside it and no scaling
    // takes place.
    EXPECT_EQ(client.right, settings.width);
    EXPECT_EQ(client.bottom, settings.height);
    POINT origin{0, 0};
    ClientToScreen(video, &origin);
    RECT frame;
    GetWindowRect(video, &frame);
    // This window has a surface of its own, so the offset is taken from its own window corner.
    const QImage pixels = WindowSurface(video)->Memory().copy();
    int wrong = 0;
    for (int y = 0; y < settings.height; ++y)
      for (int x = 0; x < settings.width; ++x)
        wrong += (pixels.pixel(origin.x - frame.left + x, origin.y - frame.top + y) & 0xFFFFFF) !=
                 (PatternPixel(0, x, y) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
    graph.control->Stop();
    source->Release();
  }
  EXPECT_EQ(renderer->Release(), 0u);
  EXPECT_EQ(FindRendererWindow(other), nullptr);
  DestroyWindow(other);
}

// Asks the input pin about formats directly, with no graph or connection. CTestVideoSink would
// refuse the negative height used here.
TEST(VideoWindow, TopDownPicturesAreAccepted) {
  IBaseFilter* renderer = CreateFilter(CLSID_VideoRenderer);
  ASSERT_NE(renderer, nullptr);
  IPin* in = FindPin(renderer, PINDIR_INPUT);
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB32);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = 32;
  vih->bmiHeader.biHeight = -16;  // top-down
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 32;
  EXPECT_EQ(in->QueryAccept(&mt), S_OK);
  // vih points into the format block of mt, so this changes the type that the next QueryAccept
  // sees.
  vih->bmiHeader.biBitCount = 24;
  EXPECT_NE(in->QueryAccept(&mt), S_OK);  // the depth must match the subtype
  // The pin goes first, as a reference still held on it could keep the filter alive and its count
  // above 0.
  in->Release();
  EXPECT_EQ(renderer->Release(), 0u);
}

}  // namespace
