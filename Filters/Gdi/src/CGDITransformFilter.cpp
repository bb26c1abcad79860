/*
 * Connects both sides of a transform filter with GDI allocators and presents each pair of samples
 * to the subclass as bitmaps with DCs. The pins create the allocators and pass them the media
 * type, which they need before buffers can be sized. Transform requires a GDI sample on the output
 * side, but an ordinary input sample is accepted and copied into a temporary bitmap.
 * TransformBitmap then does the drawing, and everything made for the call is freed afterwards.
 */
#include "GdiFilters/CGDITransformFilter.h"

#include <DirectShow/AmVideo.h>

#include <cstring>
#include <new>

#include "GdiFilters/CGDIAllocator.h"
#include "ImageAllocatorType.h"

namespace {
using GdiFilters::PassTypeToAllocator;
HRESULT PassType(IMemAllocator* allocator, const CMediaType* type) { return PassTypeToAllocator(allocator, type); }
}  // namespace

CGDIInputPin::CGDIInputPin(CTransformFilter* filter, HRESULT* phr, LPCWSTR name)
    : CTransformInputPin(TEXT("GDI input"), filter, phr, name) {}

STDMETHODIMP CGDIInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator && FAILED(CreateGDIAllocator(&m_pAllocator))) {
    // Fallback to the base class's allocator. The code below needs it in m_pAllocator, so the
    // reference just returned is given back here and taken again at the common exit.
    HRESULT hr = CTransformInputPin::GetAllocator(allocator);
    if (FAILED(hr)) return hr;
    (*allocator)->Release();
    *allocator = nullptr;
  }
  HRESULT hr = PassType(m_pAllocator, &m_mt);
  if (FAILED(hr)) {
    // Dropping the allocator makes the next call start with a new one instead of one that refused
    // the type.
    m_pAllocator->Release();
    m_pAllocator = nullptr;
    return hr;
  }
  m_pAllocator->AddRef();
  *allocator = m_pAllocator;
  return S_OK;
}

HRESULT CGDIInputPin::CompleteConnect(IPin* pin) {
  PassType(m_pAllocator, &m_mt);
  return CTransformInputPin::CompleteConnect(pin);
}

HRESULT CGDIInputPin::BreakConnect() {
  // The type is cleared first, while the pin still has its allocator pointer.
  PassType(m_pAllocator, nullptr);
  return CTransformInputPin::BreakConnect();
}

CGDIOutputPin::CGDIOutputPin(CTransformFilter* filter, HRESULT* phr, LPCWSTR name)
    : CTransformOutputPin(TEXT("GDI output"), filter, phr, name) {}

HRESULT CGDIOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin || !allocator) return E_POINTER;
  *allocator = nullptr;
  IMemAllocator* own = nullptr;
  // The base negotiation is used only when no GDI allocator can be created; any later failure ends
  // the attempt.
  if (FAILED(CreateGDIAllocator(&own))) return CTransformOutputPin::DecideAllocator(pin, allocator);
  ALLOCATOR_PROPERTIES request{};
  pin->GetAllocatorRequirements(&request);
  if (request.cbAlign == 0) request.cbAlign = 1;
  // Type first, then size: DecideBufferSize ends in SetProperties, which the GDI allocator rejects
  // until it knows the picture.
  HRESULT hr = PassType(own, &m_mt);
  if (SUCCEEDED(hr)) hr = DecideBufferSize(own, &request);
  // FALSE tells the receiver that the samples are not read-only. On success the reference held in
  // own passes to the caller.
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(own, FALSE);
  if (FAILED(hr)) {
    own->Release();
    return hr;
  }
  *allocator = own;
  return S_OK;
}

HRESULT CGDIOutputPin::CompleteConnect(IPin* pin) {
  PassType(m_pAllocator, &m_mt);
  return CTransformOutputPin::CompleteConnect(pin);
}

HRESULT CGDIOutputPin::BreakConnect() {
  PassType(m_pAllocator, nullptr);
  return CTransformOutputPin::BreakConnect();
}

