/*
 * Turns the uncompressed samples of its input pins into an encoded ASF file, with one pin for each
 * stream of the current profile. UseProfile rebuilds the pins, StartFile makes an AsfFileWriter
 * when the filter leaves the stopped state, Deliver and InputEnded feed it, and FinishFile
 * completes it on Stop. m_stateLock guards the profile, the pins and the file name. The streaming
 * calls do not take it: they rely on m_file being set before the pins become active, and on the
 * file writer's own lock.
 */
#include "CWMAsfWriter.h"

#include <Win32/Windows.h>

#include <cwchar>

#include "CWMAsfWriterInputPin.h"
#include "CWMProfile.h"
#include "CodecTable.h"

namespace {

// Codes without a case of their own end as E_FAIL, so a new MediaErrc needs a line here to reach
// the application as something more exact.
HRESULT HresultOf(const mcmedia::MediaStatus& status) {
  using mcmedia::MediaErrc;
  switch (status.code()) {
    case MediaErrc::Ok: return S_OK;
    case MediaErrc::InvalidArgument: return E_INVALIDARG;
    case MediaErrc::NotFound: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case MediaErrc::Unsupported: return VFW_E_UNSUPPORTED_STREAM;
    case MediaErrc::WrongState: return VFW_E_WRONG_STATE;
    case MediaErrc::TooLarge: return STG_E_MEDIUMFULL;
    case MediaErrc::Io: return STG_E_WRITEFAULT;
    default: return E_FAIL;
  }
}

void Report(const mcmedia::MediaStatus& status) {
  OutputDebugStringA(("WM ASF Writer: " + status.message() + "\n").c_str());
}

std::string Utf8(const std::wstring& text) {
  // The length -1 makes the size count the terminator, which the resize below cuts off again:
  // L"a.wmv" gives 6, and the string ends with 5 characters. A failed conversion gives an empty
  // string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

// The profile a new writer has: video of the newest codec at its default picture, and the newest
// audio codec's 44.1 kHz stereo format nearest 128 kbit/s.
std::vector<wmrt::StreamSettings> DefaultProfile() {
  std::vector<wmrt::StreamSettings> streams;
  const auto& video = wmrt::Codecs(MEDIATYPE_Video);
  if (!video.empty()) {
    wmrt::StreamSettings s = video.front().formats.front().stream;
    s.number = 1;
    s.name = L"Video";
    s.connection = L"Video";
    streams.push_back(std::move(s));
  }
  const auto& audio = wmrt::Codecs(MEDIATYPE_Audio);
  if (!audio.empty()) {
    // The codec's first format stays chosen when no format passes the test below.
    const wmrt::CodecFormat* best = &audio.front().formats.front();
    for (const wmrt::CodecFormat& f : audio.front().formats) {
      const WAVEFORMATEX* w = wmrt::WaveOf(f.stream.mediaType);
      // The first match in table order wins, so this is the nearest rate only while formats run
      // from high to low: of 192, 128 and 96 kbit/s it takes 128.
      if (w->nSamplesPerSec == 44100 && w->nChannels == 2 && f.stream.bitrate <= 128000) {
        best = &f;
        break;
      }
    }
    wmrt::StreamSettings s = best->stream;
    // Numbers leave no gap: sound is stream 2 after a video stream, and stream 1 when there is
    // none.
    s.number = static_cast<WORD>(streams.size() + 1);
    s.name = L"Audio";
    s.connection = L"Audio";
    streams.push_back(std::move(s));
  }
  return streams;
}

const WCHAR* InputName(bool video, int ordinal) {
  static const WCHAR* const kVideo[] = {L"Video Input 01", L"Video Input 02", L"Video Input 03", L"Video Input 04"};
  static const WCHAR* const kAudio[] = {L"Audio Input 01", L"Audio Input 02", L"Audio Input 03", L"Audio Input 04"};
  // The null for a fifth input is what makes UseProfile refuse profiles with more than four
  // streams of one kind.
  if (ordinal < 0 || ordinal >= 4) return nullptr;
  return video ? kVideo[ordinal] : kAudio[ordinal];
}

}  // namespace

CUnknown* WINAPI CWMAsfWriter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CWMAsfWriter(pUnk, phr); }

