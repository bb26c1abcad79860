/*
 * Negotiates uncompressed video types on both pins and hands each picture to the converter.
 * Whenever a type is set on one pin while the other is connected, the pair of formats is turned
 * into a geometry and a routine, which streaming then uses. If the input is reconnected under a
 * live output, the output is negotiated again. The converter is shared between negotiation and
 * streaming, so one lock guards it; it is entered again when a sample brings a new type and must
 * therefore be recursive.
 */
#include <ColorSpace/CBrixColorSpace.h>

#include <DirectShow/AmVideo.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <MediaRuntime/RuntimeLog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

MC_FOURCC_GUID(MEDIASUBTYPE_YUYV_Brix, 0x56595559);

constexpr DWORD kNV12 = MAKEFOURCC('N', 'V', '1', '2');
constexpr DWORD kYV12 = MAKEFOURCC('Y', 'V', '1', '2');
constexpr DWORD kIYUV = MAKEFOURCC('I', 'Y', 'U', 'V');
constexpr DWORD kI420 = MAKEFOURCC('I', '4', '2', '0');
constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kYUYV = MAKEFOURCC('Y', 'U', 'Y', 'V');

// The MPEG format blocks begin with the matching plain video header, so one cast serves both
// members of each family.
bool IsInfo1(const GUID& f) { return f == FORMAT_VideoInfo || f == FORMAT_MPEGVideo; }
bool IsInfo2(const GUID& f) { return f == FORMAT_VideoInfo2 || f == FORMAT_MPEG2Video; }

// The bitmap header of a video format block, or null when the block has none.
const BITMAPINFOHEADER* BitmapHeader(const AM_MEDIA_TYPE* pmt) {
  if (!pmt || !pmt->pbFormat) return nullptr;
  // The size test keeps a truncated format block from being read past its end.
  if (IsInfo1(pmt->formattype) && pmt->cbFormat >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader;
  if (IsInfo2(pmt->formattype) && pmt->cbFormat >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->pbFormat)->bmiHeader;
  return nullptr;
}

// Works from the header, not the subtype. IYUV and I420 share one plane order and YUYV is the byte
// order of YUY2, so each such pair maps to one layout.
PixelLayout LayoutOf(const BITMAPINFOHEADER* bih) {
  switch (bih->biCompression) {
    case kNV12: return PixelLayout::NV12;
    case kYV12: return PixelLayout::YV12;
    case kIYUV:
    case kI420: return PixelLayout::I420;
    case kYUY2:
    case kYUYV: return PixelLayout::YUY2;
    case BI_RGB:
      // Only 24 and 32 bits are converted; other RGB depths have no routine.
      if (bih->biBitCount == 24) return PixelLayout::RGB24;
      if (bih->biBitCount == 32) return PixelLayout::RGB32;
      return PixelLayout::None;
    default: return PixelLayout::None;
  }
}

bool IsRgb(PixelLayout l) { return l == PixelLayout::RGB24 || l == PixelLayout::RGB32; }

// Euclid's algorithm, used to reduce a picture size to an aspect ratio: 720 and 576 go to 576 and
// 144, then 144 and 0, giving 144 and so 5:4.
LONG Gcd(LONG a, LONG b) {
  while (b != 0) {
    const LONG t = a % b;
    a = b;
    b = t;
  }
  return a;
}

struct OfferedLayout {
  const GUID* subtype;
  DWORD compression;
  WORD bitCount;
};

// The order is the order of offers downstream. GetMediaType walks the table twice, positions 0 to
// 7 with the first kind of video header and 8 to 15 with the second, so its limits depend on the
// eight entries.
const OfferedLayout kOffered[8] = {
    {&MEDIASUBTYPE_NV12, kNV12, 12},  {&MEDIASUBTYPE_YV12, kYV12, 12},      {&MEDIASUBTYPE_IYUV, kIYUV, 12},
    {&MEDIASUBTYPE_I420, kI420, 12},  {&MEDIASUBTYPE_YUY2, kYUY2, 16},      {&MEDIASUBTYPE_YUYV_Brix, kYUYV, 16},
    {&MEDIASUBTYPE_RGB24, BI_RGB, 24}, {&MEDIASUBTYPE_RGB32, BI_RGB, 32},
};

}  // namespace