CBasePin* CGDITransformFilter::GetPin(int n) {
  // Both pins are made together on the first request, before the base class looks for them. If the
  // second cannot be allocated the first is deleted, so m_pInput being set means that both exist
  // and a later call can try again.
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CGDIInputPin(this, &hr, L"XForm In");
    if (!m_pInput) return nullptr;
    m_pOutput = new (std::nothrow) CGDIOutputPin(this, &hr, L"XForm Out");
    if (!m_pOutput) {
      delete m_pInput;
      m_pInput = nullptr;
      return nullptr;
    }
  }
  return CTransformFilter::GetPin(n);
}

HRESULT CGDITransformFilter::Transform(IMediaSample* in, IMediaSample* out) {
  IGDIMediaSample* gdiOut = nullptr;
  HRESULT hr = out->QueryInterface(IID_IGDIMediaSample, reinterpret_cast<void**>(&gdiOut));
  if (FAILED(hr)) return hr;
  HBITMAP outBitmap = nullptr;
  const BITMAPINFOHEADER* outHeader = nullptr;
  HDC outDC = nullptr;
  gdiOut->GetBitmap(&outBitmap, &outHeader);
  // A failure here is not returned at once: it skips the work below and still reaches the shared
  // cleanup.
  hr = gdiOut->CreateMemoryDC(&outDC);

  // All of these start as null so that the cleanup can tell what was acquired, whichever branch
  // ran.
  IGDIMediaSample* gdiIn = nullptr;
  HBITMAP inBitmap = nullptr;
  const BITMAPINFOHEADER* inHeader = nullptr;
  HDC inDC = nullptr;
  BITMAPINFO* madeInfo = nullptr;
  HBITMAP madeBitmap = nullptr;
  if (SUCCEEDED(hr)) {
    if (SUCCEEDED(in->QueryInterface(IID_IGDIMediaSample, reinterpret_cast<void**>(&gdiIn)))) {
      gdiIn->GetBitmap(&inBitmap, &inHeader);
      hr = gdiIn->CreateMemoryDC(&inDC);
    } else {
      // An ordinary sample does not describe its own picture, so the header comes from the
      // connection's type, which must hold a complete VIDEOINFOHEADER before it is read.
      const CMediaType& mt = m_pInput->CurrentMediaType();
      BYTE* data = nullptr;
      if (*mt.FormatType() != FORMAT_VideoInfo || mt.FormatLength() < sizeof(VIDEOINFOHEADER)) {
        hr = VFW_E_INVALIDMEDIATYPE;
      } else if (SUCCEEDED(hr = in->GetPointer(&data))) {
        // 40 bytes of header plus 4 for one colour entry: 44, the size of a BITMAPINFO.
        madeInfo = static_cast<BITMAPINFO*>(CoTaskMemAlloc(sizeof(BITMAPINFOHEADER) + 4));
        if (!madeInfo) {
          hr = E_OUTOFMEMORY;
        } else {
          std::memset(madeInfo, 0, sizeof(BITMAPINFOHEADER) + 4);
          madeInfo->bmiHeader = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
          inHeader = &madeInfo->bmiHeader;
          HDC screen = CreateCompatibleDC(nullptr);  // a DC of the screen's format
          madeBitmap = CreateDIBitmap(screen, inHeader, CBM_INIT, data, madeInfo, DIB_RGB_COLORS);
          if (screen) DeleteDC(screen);
          inBitmap = madeBitmap;
          inDC = CreateCompatibleDC(nullptr);
          if (!madeBitmap || !inDC) hr = E_FAIL;
          else SelectObject(inDC, madeBitmap);
        }
      }
    }
  }
  if (SUCCEEDED(hr)) hr = TransformBitmap(inBitmap, inDC, inHeader, outBitmap, outDC, outHeader);
  // DCs go first, since a bitmap still selected into one cannot be deleted. The samples are
  // released last because they own the other bitmaps and the headers.
  if (inDC) DeleteDC(inDC);
  if (outDC) DeleteDC(outDC);
  if (madeBitmap) DeleteObject(madeBitmap);
  if (madeInfo) CoTaskMemFree(madeInfo);
  if (gdiIn) gdiIn->Release();
  gdiOut->Release();
  if (SUCCEEDED(hr)) out->SetActualDataLength(out->GetSize());
  return hr;
}
