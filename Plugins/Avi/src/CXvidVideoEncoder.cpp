/*
 * Encodes uncompressed video frames to MPEG-4 with the Xvid library and passes them downstream as
 * samples. MakeEncoder turns the input type and the settings into an encoder handle, Receive hands
 * each frame to Encode, and a null frame makes Encode drain what the library still holds. Most of
 * the work depends on that handle, so a new input type or a changed setting destroys it and builds
 * another. Settings can be changed only while the filter is stopped, and a change may also
 * renegotiate the output.
 */
#include <Avi/CXvidVideoEncoder.h>

#include <DirectShow/EvCode.h>
#include <Plugins/OutputReconnection.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <xvid.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace {

// Euclid's method; a zero second argument returns the first, so two zeros give 0 and callers must
// not divide by that.
LONGLONG Gcd(LONGLONG a, LONGLONG b) { return b == 0 ? a : Gcd(b, a % b); }

}  // namespace

CUnknown* WINAPI CXvidVideoEncoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CXvidVideoEncoder(outer);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CXvidVideoEncoder::CXvidVideoEncoder(LPUNKNOWN outer)
    : CTransformFilter(L"Brix Xvid Video Encoder", outer, CLSID_XvidVideoEncoder) {
  // The library needs this global setup before any encoder is created. The structure is zeroed and
  // stamped with the version because Xvid checks it, and the force flag makes it take the given
  // CPU flags instead of detecting them.
  xvid_gbl_init_t init;
  std::memset(&init, 0, sizeof(init));
  init.version = XVID_VERSION;
  init.cpu_flags = XVID_CPU_FORCE | XVID_CPU_ASM;
  xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
}

CXvidVideoEncoder::~CXvidVideoEncoder() { DestroyEncoder(); }