CWMAsfWriter::CWMAsfWriter(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(L"WM ASF Writer", pUnk, &m_stateLock, CLSID_WMAsfWriter, phr) {
  const HRESULT hr = UseProfile(DefaultProfile());
  if (FAILED(hr) && phr) *phr = hr;
}

CWMAsfWriter::~CWMAsfWriter() {
  // A file still open when the filter goes away is completed while the pins still exist.
  FinishFile();
  for (CWMAsfWriterInputPin* p : m_inputs) delete p;
}

STDMETHODIMP CWMAsfWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
  if (riid == IID_IConfigAsfWriter) return GetInterface(static_cast<IConfigAsfWriter*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CWMAsfWriter::GetPinCount() {
  CAutoLock lock(&m_stateLock);
  return static_cast<int>(m_inputs.size());
}

CBasePin* CWMAsfWriter::GetPin(int n) {
  CAutoLock lock(&m_stateLock);
  return n >= 0 && n < static_cast<int>(m_inputs.size()) ? m_inputs[n] : nullptr;
}

// Replaces all pins or changes nothing. The caller must see to it that the filter is stopped and
// no old pin is connected, since the old pins are deleted.
HRESULT CWMAsfWriter::UseProfile(const std::vector<wmrt::StreamSettings>& streams) {
  if (streams.empty()) return E_INVALIDARG;
  int videos = 0, audios = 0;
  // This pass only checks, so a profile that is refused leaves the present pins and profile as
  // they were.
  for (const wmrt::StreamSettings& s : streams) {
    if (FAILED(wmrt::CheckEncodable(s))) return E_INVALIDARG;
    if (!InputName(s.IsVideo(), s.IsVideo() ? videos++ : audios++)) return E_INVALIDARG;
  }
  std::vector<CWMAsfWriterInputPin*> inputs;
  HRESULT hr = S_OK;
  // Video and audio are counted apart and from zero again, so the names match those checked above:
  // video, audio, video become Video Input 01, Audio Input 01 and Video Input 02.
  videos = audios = 0;
  for (const wmrt::StreamSettings& s : streams) {
    const bool video = s.IsVideo();
    inputs.push_back(new CWMAsfWriterInputPin(this, &m_stateLock, &hr, InputName(video, video ? videos++ : audios++), s));
  }
  if (FAILED(hr)) {
    for (CWMAsfWriterInputPin* p : inputs) delete p;
    return hr;
  }
  for (CWMAsfWriterInputPin* p : m_inputs) delete p;
  m_inputs = inputs;
  m_profile = streams;
  // Tells pin enumerators already handed out that their list is out of date.
  IncrementPinVersion();
  return S_OK;
}

STDMETHODIMP CWMAsfWriter::ConfigureFilterUsingProfile(IWMProfile* pProfile) {
  if (!pProfile) return E_POINTER;
  std::vector<wmrt::StreamSettings> streams;
  HRESULT hr = CWMProfile::StreamsOf(pProfile, &streams);
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_stateLock);
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  // One connected input is enough to refuse, because UseProfile would delete a pin that its
  // upstream filter still uses.
  for (CWMAsfWriterInputPin* p : m_inputs)
    if (p->IsConnected()) return VFW_E_WRONG_STATE;
  return UseProfile(streams);
}

STDMETHODIMP CWMAsfWriter::GetCurrentProfile(IWMProfile** ppProfile) {
  if (!ppProfile) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  // The caller gets a new profile object; editing it has no effect on the writer until it is
  // passed to ConfigureFilterUsingProfile.
  return CWMProfile::Create(WMT_VER_8_0, m_profile, ppProfile);
}

STDMETHODIMP CWMAsfWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  if (!*pszFileName) return E_INVALIDARG;
  // With MAX_PATH at 260 the longest name taken has 4159 characters.
  if (std::wcslen(pszFileName) >= MAX_PATH * 16) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  CAutoLock lock(&m_stateLock);
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  m_fileName = pszFileName;
  return S_OK;
}

