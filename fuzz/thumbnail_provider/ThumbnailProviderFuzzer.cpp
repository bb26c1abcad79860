// The thumbnail extension on outside documents: the server module is loaded as the shell loads it, a
// handler made through its class object reads a project or scene document from a stream and draws its
// thumbnail. A thumbnail is a bitmap of at most the asked size on each side; a failure hands out none.
#include "FuzzSupport.h"
#include "StreamFuzzSupport.h"

#include <Com/Com.h>
#include <Com/Stream.h>
#include <Gdi/WinGdi.h>
#include <GdiPlus/GdiPlus.h>
#include <MCShell/MCShell.h>
#include <Shell/ShObjIdl.h>
#include <Shell/ThumbCache.h>
#include <Win32/ModuleApi.h>

#include <cstdlib>
#include <cstring>

namespace {

IClassFactory* factory = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A registry of the run's own, never the user's.
  setenv("MC_REGISTRY_DIR", fuzz::ScratchFolder().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  CoInitialize(nullptr);
  static ULONG_PTR gdiplus = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr) != Gdiplus::Ok) fuzz::Fail("GDI+", __FILE__, __LINE__);
  // Held for the whole run, as the fuzzer's coverage counters of an unloaded module would be read after
  // they are gone; the server loads Crypt32 by name.
  LoadLibraryW(L"Crypt32.dll");
  HMODULE server = LoadLibraryA(MC_SHELL_LIBRARY);
  if (!server) fuzz::Fail("load the server module", __FILE__, __LINE__);
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
  auto get = reinterpret_cast<GetClassObject>(GetProcAddress(server, "DllGetClassObject"));
  if (!get || FAILED(get(CLSID_ThumbnailProvider, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    fuzz::Fail("class object", __FILE__, __LINE__);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IStream* stream = fuzz::StreamOnBytes(data, size);
  if (!stream) return 0;
  IInitializeWithStream* initialize = nullptr;
  FUZZ_CHECK(factory->CreateInstance(nullptr, IID_IInitializeWithStream, reinterpret_cast<void**>(&initialize)) ==
             S_OK);
  HRESULT hr = initialize->Initialize(stream, 0);
  stream->Release();
  IThumbnailProvider* provider = nullptr;
  if (SUCCEEDED(hr))
    FUZZ_CHECK(initialize->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider)) == S_OK);
  if (provider) {
    for (UINT asked : {256u, 32u}) {
      HBITMAP bitmap = nullptr;
      WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
      hr = provider->GetThumbnail(asked, &bitmap, &alpha);
      if (FAILED(hr)) {
        FUZZ_CHECK(bitmap == nullptr);
        continue;
      }
      FUZZ_CHECK(bitmap != nullptr);
      BITMAP info;
      FUZZ_CHECK(GetObjectW(bitmap, sizeof(info), &info) == sizeof(info));
      FUZZ_CHECK(info.bmWidth > 0 && info.bmHeight != 0);
      FUZZ_CHECK(static_cast<UINT>(info.bmWidth) <= asked && static_cast<UINT>(std::abs(info.bmHeight)) <= asked);
      DeleteObject(bitmap);
    }
    provider->Release();
  }
  initialize->Release();
  return 0;
}
