/*
 * Keeps a video window on a thread of its own and lets other threads drive it through messages to
 * a hidden control window. Create starts that thread, waits until the control window exists and
 * sends the settings; the thread compares them with those last applied and adjusts or remakes the
 * video window. Present stores a picture and draws it on the caller's thread, while WM_PAINT draws
 * the same stored picture on the window thread. m_threadLock guards the thread's state, m_lock the
 * video window and its settings, m_pictureLock the picture pointer. The destructor destroys the
 * video window first, then ends the loop and waits for the thread.
 */
#include "CVideoWindow.h"

#include <Win32/DebugApi.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "WindowLayer.h"

namespace {

constexpr wchar_t kVideoClass[] = L"VideoRenderer";
constexpr wchar_t kControlClass[] = L"VideoRendererControl";

// Requests to the window thread, sent to its control window.
constexpr UINT kApply = WM_APP + 1;       // lParam: const VideoWindowSettings*
constexpr UINT kDestroy = WM_APP + 2;     // the video window goes
constexpr UINT kQuit = WM_APP + 3;        // the thread ends
constexpr UINT kForeground = WM_APP + 4;

constexpr LONG kDefaultChildStyle = WS_CHILD | WS_CLIPSIBLINGS;
constexpr LONG kDefaultTopStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

bool IsInput(UINT message) {
  return (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || message == WM_KEYDOWN || message == WM_KEYUP ||
         message == WM_CHAR || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

// The style the window gets: a child keeps WS_CHILD and never WS_POPUP; a top-level window never WS_CHILD.
DWORD EffectiveStyle(const VideoWindowSettings& s, bool child) {
  // Dropped so that a new window starts hidden; Rebuild shows it once it is sized and stored.
  LONG style = s.style & ~WS_VISIBLE;
  if (child) {
    // With an owner set, 0x06CF0000 becomes 0x46800000: the caption and sizing frame go, while the
    // clipping bit and the border bit (part of WS_CAPTION) stay.
    if (!(style & WS_CHILD)) style = kDefaultChildStyle | (style & (WS_CLIPCHILDREN | WS_BORDER));
    return static_cast<DWORD>(style & ~WS_POPUP);
  }
  if (style & WS_CHILD) style = kDefaultTopStyle;
  return static_cast<DWORD>(style);
}

// Both classes share one procedure, which tells the windows apart by handle. The registration runs
// once per process, however many renderers there are.
void RegisterClasses(const WindowLayer& w, WNDPROC proc) {
  static std::once_flag once;
  std::call_once(once, [&w, proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kVideoClass;
    w.RegisterClassExW(&wc);
    wc.lpszClassName = kControlClass;
    w.RegisterClassExW(&wc);
  });
}

}  // namespace

CVideoWindow::CVideoWindow(std::function<void()> onClose) : m_layer(WindowLayer::Get()), m_onClose(std::move(onClose)) {}

CVideoWindow::~CVideoWindow() { Stop(); }

bool CVideoWindow::Create(const VideoWindowSettings& settings) {
  if (!m_layer) return false;
  {
    std::unique_lock<std::mutex> guard(m_threadLock);
    if (!m_thread.joinable()) {
      RegisterClasses(*m_layer, WindowProc);
      m_thread = std::thread([this] { ThreadMain(); });
      // The wait gives up m_threadLock, which ThreadMain needs to report. A control window that
      // cannot be made ends the wait at once through m_finished.
      if (!m_threadChanged.wait_for(guard, std::chrono::seconds(10), [this] { return m_ready || m_finished; }) ||
          !m_control)
        return false;
    }
  }
  Apply(settings);
  return true;
}

// Returns only after the window thread has handled the settings, so passing a pointer to the
// caller's struct needs no copy.
void CVideoWindow::Apply(const VideoWindowSettings& settings) {
  HWND control;
  {
    // Only the handle is read under the lock. Holding it across the send would block ThreadMain,
    // which takes the same lock when it ends.
    std::lock_guard<std::mutex> guard(m_threadLock);
    control = m_ready && !m_finished ? m_control : nullptr;
  }
  // Sent: a waiting caller still handles what the window thread sends to it.
  if (control) m_layer->SendMessageW(control, kApply, 0, reinterpret_cast<LPARAM>(&settings));
}

// Posted, so the caller does not wait and the lock can stay held. A child window ignores the
// request.
void CVideoWindow::BringToFront() {
  std::lock_guard<std::mutex> guard(m_threadLock);
  if (m_ready && !m_finished && m_control) m_layer->PostMessageW(m_control, kForeground, 0, 0);
}

void CVideoWindow::Present(std::shared_ptr<const VideoPicture> picture) {
  {
    // Stored before the window is looked at, so a window that is hidden or not yet made paints
    // this picture later.
    std::lock_guard<std::mutex> guard(m_pictureLock);
    m_picture = std::move(picture);
  }
  // Held while drawing: DestroyVideo must take this lock to clear m_video before it destroys the
  // window, so the handle stays valid until ReleaseDC.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_video || !m_layer->IsWindowVisible(m_video)) return;
  HDC dc = m_layer->GetDC(m_video);
  if (!dc) return;
  Draw(dc);
  m_layer->ReleaseDC(m_video, dc);
}

void CVideoWindow::Stop() {
  HWND control;
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    if (!m_thread.joinable()) return;
    control = m_ready && !m_finished ? m_control : nullptr;
  }
  // Sent, not posted: while the window goes, the window layer may send to this thread's windows (the
  // owner), and a sending thread answers them. After these only the hidden control window is left.
  if (control) {
    m_layer->SendMessageW(control, kDestroy, 0, 0);
    // This only posts the quit message, so the send returns before the loop has ended; hence the
    // wait for m_finished below.
    m_layer->SendMessageW(control, kQuit, 0, 0);
  }
  // The thread may still send to this thread's windows on its way out: answer while waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::unique_lock<std::mutex> guard(m_threadLock);
  while (!m_finished && std::chrono::steady_clock::now() < deadline) {
    if (m_threadChanged.wait_for(guard, std::chrono::milliseconds(10), [this] { return m_finished; })) break;
    // Released because PeekMessageW can run this thread's window procedures. PM_NOREMOVE delivers
    // sent messages but leaves posted ones for the thread's own loop.
    guard.unlock();
    MSG message;
    m_layer->PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    guard.lock();
  }
  if (m_finished) {
    guard.unlock();
    m_thread.join();
  } else {
    OutputDebugStringW(L"Video Renderer: the window thread did not stop within 5 s; leaving it\n");
    // Destroying a std::thread that is still joinable would terminate the program.
    m_thread.detach();
  }
}

void CVideoWindow::ThreadMain() {
  // A window belongs to the thread that creates it, so both windows are made here. While this call
  // runs m_control is still null, so creation messages pass through VideoMessage to
  // DefWindowProcW.
  HWND control = m_layer->CreateWindowExW(0, kControlClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, this);
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_control = control;
    m_ready = control != nullptr;
    m_finished = control == nullptr;
  }
  m_threadChanged.notify_all();
  if (!control) return;
  MSG message;
  // Zero means WM_QUIT and -1 an error; both end the loop.
  while (m_layer->GetMessageW(&message, nullptr, 0, 0) > 0) {
    m_layer->TranslateMessage(&message);
    m_layer->DispatchMessageW(&message);
  }
  // Does nothing after kDestroy, but removes the window when the loop ended another way.
  DestroyVideo();
  if (m_layer->IsWindow(control)) m_layer->DestroyWindow(control);
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_finished = true;
  }
  m_threadChanged.notify_all();
}