STDMETHODIMP CXvidVideoEncoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IXvidVideoEncoder)) return GetInterface(static_cast<IXvidVideoEncoder*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CXvidVideoEncoder::CheckInputType(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) ||
      (!IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && !IsEqualGUID(mt->formattype, FORMAT_VideoInfo2)))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // MakeEncoder takes picture size and colour space from the bitmap header, so a type without one
  // is of no use even if its subtype fits.
  if (!mt->pbFormat || !GetBitmapInfoHeader(mt)) return VFW_E_INVALIDMEDIATYPE;
  const GUID& s = mt->subtype;
  if (IsFourCCSubtype(s, {MAKEFOURCC('Y', 'V', '1', '2'), MAKEFOURCC('I', 'Y', 'U', 'V'), MAKEFOURCC('I', '4', '2', '0'),
                          MAKEFOURCC('Y', 'U', 'Y', '2'), MAKEFOURCC('Y', 'U', 'Y', 'V')}) ||
      IsEqualGUID(s, MEDIASUBTYPE_RGB24) || IsEqualGUID(s, MEDIASUBTYPE_ARGB32) || IsEqualGUID(s, MEDIASUBTYPE_RGB32))
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// Does nothing if a handle exists, so any path that needs an encoder can call it. Settings are
// read only at this point, which is why a change has to destroy the handle first.
HRESULT CXvidVideoEncoder::MakeEncoder() {
  CAutoLock lock(&m_encoderLock);
  if (m_handle) return S_OK;
  if (!m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  const CMediaType& in = m_pInput->CurrentMediaType();
  const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&in);
  if (!bih) return VFW_E_INVALIDMEDIATYPE;
  // A new encoder has no earlier picture to refer to.
  m_forceKey = true;
  REFERENCE_TIME frame = GetAvgTimePerFrame(&in);
  // Without a frame time about 30 frames per second are assumed, in units of 100 ns.
  if (frame <= 0) frame = 333333;
  m_width = bih->biWidth;
  // A negative height marks rows stored from the top; the encoder wants the plain size.
  m_height = std::abs(bih->biHeight);
  // Values below 1000 are taken as kilobits, so 900 becomes 900000.
  int bitrate = m_bitrate < 1000 ? m_bitrate * 1000 : m_bitrate;
  // With no bitrate set, or with the floor switched on, the rate is at least eight bits per pixel
  // of one frame: 640 by 480 gives 2457600.
  if (bitrate == 0 || m_bitrateFloor) bitrate = std::max(bitrate, m_width * m_height * 8);

  // Colour space of the frames.
  const DWORD c = bih->biCompression;
  // Zero means no match and is refused below. For planar formats one byte per pixel describes the
  // luma plane alone.
  m_colorSpace = 0;
  m_planar = false;
  m_bytesPerPixel = 1;
  if (c == MAKEFOURCC('Y', 'V', '1', '2')) m_colorSpace = XVID_CSP_YV12, m_planar = true;
  else if (c == MAKEFOURCC('I', 'Y', 'U', 'V') || c == MAKEFOURCC('I', '4', '2', '0')) m_colorSpace = XVID_CSP_I420, m_planar = true;
  else if (c == MAKEFOURCC('Y', 'U', 'Y', 'V') || c == MAKEFOURCC('Y', 'U', 'Y', '2')) m_colorSpace = XVID_CSP_YUY2, m_bytesPerPixel = 2;
  else if (c == MAKEFOURCC('U', 'Y', 'V', 'Y')) m_colorSpace = XVID_CSP_UYVY, m_bytesPerPixel = 2;
  else if (c == MAKEFOURCC('Y', 'V', 'Y', 'U')) m_colorSpace = XVID_CSP_YVYU, m_bytesPerPixel = 2;
  else if (c == 0 && bih->biBitCount == 24) m_colorSpace = XVID_CSP_BGR, m_bytesPerPixel = 3;
  else if (c == 0 && bih->biBitCount == 32) m_colorSpace = XVID_CSP_BGRA, m_bytesPerPixel = 4;
  // Only RGB is flipped; for the YUV formats the sign of the height has no effect on the row
  // order.
  if (c == 0 && m_colorSpace && bih->biHeight > 0) m_colorSpace |= XVID_CSP_VFLIP;  // bottom-up rows
  if (!m_colorSpace) return VFW_E_INVALIDMEDIATYPE;

  // The create structure points at this zone and at the plugin data, so they must live until the
  // create call has returned.
  xvid_enc_zone_t zone;
  std::memset(&zone, 0, sizeof(zone));
  xvid_plugin_single_t single;
  std::memset(&single, 0, sizeof(single));
  single.version = XVID_VERSION;
  single.bitrate = bitrate;
  single.reaction_delay_factor = 16;
  single.averaging_period = 100;
  single.buffer = 100;
  xvid_enc_plugin_t plugin = {xvid_plugin_single, &single};
  xvid_enc_create_t create;
  std::memset(&create, 0, sizeof(create));
  create.version = XVID_VERSION;
  create.profile = m_profile;
  create.width = m_width;
  create.height = m_height;
  // A quality above 0 fixes the quantizer from frame 0 on, as increment divided by base: quality
  // 50 gives 1650 / 100 = 16.5 and quality 100 gives 1. At 0 no zone is set and the bitrate
  // control decides.
  if (m_quality > 0) {
    zone.frame = 0;
    zone.mode = XVID_ZONE_QUANT;
    zone.increment = 3200 - 31 * m_quality;
    zone.base = 100;
    create.num_zones = 1;
    create.zones = &zone;
  }
  create.num_plugins = 1;
  create.plugins = &plugin;
  create.num_threads = m_threads;
  // B-frames come out later than they go in; the packed mode puts such a frame in one chunk with
  // its neighbour. A closed GOP is requested only together with B-frames.
  if (m_maxBFrames > 0) {
    create.max_bframes = m_maxBFrames;
    create.global = XVID_GLOBAL_PACKED | (m_closedGop ? XVID_GLOBAL_CLOSED_GOP : 0);
  }
  // The frame rate is passed as a reduced fraction: a frame time of 400000 gives an increment of 1
  // over a base of 25.
  const LONGLONG gcd = Gcd(frame, 10000000);
  create.fincr = int(frame / gcd);
  create.fbase = int(10000000 / gcd);
  create.max_key_interval = m_keyInterval;
  create.frame_drop_ratio = 0;
  for (int i = 0; i < 3; ++i) {
    // The three entries are for I-, P- and B-frames.
    create.min_quant[i] = 2;
    create.max_quant[i] = 31;
  }
  // The handle is stored only after success, so after a failure the next call tries again from the
  // start.
  if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0) return VFW_E_INVALIDMEDIATYPE;
  m_handle = create.handle;
  // Keeps the rate after unit conversion and floor, which GetBitrate reports while the encoder
  // exists.
  m_effectiveBitrate = bitrate;
  // These flags are worked out once and used for every frame, so a changed setting shows only
  // after a rebuild.
  m_vopFlags = XVID_VOP_HALFPEL | XVID_VOP_HQACPRED | (m_chromaOpt ? XVID_VOP_CHROMAOPT : 0) |
               (m_vhq > 0 ? XVID_VOP_MODEDECISION_RD : 0);
  m_motionFlags = m_motion | (m_vhq > 1 ? m_vhq : 0) | (m_chromaMotion ? XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP : 0);
  return S_OK;
}

