/*
 * Turns a picture from a file, Base64 text or a stream into one bitmap of bounded size. The file
 * and Base64 paths first bring the bytes into task memory, wrap them in a CStream and then go
 * through LoadFromStream, which decodes with GDI+ and hands the result to Fit. Fit replaces the
 * held bitmap, so a load that fails before it leaves the previous picture in place.
 */
#include "CThumbnail.h"

#include <Com/Com.h>
#include <Win32/ModuleApi.h>
#include <Win32/StringApi.h>

#include "CStream.h"
#include "PathText.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Gdiplus;

namespace {

const INT kMaxWidth = 640;
const INT kMaxHeight = 480;

typedef BOOL(WINAPI* PFN_CryptStringToBinaryA)(LPCSTR, DWORD, DWORD, BYTE*, DWORD*, DWORD*, DWORD*);
const DWORD kCryptStringBase64 = 0x00000001;

// The bytes of a regular file of bounded size, in task memory. Opened without blocking, so that a
// FIFO never waits for a writer; the type and size are those of the file actually opened.
BYTE* ReadBoundedFile(const std::string& path, LONGLONG maxSize, ULONGLONG* size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat info;
  // An empty file is refused too. The checks use the open descriptor, so they hold for the file
  // that is read even if the path is replaced meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > maxSize) {
    close(fd);
    return nullptr;
  }
  BYTE* data = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(info.st_size)));
  ULONGLONG done = 0;
  while (data && done < static_cast<ULONGLONG>(info.st_size)) {
    ssize_t got = read(fd, data + done, static_cast<size_t>(info.st_size - done));
    // A signal can interrupt a read before it delivers anything; the same read is then tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<ULONGLONG>(got);
  }
  close(fd);
  if (data && done == 0) {
    CoTaskMemFree(data);
    return nullptr;
  }
  *size = done;
  return data;
}

}  // namespace

CThumbnail::CThumbnail() : m_token(0), m_bitmap(nullptr) {
  GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  GdiplusStartup(&m_token, &input, nullptr);
}

CThumbnail::~CThumbnail() {
  // GDI+ objects must be gone before GdiplusShutdown, so the bitmap is deleted first.
  delete m_bitmap;
  if (m_token) GdiplusShutdown(m_token);
}

HRESULT CThumbnail::LoadFromFile(LPCWSTR path) {
  if (!path) return E_POINTER;
  ULONGLONG size = 0;
  BYTE* data = ReadBoundedFile(mcshell::ToUtf8(path), kMaxFileSize, &size);
  if (!data) return E_FAIL;
  CStream* stream = new CStream(data, size, CStream::kOwned);
  HRESULT hr = LoadFromStream(stream);
  // The stream is kOwned, so this last release also frees the file's bytes.
  stream->Release();
  return hr;
}

HRESULT CThumbnail::LoadFromBase64(LPCWSTR text) {
  if (!text) return E_POINTER;
  const int length = lstrlenW(text);
  char* ansi = static_cast<char*>(CoTaskMemAlloc(static_cast<SIZE_T>(length) + 1));
  if (!ansi) return E_OUTOFMEMORY;
  // Base64 is ASCII: text that does not fit one byte per character is no Base64.
  // The last byte is kept for the terminator: a wider conversion does not fit and fails.
  int bytes = length > 0 ? WideCharToMultiByte(CP_ACP, 0, text, length, ansi, length, nullptr, nullptr) : 0;
  ansi[bytes > 0 ? bytes : 0] = 0;
  // Empty text ends as E_INVALIDARG from DecodeBase64, while a failed conversion gives E_FAIL.
  HRESULT hr = length == 0 ? DecodeBase64(ansi, 0) : bytes > 0 ? DecodeBase64(ansi, static_cast<DWORD>(bytes)) : E_FAIL;
  CoTaskMemFree(ansi);
  return hr;
}

HRESULT CThumbnail::DecodeBase64(LPCSTR text, DWORD length) {
  if (!text) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  HMODULE crypt = LoadLibraryW(L"Crypt32.dll");
  if (!crypt) return E_FAIL;
  auto decode = reinterpret_cast<PFN_CryptStringToBinaryA>(GetProcAddress(crypt, "CryptStringToBinaryA"));
  HRESULT hr = E_FAIL;
  DWORD size = 0;
  // The first call, without a buffer, only measures the decoded size; the second fills the buffer
  // and updates size to the bytes written.
  if (decode && decode(text, length, kCryptStringBase64, nullptr, &size, nullptr, nullptr) && size > 0) {
    BYTE* data = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (data && decode(text, length, kCryptStringBase64, data, &size, nullptr, nullptr)) {
      // Borrowed, because the buffer is freed below on the failing path as well; both references
      // to the stream are released before that.
      CStream* memory = new CStream(data, size, CStream::kBorrowed);
      IStream* stream = nullptr;
      if (SUCCEEDED(memory->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)))) {
        hr = LoadFromStream(stream);
        stream->Release();
      }
      memory->Release();
    }
    CoTaskMemFree(data);
  }
  FreeLibrary(crypt);
  return hr;
}

HRESULT CThumbnail::LoadFromStream(IStream* stream) {
  if (!stream) return E_POINTER;
  Bitmap* image = Bitmap::FromStream(stream);
  if (!image || image->GetLastStatus() != Ok) {
    delete image;
    return E_FAIL;
  }
  HRESULT hr = Fit(image);
  // GDI+ needs the stream for as long as the decoded image lives. Fit has drawn a copy and the
  // image goes here, so callers may release the stream afterwards.
  delete image;
  return hr;
}

// Scales down in two steps that keep the proportions and never enlarges. The height test uses the
// height left by the width step: 1280 x 1920 first becomes 640 x 960, then 320 x 480.
HRESULT CThumbnail::Fit(Image* image) {
  delete m_bitmap;
  m_bitmap = nullptr;
  const INT sourceWidth = static_cast<INT>(image->GetWidth());
  const INT sourceHeight = static_cast<INT>(image->GetHeight());
  INT width = sourceWidth, height = sourceHeight;
  if (width > kMaxWidth) {
    height = static_cast<INT>(height / (static_cast<double>(width) / kMaxWidth));
    width = kMaxWidth;
  }
  if (height > kMaxHeight) {
    width = static_cast<INT>(width / (static_cast<double>(height) / kMaxHeight));
    height = kMaxHeight;
  }
  // A very long, thin picture keeps one pixel across.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  m_bitmap = new Bitmap(width, height, PixelFormat32bppRGB);
  Graphics* graphics = Graphics::FromImage(m_bitmap);
  if (graphics) {
    graphics->DrawImage(image, Rect(0, 0, width, height), 0, 0, sourceWidth, sourceHeight, UnitPixel);
    delete graphics;
  }
  return S_OK;
}
