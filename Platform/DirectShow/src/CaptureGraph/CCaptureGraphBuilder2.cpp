/*
 * Builds capture graphs by picking pins by direction, category and media type and joining them
 * through the filter graph; it also extends and copies capture files. EnsureGraph creates a graph
 * on demand if SetFiltergraph has not supplied one. FindPin selects the pins for RenderStream and
 * ControlStream, and SetOutputFileName uses RenderStream to link its two filters. Returned
 * interfaces carry a reference for the caller to release. m_lock is entered again by nested calls,
 * so it must allow re-entry by the same thread.
 */
#include "CCaptureGraphBuilder2.h"

#include <DirectShow/BaseClasses/CMediaType.h>
#include <DirectShow/FilterGraph.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Encodes the text, which must not be null, as UTF-8 with forward slashes. U+00E9 takes the second
// branch: 0xE9 >> 6 is 3 and gives 0xC3, while 0xE9 & 0x3F is 0x29 and gives 0xA9.
std::string Narrow(LPCOLESTR text) {
  std::string out;
  for (; *text; ++text) {
    char32_t c = static_cast<char32_t>(*text);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  // Stored paths may use backslashes.
  for (char& ch : out)
    if (ch == '\\') ch = '/';
  return out;
}

// The pin's category through IKsPropertySet; GUID_NULL when it has none.
GUID PinCategory(IPin* pPin) {
  GUID category = GUID_NULL;
  IKsPropertySet* pKs = nullptr;
  if (SUCCEEDED(pPin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&pKs)))) {
    DWORD returned = 0;
    // A category counts only if a whole GUID came back. After a failed or short read it is reset,
    // so that partly written data is not compared.
    if (FAILED(pKs->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(GUID), &returned)) ||
        returned != sizeof(GUID))
      category = GUID_NULL;
    pKs->Release();
  }
  return category;
}

// TRUE when the pin is connected with, or offers, a type of that major type.
bool PinHasMajorType(IPin* pPin, const GUID& major) {
  AM_MEDIA_TYPE mt{};
  // A connected pin is judged by its agreed type alone, even if it could offer others.
  if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
    bool same = IsEqualGUID(mt.majortype, major);
    FreeMediaType(mt);
    return same;
  }
  IEnumMediaTypes* pEnum = nullptr;
  if (FAILED(pPin->EnumMediaTypes(&pEnum))) return false;
  bool found = false;
  AM_MEDIA_TYPE* pmt = nullptr;
  while (!found && pEnum->Next(1, &pmt, nullptr) == S_OK) {
    found = IsEqualGUID(pmt->majortype, major);
    DeleteMediaType(pmt);
  }
  pEnum->Release();
  return found;
}

bool IsConnected(IPin* pPin) {
  IPin* peer = nullptr;
  if (SUCCEEDED(pPin->ConnectedTo(&peer)) && peer) {
    peer->Release();
    return true;
  }
  return false;
}

IBaseFilter* OwnerOf(IPin* pPin) {
  PIN_INFO info{};
  if (FAILED(pPin->QueryPinInfo(&info))) return nullptr;
  // QueryPinInfo adds a reference to the filter, and that reference passes to the caller.
  return info.pFilter;
}

}  // namespace

CCaptureGraphBuilder2::CCaptureGraphBuilder2(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(L"Capture graph builder", pUnk, phr) {}

CCaptureGraphBuilder2::~CCaptureGraphBuilder2() {
  if (m_pGraph) m_pGraph->Release();
}

CUnknown* WINAPI CCaptureGraphBuilder2::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  return new CCaptureGraphBuilder2(pUnk, phr);
}

STDMETHODIMP CCaptureGraphBuilder2::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ICaptureGraphBuilder2) return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CCaptureGraphBuilder2::SetFiltergraph(IGraphBuilder* pfg) {
  if (!pfg) return E_POINTER;
  CAutoLock lock(&m_lock);
  // The graph can be set once, and not after EnsureGraph has made one, since filters may already
  // have been added to it.
  if (m_pGraph) return E_UNEXPECTED;
  m_pGraph = pfg;
  m_pGraph->AddRef();
  return S_OK;
}

// The caller must hold m_lock; otherwise two threads could each create a graph.
HRESULT CCaptureGraphBuilder2::EnsureGraph() {
  if (m_pGraph) return S_OK;
  return McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph));
}