LRESULT CALLBACK CVideoWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowLayer* w = WindowLayer::Get();
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    w->SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  // The object pointer comes from the last CreateWindowExW argument. Messages that arrive before
  // WM_NCCREATE find none and get default handling.
  auto* self = reinterpret_cast<CVideoWindow*>(w->GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return w->DefWindowProcW(hwnd, message, wParam, lParam);
  return hwnd == self->m_control ? self->ControlMessage(hwnd, message, wParam, lParam)
             : self->VideoMessage(hwnd, message, wParam, lParam);
}

LRESULT CVideoWindow::ControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kApply:
      ApplyOnThread(*reinterpret_cast<const VideoWindowSettings*>(lParam));
      return 0;
    case kDestroy:
      DestroyVideo();
      return 0;
    case kForeground:
      if (m_video && !m_child) m_layer->SetForegroundWindow(m_video);
      return 0;
    case kQuit:
      m_layer->PostQuitMessage(0);
      return 0;
    default:
      return m_layer->DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CVideoWindow::VideoMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsInput(message)) {
    // Copied so that the lock is free before the message goes on. With a drain the window does no
    // default handling of input, so Alt+F4, for example, does not close it here.
    HWND drain;
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      drain = m_applied.drain;
    }
    if (drain) {
      m_layer->PostMessageW(drain, message, wParam, lParam);
      return 0;
    }
    return m_layer->DefWindowProcW(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_SETCURSOR:
      return TRUE;  // the cursor stays; the owner on another thread is not asked
    case WM_ERASEBKGND:
      return 1;  // the picture and the border cover the whole client area
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even when nothing is drawn; without them the area stays
      // invalid and WM_PAINT keeps coming.
      HDC dc = m_layer->BeginPaint(hwnd, &ps);
      {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (dc && hwnd == m_video) Draw(dc);
      }
      m_layer->EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      // Closing hides the window and tells the graph that the user ended it.
      m_layer->ShowWindow(hwnd, SW_HIDE);
      {
        // Recorded so that a later Apply asking for a visible window sees a difference and shows
        // it again.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_applied.visible = false;
      }
      if (m_onClose) m_onClose();
      return 0;
    default:
      return m_layer->DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// The window thread alone changes m_video, so it reads it without the lock; it takes the lock only to
// change it and its settings, never while the window layer may wait for another thread.
void CVideoWindow::ApplyOnThread(const VideoWindowSettings& s) {
  // An owner handle that is no longer a window counts as none, which gives a top-level window.
  const bool child = s.owner && m_layer->IsWindow(s.owner);
  // A missing window also leads here, so each Apply retries a creation that failed.
  if (!m_video || child != m_child || (child && s.owner != m_applied.owner)) {
    Rebuild(s);
    return;
  }
  if (s.caption != m_applied.caption) m_layer->SetWindowTextW(m_video, s.caption.c_str());
  if (s.style != m_applied.style) m_layer->SetWindowLongW(m_video, GWL_STYLE, static_cast<LONG>(EffectiveStyle(s, child)));
  if (s.styleEx != m_applied.styleEx) m_layer->SetWindowLongW(m_video, GWL_EXSTYLE, s.styleEx);
  if (s.left != m_applied.left || s.top != m_applied.top || s.width != m_applied.width ||
      s.height != m_applied.height || s.fitClient != m_applied.fitClient)
    Place(m_video, s, child, 0);
  if (s.visible != m_applied.visible) m_layer->ShowWindow(m_video, s.visible ? (child ? SW_SHOWNA : SW_SHOW) : SW_HIDE);
  if (s.border != m_applied.border) m_layer->InvalidateRect(m_video, nullptr, FALSE);
  // Stored last, since the comparisons above need the old values. A new drain takes effect through
  // this alone.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_applied = s;
}

void CVideoWindow::Place(HWND video, const VideoWindowSettings& s, bool child, UINT flags) {
  LONG width = s.width, height = s.height;
  if (s.fitClient && !child) {
    // The frame and caption come on top of the client size.
    RECT client{};
    // Sizes the whole window first to measure its frame. For 320x240 with a resulting client area
    // of 304x201, the final size is 320 + 16 = 336 by 240 + 39 = 279.
    m_layer->SetWindowPos(video, nullptr, 0, 0, s.width, s.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_layer->GetClientRect(video, &client);
    width += s.width - client.right;
    height += s.height - client.bottom;
  }
  m_layer->SetWindowPos(video, nullptr, s.left, s.top, width, height, flags | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CVideoWindow::DestroyVideo() {
  HWND old;
  {
    // The handle is cleared under the lock so Present stops using it; the destruction follows
    // outside, as it sends messages and may wait for other threads.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    old = m_video;
    m_video = nullptr;
  }
  if (old) m_layer->DestroyWindow(old);
}

void CVideoWindow::Rebuild(const VideoWindowSettings& s) {
  DestroyVideo();
  const bool child = s.owner && m_layer->IsWindow(s.owner);
  HWND video = m_layer->CreateWindowExW(static_cast<DWORD>(s.styleEx), kVideoClass, s.caption.c_str(),
                                        EffectiveStyle(s, child), s.left, s.top, std::max<LONG>(s.width, 1),
                                        std::max<LONG>(s.height, 1), child ? s.owner : nullptr, nullptr, nullptr, this);
  if (!video) OutputDebugStringW(L"Video Renderer: the video window could not be made\n");
  else if (s.fitClient && !child) Place(video, s, child, SWP_NOMOVE);
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Stored even when creation failed: m_video is then null and Present draws nothing.
    m_video = video;
    m_child = child;
    m_applied = s;
  }
  // Shown only after m_video is set, because WM_PAINT skips a window that is not m_video.
  // SW_SHOWNA leaves the activation as it is.
  if (video && s.visible) m_layer->ShowWindow(video, child ? SW_SHOWNA : SW_SHOW);
}

// The caller holds m_lock, which keeps m_video and the border colour steady here.
void CVideoWindow::Draw(HDC dc) {
  RECT client{};
  m_layer->GetClientRect(m_video, &client);
  std::shared_ptr<const VideoPicture> picture;
  {
    std::lock_guard<std::mutex> guard(m_pictureLock);
    // The copied pointer keeps the picture alive through the blit even if Present replaces it
    // meanwhile.
    picture = m_picture;
  }
  HBRUSH border = m_layer->CreateSolidBrush(m_applied.border);
  if (!picture) {
    m_layer->FillRect(dc, &client, border);
    m_layer->DeleteObject(border);
    return;
  }
  const VideoPicture& p = *picture;
  const RECT d = p.defaultDestination ? client : p.destination;
  // The border around the destination.
  const RECT bands[] = {{client.left, client.top, client.right, d.top},
                        {client.left, d.bottom, client.right, client.bottom},
                        {client.left, d.top, d.left, d.bottom},
                        {d.right, d.top, client.right, d.bottom}};
  // For a 400x300 client and a destination from (50,30) to (350,270), the bands are 400x30 above
  // and below and 50x240 at each side. The default destination leaves all four empty.
  for (const RECT& band : bands)
    if (band.right > band.left && band.bottom > band.top) m_layer->FillRect(dc, &band, border);
  m_layer->DeleteObject(border);
  BITMAPINFO info{};
  info.bmiHeader = p.header;
  // Source rows 10 to 100 of a bottom-up picture 240 rows high give sy = 240 - 100 = 140;
  // top-down, sy is 10.
  const LONG pictureHeight = p.header.biHeight < 0 ? -p.header.biHeight : p.header.biHeight;
  // A bottom-up picture counts the source's rows from its bottom.
  const LONG sy = p.header.biHeight > 0 ? pictureHeight - p.source.bottom : p.source.top;
  // Shrinking then drops surplus rows and columns instead of combining their colours, as the
  // default mode does.
  m_layer->SetStretchBltMode(dc, COLORONCOLOR);
  m_layer->StretchDIBits(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, p.source.left, sy,
                         p.source.right - p.source.left, p.source.bottom - p.source.top, p.bits.data(), &info,
                         DIB_RGB_COLORS, SRCCOPY);
}
