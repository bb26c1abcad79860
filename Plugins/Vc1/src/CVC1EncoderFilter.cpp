/*
 * Turns raw pictures into VC-1. Connecting the input fixes the geometry and the conversion and
 * makes the engine, from which the output types and their sequence headers are built. While
 * streaming, Receive converts and queues on the upstream thread, and the worker started by Pause
 * encodes and delivers. A stop or flush ends the worker through the stop event, whereas an end of
 * stream lets it empty the queue and drain the engine first. A changed setting drops the engine,
 * so that the next one is configured from the stored values.
 */
#include <Vc1/CVC1EncoderFilter.h>

#include <Log/GlobalLog.h>
#include <MediaRuntime/CBufferedMediaSample.h>
#include <Plugins/OutputReconnection.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace {

const DWORD kWorkerWait = 5;  // ms between looks at an empty queue
// In kbit/s; caps the mean bitrate and the peak alike.
const int kMaxBitrate = 135000;
// Upper bounds, one per profile, of the buffer size that ConfigureEngine derives from the bitrate.
const int kMainVbv = 5001216;
const int kAdvancedVbv = 33792000;
const double kDefaultFrameRate = 25.0;

// Packs four characters with the first in the lowest byte, as biCompression stores them: "WVC1"
// gives 0x31435657. The text must have at least four characters.
DWORD FourCC(const char* text) {
  DWORD code = 0;
  for (int i = 3; i >= 0; --i) code = (code << 8) | static_cast<BYTE>(text[i]);
  return code;
}

const GUID& ProfileSubtype(int profile) { return profile == 2 ? MEDIASUBTYPE_WVC1 : MEDIASUBTYPE_WMV3; }

int Gcd(int a, int b) { return std::gcd(a, b); }

BYTE Clip(int value) { return static_cast<BYTE>(std::clamp(value, 0, 255)); }

}  // namespace

CVC1EncoderFilter::CVC1EncoderFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, int profile, HRESULT* phr)
    : CTransformFilter(name, outer, clsid), CAMThread(phr), m_profile(profile) {
  // Manual-reset and signalled at first: no worker runs yet, and StartWorker resets it before
  // creating one.
  m_stopEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!m_stopEvent) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  m_queue.SetCancelHandle(m_stopEvent);
  // The pins exist from the start: settings and state changes read their connections.
  GetPin(0);
}

CVC1EncoderFilter::~CVC1EncoderFilter() {
  // The worker uses the queue, the engine and the event, so it must have ended before they go.
  StopWorker();
  m_queue.RemoveAll();
  DestroyEngine();
  if (m_stopEvent) CloseHandle(m_stopEvent);
}