// Frames the library still holds are dropped. To keep them, drain with a null frame first.
void CXvidVideoEncoder::DestroyEncoder() {
  CAutoLock lock(&m_encoderLock);
  if (m_handle) xvid_encore(m_handle, XVID_ENC_DESTROY, nullptr, nullptr);
  m_handle = nullptr;
  m_effectiveBitrate = 0;
}

// Offers VIDEOINFOHEADER2, then VIDEOINFOHEADER, then a plain byte stream. The encoder is made
// first because the width, height and bitrate used below come from it.
HRESULT CXvidVideoEncoder::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 2) return VFW_S_NO_MORE_ITEMS;
  HRESULT hr = MakeEncoder();
  if (FAILED(hr)) return hr;
  pmt->InitMediaType();
  pmt->subtype = FourCCSubtype(MAKEFOURCC('X', 'V', 'I', 'D'));
  if (iPosition == 2) {
    pmt->majortype = MEDIATYPE_Stream;
    pmt->formattype = FORMAT_None;
    return S_OK;
  }
  const CMediaType& in = m_pInput->CurrentMediaType();
  // Both accepted header kinds begin with the same fields up to AvgTimePerFrame, so this cast also
  // serves input with a VIDEOINFOHEADER2.
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(in.pbFormat);
  // The copy keeps the input's size, bit count and image size, which DecideBufferSize later uses
  // to size the output buffers.
  BITMAPINFOHEADER bih = *GetBitmapInfoHeader(&in);
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biCompression = MAKEFOURCC('X', 'V', 'I', 'D');
  RECT source = vih->rcSource, target = vih->rcTarget;
  // An empty rectangle stands for the whole picture.
  for (RECT* r : {&source, &target})
    if (r->right <= r->left || r->bottom <= r->top) *r = RECT{0, 0, m_width, m_height};
  pmt->majortype = MEDIATYPE_Video;
  pmt->bTemporalCompression = TRUE;
  pmt->SetVariableSize();
  int bitrate = 0;
  GetBitrate(&bitrate);
  if (iPosition == 0) {
    pmt->formattype = FORMAT_VideoInfo2;
    auto* v2 = reinterpret_cast<VIDEOINFOHEADER2*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    std::memset(v2, 0, sizeof(*v2));
    v2->rcSource = source;
    v2->rcTarget = target;
    v2->AvgTimePerFrame = vih->AvgTimePerFrame;
    v2->dwBitRate = DWORD(bitrate);
    // Pixels are taken as square, so 720 by 576 has the divisor 144 and gives 5 to 4. The lower
    // limit of 1 prevents a division by zero for an empty picture.
    const LONGLONG gcd = std::max<LONGLONG>(Gcd(m_width, m_height), 1);
    v2->dwPictAspectRatioX = DWORD(m_width / gcd);
    v2->dwPictAspectRatioY = DWORD(m_height / gcd);
    v2->bmiHeader = bih;
  } else {
    pmt->formattype = FORMAT_VideoInfo;
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    std::memset(v, 0, sizeof(*v));
    v->rcSource = source;
    v->rcTarget = target;
    v->AvgTimePerFrame = vih->AvgTimePerFrame;
    v->dwBitRate = DWORD(bitrate);
    v->bmiHeader = bih;
  }
  return S_OK;
}

