/*
 * Writes one program stream file per run from up to two connected inputs. Pause out of the stopped
 * state creates the writer and has each pin add its stream; the pins then call Write and
 * InputEnded from their streaming threads. The file is closed when every connected input has
 * ended, on Stop or in the destructor, whichever comes first. m_stateLock guards the state and the
 * file name, m_writeLock the writer and the end flags; where both are needed, m_stateLock is taken
 * first.
 */
#include "CMpeg2Multiplexer.h"

#include <SystemFilters/SystemFilterIds.h>

#include <cstring>
#include <cwchar>

#include "CMpeg2MultiplexerInputPin.h"
#include "MediaFormats.h"


CUnknown* WINAPI CMpeg2Multiplexer::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  return new CMpeg2Multiplexer(pUnk, phr);
}

CMpeg2Multiplexer::CMpeg2Multiplexer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(L"MPEG-2 Multiplexer", pUnk, &m_stateLock, CLSID_McMpeg2Multiplexer, phr) {
  m_pins[0] = new CMpeg2MultiplexerInputPin(this, &m_stateLock, phr, L"Video", true);
  m_pins[1] = new CMpeg2MultiplexerInputPin(this, &m_stateLock, phr, L"Audio", false);
}

CMpeg2Multiplexer::~CMpeg2Multiplexer() {
  FinishFile();
  for (CMpeg2MultiplexerInputPin* pin : m_pins) delete pin;
}

STDMETHODIMP CMpeg2Multiplexer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CMpeg2Multiplexer::GetPin(int n) { return n >= 0 && n < 2 ? m_pins[n] : nullptr; }

STDMETHODIMP CMpeg2Multiplexer::Pause() {
  CAutoLock lock(&m_stateLock);
  if (m_State == State_Stopped) {
    // The writer must be open before the base class activates the pins and samples can arrive.
    // Pausing a running filter keeps the current file.
    const HRESULT hr = StartFile();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP CMpeg2Multiplexer::Stop() {
  CAutoLock lock(&m_stateLock);
  // The base class stops the pins first; a sample that still gets through to Write after
  // FinishFile is turned away by m_finished.
  const HRESULT hr = CBaseFilter::Stop();
  const HRESULT hrFinish = FinishFile();
  return FAILED(hr) ? hr : hrFinish;
}

HRESULT CMpeg2Multiplexer::StartFile() {
  CAutoLock lock(&m_writeLock);
  if (m_fileName.empty()) return E_INVALIDARG;
  m_writer = std::make_unique<sysfilters::ProgramStreamWriter>();
  m_finished = false;
  m_finishResult = S_OK;
  m_failureReported = false;
  m_ended.clear();
  for (CMpeg2MultiplexerInputPin* pin : m_pins) {
    if (!pin->AddTo(m_writer.get())) return VFW_E_INVALIDMEDIATYPE;
    // InputEnded uses the stream number as an index here, so the writer has to number streams from
    // 0 in the order they are added. With audio alone connected, m_ended has one entry and audio
    // is stream 0.
    if (pin->StreamIndex() >= 0) m_ended.push_back(false);
  }
  if (m_ended.empty()) {
    m_writer.reset();
    m_finished = true;
    return VFW_E_NOT_CONNECTED;
  }
  const mcmedia::MediaStatus st = m_writer->Open(sysfilters::Utf8OfWide(m_fileName.c_str()));
  if (!st) {
    m_writer.reset();
    m_finished = true;
    return st.code() == mcmedia::MediaErrc::NotFound ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
                                                     : sysfilters::HresultOfStatus(st);
  }
  return S_OK;
}

HRESULT CMpeg2Multiplexer::Failed(HRESULT hr) {
  // The flag is cleared by StartFile and guarded by m_writeLock, which both callers hold.
  if (!m_failureReported) {
    m_failureReported = true;
    NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  return hr;
}

HRESULT CMpeg2Multiplexer::FinishFile() {
  CAutoLock lock(&m_writeLock);
  // Stop after a normal end gets the stored result here. Before the first run m_finished is
  // already true, so the null writer is not touched.
  if (m_finished) return m_finishResult;
  m_finished = true;
  const mcmedia::MediaStatus st = m_writer->Close();
  m_finishResult = st ? S_OK : Failed(sysfilters::HresultOfStatus(st));
  m_writer.reset();
  return m_finishResult;
}

HRESULT CMpeg2Multiplexer::Write(int stream, const BYTE* data, long size, REFERENCE_TIME start) {
  CAutoLock lock(&m_writeLock);
  // A pin without a stream has number -1 and is refused, as is a sample that comes after the file
  // was closed.
  if (m_finished || stream < 0 || size < 0) return VFW_E_WRONG_STATE;
  const mcmedia::MediaStatus st = m_writer->Write(stream, data, static_cast<size_t>(size), start);
  return st ? S_OK : Failed(sysfilters::HresultOfStatus(st));
}

HRESULT CMpeg2Multiplexer::InputEnded(int stream) {
  {
    CAutoLock lock(&m_writeLock);
    if (m_finished || stream < 0 || stream >= static_cast<int>(m_ended.size())) return S_OK;
    // With two inputs, the end of video gives {true, false} and returns below; the end of audio
    // then makes both true and finishes the file.
    m_ended[static_cast<size_t>(stream)] = true;
    for (bool ended : m_ended)
      if (!ended) return S_OK;
  }
  const HRESULT hr = FinishFile();
  // Sent outside the lock, and whatever the close returned.
  NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  return hr;
}

STDMETHODIMP CMpeg2Multiplexer::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  const HRESULT checked = sysfilters::CheckFileName(pszFileName);
  if (FAILED(checked)) return checked;
  CAutoLock lock(&m_stateLock);
  // StartFile reads the name under the same state lock, so it cannot change during a run.
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  // The file itself is only made when the filter starts.
  m_fileName = pszFileName;
  return S_OK;
}

STDMETHODIMP CMpeg2Multiplexer::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  const HRESULT hr = sysfilters::TaskMemoryCopy(m_fileName, ppszFileName);
  if (FAILED(hr)) return hr;
  if (pmt) {
    // Clearing the type leaves its format block and pUnk null, so the caller has nothing in it to
    // free.
    std::memset(pmt, 0, sizeof(*pmt));
    pmt->majortype = MEDIATYPE_Stream;
    pmt->subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
  }
  return S_OK;
}