STDMETHODIMP CVC1EncoderFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IVC1Encoder) return GetInterface(static_cast<IVC1Encoder*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- Types -------------------------------------------------------------------------------------

HRESULT CVC1EncoderFilter::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn) return E_POINTER;
  if (mtIn->majortype != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  // The bitmap header is required because SetMediaType takes the picture size and row order from
  // it.
  if ((mtIn->formattype != FORMAT_VideoInfo && mtIn->formattype != FORMAT_VideoInfo2) || !GetBitmapInfoHeader(mtIn))
    return VFW_E_TYPE_NOT_ACCEPTED;
  const GUID& s = mtIn->subtype;
  if (s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_YV12 || s == MEDIASUBTYPE_NV12 ||
      s == MEDIASUBTYPE_YUY2 || s == MEDIASUBTYPE_YUYV || s == MEDIASUBTYPE_RGB24 || s == MEDIASUBTYPE_ARGB32 ||
      s == MEDIASUBTYPE_RGB32)
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// Lists the stream types first, then eight video types per profile. A fixed profile has 1 + 8 = 9
// positions, the automatic setting 2 + 16 = 18. In automatic mode position 11 gives index 9, which
// is the main profile's type 1.
HRESULT CVC1EncoderFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  if (!m_pInput || !m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The video types carry the engine's bitrate and sequence header, so an engine must exist before
  // they are built.
  HRESULT hr = MakeEngine();
  if (FAILED(hr)) return hr;

  const bool automatic = m_profile == -1;
  const int streams = automatic ? 2 : 1;
  const int lists = automatic ? 2 : 1;
  if (iPosition >= streams + 8 * lists) return VFW_S_NO_MORE_ITEMS;
  pMediaType->InitMediaType();
  if (iPosition < streams) {
    pMediaType->SetType(&MEDIATYPE_Stream);
    // In automatic mode position 0 is profile 1 (WMV3) and position 1 is profile 2 (WVC1).
    pMediaType->SetSubtype(&ProfileSubtype(automatic ? iPosition + 1 : m_profile));
    pMediaType->SetFormatType(&GUID_NULL);
    return S_OK;
  }
  const int index = iPosition - streams;
  // Automatic: the advanced profile's eight video types first, then the main profile's.
  const int profile = automatic ? (index < 8 ? 2 : 1) : m_profile;
  return VideoType(profile, index % 8, pMediaType);
}

HRESULT CVC1EncoderFilter::SequenceHeader(int profile, std::unique_ptr<BYTE[]>* header, int* size) {
  *size = 0;
  // In automatic mode the engine may be set up for the other profile, so it is configured for the
  // requested one here and put back at the end.
  const bool automatic = m_profile == -1;
  HRESULT hr = automatic ? ConfigureEngine(profile) : S_OK;
  if (FAILED(hr)) return hr;
  // With a worker thread alive the engine may already be in a run, so it is started and ended here
  // only when there is none.
  const bool startHere = !ThreadExists();
  const bool started = startHere && m_engine->Start() == VC1_OK;
  int length = 0;
  // Asked twice: a null buffer yields the length, then the bytes are fetched into a buffer of that
  // size.
  if (m_engine->GetSequenceHeader(nullptr, &length) == VC1_OK && length > 0) {
    header->reset(new BYTE[length]);
    if (m_engine->GetSequenceHeader(header->get(), &length) == VC1_OK)
      *size = length;
    else
      header->reset();
  }
  if (started) m_engine->End();
  // Without an override this returns to the profile that the setting and the output connection
  // give.
  if (automatic) ConfigureEngine();
  return S_OK;
}

// The bits of k choose the variant: 0 to 3 carry the sequence header and 4 to 7 do not; within
// each four, the first two use VIDEOINFOHEADER2 and the others VIDEOINFOHEADER; odd values take
// the lower-case FourCC. So k = 5 is VIDEOINFOHEADER2 with the lower-case code and no header.
HRESULT CVC1EncoderFilter::VideoType(int profile, int k, CMediaType* mt) {
  std::unique_ptr<BYTE[]> header;
  int headerSize = 0;
  if (k < 4) {
    HRESULT hr = SequenceHeader(profile, &header, &headerSize);
    if (FAILED(hr)) return hr;
  }
  const bool info2 = (k % 4) < 2;
  const char* fourcc = profile == 2 ? (k % 2 == 0 ? "WVC1" : "wvc1") : (k % 2 == 0 ? "WMV3" : "wmv3");
  const BITMAPINFOHEADER* input = GetBitmapInfoHeader(&m_pInput->CurrentMediaType());
  const REFERENCE_TIME avgTime = GetAvgTimePerFrame(&m_pInput->CurrentMediaType());
  // The sequence header follows the fixed structure directly, so both go into one block.
  const ULONG blockSize = (info2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER)) + headerSize;
  BYTE* block = mt->AllocFormatBuffer(blockSize);
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, blockSize);
  BITMAPINFOHEADER* bmi;
  RECT rect = {0, 0, m_width, m_height};
  // The engine counts in kbit/s, the format in bit/s.
  const DWORD bitrate = static_cast<DWORD>(m_engineConfig.bitrate) * 1000;
  if (info2) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(block);
    vih->rcSource = vih->rcTarget = rect;
    vih->dwBitRate = bitrate;
    vih->AvgTimePerFrame = avgTime;
    vih->dwInterlaceFlags = 0;
    // The aspect is the size reduced to lowest terms: 1280x720 has the divisor 80 and gives 16:9.
    // The divisor is 0 only when both sides are 0, hence the test.
    const int g = Gcd(m_width, m_height);
    vih->dwPictAspectRatioX = g ? m_width / g : m_width;
    vih->dwPictAspectRatioY = g ? m_height / g : m_height;
    bmi = &vih->bmiHeader;
  } else {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    vih->rcSource = vih->rcTarget = rect;
    vih->dwBitRate = bitrate;
    vih->AvgTimePerFrame = avgTime;
    bmi = &vih->bmiHeader;
  }
  // biSize covers the appended header as well, so a reader finds its length as biSize - 40.
  bmi->biSize = 40 + headerSize;
  bmi->biWidth = m_width;
  bmi->biHeight = m_height;
  bmi->biPlanes = 1;
  bmi->biBitCount = 24;
  bmi->biCompression = FourCC(fourcc);
  bmi->biSizeImage = m_width * m_height * 3;
  // bmiHeader is the last member of both structures, so the bytes after it are the space reserved
  // for the header.
  if (headerSize) std::memcpy(reinterpret_cast<BYTE*>(bmi) + sizeof(BITMAPINFOHEADER), header.get(), headerSize);

  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&ProfileSubtype(profile));
  mt->SetFormatType(info2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
  mt->SetTemporalCompression(TRUE);
  mt->SetVariableSize();
  mt->lSampleSize = input ? input->biSizeImage : 0;
  return S_OK;
}

// For the input, derives the geometry, the size of one picture and the conversion, then makes the
// engine. For the output, checks the FourCC against a fixed profile and configures the existing
// engine again.
HRESULT CVC1EncoderFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (direction == PINDIR_INPUT) {
    const BITMAPINFOHEADER* bmi = GetBitmapInfoHeader(pmt);
    if (!bmi) return VFW_E_TYPE_NOT_ACCEPTED;
    m_width = bmi->biWidth;
    // A negative height only marks top-down rows; the sign is kept in m_rgbTopDown for RGB.
    m_height = std::abs(bmi->biHeight);
    m_rowLength = m_width;
    m_rgbBytes = 0;
    m_rgbTopDown = false;
    const GUID& s = pmt->subtype;
    const long pixels = static_cast<long>(m_width) * m_height;
    // The 4:2:0 formats take 12 bits per pixel, so 1280x720 needs 1382400 bytes; the packed
    // formats replace this value below.
    m_inputBytes = pixels * 3 / 2;
    if (s == MEDIASUBTYPE_YUY2 || s == MEDIASUBTYPE_YUYV) m_inputBytes = pixels * 2;
    if (s == MEDIASUBTYPE_RGB24 || s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_ARGB32) {
      const long bytes = s == MEDIASUBTYPE_RGB24 ? 3 : 4;
      // RGB rows are padded to a multiple of 4 bytes: 101 pixels of RGB24 are 303 bytes and take
      // 304.
      m_inputBytes = ((m_width * bytes + 3) & ~3L) * m_height;
    }
    if (s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_I420) {
      m_conversion = nullptr;
    } else if (s == MEDIASUBTYPE_YV12) {
      m_conversion = &CVC1EncoderFilter::FromYV12;
    } else if (s == MEDIASUBTYPE_NV12) {
      m_conversion = &CVC1EncoderFilter::FromNV12;
    } else if (s == MEDIASUBTYPE_YUY2 || s == MEDIASUBTYPE_YUYV) {
      m_conversion = &CVC1EncoderFilter::FromYUY2;
    } else {
      m_conversion = &CVC1EncoderFilter::FromRGB;
      m_rgbBytes = s == MEDIASUBTYPE_RGB24 ? 3 : 4;
      m_rgbTopDown = bmi->biHeight < 0;
    }
    return MakeEngine();
  }
  if (m_profile != -1) {
    // Stream types have no bitmap header and pass without this check.
    const BITMAPINFOHEADER* bmi = GetBitmapInfoHeader(pmt);
    if (bmi) {
      const bool ok = m_profile == 2
                          ? (bmi->biCompression == FourCC("WVC1") || bmi->biCompression == FourCC("wvc1"))
                          : (bmi->biCompression == FourCC("WMV3") || bmi->biCompression == FourCC("wmv3"));
      if (!ok) return VFW_E_INVALID_MEDIA_TYPE;
    }
  }
  // The output mode and the automatic profile depend on the output type, so the engine is
  // configured again for it.
  return m_engine ? ConfigureEngine() : S_OK;
}