// Sizes each buffer by the largest of the requested size, the type's sample size and the
// uncompressed picture.
HRESULT CXvidVideoEncoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  const CMediaType& out = m_pOutput->CurrentMediaType();
  const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&out);
  // The byte stream type has no bitmap header, so the input's is used instead.
  if (!bih) bih = GetBitmapInfoHeader(&m_pInput->CurrentMediaType());
  LONG size = std::max<LONG>(pprop->cbBuffer, LONG(out.GetSampleSize()));
  if (bih) {
    size = std::max<LONG>(size, LONG(bih->biSizeImage));
    // Bit counts are padded before use: 12 becomes 16, so 640 by 480 needs 614400 bytes, while 24
    // stays 24.
    size = std::max<LONG>(size, LONG(LONGLONG(bih->biWidth) * std::abs(bih->biHeight) * (bih->biBitCount + (bih->biBitCount & 7)) / 8));
  }
  pprop->cbBuffer = size;
  pprop->cBuffers = std::max<LONG>(pprop->cBuffers, 16);
  pprop->cbAlign = std::max<LONG>(pprop->cbAlign, 1);
  pprop->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  return actual.cBuffers < pprop->cBuffers || actual.cbBuffer < pprop->cbBuffer ? E_FAIL : S_OK;
}

// An encoder is bound to one picture size and colour space, so a new input type ends the old one.
HRESULT CXvidVideoEncoder::SetMediaType(PIN_DIRECTION direction, const CMediaType*) {
  if (direction != PINDIR_INPUT) return S_OK;
  DestroyEncoder();
  return m_pInput->IsConnected() ? MakeEncoder() : S_OK;
}

// An input whose encoder cannot be created is refused here. A connected output still describes the
// earlier picture, so it is negotiated again.
HRESULT CXvidVideoEncoder::CompleteConnect(PIN_DIRECTION direction, IPin*) {
  if (direction == PINDIR_INPUT) {
    HRESULT hr = MakeEncoder();
    if (FAILED(hr)) return hr;
    if (m_pOutput->IsConnected()) return ReconnectOutput();
  }
  return S_OK;
}

HRESULT CXvidVideoEncoder::ReconnectOutput() {
  return ReconnectOutputPin(m_pGraph, m_pOutput, [this](int position, CMediaType* mt) { return GetMediaType(position, mt); });
}