STDMETHODIMP CWMAsfWriter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *ppszFileName = nullptr;
  if (pmt) {
    *pmt = AM_MEDIA_TYPE{};
    pmt->majortype = MEDIATYPE_Stream;
    pmt->subtype = MEDIASUBTYPE_Asf;
  }
  // Having no name yet is no error: the caller gets S_OK, a null name and the media type filled
  // in.
  if (m_fileName.empty()) return S_OK;
  const size_t bytes = (m_fileName.size() + 1) * sizeof(WCHAR);
  *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*ppszFileName) return E_OUTOFMEMORY;
  std::wmemcpy(*ppszFileName, m_fileName.c_str(), m_fileName.size() + 1);
  return S_OK;
}

STDMETHODIMP CWMAsfWriter::Pause() {
  CAutoLock lock(&m_stateLock);
  // Only the step out of the stopped state starts a file; pausing a running graph goes on with the
  // same one. The file must exist before the base class activates the pins, as samples may arrive
  // from then on.
  if (m_State == State_Stopped) {
    const HRESULT hr = StartFile();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP CWMAsfWriter::Stop() {
  CAutoLock lock(&m_stateLock);
  // The pins are deactivated first, so that the file is completed after streaming has ended. An
  // error of the base class takes precedence over one from finishing.
  const HRESULT hr = CBaseFilter::Stop();
  const HRESULT hrFinish = FinishFile();
  return FAILED(hr) ? hr : hrFinish;
}

HRESULT CWMAsfWriter::StartFile() {
  if (m_fileName.empty()) return E_INVALIDARG;
  // The writer stays local until its header is written, so a failure on the way drops it and
  // leaves m_file alone.
  auto file = std::make_unique<wmrt::AsfFileWriter>();
  bool any = false;
  for (CWMAsfWriterInputPin* p : m_inputs) {
    // Clears the index of the last run; an input that is not connected keeps -1 and gets no stream
    // in the file.
    p->SetStreamIndex(-1);
    if (!p->IsConnected()) continue;
    int index = -1;
    mcmedia::MediaStatus st = file->AddStream(p->Stream(), p->ConnectedType(), &index);
    if (!st) {
      Report(st);
      return HresultOf(st);
    }
    p->SetStreamIndex(index);
    any = true;
  }
  if (!any) return VFW_E_NOT_CONNECTED;
  mcmedia::MediaStatus st = file->Open(Utf8(m_fileName));
  if (!st) {
    Report(st);
    return HresultOf(st);
  }
  m_file = std::move(file);
  m_failureReported = false;
  m_completeSent = false;
  return S_OK;
}

HRESULT CWMAsfWriter::FinishFile() {
  // m_file is null until a first file has started. After a stop it is kept, and a second call gets
  // the first result again from Finish.
  if (!m_file) return S_OK;
  mcmedia::MediaStatus st = m_file->Finish();
  return st ? S_OK : Failed(st);
}

HRESULT CWMAsfWriter::Failed(const mcmedia::MediaStatus& status) {
  const HRESULT hr = HresultOf(status);
  // Several streaming threads can fail at once; the atomic exchange lets just one of them report,
  // until StartFile clears the flag.
  if (!m_failureReported.exchange(true)) {
    Report(status);
    NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  return hr;
}

HRESULT CWMAsfWriter::Deliver(int index, IMediaSample* pSample) {
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(pSample->GetTime(&start, &stop));
  const long length = pSample->GetActualDataLength();
  // Empty samples are dropped as a success, so upstream keeps sending.
  if (!m_file || length <= 0) return S_OK;
  mcmedia::MediaStatus st = m_file->Write(index, data, static_cast<size_t>(length), timed ? &start : nullptr);
  return st ? S_OK : Failed(st);
}

HRESULT CWMAsfWriter::InputEnded(int index) {
  if (!m_file) return S_OK;
  bool all = false;
  mcmedia::MediaStatus st = m_file->EndStream(index, &all);
  if (!st) return Failed(st);
  // Inputs without a connection have no stream and do not hold this up. The exchange keeps
  // EC_COMPLETE to one per run even if an input signals its end twice.
  if (all && !m_completeSent.exchange(true)) NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}