CUnknown* WINAPI CBrixColorSpace::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CBrixColorSpace* filter = new (std::nothrow) CBrixColorSpace(pUnk, phr);
  // The non-throwing new yields null when memory runs out, which is reported through phr.
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CBrixColorSpace::CBrixColorSpace(LPUNKNOWN pUnk, HRESULT*)
    : CTransformFilter(L"Brix ColorSpace Converter", pUnk, CLSID_BrixColorSpace) {}

ConversionGeometry CBrixColorSpace::Geometry() {
  // Copying under the lock keeps the caller from seeing a geometry half updated by negotiation.
  CAutoLock lock(&m_conversionLock);
  return m_converter.Geometry();
}

HRESULT CBrixColorSpace::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn) return E_POINTER;
  if (mtIn->majortype != MEDIATYPE_Video) return VFW_E_INVALIDMEDIATYPE;
  // Just the major type and subtype count here; the format block is examined once an output type
  // is known.
  const GUID& s = mtIn->subtype;
  if (s == MEDIASUBTYPE_YV12 || s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_NV12 ||
      s == MEDIASUBTYPE_RGB24 || s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_ARGB32 || s == MEDIASUBTYPE_YUY2 ||
      s == MEDIASUBTYPE_YUYV_Brix)
    return S_OK;
  return VFW_E_INVALIDMEDIATYPE;
}