// With a picture this makes one pass. With null it loops, fetching one delayed frame per pass,
// until the encoder is empty or a delivery fails.
HRESULT CXvidVideoEncoder::Encode(BYTE* data, REFERENCE_TIME start, REFERENCE_TIME stop) {
  CAutoLock lock(&m_encoderLock);
  if (!m_handle) return S_FALSE;
  for (;;) {
    xvid_enc_frame_t frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.version = XVID_VERSION;
    frame.vol_flags = XVID_VOL_MPEGQUANT;
    frame.vop_flags = m_vopFlags;
    frame.motion = m_motionFlags;
    frame.type = XVID_TYPE_AUTO;
    // The request is used up by one frame; afterwards the library chooses the frame type itself.
    if (m_forceKey) {
      frame.type = XVID_TYPE_IVOP;
      m_forceKey = false;
    }
    if (data) {
      frame.input.csp = m_colorSpace;
      frame.input.plane[0] = data;
      frame.input.stride[0] = m_width * m_bytesPerPixel;
      if (m_planar) {
        // The two chroma planes follow the luma plane, each at half width and half height. For 640
        // by 480 they begin at 307200 and 384000. Which of them comes first is told by the colour
        // space, not by the pointers.
        frame.input.plane[1] = data + m_width * m_height;
        frame.input.plane[2] = data + m_width * m_height + (m_width / 2) * (m_height / 2);
        frame.input.stride[1] = frame.input.stride[2] = m_width / 2;
      }
    } else {
      // Tells the library that no new picture comes, so it hands out frames it has delayed.
      frame.input.csp = XVID_CSP_NULL;
    }
    IMediaSample* out = nullptr;
    // The output buffer is fetched before encoding because the library writes straight into it.
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    out->GetPointer(&buffer);
    frame.bitstream = buffer;
    frame.length = out->GetSize();
    // Zero leaves the quantizer to the rate control or the zone.
    frame.quant = 0;
    const int n = xvid_encore(m_handle, XVID_ENC_ENCODE, &frame, nullptr);
    // A result of 0 means the library kept the picture for later; nothing is sent and the buffer
    // goes back.
    if (n > 0) {
      out->SetActualDataLength(n);
      if (start == -1) out->SetTime(nullptr, nullptr);
      else if (stop == -1) out->SetTime(&start, nullptr);
      else out->SetTime(&start, &stop);
      // The library reports what the frame became, so key frames it chose itself are marked as
      // well.
      out->SetSyncPoint((frame.out_flags & XVID_KEYFRAME) ? TRUE : FALSE);
      out->SetMediaTime(nullptr, nullptr);
      out->SetDiscontinuity(FALSE);
      hr = m_pOutput->Deliver(out);
    }
    out->Release();
    // A negative result is the normal end of a drain, but an error if a picture was passed in,
    // unless it is XVID_ERR_END. In either case the next picture is made a key frame.
    if (n < 0) {
      m_forceKey = true;
      if (data && n != XVID_ERR_END) {
        NotifyEvent(EC_ERRORABORT, VFW_E_RUNTIME_ERROR, 0);
        return VFW_E_RUNTIME_ERROR;
      }
      return S_OK;
    }
    if (n == 0 || data || FAILED(hr)) return hr;
  }
}

HRESULT CXvidVideoEncoder::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  // A preroll sample is not shown; a discontinuity is (the first sample after a start is one).
  if (pSample->IsPreroll() == S_OK) return S_OK;
  AM_MEDIA_TYPE* carried = nullptr;
  if (pSample->GetMediaType(&carried) == S_OK && carried) {
    CMediaType type(*carried);
    DeleteMediaType(carried);
    HRESULT hr = CheckInputType(&type);
    if (SUCCEEDED(hr)) hr = m_pInput->SetMediaType(&type);
    if (FAILED(hr)) {
      NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return hr;
    }
  }
  REFERENCE_TIME start = -1, stop = -1;
  // A sample without a time is still encoded; -1 makes Encode send it on untimed.
  if (FAILED(pSample->GetTime(&start, &stop))) start = stop = -1;
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data))) return S_OK;
  return Encode(data, start, stop);
}

// Delayed frames have to leave before the base class announces the end downstream.
HRESULT CXvidVideoEncoder::EndOfStream() {
  Encode(nullptr, -1, -1);
  return CTransformFilter::EndOfStream();
}

// The drain runs before the base call, so downstream is still flushing at that point. Reaching the
// encoder's end also makes the next picture a key frame.
HRESULT CXvidVideoEncoder::EndFlush() {
  Encode(nullptr, -1, -1);
  return CTransformFilter::EndFlush();
}

STDMETHODIMP CXvidVideoEncoder::Pause() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) {
    if (!m_pInput->IsConnected() || !m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = MakeEncoder();
    if (FAILED(hr)) return hr;
    // The encoder can outlive a stop, so it may still refer to pictures of the last run; a key
    // frame lets the new run be decoded from its first frame.
    m_forceKey = true;
  }
  return CTransformFilter::Pause();
}