HRESULT CVC1EncoderFilter::CompleteConnect(PIN_DIRECTION direction, IPin*) {
  // The offered output types contain the input's size and frame duration, so a new input needs the
  // output to be negotiated again.
  if (direction == PINDIR_INPUT && m_pOutput->IsConnected()) return ReconnectOutput();
  return S_OK;
}

HRESULT CVC1EncoderFilter::BreakConnect(PIN_DIRECTION dir) {
  // The engine is configured for this input's size and rate; the next connection makes a new one.
  if (dir == PINDIR_INPUT) DestroyEngine();
  return S_OK;
}

// Takes the largest of several estimates, so a buffer holds whatever the engine may return for one
// picture; Output drops a coded picture that does not fit.
HRESULT CVC1EncoderFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!pAllocator || !pprop) return E_POINTER;
  if (!m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  const CMediaType& out = m_pOutput->CurrentMediaType();
  long size = std::max<long>(pprop->cbBuffer, static_cast<long>(out.lSampleSize));
  const BITMAPINFOHEADER* bmi = nullptr;
  if (out.majortype == MEDIATYPE_Video)
    bmi = GetBitmapInfoHeader(&out);
  else if (out.majortype == MEDIATYPE_Stream)
    bmi = GetBitmapInfoHeader(&m_pInput->CurrentMediaType());
  if (bmi) {
    const long bits = bmi->biBitCount;
    size = std::max<long>(size, static_cast<long>(bmi->biSizeImage));
    // The added low bits raise a depth such as 12 to 16, while 24 and 32 stay as they are.
    size = std::max<long>(size, static_cast<long>(bmi->biWidth) * std::abs(bmi->biHeight) * (bits + (bits & 7)) / 8);
  }
  int engineSize = 0;
  if (m_engine && m_engine->GetMaxOutputSize(&engineSize) == VC1_OK) size = std::max<long>(size, engineSize);
  pprop->cbBuffer = size;
  pprop->cBuffers = std::max<long>(pprop->cBuffers, 10);
  pprop->cbAlign = std::max<long>(pprop->cbAlign, 1);
  pprop->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked, so the granted values are
  // compared.
  if (actual.cBuffers < pprop->cBuffers || actual.cbBuffer < pprop->cbBuffer) return E_FAIL;
  return S_OK;
}

// ---- Engine ------------------------------------------------------------------------------------

HRESULT CVC1EncoderFilter::MakeEngine() {
  // An existing engine is kept without being configured again; a change that must reach it has to
  // destroy it first, as SettingChanged does.
  if (m_engine) return S_OK;
  m_engine.reset(CreateVc1EncoderEngine());
  if (!m_engine) return E_OUTOFMEMORY;
  HRESULT hr = ConfigureEngine();
  if (FAILED(hr)) {
    MC_LOG(LOGTYPE_ERROR, "the VC-1 encoder engine cannot be configured", hr);
    // A half-configured engine must not stay, or the next call would take it for a ready one.
    m_engine.reset();
  }
  return hr;
}

void CVC1EncoderFilter::DestroyEngine() { m_engine.reset(); }

// Eight bits per pixel for each 1000, in kbit/s: 1280x720 gives 921600 * 8 / 1000 = 7372.
int CVC1EncoderFilter::AutomaticBitrate() const { return m_width * m_height * 8 / 1000; }

int CVC1EncoderFilter::EffectiveProfile() const {
  if (m_profile == 1 || m_profile == 2) return m_profile;
  // In automatic mode only a connected WVC1 output selects the advanced profile; without an output
  // the main profile is used.
  if (m_pOutput && m_pOutput->IsConnected() && m_pOutput->CurrentMediaType().subtype == MEDIASUBTYPE_WVC1) return 2;
  return 1;
}

