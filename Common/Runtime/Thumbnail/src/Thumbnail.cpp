/*
 * Scales a picture down to thumbnail size, keeps it as a GDI+ bitmap and hands it out as PNG data
 * in Base64. SetSurface wraps a readable system-memory surface and passes it to SetImage; other
 * surfaces are first copied to system memory, and SetSurface then runs again on the copy.
 * GetPngBase64 encodes the kept bitmap afresh on each call. m_bitmap links the two halves: both
 * setters drop the old picture before anything else, so after a failed call there is none. D3DX
 * and Crypt32 are loaded only when needed.
 */
#include <Thumbnail/Thumbnail.h>

#include <Com/Com.h>
#include <Com/Stream.h>
#include <Crypto/WinCrypt.h>
#include <Direct3D9/d3dx9.h>
#include <Win32/ModuleApi.h>
#include <Win32/StringApi.h>

#include <atomic>
#include <vector>

using namespace Gdiplus;

namespace {

const INT kMaxWidth = 640;
const INT kMaxHeight = 480;

// The number of the D3DX library found last, where the next search starts.
std::atomic<int> g_d3dxVersion{99};

// These types must match the exported functions exactly, calling convention included, since the
// compiler cannot check a pointer from GetProcAddress.
typedef HRESULT(WINAPI* PFN_LoadSurfaceFromSurface)(IDirect3DSurface9*, const PALETTEENTRY*, const RECT*,
                                                     IDirect3DSurface9*, const PALETTEENTRY*, const RECT*, DWORD,
                                                     D3DCOLOR);
typedef BOOL(WINAPI* PFN_CryptBinaryToStringW)(const BYTE*, DWORD, DWORD, LPWSTR, DWORD*);

}  // namespace

CThumbnail::CThumbnail() : m_token(0), m_bitmap(nullptr) {
  // GDI+ has to be started before any bitmap is made; each object holds its own token and gives it
  // back in the destructor.
  GdiplusStartupInput input;
  GdiplusStartup(&m_token, &input, nullptr);
}

CThumbnail::~CThumbnail() {
  // The bitmap must go before the shutdown, because GDI+ objects may not be used after it.
  delete m_bitmap;
  GdiplusShutdown(m_token);
}

// Fits the width first, then the height of the already reduced size, so both limits hold. 1280 x
// 1920 becomes 640 x 960 by factor 2, then 320 x 480 by factor 2 again. Smaller pictures are never
// enlarged.
HRESULT CThumbnail::SetImage(Image* image) {
  delete m_bitmap;
  m_bitmap = nullptr;
  if (image == nullptr) return E_POINTER;
  const INT sourceWidth = static_cast<INT>(image->GetWidth());
  const INT sourceHeight = static_cast<INT>(image->GetHeight());
  INT width = sourceWidth, height = sourceHeight;
  if (width > kMaxWidth) {
    float factor = static_cast<float>(width) / kMaxWidth;
    height = static_cast<INT>(height / factor);
    width = kMaxWidth;
  }
  if (height > kMaxHeight) {
    float factor = static_cast<float>(height) / kMaxHeight;
    width = static_cast<INT>(width / factor);
    height = kMaxHeight;
  }
  // A very long, thin picture keeps at least one pixel across.
  if (width < 1) width = 1;
  // 20000 x 2 has factor 31.25, and 2 / 31.25 is cut to 0, which would not make a valid bitmap.
  if (height < 1) height = 1;
  m_bitmap = new Bitmap(width, height, PixelFormat32bppRGB);
  Graphics* graphics = Graphics::FromImage(m_bitmap);
  if (graphics != nullptr) {
    // Giving the source rectangle in pixels keeps the image's resolution setting from changing the
    // scale.
    graphics->DrawImage(image, Rect(0, 0, width, height), 0, 0, sourceWidth, sourceHeight, UnitPixel);
    delete graphics;
  }
  return S_OK;
}

HRESULT CThumbnail::SetSurface(IDirect3DSurface9* surface) {
  delete m_bitmap;
  m_bitmap = nullptr;
  if (surface == nullptr) return E_POINTER;
  D3DSURFACE_DESC desc;
  HRESULT hr = surface->GetDesc(&desc);
  if (FAILED(hr)) return hr;
  // 0 stands for a format GDI+ is not given directly; such surfaces take the copying path below.
  PixelFormat format = 0;
  switch (desc.Format) {
    case D3DFMT_R8G8B8:
      format = PixelFormat24bppRGB;
      break;
    case D3DFMT_R5G6B5:
      format = PixelFormat16bppRGB565;
      break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      // Alpha is treated as padding, so whatever the renderer left there does not affect the
      // picture.
      format = PixelFormat32bppRGB;
      break;
    default:
      break;
  }
  // The copy made further down is A8R8G8B8 in system memory, so the second call takes this branch.
  if (desc.Pool == D3DPOOL_SYSTEMMEM && format != 0) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK))) {
      // The wrapper uses the surface's own memory, so SetImage must finish drawing before
      // UnlockRect. The pitch is passed because rows may be longer than their pixels.
      Bitmap wrapper(static_cast<INT>(desc.Width), static_cast<INT>(desc.Height), locked.Pitch, format,
                     static_cast<BYTE*>(locked.pBits));
      hr = SetImage(&wrapper);
      surface->UnlockRect();
      return hr;
    }
  }
  IDirect3DDevice9* device = nullptr;
  hr = surface->GetDevice(&device);
  if (FAILED(hr)) return hr;
  IDirect3DSurface9* copy = nullptr;
  hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
  if (SUCCEEDED(hr)) {
    // GetRenderTargetData works only for render targets whose format matches the copy; D3DX takes
    // the other surfaces and converts the format.
    bool copied = desc.Pool == D3DPOOL_DEFAULT && SUCCEEDED(device->GetRenderTargetData(surface, copy));
    if (!copied) hr = CopyThroughD3DX(copy, surface);
    if (SUCCEEDED(hr)) {
      hr = SetSurface(copy);
      if (hr == S_FALSE) hr = S_OK;
    }
    copy->Release();
  }
  device->Release();
  return hr;
}

