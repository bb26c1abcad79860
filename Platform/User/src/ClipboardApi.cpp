// The clipboard's text, kept in Qt's clipboard (the desktop's) and handed out as global memory.
#include <Com/Stream.h>
#include <Gdi/QtGuiThread.h>
#include <User/WinUser.h>
#include <Win32/StringApi.h>
#include <Win32/WinError.h>
#include <Win32/ProcessThreads.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

namespace {
// The lock guards both fields. An openBy of 0 means nobody has the clipboard open. The text itself
// is not kept here.
struct Clipboard {
  std::mutex lock;
  DWORD openBy = 0;  // thread that has it open
  std::vector<HGLOBAL> handedOut;  // GetClipboardData blocks: valid until the clipboard is closed
};
// Allocated once and never deleted, so it stays usable while other statics are being destroyed at
// exit.
Clipboard& C() {
  static auto* c = new Clipboard;
  return *c;
}

// Takes the lock itself, and std::mutex is not recursive, so callers must not hold it already.
bool OpenHere() {
  std::lock_guard<std::mutex> guard(C().lock);
  return C().openBy == GetCurrentThreadId();
}

// The lambda writes to a local by reference, so this relies on Invoke returning only after the
// lambda has run.
QString Text() {
  QString text;
  QtGuiThread::Invoke([&] { text = QGuiApplication::clipboard()->text(); });
  return text;
}
}  // namespace

extern "C" {
BOOL OpenClipboard(HWND) {
  if (!QtGuiThread::Ensure()) return FALSE;
  std::lock_guard<std::mutex> guard(C().lock);
  // Opening again on the same thread succeeds but is not counted: one CloseClipboard ends it.
  if (C().openBy && C().openBy != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  C().openBy = GetCurrentThreadId();
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard<std::mutex> guard(C().lock);
  if (C().openBy != GetCurrentThreadId()) return FALSE;
  C().openBy = 0;
  for (HGLOBAL block : C().handedOut) GlobalFree(block);
  C().handedOut.clear();
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!OpenHere()) return FALSE;
  // Blocks from GetClipboardData are left alone here; they stay valid until CloseClipboard frees
  // them.
  QtGuiThread::Invoke([] { QGuiApplication::clipboard()->clear(); });
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!OpenHere() || !data || (format != CF_UNICODETEXT && format != CF_TEXT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HGLOBAL block = static_cast<HGLOBAL>(data);
  SIZE_T size = GlobalSize(block);
  const void* bytes = GlobalLock(block);
  if (!bytes) return nullptr;
  QString text;
  if (format == CF_UNICODETEXT) {
    const wchar_t* w = static_cast<const wchar_t*>(bytes);
    // The block's size bounds the search for the terminator, so text without one ends with the
    // block.
    text = QString::fromWCharArray(w, static_cast<int>(wcsnlen(w, size / sizeof(wchar_t))));
  } else {
    const char* a = static_cast<const char*>(bytes);
    text = QString::fromUtf8(a, static_cast<int>(strnlen(a, size)));
  }
  GlobalUnlock(block);
  QtGuiThread::Invoke([&] { QGuiApplication::clipboard()->setText(text); });
  GlobalFree(block);  // the system owns the data once it is set
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!OpenHere() || (format != CF_UNICODETEXT && format != CF_TEXT)) return nullptr;
  QString text = Text();
  if (text.isNull()) return nullptr;
  HGLOBAL block;
  if (format == CF_UNICODETEXT) {
    std::wstring w = text.toStdWString();
    // The extra element is the terminator: "abc" takes four wchar_t, and the copy below brings the
    // terminator along from c_str().
    block = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  } else {
    QByteArray a = text.toUtf8();
    block = GlobalAlloc(GMEM_MOVEABLE, a.size() + 1);
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), a.constData(), a.size() + 1);
  }
  GlobalUnlock(block);
  // Locked only now, because OpenHere above takes the same mutex.
  std::lock_guard<std::mutex> guard(C().lock);
  C().handedOut.push_back(block);
  return block;
}

// Does not need the clipboard to be open. Empty text counts as not available.
BOOL IsClipboardFormatAvailable(UINT format) {
  if (format != CF_UNICODETEXT && format != CF_TEXT) return FALSE;
  if (!QtGuiThread::Ensure()) return FALSE;
  return !Text().isEmpty();
}
}