// Derives the engine's settings from the stored ones, the input type and the output connection. It
// runs again whenever one of these may have changed, so it computes everything afresh and keeps no
// intermediate values.
HRESULT CVC1EncoderFilter::ConfigureEngine(int profileOverride) {
  if (!m_engine) return E_UNEXPECTED;
  const int automatic = AutomaticBitrate();
  int bitrate = m_bitrate;
  // An unset bitrate becomes the automatic one; with the floor on, so does a set bitrate below it.
  // At 1280x720 a setting of 2000 becomes 7372 with the floor and stays 2000 without.
  if (bitrate <= 0 || (m_bitrateFloor && bitrate < automatic)) bitrate = automatic;
  bitrate = std::min(bitrate, kMaxBitrate);
  // The peak is ten times the mean up to the cap: 7372 gives 73720, while 20000 gives 135000
  // instead of 200000. The product is formed in 64 bits before it is limited.
  const int peak = static_cast<int>(std::min<long long>(static_cast<long long>(bitrate) * 10, kMaxBitrate));
  const int profile = profileOverride ? profileOverride : EffectiveProfile();
  const long long vbvLimit = profile == 1 ? kMainVbv : kAdvancedVbv;
  // The buffer is 500 times the kbit/s figure, that is half a second of bits: 7372 gives 3686000,
  // and 20000 gives 10000000, which the main profile cuts to its limit.
  const long long vbv = std::min<long long>(static_cast<long long>(bitrate) * 500, vbvLimit);
  const REFERENCE_TIME avgTime = m_pInput->IsConnected() ? GetAvgTimePerFrame(&m_pInput->CurrentMediaType()) : 0;
  // An input type without a frame duration is taken as the default rate instead of dividing by 0.
  const double frameRate = avgTime > 0 ? 1e7 / static_cast<double>(avgTime) : kDefaultFrameRate;

  int outputMode = VC1_OUTPUT_FRAMES;
  if (m_pOutput->IsConnected()) {
    const CMediaType& out = m_pOutput->CurrentMediaType();
    // A stream type, a missing format or one of exactly the bare structure's size has no room for
    // the sequence header, so the header must travel in the coded data.
    if (out.majortype == MEDIATYPE_Stream || !out.pbFormat || out.cbFormat == 0 ||
        (out.formattype == FORMAT_VideoInfo && out.cbFormat == sizeof(VIDEOINFOHEADER)) ||
        (out.formattype == FORMAT_VideoInfo2 && out.cbFormat == sizeof(VIDEOINFOHEADER2)))
      outputMode = VC1_OUTPUT_IN_STREAM_HEADERS;
  }
  // The setting can force headers into the data for the advanced profile only.
  if (m_inStreamHeaders && profile == 2) outputMode = VC1_OUTPUT_IN_STREAM_HEADERS;

  int level = m_level;
  // The level follows the picture area. In the main profile 640x480 gives 2, 1024x768 gives 1 and
  // larger pictures 0; in the advanced profile 640x480 gives 4, 1280x720 gives 2 and 1920x1080
  // gives 1.
  if (level < 0 || level > 5) {
    const long long area = static_cast<long long>(m_width) * m_height;
    if (profile == 1)
      level = area < 414720 ? 2 : (area <= 786432 ? 1 : 0);
    else
      level = area < 786432 ? 4 : (area < 2073600 ? 2 : 1);
  }

  VC1_ENCODER_CONFIG config{};
  config.bitrate = bitrate;
  config.level = level;
  config.param8 = m_param8;
  config.frameRate = frameRate;
  config.keyDistance = m_keyDistance;
  config.height = m_height;
  config.width = m_width;
  config.bFrames = m_bFrames;
  config.peakBitrate = peak;
  config.profile = profile;
  config.param2 = m_param2;
  config.vbvBuffer = static_cast<int32_t>(vbv);

  int result = m_engine->Configure(config);
  if (result == VC1_ERR_BUSY) return VFW_E_NOT_STOPPED;
  // Reads back what the engine settled on, for VideoType and EngineConfig.
  if (m_engine->GetConfig(&m_engineConfig) == VC1_ERR_READ_BACK) return E_FAIL;
  if (m_bFrames > 0) {
    m_engine->SetBFrameDistance(m_param10);
    m_engine->SetBFrameWeight(m_param11);
  }
  uint32_t mask = 0;
  // Four mask bits per thread: two threads give 0xFF, four give 0xFFFF. SetThreads limits the
  // count to 4, so the shift stays below 16.
  for (int i = 0; i < m_threads; ++i) mask |= 0xFu << (4 * i);
  m_engine->SetThreads(m_threads, mask);
  // An unknown size uses 1, so the divisions below never divide by 0.
  const int g = (m_width && m_height) ? Gcd(m_width, m_height) : 1;
  m_engine->SetAspect(m_height / g, m_width / g);
  if (profile == 2) m_engine->SetAdvancedFlag(0);
  m_engine->SetParam7(m_param7);
  m_engine->SetParam6(m_param6);
  VC1_ENCODER_PARAM_GROUP group = {{m_param13, m_param14, m_param15, m_param16, m_param17}};
  m_engine->SetParamGroup(group);
  if (m_engine->SetOutputMode(outputMode) != VC1_OK) return E_FAIL;
  return S_OK;
}

HRESULT CVC1EncoderFilter::ReconnectOutput() {
  return ReconnectOutputPin(m_pGraph, m_pOutput,
                            [this](int position, CMediaType* mt) { return GetMediaType(position, mt); });
}

// ---- Settings ----------------------------------------------------------------------------------

HRESULT CVC1EncoderFilter::SettingChanged() {
  // Without an engine nothing is out of date; the stored value is read when one is made.
  if (!m_engine) return S_OK;
  // The worker may be encoding with the engine, so it must not be destroyed while the filter is
  // paused or running. The value is stored already and is used when the engine is next configured.
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  DestroyEngine();
  // The offered types may differ now, so the output is negotiated again; GetMediaType makes the
  // new engine on the way.
  if (m_pInput->IsConnected() && m_pOutput->IsConnected()) ReconnectOutput();
  return S_OK;
}

template <class T>
HRESULT CVC1EncoderFilter::SetValue(T* field, T value) {
  CAutoLock lock(&m_csFilter);
  // Setting the same value again must not cost the engine or a reconnection, and succeeds even
  // while running.
  if (*field == value) return S_OK;
  *field = value;
  return SettingChanged();
}

// Generates the getters that return a stored field as it is; GetBitrate and GetGOP are written out
// because they do more.
#define MC_VC1_GETTER(Name, field, Type)            \
  STDMETHODIMP CVC1EncoderFilter::Get##Name(Type* value) { \
    if (!value) return E_POINTER;                   \
    CAutoLock lock(&m_csFilter);                    \
    *value = field;                                 \
    return S_OK;                                    \
  }