// A first filter on the pair, by compression code. RGB24 to RGB32 is refused because both carry
// BI_RGB. A pair that passes must still find a routine in ChooseRoutine: 16-bit RGB passes here,
// for example, but has no layout there.
HRESULT CBrixColorSpace::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (!mtIn || !mtOut) return E_POINTER;
  if (mtIn->majortype != mtOut->majortype) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* in = BitmapHeader(mtIn);
  const BITMAPINFOHEADER* out = BitmapHeader(mtOut);
  if (!in || !out) return VFW_E_INVALID_MEDIA_TYPE;
  auto known = [](DWORD c) {
    return c == kNV12 || c == kYV12 || c == kI420 || c == kIYUV || c == kYUY2 || c == kYUYV || c == BI_RGB;
  };
  if (!known(in->biCompression)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (in->biCompression == out->biCompression) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!known(out->biCompression)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// Builds each offer from a copy of the connected input type, so frame rate, bit rate and
// rectangles carry over, then rewrites the header family and the pixel layout.
HRESULT CBrixColorSpace::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  if (!m_pInput || !m_pInput->IsConnected() || iPosition < 0) return E_INVALIDARG;
  if (iPosition > 15) return VFW_S_NO_MORE_ITEMS;
  const CMediaType& input = m_pInput->CurrentMediaType();
  const BITMAPINFOHEADER* inHeader = BitmapHeader(&input);
  // From here on the input is known to have one of the two header families with a full-sized
  // block, which makes the casts in the branches below valid.
  if (!inHeader) return E_INVALIDARG;
  *pMediaType = input;

  const bool wantInfo2 = iPosition >= 8;
  BITMAPINFOHEADER* bih = nullptr;
  if (!wantInfo2) {
    if (IsInfo1(input.formattype)) {
      // Same family as the input: the copied block is edited in place.
      bih = &reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->Format())->bmiHeader;
    } else {
      const VIDEOINFOHEADER2* src = reinterpret_cast<const VIDEOINFOHEADER2*>(input.pbFormat);
      VIDEOINFOHEADER vih;
      std::memset(&vih, 0, sizeof(vih));
      vih.rcSource = src->rcSource;
      vih.rcTarget = src->rcTarget;
      vih.dwBitRate = src->dwBitRate;
      vih.dwBitErrorRate = src->dwBitErrorRate;
      vih.AvgTimePerFrame = src->AvgTimePerFrame;
      vih.bmiHeader = src->bmiHeader;
      // SetFormat replaces the block, so the header pointer has to be taken afterwards. The source
      // pointer remains valid because it refers to the input type, not to the copy.
      if (!pMediaType->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih))) return E_OUTOFMEMORY;
      pMediaType->formattype = FORMAT_VideoInfo;
      bih = &reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->Format())->bmiHeader;
    }
  } else {
    if (IsInfo2(input.formattype)) {
      bih = &reinterpret_cast<VIDEOINFOHEADER2*>(pMediaType->Format())->bmiHeader;
    } else {
      const VIDEOINFOHEADER* src = reinterpret_cast<const VIDEOINFOHEADER*>(input.pbFormat);
      VIDEOINFOHEADER2 vih;
      std::memset(&vih, 0, sizeof(vih));
      vih.rcSource = src->rcSource;
      vih.rcTarget = src->rcTarget;
      vih.dwBitRate = src->dwBitRate;
      vih.dwBitErrorRate = src->dwBitErrorRate;
      vih.AvgTimePerFrame = src->AvgTimePerFrame;
      vih.bmiHeader = src->bmiHeader;
      const LONG w = vih.bmiHeader.biWidth, h = std::abs(vih.bmiHeader.biHeight);
      // A rectangle with bottom 0 is taken as unset and becomes the whole picture.
      if (vih.rcSource.bottom == 0) vih.rcSource = RECT{0, 0, w, h};
      if (vih.rcTarget.bottom == 0) vih.rcTarget = RECT{0, 0, w, h};
      // The ratio assumes square pixels: 1920 by 1080 has the divisor 120 and gives 16:9. A size
      // that is not positive uses 1, which avoids a division by zero.
      const LONG g = (w > 0 && h > 0) ? Gcd(w, h) : 1;
      vih.dwPictAspectRatioX = DWORD(w / g);
      vih.dwPictAspectRatioY = DWORD(h / g);
      if (!pMediaType->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih))) return E_OUTOFMEMORY;
      pMediaType->formattype = FORMAT_VideoInfo2;
      bih = &reinterpret_cast<VIDEOINFOHEADER2*>(pMediaType->Format())->bmiHeader;
    }
  }
  // Position 9 gives entry 1, YV12, with the second header family.
  const OfferedLayout& layout = kOffered[iPosition % 8];
  pMediaType->subtype = *layout.subtype;
  bih->biCompression = layout.compression;
  bih->biBitCount = layout.bitCount;
  // Offers carry a positive height, which for RGB means bottom-up rows, whatever the input's sign.
  bih->biHeight = std::abs(bih->biHeight);
  // The product is formed in 64 bits. NV12 at 1920 by 1080 gives 1080 * 1920 * 12 / 8 = 3110400
  // bytes.
  bih->biSizeImage = DWORD(int64_t(bih->biHeight) * bih->biWidth * bih->biBitCount / 8);
  pMediaType->SetSampleSize(bih->biSizeImage);
  return S_OK;
}

