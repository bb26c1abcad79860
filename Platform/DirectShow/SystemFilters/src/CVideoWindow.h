// The Video Renderer's window: a top-level "ActiveMovie Window" or a child of the owner window, living
// on a thread of its own with a message loop. Pictures are drawn scaled into the window with
// StretchDIBits as they arrive and again when the window is painted; mouse and keyboard messages go to
// the message drain window.
#pragma once

#include <User/WinUser.h>
#include <Win32/BitmapInfo.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct WindowLayer;

struct VideoWindowSettings {
  std::wstring caption;
  LONG style = 0;
  LONG styleEx = 0;
  bool visible = false;
  LONG left = 0, top = 0, width = 0, height = 0;
  bool fitClient = false;  // a top-level window's client area (not the whole window) gets the size
  HWND owner = nullptr;
  HWND drain = nullptr;
  COLORREF border = 0;
};

// A picture ready for StretchDIBits (RGB32 or RGB24, bottom-up or top-down as its header says).
struct VideoPicture {
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> bits;
  RECT source{};       // in picture coordinates, from the top
  RECT destination{};  // in the window's client area
  bool defaultDestination = true;  // fills the client area
};

class CVideoWindow {
 public:
  // onClose runs when the user closes the top-level window.
  explicit CVideoWindow(std::function<void()> onClose);
  ~CVideoWindow();
  CVideoWindow(const CVideoWindow&) = delete;
  CVideoWindow& operator=(const CVideoWindow&) = delete;

  // False when the program has no window layer: nothing is ever shown.
  bool Available() const { return m_layer != nullptr; }
  // Starts the window thread and makes the window with the settings; false without a window layer.
  bool Create(const VideoWindowSettings& settings);
  // Brings the window to the settings (a new owner makes a new window); nothing before Create.
  void Apply(const VideoWindowSettings& settings);
  // Keeps the picture and draws it at once when the window is visible.
  void Present(std::shared_ptr<const VideoPicture> picture);
  void BringToFront();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT VideoMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void ThreadMain();
  void ApplyOnThread(const VideoWindowSettings& settings);
  void Rebuild(const VideoWindowSettings& settings);
  void DestroyVideo();
  void Place(HWND video, const VideoWindowSettings& settings, bool child, UINT flags);
  void Draw(HDC dc);
  void Stop();

  const WindowLayer* m_layer;
  std::function<void()> m_onClose;
  std::thread m_thread;
  std::mutex m_threadLock;
  std::condition_variable m_threadChanged;
  bool m_ready = false;
  bool m_finished = false;
  HWND m_control = nullptr;  // receives the requests of other threads

  std::recursive_mutex m_lock;  // the window, its settings and the picture
  HWND m_video = nullptr;
  bool m_child = false;
  VideoWindowSettings m_applied;
  std::mutex m_pictureLock;
  std::shared_ptr<const VideoPicture> m_picture;
};
