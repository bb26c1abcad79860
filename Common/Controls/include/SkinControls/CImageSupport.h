// Owned GDI+ images in numbered slots, and loading of images from the program's resources.
#pragma once

#include <Com/Stream.h>
#include <GdiPlus/GdiPlus.h>
#include <Mfc/AfxWin.h>
#include <Win32/Resources.h>

#include <cstring>

template <class T>
class CImageSupport {
 public:
  enum { kSlots = 20 };
  virtual ~CImageSupport() {
    for (auto*& image : m_pImages) {
      delete image;
      image = nullptr;
    }
  }
  virtual BOOL OnImageChanged(int index) {
    (void)index;
    return FALSE;
  }

  // Takes ownership of image; FALSE (and the image deleted) for an index out of range.
  BOOL SetImage(int index, Gdiplus::Bitmap* image) {
    if (!image) return FALSE;
    if (index < 0 || index >= m_nSlots) {
      delete image;
      return FALSE;
    }
    delete m_pImages[index];
    m_pImages[index] = image;
    if (!OnImageChanged(index)) {
      CWnd* wnd = dynamic_cast<CWnd*>(this);
      if (wnd && ::IsWindow(wnd->GetSafeHwnd())) wnd->Invalidate(FALSE);
    }
    return TRUE;
  }
  Gdiplus::Bitmap* GetImage(int index) const {
    return index >= 0 && index < m_nSlots ? m_pImages[index] : nullptr;
  }

  // A bitmap resource of that name, else a "BIN" resource decoded by GDI+; null when neither loads.
  static Gdiplus::Bitmap* LoadImage(LPCWSTR resource) {
    HINSTANCE module = AfxGetResourceHandle();
    {
      auto* bitmap = new Gdiplus::Bitmap(module, resource);
      if (bitmap->GetLastStatus() == Gdiplus::Ok) return bitmap;
      delete bitmap;
    }
    HRSRC found = ::FindResourceW(module, resource, L"BIN");
    if (!found) return nullptr;
    const DWORD size = ::SizeofResource(module, found);
    const void* bytes = ::LockResource(::LoadResource(module, found));
    if (!size || !bytes) return nullptr;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    std::memcpy(::GlobalLock(block), bytes, size);
    ::GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream))) {
      ::GlobalFree(block);
      return nullptr;
    }
    auto* bitmap = Gdiplus::Bitmap::FromStream(stream);
    stream->Release();
    if (bitmap && bitmap->GetLastStatus() != Gdiplus::Ok) {
      delete bitmap;
      bitmap = nullptr;
    }
    return bitmap;
  }
  static Gdiplus::Bitmap* LoadImage(UINT id) { return LoadImage(MAKEINTRESOURCEW(id)); }

 protected:
  int m_nSlots = kSlots;
  Gdiplus::Bitmap* m_pImages[kSlots] = {};
};