MC_VC1_GETTER(Param2, m_param2, int)
MC_VC1_GETTER(BitrateFloor, m_bitrateFloor, int)
MC_VC1_GETTER(Profile, m_profile, int)
MC_VC1_GETTER(Level, m_level, int)
MC_VC1_GETTER(Param6, m_param6, int)
MC_VC1_GETTER(Param7, m_param7, int)
MC_VC1_GETTER(Param8, m_param8, unsigned short)
MC_VC1_GETTER(Threads, m_threads, int)
MC_VC1_GETTER(Param10, m_param10, int)
MC_VC1_GETTER(Param11, m_param11, int)
MC_VC1_GETTER(Param13, m_param13, int)
MC_VC1_GETTER(Param14, m_param14, int)
MC_VC1_GETTER(Param15, m_param15, int)
MC_VC1_GETTER(Param16, m_param16, int)
MC_VC1_GETTER(Param17, m_param17, int)
MC_VC1_GETTER(InStreamHeaders, m_inStreamHeaders, int)
#undef MC_VC1_GETTER

STDMETHODIMP CVC1EncoderFilter::GetBitrate(int* value) {
  if (!value) return E_POINTER;
  // Without a set bitrate the caller gets the automatic one, which is 0 until an input type has
  // given a size.
  CAutoLock lock(&m_csFilter);
  *value = m_bitrate > 0 ? m_bitrate : AutomaticBitrate();
  return S_OK;
}

STDMETHODIMP CVC1EncoderFilter::SetBitrate(int value) {
  // 0 stands for "not set" in m_bitrate, so it cannot be set from outside; once set, the automatic
  // bitrate cannot be chosen again here.
  if (value <= 0) return E_INVALIDARG;
  return SetValue(&m_bitrate, value);
}

STDMETHODIMP CVC1EncoderFilter::SetProfile(int value) {
  // 0 is accepted as another way to ask for the main profile.
  if (value == 0) value = 1;
  if (value != 1 && value != 2 && value != -1) return E_INVALIDARG;
  return SetValue(&m_profile, value);
}

STDMETHODIMP CVC1EncoderFilter::SetLevel(int value) {
  if (value < -1 || value > 5) return E_INVALIDARG;
  return SetValue(&m_level, value);
}

STDMETHODIMP CVC1EncoderFilter::SetParam8(unsigned short value) {
  if (value < 1 || value > 31) return E_INVALIDARG;
  return SetValue(&m_param8, value);
}

STDMETHODIMP CVC1EncoderFilter::SetThreads(int value) {
  if (value < 1 || value > 4) return E_INVALIDARG;
  return SetValue(&m_threads, value);
}

STDMETHODIMP CVC1EncoderFilter::SetParam10(int value) {
  if (value < 1 || value > 30) return E_INVALIDARG;
  return SetValue(&m_param10, value);
}

STDMETHODIMP CVC1EncoderFilter::SetParam2(int value) { return SetValue(&m_param2, value); }
STDMETHODIMP CVC1EncoderFilter::SetBitrateFloor(int value) { return SetValue(&m_bitrateFloor, value); }
STDMETHODIMP CVC1EncoderFilter::SetParam6(int value) { return SetValue(&m_param6, value); }
STDMETHODIMP CVC1EncoderFilter::SetParam7(int value) { return SetValue(&m_param7, value); }
STDMETHODIMP CVC1EncoderFilter::SetParam11(int value) { return SetValue(&m_param11, value); }
STDMETHODIMP CVC1EncoderFilter::SetParam13(int value) { return SetValue(&m_param13, value); }
STDMETHODIMP CVC1EncoderFilter::SetParam14(int value) { return SetValue(&m_param14, value); }
STDMETHODIMP CVC1EncoderFilter::SetParam15(int value) { return SetValue(&m_param15, value); }
STDMETHODIMP CVC1EncoderFilter::SetParam16(int value) { return SetValue(&m_param16, value); }
STDMETHODIMP CVC1EncoderFilter::SetParam17(int value) { return SetValue(&m_param17, value); }
STDMETHODIMP CVC1EncoderFilter::SetInStreamHeaders(int value) { return SetValue(&m_inStreamHeaders, value); }

STDMETHODIMP CVC1EncoderFilter::GetGOP(int* keyDistance, int* bFrames) {
  if (!keyDistance && !bFrames) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  if (keyDistance) *keyDistance = m_keyDistance;
  if (bFrames) *bFrames = m_bFrames;
  return S_OK;
}

// Each given value is judged by itself: a valid one is stored and applied even when the other is
// refused, and the call then returns E_INVALIDARG. The B-frame count goes first because the key
// distance is tested against it.
STDMETHODIMP CVC1EncoderFilter::SetGOP(const int* keyDistance, const int* bFrames) {
  if (!keyDistance && !bFrames) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  bool invalid = false;
  bool changed = false;
  if (bFrames) {
    if (*bFrames < 0 || *bFrames > 8) {
      invalid = true;
    } else if (*bFrames != m_bFrames) {
      m_bFrames = *bFrames;
      // Keeps the key distance above the B-frame count: with a distance of 3, setting 5 B-frames
      // raises it to 6.
      if (m_bFrames >= m_keyDistance) m_keyDistance = m_bFrames + 1;
      changed = true;
    }
  }
  if (keyDistance) {
    // Tested against the count stored just above: asking for distance 4 with 5 B-frames keeps the
    // 5 and refuses the 4.
    if (*keyDistance < 1 || *keyDistance <= m_bFrames) {
      invalid = true;
    } else if (*keyDistance != m_keyDistance) {
      m_keyDistance = *keyDistance;
      changed = true;
    }
  }
  HRESULT hr = changed ? SettingChanged() : S_OK;
  return invalid ? E_INVALIDARG : hr;
}