STDMETHODIMP CCaptureGraphBuilder2::GetFiltergraph(IGraphBuilder** ppfg) {
  if (!ppfg) return E_POINTER;
  CAutoLock lock(&m_lock);
  *ppfg = nullptr;
  HRESULT hr = EnsureGraph();
  if (FAILED(hr)) return hr;
  *ppfg = m_pGraph;
  m_pGraph->AddRef();
  return S_OK;
}

HRESULT CCaptureGraphBuilder2::AddNew(REFCLSID clsid, LPCWSTR name, IBaseFilter** ppFilter) {
  *ppFilter = nullptr;
  IBaseFilter* pFilter = nullptr;
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
  if (FAILED(hr)) return hr;
  // EnsureGraph must have succeeded before this call. The graph takes its own reference, and the
  // local one goes to the caller on success.
  hr = m_pGraph->AddFilter(pFilter, name);
  if (FAILED(hr)) {
    pFilter->Release();
    return hr;
  }
  *ppFilter = pFilter;
  return S_OK;
}

STDMETHODIMP CCaptureGraphBuilder2::SetOutputFileName(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                                                      IFileSinkFilter** ppSink) {
  if (!pType || !lpstrFile || !ppf) return E_POINTER;
  *ppf = nullptr;
  if (ppSink) *ppSink = nullptr;
  CAutoLock lock(&m_lock);
  HRESULT hr = EnsureGraph();
  if (FAILED(hr)) return hr;

  bool avi = IsEqualGUID(*pType, MEDIASUBTYPE_Avi);
  IBaseFilter* pMux = nullptr;
  // For a type other than AVI, pType is itself the class id of the filter to create, and that one
  // filter serves as both multiplexer and writer.
  hr = AddNew(avi ? CLSID_AviDest : *pType, avi ? L"Mux" : L"File Writer", &pMux);
  if (FAILED(hr)) return hr;
  IBaseFilter* pWriter = pMux;
  if (avi) {
    hr = AddNew(CLSID_FileWriter, L"File Writer", &pWriter);
    if (FAILED(hr)) {
      m_pGraph->RemoveFilter(pMux);
      pMux->Release();
      return hr;
    }
  } else {
    // pMux and pWriter are the same filter here. The second reference lets the code below release
    // both pointers in either case.
    pWriter->AddRef();
  }
  IFileSinkFilter* pSink = nullptr;
  hr = pWriter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&pSink));
  if (SUCCEEDED(hr)) hr = pSink->SetFileName(lpstrFile, nullptr);
  // Joins the multiplexer's output to the writer's input, entering m_lock a second time.
  if (SUCCEEDED(hr) && avi) hr = RenderStream(nullptr, nullptr, pMux, nullptr, pWriter);
  if (FAILED(hr)) {
    if (pSink) pSink->Release();
    if (avi) m_pGraph->RemoveFilter(pWriter);
    m_pGraph->RemoveFilter(pMux);
    pWriter->Release();
    pMux->Release();
    return hr;
  }
  pWriter->Release();
  *ppf = pMux;
  if (ppSink) *ppSink = pSink;
  else pSink->Release();
  return S_OK;
}

STDMETHODIMP CCaptureGraphBuilder2::FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory,
                                            const GUID* pType, BOOL fUnconnected, int num, IPin** ppPin) {
  if (!pSource || !ppPin) return E_POINTER;
  *ppPin = nullptr;
  IPin* pGiven = nullptr;
  // A source that is itself a pin is the only candidate and has to be asked for as number 0.
  // Otherwise the filter's pins are searched.
  if (SUCCEEDED(pSource->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pGiven)))) {
    PIN_DIRECTION dir;
    pGiven->QueryDirection(&dir);
    bool ok = dir == pindir && (!fUnconnected || !IsConnected(pGiven)) &&
              (!pCategory || IsEqualGUID(PinCategory(pGiven), *pCategory)) &&
              (!pType || PinHasMajorType(pGiven, *pType)) && num == 0;
    if (ok) {
      *ppPin = pGiven;
      return S_OK;
    }
    pGiven->Release();
    return E_FAIL;
  }
  IBaseFilter* pFilter = nullptr;
  if (FAILED(pSource->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)))) return E_NOINTERFACE;
  IEnumPins* pEnum = nullptr;
  HRESULT hr = pFilter->EnumPins(&pEnum);
  pFilter->Release();
  if (FAILED(hr)) return hr;
  IPin* pPin = nullptr;
  int seen = 0;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    pPin->QueryDirection(&dir);
    bool ok = dir == pindir && (!fUnconnected || !IsConnected(pPin)) &&
              (!pCategory || IsEqualGUID(PinCategory(pPin), *pCategory)) && (!pType || PinHasMajorType(pPin, *pType));
    // seen counts matching pins only. With num 1 and the pins match, no match, match, the first
    // raises seen to 1, the second is skipped and the third is returned.
    if (ok && seen++ == num) {
      *ppPin = pPin;
      pEnum->Release();
      return S_OK;
    }
    pPin->Release();
  }
  pEnum->Release();
  return E_FAIL;
}