// The caller holds m_conversionLock. The old routine is dropped first, so any failure leaves none
// and Transform refuses to convert with stale settings.
HRESULT CBrixColorSpace::ChooseRoutine(const CMediaType& input, const CMediaType& output) {
  m_converter.Clear();
  const BITMAPINFOHEADER* in = BitmapHeader(&input);
  const BITMAPINFOHEADER* out = BitmapHeader(&output);
  if (!in || !out) return VFW_E_TYPE_NOT_ACCEPTED;
  ConversionGeometry& g = m_converter.Geometry();
  // The output width serves as the row pitch, so it may exceed the picture width when downstream
  // asks for wider rows.
  g.outputWidth = out->biWidth;
  g.outputHeight = std::abs(out->biHeight);
  g.inputWidth = in->biWidth;
  g.inputHeight = std::abs(in->biHeight);
  const PixelLayout inLayout = LayoutOf(in), outLayout = LayoutOf(out);
  // The sign of the height has a meaning only for RGB, so the RGB side decides. Between two YUV
  // layouts the flag keeps its old value, which those routines do not read.
  if (IsRgb(inLayout)) g.topDown = in->biHeight < 0;
  else if (IsRgb(outLayout)) g.topDown = out->biHeight < 0;
  // Select must precede the size check, because the byte counts depend on the layouts it stores.
  if (!m_converter.Select(inLayout, outLayout)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Odd sizes and outputs smaller than the input cannot be converted without writing out of bounds.
  if (m_converter.OutputBytesNeeded() == 0) {
    m_converter.Clear();
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  return S_OK;
}

HRESULT CBrixColorSpace::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  HRESULT hr = CTransformFilter::SetMediaType(direction, pmt);
  if (FAILED(hr)) return hr;
  if (!pmt || !m_pInput || !m_pOutput) return hr;
  CAutoLock lock(&m_conversionLock);
  // The routine needs both types; while the other pin is unconnected the choice waits until that
  // side gets its type.
  if (direction == PINDIR_OUTPUT && m_pInput->IsConnected()) {
    if (FAILED(ChooseRoutine(m_pInput->CurrentMediaType(), *pmt))) return VFW_E_TYPE_NOT_ACCEPTED;
  } else if (direction == PINDIR_INPUT && m_pOutput->IsConnected()) {
    // A new picture size that the current output cannot hold is taken: the output is renegotiated
    // when the connection completes, and nothing is converted until then.
    const HRESULT chosen = ChooseRoutine(*pmt, m_pOutput->CurrentMediaType());
    // Only a missing routine or header refuses the input. A size that does not fit falls through
    // as success with the routine cleared.
    if (chosen == VFW_E_TYPE_NOT_ACCEPTED) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return hr;
}

HRESULT CBrixColorSpace::BreakConnect(PIN_DIRECTION dir) {
  HRESULT hr = CTransformFilter::BreakConnect(dir);
  CAutoLock lock(&m_conversionLock);
  // With zero sizes the converter's byte counts become 0 and Convert fails, so a routine left
  // selected cannot run until new types are set.
  m_converter.Geometry() = ConversionGeometry{0, 0, 0, 0, m_converter.Geometry().topDown};
  return hr;
}

HRESULT CBrixColorSpace::CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) {
  HRESULT hr = CTransformFilter::CompleteConnect(direction, pReceivePin);
  if (FAILED(hr)) return hr;
  // The output still carries a type made for the previous input.
  if (direction == PINDIR_INPUT && m_pOutput && m_pOutput->IsConnected()) return RenegotiateOutput();
  return hr;
}

// Offers every type of GetMediaType to the connected pin and reconnects with the first one it
// accepts. Without IFilterGraph2, or when no offer works, the graph is asked for an ordinary
// reconnect.
HRESULT CBrixColorSpace::RenegotiateOutput() {
  IFilterGraph* graph = GetFilterGraph();
  if (!graph) return E_UNEXPECTED;
  IFilterGraph2* graph2 = nullptr;
  HRESULT hr = graph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2));
  if (SUCCEEDED(hr)) {
    IPin* downstream = m_pOutput->GetConnected();
    hr = E_FAIL;
    for (int position = 0;; ++position) {
      CMediaType mt;
      HRESULT hrType = GetMediaType(position, &mt);
      if (hrType != S_OK) {
        // The end of the list is VFW_S_NO_MORE_ITEMS, a success code; it has to become a failure
        // here or the fallback below would be skipped.
        hr = FAILED(hrType) ? hrType : E_FAIL;
        break;
      }
      if (downstream && downstream->QueryAccept(&mt) == S_OK && graph2->ReconnectEx(m_pOutput, &mt) == S_OK) {
        hr = S_OK;
        break;
      }
    }
    graph2->Release();
  }
  if (FAILED(hr)) return graph->Reconnect(m_pOutput);
  return S_OK;
}

