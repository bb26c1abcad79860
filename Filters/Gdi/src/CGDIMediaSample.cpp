/*
 * Backs a media sample with a DIB section, so the same bytes can be drawn on through GDI and read
 * through the sample's buffer pointer. The constructor copies the video format, creates a mapping
 * and a bitmap on top of it, and uses the bitmap's bits as the buffer. GDI may batch drawing
 * calls, so pixels are sure to be in the buffer only after a GdiFlush, which FlushGdi and Release
 * both do.
 */
#include "GdiFilters/CGDIMediaSample.h"

#include <Com/Com.h>

#include <cstring>

CGDIMediaSample::CGDIMediaSample(LPCTSTR name, CBaseAllocator* allocator, HRESULT* phr, const VIDEOINFOHEADER* format)
    : CMediaSample(name, allocator, phr) {
  if (!format) {
    if (phr) *phr = E_UNEXPECTED;
    return;
  }
  m_format = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  if (!m_format) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  std::memcpy(m_format, format, sizeof(VIDEOINFOHEADER));
  // biSizeImage may be 0 for uncompressed pictures: then the DIB's own size.
  const BITMAPINFOHEADER& header = m_format->bmiHeader;
  DWORD size = header.biSizeImage;
  // Rows are padded to 32 bits and a top-down (negative) height counts by its absolute value: 7 x
  // -4 at 24 bits gives (168 + 31) / 32 = 6 DWORDs, so 24 bytes a row and 96 in all.
  if (size == 0)
    size = ((DWORD(header.biWidth) * header.biBitCount + 31) / 32) * 4 * DWORD(header.biHeight < 0 ? -header.biHeight : header.biHeight);
  m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
  void* bits = nullptr;
  if (m_mapping) {
    BITMAPINFO info{};
    info.bmiHeader = m_format->bmiHeader;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, m_mapping, 0);
  }
  if (!m_mapping || !m_bitmap) {
    // Read before CloseHandle, which could overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (m_mapping) CloseHandle(m_mapping);
    m_mapping = nullptr;
    if (phr) *phr = HRESULT_FROM_WIN32(error ? error : ERROR_NOT_ENOUGH_MEMORY);
    return;
  }
  m_pBuffer = static_cast<LPBYTE>(bits);
  m_cbBuffer = static_cast<LONG>(size);
}

CGDIMediaSample::~CGDIMediaSample() {
  if (m_format) CoTaskMemFree(m_format);
  // DeleteObject does not close a section handle supplied by the caller, so the mapping is closed
  // separately, after the bitmap that uses it.
  if (m_bitmap) DeleteObject(m_bitmap);
  if (m_mapping) CloseHandle(m_mapping);
}

STDMETHODIMP CGDIMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IGDIMediaSample) {
    *ppv = static_cast<IGDIMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  return CMediaSample::QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CGDIMediaSample::AddRef() { return CMediaSample::AddRef(); }

STDMETHODIMP_(ULONG) CGDIMediaSample::Release() {
  GdiFlush();  // drawing is complete before the sample travels on
  return CMediaSample::Release();
}

STDMETHODIMP CGDIMediaSample::GetBitmap(HBITMAP* bitmap, const BITMAPINFOHEADER** header) {
  // Bitmap and header are lent, not given: the caller frees neither and uses them only while it
  // holds the sample.
  if (bitmap) *bitmap = m_bitmap;
  if (header) {
    *header = nullptr;
    if (m_format) {
      *header = &m_format->bmiHeader;
    } else if (m_pMediaType && m_pMediaType->formattype == FORMAT_VideoInfo &&
               m_pMediaType->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      *header = &reinterpret_cast<const VIDEOINFOHEADER*>(m_pMediaType->pbFormat)->bmiHeader;
    }
  }
  return S_OK;
}

STDMETHODIMP CGDIMediaSample::FlushGdi() {
  GdiFlush();
  return S_OK;
}

STDMETHODIMP CGDIMediaSample::CreateMemoryDC(HDC* dc) {
  if (!dc) return E_POINTER;
  *dc = nullptr;
  if (!m_bitmap) return E_FAIL;
  // The caller owns the DC and must delete it before the last Release, because a bitmap cannot be
  // deleted while it is selected into a DC.
  HDC memory = CreateCompatibleDC(nullptr);
  if (!memory) return E_FAIL;
  SelectObject(memory, m_bitmap);
  *dc = memory;
  return S_OK;
}