HRESULT CThumbnail::CopyThroughD3DX(IDirect3DSurface9* target, IDirect3DSurface9* source) {
  HMODULE library = nullptr;
  // Tries the highest number first. If 43 is the newest installed, the first search fails 56
  // times, from 99 to 44, and later ones start at 43. The start value is shared by all thumbnails.
  for (int version = g_d3dxVersion; version >= 10 && library == nullptr; --version) {
    WCHAR name[32];
    wsprintfW(name, L"d3dx9_%2d.dll", version);
    library = LoadLibraryW(name);
    if (library != nullptr) g_d3dxVersion = version;
  }
  if (library == nullptr) library = LoadLibraryW(L"d3dx9.dll");
  if (library == nullptr) return S_FALSE;
  auto load = reinterpret_cast<PFN_LoadSurfaceFromSurface>(GetProcAddress(library, "D3DXLoadSurfaceFromSurface"));
  // Null palettes and rectangles mean the whole surfaces, and colour key 0 turns keying off.
  HRESULT hr = load ? load(target, nullptr, nullptr, source, nullptr, nullptr, D3DX_DEFAULT, 0) : E_FAIL;
  FreeLibrary(library);
  return hr;
}

// Returns the encoder's index, or -1 when there is none; clsid may be null if only the index
// matters.
int CThumbnail::GetEncoderClsid(LPCWSTR mimeType, CLSID* clsid) {
  UINT count = 0, size = 0;
  if (mimeType == nullptr || GetImageEncodersSize(&count, &size) != Ok || size == 0) return -1;
  // The buffer is sized in bytes, not in entries, because the strings the entries point to lie
  // behind them in the same block.
  std::vector<BYTE> buffer(size);
  ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  if (GetImageEncoders(count, size, codecs) != Ok) return -1;
  for (UINT i = 0; i < count; ++i)
    if (codecs[i].MimeType != nullptr && lstrcmpW(codecs[i].MimeType, mimeType) == 0) {
      if (clsid != nullptr) *clsid = codecs[i].Clsid;
      return static_cast<int>(i);
    }
  return -1;
}

HRESULT CThumbnail::GetPngBase64(LPWSTR buffer, DWORD* count) {
  if (buffer == nullptr && count == nullptr) return E_POINTER;
  if (m_bitmap == nullptr || count == nullptr) return E_UNEXPECTED;
  CLSID png;
  if (GetEncoderClsid(L"image/png", &png) < 0) {
    *count = 0;
    return E_FAIL;
  }
  // A stream that grows with the file: the PNG is complete whatever its size.
  IStream* stream = nullptr;
  // TRUE lets the stream free its memory with the last Release.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
    *count = 0;
    return E_FAIL;
  }
  std::vector<BYTE> data;
  bool saved = m_bitmap->Save(stream, &png) == Ok;
  if (saved) {
    // Exactly the bytes the encoder wrote.
    ULARGE_INTEGER end;
    LARGE_INTEGER zero = {};
    // After Save the position is the end of the PNG, while the memory block behind the stream may
    // be larger. The upper limit keeps the size within the 32-bit lengths used below.
    saved = SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &end)) && end.QuadPart > 0 && end.QuadPart < 0x7FFFFFFF;
    if (saved) {
      data.resize(static_cast<size_t>(end.QuadPart));
      ULONG read = 0;
      // Reading has to start from the beginning again, and a short read counts as failure.
      saved = SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) &&
              SUCCEEDED(stream->Read(data.data(), static_cast<ULONG>(data.size()), &read)) && read == data.size();
    }
  }
  stream->Release();
  if (!saved) {
    *count = 0;
    return E_FAIL;
  }
  HMODULE crypt = LoadLibraryW(L"Crypt32.dll");
  if (crypt == nullptr) return E_FAIL;
  auto encode = reinterpret_cast<PFN_CryptBinaryToStringW>(GetProcAddress(crypt, "CryptBinaryToStringW"));
  // With a null buffer the encoder reports the length including the terminating zero; with a
  // buffer, the characters written without it. This flag breaks the text into lines of 64
  // characters. A buffer that is too small ends as E_UNEXPECTED.
  HRESULT hr = E_FAIL;
  if (encode != nullptr)
    hr = encode(data.data(), static_cast<DWORD>(data.size()), CRYPT_STRING_BASE64, buffer, count) ? S_OK : E_UNEXPECTED;
  FreeLibrary(crypt);
  return hr;
}