// ---- Streaming ---------------------------------------------------------------------------------

HRESULT CVC1EncoderFilter::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  AM_MEDIA_TYPE* type = nullptr;
  // An attached type announces a format change from this sample on, so the geometry and the
  // conversion must be updated before its size is checked. The type was allocated for the caller
  // and is freed here.
  if (pSample->GetMediaType(&type) == S_OK && type) {
    CMediaType mt(*type);
    SetMediaType(PINDIR_INPUT, &mt);
    m_pInput->CurrentMediaType() = mt;
    DeleteMediaType(type);
  }
  // The sample is dropped with S_OK while the pin is not streaming, for instance during a flush.
  if (m_pInput->CheckStreaming() != S_OK) return S_OK;
  // A sample shorter than one picture of the connected type is dropped, never read past its end.
  if (pSample->GetActualDataLength() < m_inputBytes) return S_OK;

  IMediaSample* queued = pSample;
  if (!m_conversion) {
    // Already I420, so the sample itself is queued; it needs a reference that outlives this call.
    pSample->AddRef();
  } else {
    BYTE* source = nullptr;
    // One I420 picture: full-size luma plus two quarter-size chroma planes.
    const LONG pictureSize = m_width * m_height * 3 / 2;
    if (FAILED(pSample->GetPointer(&source)) || !source) return S_OK;
    // The converted picture needs its own size even when the source's buffer is smaller.
    auto* converted = new (std::nothrow) CBufferedMediaSample(std::max(pSample->GetSize(), pictureSize), 0);
    if (!converted) return S_OK;
    converted->AddRef();
    REFERENCE_TIME start = 0, stop = 0;
    // The worker takes its time stamps from the queued sample, so they are carried over to the
    // copy.
    if (SUCCEEDED(pSample->GetTime(&start, &stop))) converted->SetTime(&start, &stop);
    BYTE* target = nullptr;
    converted->GetPointer(&target);
    (this->*m_conversion)(source, target);
    converted->SetActualDataLength(pictureSize);
    queued = converted;
  }
  // Waiting for room in the queue holds the upstream back when encoding is slower than the source.
  m_queue.Put(queued, QUEUE_PUT_WAIT);
  return S_OK;
}

HRESULT CVC1EncoderFilter::EndOfStream() {
  // Everything received is coded and delivered, and what the engine still holds, before the end of
  // the stream goes downstream.
  {
    CAutoLock lock(&m_workerLock);
    if (ThreadExists()) {
      // The flag is set before the wait: the worker then codes what is queued, drains the engine
      // and returns, and only that lets Close finish.
      m_endOfStream = true;
      Close(INFINITE);
      m_endOfStream = false;
    }
  }
  m_queue.RemoveAll();
  return CTransformFilter::EndOfStream();
}

HRESULT CVC1EncoderFilter::BeginFlush() {
  // The flush goes downstream first, so that a worker held up in a delivery there can return
  // before StopWorker waits for it.
  HRESULT hr = CTransformFilter::BeginFlush();
  StopWorker();
  m_queue.RemoveAll();
  return hr;
}

HRESULT CVC1EncoderFilter::EndFlush() {
  // The worker ended in BeginFlush, or earlier at an end of stream, and a fresh one must be ready
  // before new samples arrive. A stopped filter gets its worker from Pause instead.
  if (!IsStopped()) StartWorker();
  return CTransformFilter::EndFlush();
}

STDMETHODIMP CVC1EncoderFilter::Stop() {
  // The worker delivers through the output pin, so it ends before the base class takes the
  // streaming state down.
  StopWorker();
  m_queue.RemoveAll();
  return CTransformFilter::Stop();
}

STDMETHODIMP CVC1EncoderFilter::Pause() {
  {
    CAutoLock lock(&m_csFilter);
    // Only the step from stopped starts a worker; pausing a running filter keeps the one it has.
    // Without an input there is nothing to encode.
    if (m_State == State_Stopped && m_pInput->IsConnected()) {
      HRESULT hr = MakeEngine();
      if (FAILED(hr)) return hr;
      StartWorker();
    }
  }
  return CTransformFilter::Pause();
}

void CVC1EncoderFilter::StartWorker() {
  CAutoLock lock(&m_workerLock);
  if (ThreadExists()) return;
  // Reset before the thread is created, or the new worker would see the old stop signal and leave
  // at once.
  ResetEvent(m_stopEvent);
  m_endOfStream = false;
  Create();
}

void CVC1EncoderFilter::StopWorker() {
  // Signalled before the lock: an end of stream that waits for the worker is released by it.
  if (m_stopEvent) SetEvent(m_stopEvent);
  CAutoLock lock(&m_workerLock);
  if (ThreadExists()) Close(INFINITE);
}

// Codes queued samples until the stop event or a drained end of stream. A stop is tested first, so
// it leaves without draining, and EndRun is reached on each way out.
DWORD CVC1EncoderFilter::ThreadProc() {
  m_runStarted = false;
  m_stream = nullptr;
  if (m_pOutput->IsConnected() && m_pOutput->GetConnected()) {
    // A downstream pin with IStream, such as a file writer's, is written to directly; without one
    // m_stream stays null and samples are delivered.
    m_pOutput->GetConnected()->QueryInterface(IID_IStream, reinterpret_cast<void**>(&m_stream));
  }
  for (;;) {
    IMediaSample* sample = nullptr;
    while (m_queue.Get(&sample, QUEUE_GET_REMOVE)) {
      // The run begins with the first sample, so a worker that never gets one starts no engine.
      if (m_runStarted || BeginRun(sample)) EncodeAndDeliver(sample);
      sample->Release();
      sample = nullptr;
      // Looked at after each picture, so a stop does not wait for the whole queue to be coded.
      if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) break;
    }
    if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) break;
    // The flag may be raised just after the queue was found empty, so the count is read again; a
    // sample that slipped in is coded on the next round before draining.
    if (m_endOfStream && m_queue.GetCount() == 0) {
      Drain();
      break;
    }
    if (WaitForSingleObject(m_stopEvent, kWorkerWait) == WAIT_OBJECT_0) break;
  }
  EndRun();
  return 0;
}

