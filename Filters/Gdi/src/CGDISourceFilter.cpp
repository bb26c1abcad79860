/*
 * Lets a push source draw its frames with GDI directly into the samples it sends. While
 * connecting, the pin offers the receiver its own GDI allocator and keeps that allocator's media
 * type in step with the connection. While streaming, FillBuffer turns each sample into a bitmap, a
 * DC and a header, and leaves the drawing to the subclass's FillBitmap.
 */
#include "GdiFilters/CGDISourceFilter.h"

#include <new>

#include "GdiFilters/CGDIAllocator.h"
#include "ImageAllocatorType.h"

using GdiFilters::PassTypeToAllocator;

CGDISourcePin::CGDISourcePin(HRESULT* phr, CBasePushSourceFilter* filter, LPCWSTR name, int pinId)
    : CBaseSourcePin(TEXT("GDI source pin"), phr, filter, name, pinId) {}

CGDISourcePin::~CGDISourcePin() = default;

HRESULT CGDISourcePin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBaseSourcePin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return PassTypeToAllocator(m_pAllocator, type);
}

HRESULT CGDISourcePin::BreakConnect() {
  // Cleared before the base call, while the pin still has its allocator pointer.
  PassTypeToAllocator(m_pAllocator, nullptr);
  return CBaseSourcePin::BreakConnect();
}

HRESULT CGDISourcePin::CompleteConnect(IPin* pin) {
  // Does nothing while the pin has no allocator; DecideAllocator passes the type to the one it
  // creates.
  HRESULT hr = PassTypeToAllocator(m_pAllocator, &m_mt);
  if (FAILED(hr)) return hr;
  return CBaseSourcePin::CompleteConnect(pin);
}

HRESULT CGDISourcePin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin || !allocator) return E_POINTER;
  *allocator = nullptr;
  IMemAllocator* own = nullptr;
  if (FAILED(CreateGDIAllocator(&own))) return CBaseSourcePin::DecideAllocator(pin, allocator);
  ALLOCATOR_PROPERTIES request{};
  if (FAILED(pin->GetAllocatorRequirements(&request))) request = ALLOCATOR_PROPERTIES{};
  if (request.cbAlign == 0) request.cbAlign = 1;
  // The type must come before DecideBufferSize: the GDI allocator derives its buffer size from the
  // picture and refuses SetProperties without one.
  HRESULT hr = PassTypeToAllocator(own, &m_mt);
  if (SUCCEEDED(hr)) hr = DecideBufferSize(own, &request);
  // The samples are the source's drawing surfaces: the receiver only reads them.
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(own, TRUE);
  if (FAILED(hr)) {
    own->Release();
    return hr;
  }
  *allocator = own;
  return S_OK;
}

CGDISourceFilter::CGDISourceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
    : CBasePushSourceFilter(name, outer, clsid, phr) {}

CGDISourceFilter::~CGDISourceFilter() = default;

HRESULT CGDISourceFilter::CreatePins() {
  CBaseSourcePin* pin = nullptr;
  HRESULT hr = AddOutputPin(L"Out", 1, &pin);
  if (FAILED(hr)) return hr;
  // When the nothrow new in CreatePin fails, no constructor runs to set an error, so a null pin is
  // the only sign.
  return pin ? S_OK : E_OUTOFMEMORY;
}

CBaseSourcePin* CGDISourceFilter::CreatePin(LPCWSTR name, int pinId, HRESULT* phr) {
  return new (std::nothrow) CGDISourcePin(phr, this, name, pinId);
}

HRESULT CGDISourceFilter::FillBuffer(CBaseSourcePin*, IMediaSample* sample) {
  if (!sample) return E_POINTER;
  IGDIMediaSample* gdi = nullptr;
  HRESULT hr = sample->QueryInterface(IID_IGDIMediaSample, reinterpret_cast<void**>(&gdi));
  if (FAILED(hr)) return hr;
  HBITMAP bitmap = nullptr;
  const BITMAPINFOHEADER* header = nullptr;
  gdi->GetBitmap(&bitmap, &header);
  HDC dc = nullptr;
  hr = gdi->CreateMemoryDC(&dc);
  if (SUCCEEDED(hr)) {
    // S_FALSE counts as success here and is returned unchanged, so a subclass can use it to say
    // that it has no more frames.
    hr = FillBitmap(bitmap, dc, header);
    DeleteDC(dc);
  }
  // The drawing is in the bits before the sample leaves.
  gdi->FlushGdi();
  gdi->Release();
  sample->SetActualDataLength(sample->GetSize());
  sample->SetSyncPoint(TRUE);
  return hr;
}