// Takes the largest of several size estimates, so the buffer also holds a picture with a wider
// pitch or with padded dimensions.
HRESULT CBrixColorSpace::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) {
  if (!pAllocator || !pRequest) return E_POINTER;
  if (!m_pOutput || !m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  CMediaType mt;
  HRESULT hr = m_pOutput->GetConnected()->ConnectionMediaType(&mt);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES request = *pRequest;
  const BITMAPINFOHEADER* bih = BitmapHeader(&mt);
  if (mt.majortype == MEDIATYPE_Video && bih) {
    // Rounds odd depths up to whole bytes: 12 bits become (12 + 4) / 8 = 2, while 16, 24 and 32
    // give 2, 3 and 4. For the 12-bit layouts this asks for more than the picture needs.
    const int64_t bytesPerPixel = (bih->biBitCount + (bih->biBitCount % 8)) / 8;
    const int64_t height = std::abs(bih->biHeight);
    int64_t size = std::max<int64_t>(mt.lSampleSize, request.cbBuffer);
    size = std::max<int64_t>(size, bih->biSizeImage);
    size = std::max<int64_t>(size, height * bih->biWidth * bytesPerPixel);
    size = std::max<int64_t>(size, height * Geometry().outputWidth * bytesPerPixel);
    // Both dimensions are rounded up to multiples of 16: 1920 by 1080 counts as 1920 by 1088, or
    // 4177920 bytes at 2 bytes per pixel.
    size = std::max<int64_t>(size, ((int64_t(bih->biWidth) + 15) / 16 * 16) * ((height + 15) / 16 * 16) * bytesPerPixel);
    // cbBuffer is a 32-bit LONG, so a larger size would not survive the cast.
    if (size > 0x7FFFFFFF) return E_OUTOFMEMORY;
    request.cbBuffer = LONG(size);
    request.cBuffers = std::max<LONG>(request.cBuffers, 8);
    request.cbAlign = std::max<LONG>(request.cbAlign, 1);
    request.cbPrefix = 0;
  }
  ALLOCATOR_PROPERTIES actual{};
  hr = pAllocator->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked.
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
  return S_OK;
}

// Applies type changes attached to the samples first, then converts. The lock is held throughout,
// so the geometry cannot change under a running conversion.
HRESULT CBrixColorSpace::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  if (!pIn || !pOut) return E_POINTER;
  CAutoLock lock(&m_conversionLock);
  AM_MEDIA_TYPE* changed = nullptr;
  if (pIn->GetMediaType(&changed) == S_OK && changed) {
    CMediaType mt(*changed);
    DeleteMediaType(changed);
    // The result is not needed: a pair that ChooseRoutine refuses leaves no routine, and the test
    // below catches that.
    m_pInput->SetMediaType(&mt);
  }
  changed = nullptr;
  // The output change comes second so that its routine is chosen against the new input type.
  if (pOut->GetMediaType(&changed) == S_OK && changed) {
    CMediaType mt(*changed);
    DeleteMediaType(changed);
    m_pOutput->SetMediaType(&mt);
  }
  if (!m_converter.HasRoutine()) {
    MC_RUNTIME_LOG_ERROR("CBrixColorSpace::Transform", "No conversion for the current media types", VFW_E_TYPE_NOT_ACCEPTED);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  BYTE* in = nullptr;
  BYTE* out = nullptr;
  HRESULT hr = pIn->GetPointer(&in);
  if (FAILED(hr)) return hr;
  hr = pOut->GetPointer(&out);
  if (FAILED(hr)) return hr;
  const LONG outSize = pOut->GetSize();
  LONG length = LONG(m_pOutput->CurrentMediaType().lSampleSize);
  // A missing or oversized sample size falls back to the whole buffer.
  if (length <= 0 || length > outSize) length = outSize;
  pOut->SetActualDataLength(length);
  // Stays -1 unless the routine reports a length of its own, which then replaces the one set
  // above.
  LONG routineLength = -1;
  // Negative sizes become 0 before the cast; as size_t they would turn into huge values and defeat
  // the converter's size check.
  hr = m_converter.Convert(in, size_t(std::max<LONG>(pIn->GetSize(), 0)), out, size_t(std::max<LONG>(outSize, 0)),
                           &routineLength);
  if (FAILED(hr)) {
    MC_RUNTIME_LOG_ERROR("CBrixColorSpace::Transform", "A sample buffer is too small for the picture", hr);
    return hr;
  }
  if (routineLength >= 0) pOut->SetActualDataLength(std::min(routineLength, outSize));
  return S_OK;
}