// Prepares the buffer, starts the engine and, for a video output, a type with the current sequence
// header. True means the run is open and EndRun has to close it, even if the engine did not start.
bool CVC1EncoderFilter::BeginRun(IMediaSample* first) {
  if (!m_engine) return false;
  int maxSize = 0;
  if (m_engine->GetMaxOutputSize(&maxSize) != VC1_OK) maxSize = 0;
  // The first sample's size is the fallback when the engine cannot name its largest output.
  m_outCapacity = std::max<int>(maxSize, first->GetSize());
  m_outBuffer = static_cast<BYTE*>(CoTaskMemAlloc(m_outCapacity));
  if (!m_outBuffer) return false;
  // Set before the engine starts, so that EndRun frees the buffer in either case.
  m_runStarted = true;
  m_firstOutput = true;
  m_engineStarted = m_engine->Start() == VC1_OK;
  if (!m_engineStarted)
    MC_LOG(LOGTYPE_ERROR, "the VC-1 encoder engine did not start", E_FAIL);

  delete m_pendingType;
  m_pendingType = nullptr;
  int headerSize = 0;
  const CMediaType& out = m_pOutput->CurrentMediaType();
  const bool video = out.pbFormat && (out.formattype == FORMAT_VideoInfo || out.formattype == FORMAT_VideoInfo2);
  // The header is asked for again after the start, as the one in the negotiated type came from an
  // earlier configuration.
  if (video && m_engine->GetSequenceHeader(nullptr, &headerSize) == VC1_OK && headerSize > 0) {
    std::unique_ptr<BYTE[]> header(new BYTE[headerSize]);
    const ULONG base = out.formattype == FORMAT_VideoInfo ? sizeof(VIDEOINFOHEADER) : sizeof(VIDEOINFOHEADER2);
    if (out.cbFormat >= base && m_engine->GetSequenceHeader(header.get(), &headerSize) == VC1_OK) {
      m_pendingType = new CMediaType(out);
      // Only the fixed structure is kept from the negotiated format; a header that followed it is
      // replaced, not added to.
      BYTE* block = m_pendingType->AllocFormatBuffer(base + headerSize);
      if (block) {
        std::memcpy(block, out.pbFormat, base);
        std::memcpy(block + base, header.get(), headerSize);
      } else {
        // Without memory for the block the run goes on with the negotiated type.
        delete m_pendingType;
        m_pendingType = nullptr;
      }
    }
  }
  return true;
}

void CVC1EncoderFilter::EncodeAndDeliver(IMediaSample* sample) {
  if (!m_engineStarted) return;
  BYTE* picture = nullptr;
  if (FAILED(sample->GetPointer(&picture)) || !picture) return;
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  m_lastDuration = stop - start;
  // The engine is told the buffer's real capacity for every frame.
  int length = m_outCapacity;
  int64_t stamp = 0;
  int frameType = 0;
  // The stamp comes back from the engine because the coded picture need not be the one just passed
  // in: with B-frames it holds pictures back. A length of 0 means nothing is ready yet, and Output
  // ignores it.
  if (m_engine->EncodeFrame(picture, m_outBuffer, &length, start, &stamp, 0, 0, &frameType) != VC1_OK) return;
  Output(length, stamp, m_lastDuration, frameType);
}

// Null pictures ask the engine for what it still holds, one coded picture per call, until it
// returns an error or no data.
void CVC1EncoderFilter::Drain() {
  if (!m_runStarted || !m_engineStarted) return;
  for (;;) {
    int length = m_outCapacity;
    int64_t stamp = 0;
    int frameType = 0;
    if (m_engine->EncodeFrame(nullptr, m_outBuffer, &length, 0, &stamp, 0, 0, &frameType) != VC1_OK || length <= 0)
      break;
    Output(length, stamp, m_lastDuration, frameType);
  }
}

// Sends one coded picture to the stream or to the pin; lengths outside the buffer are ignored.
void CVC1EncoderFilter::Output(int length, REFERENCE_TIME stamp, REFERENCE_TIME duration, int frameType) {
  if (length <= 0 || length > m_outCapacity) return;
  if (m_firstOutput) {
    // Applies to the run's first coded picture only: with a duration of 400000 a first stamp of
    // 800000 becomes 0, while 400000 is kept.
    if (stamp > duration) stamp = 0;
    m_firstOutput = false;
  }
  // A stream receives the bare bytes one after another, without times, sync points or a media
  // type.
  if (m_stream) {
    ULONG written = 0;
    m_stream->Write(m_outBuffer, length, &written);
    return;
  }
  IMediaSample* out = nullptr;
  if (FAILED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) return;
  BYTE* target = nullptr;
  if (SUCCEEDED(out->GetPointer(&target)) && target && out->GetSize() >= length) {
    // Attached only once a usable buffer is at hand, so the type is not lost with a sample that is
    // never delivered.
    if (m_pendingType) {
      out->SetMediaType(m_pendingType);
      delete m_pendingType;
      m_pendingType = nullptr;
    }
    REFERENCE_TIME outStart = stamp, outStop = stamp + duration;
    out->SetTime(&outStart, &outStop);
    out->SetSyncPoint(frameType == VC1_FRAME_I || frameType == VC1_FRAME_I_HEADERS || frameType == VC1_FRAME_I_ENTRY);
    out->SetActualDataLength(length);
    std::memcpy(target, m_outBuffer, length);
    m_pOutput->Deliver(out);
  }
  // Gives up the reference from GetDeliveryBuffer, whether or not the sample was delivered.
  out->Release();
}