// --- settings ---

HRESULT CXvidVideoEncoder::StoreAndRemake(int* setting, int value, bool returnReconnect) {
  // An unchanged value costs neither a rebuild nor a reconnection.
  if (*setting == value) return S_OK;
  *setting = value;
  // Without an encoder the stored value simply waits for the next MakeEncoder.
  if (!m_handle) return S_OK;
  DestroyEncoder();
  HRESULT hr = MakeEncoder();
  if (FAILED(hr)) return hr;
  // The output format block repeats values such as the bitrate, so it has to be renewed. A byte
  // stream type has no block and is left alone.
  if (m_pOutput->IsConnected() && m_pOutput->CurrentMediaType().pbFormat) {
    hr = ReconnectOutput();
    // Decides whether a failed reconnection reaches the caller or is passed over.
    if (returnReconnect) return hr;
  }
  return S_OK;
}

STDMETHODIMP CXvidVideoEncoder::GetBitrate(int* bitrate) {
  if (!bitrate) return E_POINTER;
  *bitrate = m_handle ? m_effectiveBitrate : m_bitrate;
  return S_OK;
}

STDMETHODIMP CXvidVideoEncoder::SetBitrate(unsigned int bitrate) {
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  // The value is converted before it is stored, so that the comparison in StoreAndRemake sees bits
  // on both sides: 800 becomes 800000, and 1000 stays 1000.
  return StoreAndRemake(&m_bitrate, int(bitrate < 1000 ? bitrate * 1000 : bitrate), true);
}

STDMETHODIMP CXvidVideoEncoder::GetThreads(int* threads) {
  if (!threads) return E_POINTER;
  *threads = m_threads;
  return S_OK;
}

STDMETHODIMP CXvidVideoEncoder::SetThreads(unsigned int threads) {
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  if (threads >= 20) return E_INVALIDARG;
  return StoreAndRemake(&m_threads, int(threads), true);
}

STDMETHODIMP CXvidVideoEncoder::SetQuality(unsigned int quality) {
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  if (quality > 100) return E_INVALIDARG;
  // The result is not passed on. If the rebuild failed, no handle is left, and Pause reports the
  // error when it calls MakeEncoder again.
  StoreAndRemake(&m_quality, int(quality), false);
  return S_OK;
}

STDMETHODIMP CXvidVideoEncoder::SetProfile(int profile) {
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  StoreAndRemake(&m_profile, profile, false);
  return S_OK;
}

STDMETHODIMP CXvidVideoEncoder::SetKeyInterval(int interval) {
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  // Counted in frames.
  if (interval <= 0) return E_INVALIDARG;
  StoreAndRemake(&m_keyInterval, interval, false);
  return S_OK;
}

// Zero turns B-frames off, and with them the packed and closed GOP flags.
STDMETHODIMP CXvidVideoEncoder::SetMaxBFrames(unsigned int count) {
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  if (count > 5) return E_INVALIDARG;
  StoreAndRemake(&m_maxBFrames, int(count), false);
  return S_OK;
}

// Generates setters that take any value without a range check. Each field must be an int, as its
// address goes to StoreAndRemake.
#define MC_XVID_SETTER(Method, field)                          \
  STDMETHODIMP CXvidVideoEncoder::Method(int value) {           \
    if (m_State != State_Stopped) return VFW_E_WRONG_STATE;     \
    StoreAndRemake(&field, value, false);                       \
    return S_OK;                                                \
  }
// MakeEncoder uses m_motion as raw flag bits, while for the closed GOP and the two chroma settings
// any nonzero value means on.
MC_XVID_SETTER(SetMotion, m_motion)
MC_XVID_SETTER(SetVHQ, m_vhq)
MC_XVID_SETTER(SetClosedGOP, m_closedGop)
MC_XVID_SETTER(SetChromaMotion, m_chromaMotion)
MC_XVID_SETTER(SetChromaOpt, m_chromaOpt)
#undef MC_XVID_SETTER