STDMETHODIMP CCaptureGraphBuilder2::RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                                 IBaseFilter* pfCompressor, IBaseFilter* pfRenderer) {
  if (!pSource) return E_POINTER;
  CAutoLock lock(&m_lock);
  HRESULT hr = EnsureGraph();
  if (FAILED(hr)) return hr;
  IPin* pOut = nullptr;
  hr = FindPin(pSource, PINDIR_OUTPUT, pCategory, pType, TRUE, 0, &pOut);
  if (FAILED(hr)) return hr;

  if (pfCompressor) {
    IPin* pIn = nullptr;
    hr = FindPin(pfCompressor, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &pIn);
    if (SUCCEEDED(hr)) {
      hr = m_pGraph->Connect(pOut, pIn);
      pIn->Release();
    }
    pOut->Release();
    pOut = nullptr;
    if (FAILED(hr)) return hr;
    // The output is looked up only after the input is connected, because the output types of a
    // compressor usually depend on its input.
    hr = FindPin(pfCompressor, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &pOut);
    if (FAILED(hr)) return hr;
  }

  if (!pfRenderer) {
    hr = m_pGraph->Render(pOut);
    pOut->Release();
    return hr;
  }
  // The renderer's first free input that takes the stream (multiplexers add inputs as they connect).
  hr = VFW_E_CANNOT_CONNECT;
  // i counts the free inputs. If input 0 refuses, hr stays failed and input 1 is tried; a success
  // ends the loop. When no input is left, the last Connect error is returned, or
  // VFW_E_CANNOT_CONNECT if there was none to try.
  for (int i = 0; FAILED(hr); i++) {
    IPin* pIn = nullptr;
    if (FAILED(FindPin(pfRenderer, PINDIR_INPUT, nullptr, nullptr, TRUE, i, &pIn))) break;
    hr = m_pGraph->Connect(pOut, pIn);
    pIn->Release();
  }
  pOut->Release();
  return hr;
}

STDMETHODIMP CCaptureGraphBuilder2::FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf,
                                                  REFIID riid, void** ppint) {
  if (!pf || !ppint) return E_POINTER;
  *ppint = nullptr;
  // Two category values are really search directions. Another non-null category restricts which
  // pins of the first filter are asked. Given any category, the starting filter itself is not
  // asked.
  bool upOnly = pCategory && IsEqualGUID(*pCategory, LOOK_UPSTREAM_ONLY);
  bool downOnly = pCategory && IsEqualGUID(*pCategory, LOOK_DOWNSTREAM_ONLY);
  bool pinCategory = pCategory && !upOnly && !downOnly;
  if (!upOnly && !downOnly && !pinCategory && SUCCEEDED(pf->QueryInterface(riid, ppint))) return S_OK;

  // The filter's pins, then the filters along its connections, breadth first.
  std::vector<IBaseFilter*> queue{pf};
  pf->AddRef();
  HRESULT result = E_NOINTERFACE;
  // An index is used because the loop appends to queue, which would invalidate iterators. At most
  // 64 filters are examined.
  for (size_t i = 0; i < queue.size() && i < 64 && FAILED(result); i++) {
    IBaseFilter* f = queue[i];
    // Filters reached through connections are asked as a whole; category and type do not apply to
    // them.
    if (i > 0 && SUCCEEDED(f->QueryInterface(riid, ppint))) {
      result = S_OK;
      break;
    }
    IEnumPins* pEnum = nullptr;
    if (FAILED(f->EnumPins(&pEnum))) continue;
    IPin* pPin = nullptr;
    while (FAILED(result) && pEnum->Next(1, &pPin, nullptr) == S_OK) {
      PIN_DIRECTION dir;
      pPin->QueryDirection(&dir);
      bool pinMatches = (!pinCategory || IsEqualGUID(PinCategory(pPin), *pCategory)) &&
                        (!pType || PinHasMajorType(pPin, *pType));
      // Only the first filter's own pins are asked, and not in a directional search. A pin without
      // the interface falls through to the next branch, which follows its connection.
      if (i == 0 && pinMatches && !upOnly && !downOnly && SUCCEEDED(pPin->QueryInterface(riid, ppint))) {
        result = S_OK;
      } else if ((dir == PINDIR_OUTPUT && !upOnly) || (dir == PINDIR_INPUT && !downOnly)) {
        // Inputs lead upstream and outputs downstream, so a directional search follows one kind
        // only, at each filter along the way.
        IPin* peer = nullptr;
        if (SUCCEEDED(pPin->ConnectedTo(&peer)) && peer) {
          if (i == 0 && pinMatches && SUCCEEDED(peer->QueryInterface(riid, ppint))) result = S_OK;
          IBaseFilter* next = OwnerOf(peer);
          if (next) {
            bool seen = false;
            // A filter already queued is not added again, which keeps a graph with branches that
            // rejoin from being walked twice. The reference from OwnerOf is then given back.
            for (IBaseFilter* q : queue) seen = seen || q == next;
            if (seen) next->Release();
            else queue.push_back(next);
          }
          peer->Release();
        }
      }
      pPin->Release();
    }
    pEnum->Release();
  }
  // Each entry holds one reference, including the one added for pf at the start.
  for (IBaseFilter* q : queue) q->Release();
  return result;
}