void CVC1EncoderFilter::EndRun() {
  if (m_runStarted) {
    // The engine is ended before its output buffer is freed.
    if (m_engineStarted) m_engine->End();
    m_engineStarted = false;
    CoTaskMemFree(m_outBuffer);
    m_outBuffer = nullptr;
    m_outCapacity = 0;
    delete m_pendingType;
    m_pendingType = nullptr;
    m_runStarted = false;
  }
  // Outside the run's block, because ThreadProc gets the stream even when no sample ever arrives.
  if (m_stream) {
    m_stream->Release();
    m_stream = nullptr;
  }
}

// ---- Conversions to I420 -------------------------------------------------------------------------

void CVC1EncoderFilter::FromYV12(const BYTE* source, BYTE* target) {
  const size_t luma = static_cast<size_t>(m_width) * m_height;
  const size_t chroma = luma / 4;
  std::memcpy(target, source, luma);
  // YV12 stores V before U and I420 the reverse, so the two chroma planes change places.
  std::memcpy(target + luma, source + luma + chroma, chroma);
  std::memcpy(target + luma + chroma, source + luma, chroma);
}

void CVC1EncoderFilter::FromNV12(const BYTE* source, BYTE* target) {
  const size_t luma = static_cast<size_t>(m_width) * m_height;
  std::memcpy(target, source, luma);
  const BYTE* uv = source + luma;
  BYTE* u = target + luma;
  BYTE* v = u + luma / 4;
  // NV12 interleaves U and V in one plane after the luma; each pair is split into the two I420
  // planes.
  for (size_t i = 0; i < luma / 4; ++i) {
    u[i] = uv[2 * i];
    v[i] = uv[2 * i + 1];
  }
}

// Each group of four bytes holds Y, U, Y, V for two pixels, so luma is every second byte and U and
// V sit at offsets 1 and 3.
void CVC1EncoderFilter::FromYUY2(const BYTE* source, BYTE* target) {
  const int w = m_width, h = m_height, stride = m_width * 2, cw = m_rowLength / 2;
  BYTE* y = target;
  BYTE* u = target + static_cast<size_t>(m_rowLength) * h;
  BYTE* v = u + static_cast<size_t>(cw) * (h / 2);
  for (int row = 0; row < h; ++row) {
    const BYTE* line = source + static_cast<size_t>(row) * stride;
    for (int x = 0; x < w; ++x) y[static_cast<size_t>(row) * m_rowLength + x] = line[2 * x];
  }
  // I420 has half as many chroma rows, so each pair of source rows is merged into one.
  for (int r = 0; r < h / 2; ++r) {
    const BYTE* a = source + static_cast<size_t>(2 * r) * stride;
    const BYTE* b = a + stride;
    for (int x = 0; x < w / 2; ++x) {
      // Each byte is halved before the sum: 100 and 104 give 50 + 52 = 102.
      u[static_cast<size_t>(r) * cw + x] = static_cast<BYTE>(a[4 * x + 1] / 2 + b[4 * x + 1] / 2);
      v[static_cast<size_t>(r) * cw + x] = static_cast<BYTE>(a[4 * x + 3] / 2 + b[4 * x + 3] / 2);
    }
  }
}

void CVC1EncoderFilter::FromRGB(const BYTE* source, BYTE* target) {
  const int w = m_width, h = m_height, bpp = m_rgbBytes;
  // Must match the padded row length that SetMediaType used for m_inputBytes.
  const int stride = ((w * bpp) + 3) & ~3;
  const int cw = m_rowLength / 2;
  BYTE* yPlane = target;
  BYTE* uPlane = target + static_cast<size_t>(m_rowLength) * h;
  BYTE* vPlane = uPlane + static_cast<size_t>(cw) * (h / 2);
  for (int row = 0; row < h; ++row) {
    // Bottom-up sources are read from their last row.
    const int sourceRow = m_rgbTopDown ? row : h - 1 - row;
    const BYTE* line = source + static_cast<size_t>(sourceRow) * stride;
    for (int x = 0; x < w; ++x) {
      const BYTE* p = line + x * bpp;  // B, G, R
      // Luma uses the video range: black gives 16, and white 16 + 0.859 * 255, which rounds to
      // 235.
      const double yv = 16.0 + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0];
      yPlane[static_cast<size_t>(row) * m_rowLength + x] = Clip(static_cast<int>(yv + 0.5));
    }
    // Chroma is taken from the even output rows only, which gives the half-height planes.
    if (row % 2) continue;
    // Two neighbouring pixels share one chroma sample, so their colours are averaged; the last
    // column of an odd width has no partner and is left out.
    for (int x = 0; x + 1 < w; x += 2) {
      const BYTE* p = line + x * bpp;
      const BYTE* q = p + bpp;
      const double r = (p[2] + q[2]) / 2.0, g = (p[1] + q[1]) / 2.0, b = (p[0] + q[0]) / 2.0;
      // The three weights add up to 0 in both formulas, so any grey gives 128, the neutral value.
      const double uv = 128.0 - 0.148 * r - 0.291 * g + 0.439 * b;
      const double vv = 128.0 + 0.439 * r - 0.368 * g - 0.071 * b;
      uPlane[static_cast<size_t>(row / 2) * cw + x / 2] = Clip(static_cast<int>(uv + 0.5));
      vPlane[static_cast<size_t>(row / 2) * cw + x / 2] = Clip(static_cast<int>(vv + 0.5));
    }
  }
}
