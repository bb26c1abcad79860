// mattecraft-thumbnailer [-s <size>] <input> <output.png>: the desktop's thumbnailer of project and scene
// files. Creates the registered thumbnail handler by its class id, asks it for the picture of the input
// and writes it as a PNG of at most size x size pixels (never enlarged). Exit codes: 0 written, 1 usage,
// 2 the input gives no picture (not a regular file of bounded size, not a document, no picture in it),
// 3 no thumbnail handler registered, 4 the PNG not written. Every failure prints a one-line reason.
#include <Com/Com.h>
#include <Gdi/WinGdi.h>
#include <GdiPlus/GdiPlus.h>
#include <MCShell/MCShell.h>
#include <Shell/ThumbCache.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "PathText.h"

using namespace Gdiplus;

namespace {

// Documents larger than this are not read: thumbnailers run on files nobody chose to open.
const off_t kMaxDocumentSize = 256 * 1024 * 1024;

bool PngEncoder(CLSID* clsid) {
  UINT count = 0, size = 0;
  if (GetImageEncodersSize(&count, &size) != Ok || size == 0) return false;
  std::vector<BYTE> buffer(size);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  if (GetImageEncoders(count, size, codecs) != Ok) return false;
  for (UINT i = 0; i < count; ++i)
    if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  return false;
}

enum Exit { kWritten = 0, kUsage = 1, kNoPicture = 2, kNoHandler = 3, kNotWritten = 4 };

// The handler's picture of the document, or null with the exit code and its reason.
HBITMAP HandlerPicture(const std::wstring& path, UINT size, int* exit, const char** reason) {
  IInitializeWithFile* initialize = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ThumbnailProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithFile,
                              reinterpret_cast<void**>(&initialize)))) {
    *exit = kNoHandler;
    *reason = "the thumbnail handler MCShell.so is not registered (mcregsvr MCShell.so)";
    return nullptr;
  }
  HBITMAP picture = nullptr;
  IThumbnailProvider* provider = nullptr;
  *exit = kNoPicture;
  if (FAILED(initialize->Initialize(path.c_str(), 0))) {
    *reason = "not a readable XML document";
  } else if (SUCCEEDED(initialize->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider)))) {
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    if (FAILED(provider->GetThumbnail(size, &picture, &alpha))) {
      picture = nullptr;
      *reason = "carries no picture (no Thumbnail element, or none with a readable picture)";
    }
    provider->Release();
  }
  initialize->Release();
  return picture;
}

// Fits the picture into size x size and writes it as PNG.
bool WritePng(HBITMAP picture, UINT size, const std::wstring& output) {
  Bitmap* source = Bitmap::FromHBITMAP(picture, nullptr);
  bool written = false;
  CLSID png;
  if (source && source->GetLastStatus() == Ok && PngEncoder(&png)) {
    const UINT width = source->GetWidth(), height = source->GetHeight();
    const UINT longest = width > height ? width : height;
    UINT outWidth = width, outHeight = height;
    if (longest > size) {
      outWidth = static_cast<UINT>((static_cast<double>(width) * size + longest / 2) / longest);
      outHeight = static_cast<UINT>((static_cast<double>(height) * size + longest / 2) / longest);
      if (outWidth < 1) outWidth = 1;
      if (outHeight < 1) outHeight = 1;
    }
    Bitmap fitted(static_cast<INT>(outWidth), static_cast<INT>(outHeight), PixelFormat32bppRGB);
    Graphics* graphics = Graphics::FromImage(&fitted);
    if (graphics) {
      graphics->SetInterpolationMode(InterpolationModeHighQualityBicubic);
      graphics->DrawImage(source, Rect(0, 0, static_cast<INT>(outWidth), static_cast<INT>(outHeight)), 0, 0,
                          static_cast<INT>(width), static_cast<INT>(height), UnitPixel);
      delete graphics;
      written = fitted.Save(output.c_str(), &png) == Ok;
    }
  }
  delete source;
  return written;
}

int Usage() {
  std::fprintf(stderr, "usage: mattecraft-thumbnailer [-s <size>] <input> <output.png>\n");
  return kUsage;
}

int Failed(const std::string& input, int exit, const char* reason) {
  std::fprintf(stderr, "mattecraft-thumbnailer: %s: %s\n", input.c_str(), reason);
  return exit;
}

}  // namespace

int main(int argc, char** argv) {
  long size = 256;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-s" || arg == "--size") {
      if (++i >= argc) return Usage();
      char* end = nullptr;
      size = std::strtol(argv[i], &end, 10);
      if (!end || *end || size < 1 || size > 4096) return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return Usage();
  // Pictures only: no window is shown, so no display is needed (a sandboxed thumbnailer has none).
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  struct stat info;
  if (stat(files[0].c_str(), &info) != 0) return Failed(files[0], kNoPicture, "cannot be read");
  if (!S_ISREG(info.st_mode)) return Failed(files[0], kNoPicture, "not a regular file");
  if (info.st_size > kMaxDocumentSize) return Failed(files[0], kNoPicture, "larger than 256 MiB");

  CoInitialize(nullptr);
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  GdiplusStartup(&token, &input, nullptr);
  int exit = kNoPicture;
  const char* reason = "no picture";
  if (HBITMAP picture = HandlerPicture(mcshell::ToWide(files[0]), static_cast<UINT>(size), &exit, &reason)) {
    exit = WritePng(picture, static_cast<UINT>(size), mcshell::ToWide(files[1])) ? kWritten : kNotWritten;
    reason = "the PNG could not be written";
    DeleteObject(picture);
  }
  GdiplusShutdown(token);
  CoUninitialize();
  return exit == kWritten ? exit : Failed(exit == kNotWritten ? files[1] : files[0], exit, reason);
}