STDMETHODIMP CCaptureGraphBuilder2::ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter,
                                                  REFERENCE_TIME* pstart, REFERENCE_TIME* pstop, WORD wStartCookie,
                                                  WORD wStopCookie) {
  CAutoLock lock(&m_lock);
  std::vector<IBaseFilter*> filters;
  if (pFilter) {
    pFilter->AddRef();
    filters.push_back(pFilter);
  } else {
    if (!m_pGraph) return E_UNEXPECTED;
    IEnumFilters* pEnum = nullptr;
    if (FAILED(m_pGraph->EnumFilters(&pEnum))) return E_FAIL;
    IBaseFilter* f = nullptr;
    while (pEnum->Next(1, &f, nullptr) == S_OK) filters.push_back(f);
    pEnum->Release();
  }
  HRESULT result = E_FAIL;
  for (IBaseFilter* f : filters) {
    for (int i = 0;; i++) {
      IPin* pPin = nullptr;
      // Connected pins are included, and a failure for index i marks the end of this filter's
      // matching pins.
      if (FAILED(FindPin(f, PINDIR_OUTPUT, pCategory, pType, FALSE, i, &pPin))) break;
      IAMStreamControl* pControl = nullptr;
      if (SUCCEEDED(pPin->QueryInterface(IID_IAMStreamControl, reinterpret_cast<void**>(&pControl)))) {
        HRESULT hr = pControl->StartAt(pstart, wStartCookie);
        if (SUCCEEDED(hr)) hr = pControl->StopAt(pstop, FALSE, wStopCookie);
        pControl->Release();
        // The initial E_FAIL remains when no pin offers stream control. Pins answering S_OK,
        // E_INVALIDARG, S_OK set result to S_OK and then E_INVALIDARG, and the last success does
        // not hide that error.
        if (FAILED(hr)) result = hr;
        else if (result == E_FAIL) result = S_OK;
      }
      pPin->Release();
    }
    f->Release();
  }
  return result;
}

STDMETHODIMP CCaptureGraphBuilder2::AllocCapFile(LPCOLESTR lpstr, ULONGLONG dwlSize) {
  if (!lpstr) return E_POINTER;
  std::error_code ec;
  std::string path = Narrow(lpstr);
  {
    // Append mode creates a missing file and keeps the content of an existing one. The block
    // closes the stream before the size is changed.
    std::ofstream create(path, std::ios::binary | std::ios::app);
    if (!create) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  // The file only ever grows here: capture data already in it is kept.
  if (std::filesystem::file_size(path, ec) < dwlSize) std::filesystem::resize_file(path, dwlSize, ec);
  // If file_size fails it returns the largest possible value, so the comparison is false, no
  // resize is tried and ec still holds the error.
  return ec ? E_FAIL : S_OK;
}

STDMETHODIMP CCaptureGraphBuilder2::CopyCaptureFile(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int,
                                                    IAMCopyCaptureFileProgress* pCallback) {
  if (!lpwstrOld || !lpwstrNew) return E_POINTER;
  std::string from = Narrow(lpwstrOld), to = Narrow(lpwstrNew);
  std::string temporary = to + ".partial";
  std::error_code ec;
  // Written beside the target first; the target is replaced only by a complete copy.
  std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // Both names lie in the same directory, so the rename replaces an existing target without
  // copying the data again.
  std::filesystem::rename(temporary, to, ec);
  if (ec) return E_FAIL;
  if (pCallback) pCallback->Progress(100);
  return S_OK;
}
