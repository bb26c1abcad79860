/*
 * Holds a set of filters, links their pins, and runs them as one unit with a common clock, event
 * queue and seeking interface. Building is a depth-limited search that tries filters already
 * present before registered ones and undoes failed attempts. State changes visit the filters from
 * the renderers back to the sources, going from stopped through paused to running. The graph lock
 * m_lock guards membership, links, clock and state; m_eventLock guards events and completion, so
 * filters can report events while a graph call is in progress. Seeking is passed to the renderers,
 * which stand for their streams.
 */
#include "CFilterGraph.h"

#include <DirectShow/BaseClasses/CBaseReferenceClock.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <DirectShow/FilterGraph.h>
#include <Registry/Registry.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <functional>
#include <map>

#include "CEnumFilters.h"
#include "CGraphRendererControls.h"
#include "FilterMapper/CFilterMapper.h"

namespace {

// Intermediate filters deeper than this are not tried when building.
constexpr int kMaxBuildDepth = 5;
// The margin between the clock's now and the start of the stream when the graph runs.
constexpr REFERENCE_TIME kRunMargin = 100000;

// Shared by all graphs in the process; while it is null, QueueEvent uses PostNotifyMessage
// instead.
McGraphNotifyHook g_notifyHook = nullptr;

// Without a hook, the window message goes through the windowing layer's PostMessageW when the program
// has it (looked up at run time: this layer does not link the windowing layer).
typedef BOOL (*PostMessageFn)(HWND, UINT, WPARAM, LPARAM);
// The lookup happens once, on the first call, and its result is kept even when it is null;
// messages are then dropped silently. The instance value travels as lParam and wParam is 0.
void PostNotifyMessage(OAHWND hwnd, LONG msg, LONG_PTR instance) {
  static PostMessageFn post = reinterpret_cast<PostMessageFn>(dlsym(RTLD_DEFAULT, "PostMessageW"));
  if (post) post(reinterpret_cast<HWND>(hwnd), static_cast<UINT>(msg), 0, static_cast<LPARAM>(instance));
}

// A non-null result carries a reference the caller must release. A null object and an unsupported
// interface both give null, so callers need a single test.
template <class T> T* QueryFor(IUnknown* p, REFIID iid) {
  T* out = nullptr;
  if (p && SUCCEEDED(p->QueryInterface(iid, reinterpret_cast<void**>(&out)))) return out;
  return nullptr;
}

IBaseFilter* PinFilter(IPin* pPin) {
  PIN_INFO info{};
  if (FAILED(pPin->QueryPinInfo(&info))) return nullptr;
  return info.pFilter;  // one reference for the caller
}

PIN_DIRECTION PinDirection(IPin* pPin) {
  // A pin that fails to tell its direction counts as an input, because this preset value then
  // stands.
  PIN_DIRECTION dir = PINDIR_INPUT;
  pPin->QueryDirection(&dir);
  return dir;
}

bool PinConnected(IPin* pPin) {
  IPin* p = nullptr;
  if (SUCCEEDED(pPin->ConnectedTo(&p)) && p) {
    // ConnectedTo hands out a reference to the peer; it is dropped at once since only the fact of
    // the link matters.
    p->Release();
    return true;
  }
  return false;
}

// The filter's pins (each with a reference the caller drops).
std::vector<IPin*> Pins(IBaseFilter* pFilter) {
  // The list is a snapshot: pins the filter makes later are missing from it, which is why
  // TryFilterToRender enumerates again after connecting. A failed EnumPins looks the same as a
  // filter without pins.
  std::vector<IPin*> pins;
  IEnumPins* pEnum = nullptr;
  if (FAILED(pFilter->EnumPins(&pEnum))) return pins;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) pins.push_back(pPin);
  pEnum->Release();
  return pins;
}

void ReleaseAll(std::vector<IPin*>& pins) {
  for (IPin* p : pins) p->Release();
  pins.clear();
}

// COM objects may have several interface pointers but answer a query for IUnknown with one fixed
// pointer, so comparing these tells whether two pointers mean the same object. The result holds no
// reference: it must not be called through, and it means something only while others keep the
// object alive.
IUnknown* Identity(IUnknown* p) {
  IUnknown* id = QueryFor<IUnknown>(p, IID_IUnknown);
  if (id) id->Release();  // identity only, for comparison
  return id;
}

}  // namespace

void McSetGraphNotifyHook(McGraphNotifyHook hook) { g_notifyHook = hook; }

HRESULT McCreateFilterGraph(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An outer object that aggregates the graph must ask for IUnknown, since it needs the graph's
  // own non-delegating unknown to control its lifetime.
  if (pUnkOuter && riid != IID_IUnknown) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  auto* pGraph = new CFilterGraph(pUnkOuter, &hr);
  if (FAILED(hr)) {
    delete pGraph;
    return hr;
  }
  // A new object starts with no references. This temporary one protects it during the query: on
  // success the interface holds its own reference, and on failure the release below destroys the
  // graph.
  pGraph->NonDelegatingAddRef();
  hr = pGraph->NonDelegatingQueryInterface(riid, ppv);
  pGraph->NonDelegatingRelease();
  return hr;
}

CFilterGraph::CFilterGraph(LPUNKNOWN pUnk, HRESULT* phr)
    : CUnknown(L"Filter graph", pUnk, phr), m_timeFormat(TIME_FORMAT_MEDIA_TIME) {
  // The controls object fetches the current filters through this callback instead of keeping a
  // list. The filters are copied under the graph lock, each with a reference for the receiver, so
  // they stay valid after the lock is gone.
  auto* pControls = new CGraphRendererControls(GetOwner(), [this] {
    CAutoLock lock(&m_lock);
    std::vector<IBaseFilter*> filters;
    for (const Entry& e : m_filters) {
      e.filter->AddRef();
      filters.push_back(e.filter);
    }
    return filters;
  });
  m_pControls = pControls;
  // The controls share the graph's owner, so a normal AddRef would count on the graph itself and
  // keep it alive forever. The non-delegating count belongs to the controls alone and is given
  // back in the destructor.
  m_pControls->NonDelegatingAddRef();
}

CFilterGraph::~CFilterGraph() {
  // Must come before the filters are removed: RemoveFilter refuses while the graph is not stopped,
  // and the loop below would then never end. StopLocked sets the stopped state even when a filter
  // fails to stop.
  StopLocked();
  // Take every filter out: links first, then membership.
  while (!m_filters.empty()) RemoveFilter(m_filters.back().filter);
  if (m_pClock) m_pClock->Release();
  m_pControls->NonDelegatingRelease();
}

CUnknown* WINAPI CFilterGraph::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CFilterGraph(pUnk, phr); }

STDMETHODIMP CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFilterGraph) return GetInterface(static_cast<IFilterGraph*>(static_cast<IFilterGraph2*>(this)), ppv);
  if (riid == IID_IGraphBuilder) return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
  if (riid == IID_IFilterGraph2) return GetInterface(static_cast<IFilterGraph2*>(this), ppv);
  if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
  if (riid == IID_IMediaEvent) return GetInterface(static_cast<IMediaEvent*>(this), ppv);
  if (riid == IID_IMediaEventEx) return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
  if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  // These interfaces live in the controls object. The non-delegating query is needed because a
  // normal one would go to the owner and come back here.
  if (riid == IID_IVideoWindow || riid == IID_IBasicVideo || riid == IID_IBasicAudio)
    return m_pControls->NonDelegatingQueryInterface(riid, ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// ---- Membership ---------------------------------------------------------------

bool CFilterGraph::Contains(IBaseFilter* pFilter) {
  // Membership is tested by object identity as well as by pointer, so a filter passed through a
  // different interface pointer is still recognised and cannot be added twice.
  IUnknown* id = Identity(pFilter);
  for (const Entry& e : m_filters)
    if (e.filter == pFilter || Identity(e.filter) == id) return true;
  return false;
}

std::wstring CFilterGraph::UniqueName(LPCWSTR pName, IBaseFilter* pFilter) {
  // An empty result means that no free name was found, and AddFilter reports that as a duplicate
  // name. Without a given name, the text form of the filter's class ID is used.
  std::wstring base;
  if (pName && *pName) {
    base = pName;
  } else {
    CLSID clsid{};
    pFilter->GetClassID(&clsid);
    // A GUID in text form takes 38 characters and a terminator, so 40 is enough.
    WCHAR text[40];
    StringFromGUID2(clsid, text, 40);
    base = text;
  }
  // Leaves room for a suffix of a space and four digits plus the terminator, 6 in all.
  // MAX_FILTER_NAME is 128, so a base is cut to 122 characters, and 122 + 5 + 1 just fits.
  if (base.size() > MAX_FILTER_NAME - 6) base.resize(MAX_FILTER_NAME - 6);
  auto taken = [&](const std::wstring& n) {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == n; });
  };
  if (!taken(base)) return base;
  // If "Decoder" is taken, the next tries are "Decoder 0001", "Decoder 0002" and so on, up to
  // 9999.
  for (int i = 1; i < 10000; i++) {
    WCHAR suffix[8];
    std::swprintf(suffix, 8, L" %04d", i);
    std::wstring candidate = base + suffix;
    if (!taken(candidate)) return candidate;
  }
  return std::wstring();
}

STDMETHODIMP CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  if (!pFilter) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (Contains(pFilter)) return VFW_E_DUPLICATE_NAME;
  std::wstring name = UniqueName(pName, pFilter);
  if (name.empty()) return VFW_E_DUPLICATE_NAME;
  // The filter joins before it enters the list, so a refusal leaves the graph unchanged. It is
  // given the final name, which may differ from the one asked for.
  HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph*>(static_cast<IFilterGraph2*>(this)), name.c_str());
  if (FAILED(hr)) return hr;
  pFilter->AddRef();
  m_filters.push_back(Entry{pFilter, name});
  // A filter joining a graph with a clock uses it.
  if (m_pClock) pFilter->SetSyncSource(m_pClock);
  // A name that was cut short or numbered still counts as success, but the code tells the caller
  // to look the real name up.
  bool renamed = pName && name != pName;
  return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

STDMETHODIMP CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (!pFilter) return E_POINTER;
  CAutoLock lock(&m_lock);
  IUnknown* id = Identity(pFilter);
  auto it = std::find_if(m_filters.begin(), m_filters.end(),
                         [&](const Entry& e) { return e.filter == pFilter || Identity(e.filter) == id; });
  if (it == m_filters.end()) return VFW_E_NOT_FOUND;
  // Its neighbours could not let go of their links while streaming.
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  // Kept apart from the list entry because the filter is still needed after the entry is erased.
  // The graph's reference keeps it alive until the last line.
  IBaseFilter* f = it->filter;
  std::vector<IPin*> pins = Pins(f);
  // A link exists at both ends, so each has to let go. The peer must be asked for first, because
  // the pin no longer knows it after its own Disconnect.
  for (IPin* pin : pins) {
    IPin* peer = nullptr;
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      peer->Disconnect();
      peer->Release();
    }
    pin->Disconnect();
  }
  ReleaseAll(pins);
  // The filter may live on in the caller's hands, so it must lose its clock and its pointer to
  // this graph before the graph drops it.
  f->SetSyncSource(nullptr);
  f->JoinFilterGraph(nullptr, nullptr);
  m_filters.erase(it);
  f->Release();
  return S_OK;
}

STDMETHODIMP CFilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  CAutoLock lock(&m_lock);
  // The enumerator copies this list and takes its own references, so filters can be added or
  // removed while an application is still enumerating.
  std::vector<IBaseFilter*> filters;
  for (const Entry& e : m_filters) filters.push_back(e.filter);
  *ppEnum = new CEnumFilters(filters);
  return S_OK;
}

STDMETHODIMP CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (!pName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  CAutoLock lock(&m_lock);
  for (const Entry& e : m_filters) {
    // The comparison is exact, including case and any number UniqueName added.
    if (e.name == pName) {
      *ppFilter = e.filter;
      e.filter->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

// ---- Connections -----------------------------------------------------------------

bool CFilterGraph::PinInGraph(IPin* pPin) {
  IBaseFilter* f = PinFilter(pPin);
  bool inGraph = f && Contains(f);
  if (f) f->Release();
  return inGraph;
}

// Makes just this one link and puts no filters in between, unlike Connect. Both pins must belong
// to filters of this graph, and the graph must be stopped.
STDMETHODIMP CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (PinDirection(ppinOut) != PINDIR_OUTPUT || PinDirection(ppinIn) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (!PinInGraph(ppinOut) || !PinInGraph(ppinIn)) return VFW_E_NOT_IN_GRAPH;
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  return ppinOut->Connect(ppinIn, pmt);
}

STDMETHODIMP CFilterGraph::Disconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  CAutoLock lock(&m_lock);
  // Releases this end alone; the pin at the other end needs a call of its own.
  return ppin->Disconnect();
}

STDMETHODIMP CFilterGraph::Reconnect(IPin* ppin) { return ReconnectEx(ppin, nullptr); }

STDMETHODIMP CFilterGraph::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) {
  if (!ppin) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  IPin* peer = nullptr;
  if (FAILED(ppin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
  // The caller may pass either end of the link; from here on the two are sorted into output and
  // input, as Connect is called on the output.
  IPin* pOut = PinDirection(ppin) == PINDIR_OUTPUT ? ppin : peer;
  IPin* pIn = pOut == ppin ? peer : ppin;
  // The old type has to be read before the pins disconnect, because it belongs to the link.
  // CMediaType makes its own copy, so the format block in current is freed right away.
  CMediaType previous;
  AM_MEDIA_TYPE current{};
  if (SUCCEEDED(pOut->ConnectionMediaType(&current))) {
    previous = current;
    FreeMediaType(current);
  }
  pOut->Disconnect();
  pIn->Disconnect();
  // A null type lets the pins negotiate afresh. If this fails, the caller gets this error even
  // when the old link could be restored.
  HRESULT hr = pOut->Connect(pIn, pmt);
  if (FAILED(hr) && previous.IsValid()) {
    // Keep the link working: go back to the type it had.
    pOut->Connect(pIn, &previous);
  }
  peer->Release();
  return hr;
}

std::vector<CLSID> CFilterGraph::RegisteredCandidates(IPin* pOut) {
  std::vector<CLSID> result;
  // A flat list of pairs, major type then subtype, as the filter mapper expects: two media types
  // give four GUIDs and a pair count of 2.
  std::vector<GUID> types;
  IEnumMediaTypes* pEnum = nullptr;
  if (SUCCEEDED(pOut->EnumMediaTypes(&pEnum))) {
    AM_MEDIA_TYPE* pmt = nullptr;
    while (pEnum->Next(1, &pmt, nullptr) == S_OK) {
      types.push_back(pmt->majortype);
      types.push_back(pmt->subtype);
      DeleteMediaType(pmt);
    }
    pEnum->Release();
  }
  // A pin that lists no types is searched for with a GUID_NULL pair, which the mapper takes as a
  // match for any type.
  if (types.empty()) {
    types.push_back(GUID_NULL);
    types.push_back(GUID_NULL);
  }
  IFilterMapper2* pMapper = nullptr;
  HRESULT hrMapper = S_OK;
  auto* pMapperObject = new CFilterMapper(nullptr, &hrMapper);
  pMapperObject->NonDelegatingAddRef();
  pMapperObject->NonDelegatingQueryInterface(IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper));
  // From here the interface pointer alone keeps the mapper alive. If the query failed, this
  // release destroys it and pMapper is still null.
  pMapperObject->NonDelegatingRelease();
  if (!pMapper) return result;
  IEnumMoniker* pMonikers = nullptr;
  // Filters at MERIT_DO_NOT_USE or below are only ever added by hand.
  HRESULT hr = pMapper->EnumMatchingFilters(&pMonikers, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE,
                                            static_cast<DWORD>(types.size() / 2), types.data(), nullptr, nullptr,
                                            FALSE, FALSE, 0, nullptr, nullptr, nullptr);
  pMapper->Release();
  if (FAILED(hr) || !pMonikers) return result;
  IMoniker* pMoniker = nullptr;
  // Each match is reduced to its class ID, and entries without a readable one are skipped. The
  // mapper's order is kept, since the callers try the candidates from first to last.
  while (pMonikers->Next(1, &pMoniker, nullptr) == S_OK) {
    IPropertyBag* pBag = nullptr;
    if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
      VARIANT v;
      VariantInit(&v);
      CLSID clsid{};
      if (SUCCEEDED(pBag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR &&
          SUCCEEDED(CLSIDFromString(v.bstrVal, &clsid)))
        result.push_back(clsid);
      VariantClear(&v);
      pBag->Release();
    }
    pMoniker->Release();
  }
  pMonikers->Release();
  return result;
}

HRESULT CFilterGraph::TryFilterBetween(IBaseFilter* pFilter, IPin* pOut, IPin* pIn, int depth) {
  // Tries to use the filter as a bridge: for each free input that accepts pOut, it looks for a
  // free output that reaches pIn, directly or through more filters. The first complete path wins
  // and its links stay in place.
  std::vector<IPin*> pins = Pins(pFilter);
  HRESULT hr = VFW_E_CANNOT_CONNECT;
  for (IPin* in : pins) {
    if (PinDirection(in) != PINDIR_INPUT || PinConnected(in)) continue;
    if (FAILED(pOut->Connect(in, nullptr))) continue;
    for (IPin* out : pins) {
      if (PinDirection(out) != PINDIR_OUTPUT || PinConnected(out)) continue;
      if (SUCCEEDED(ConnectVia(out, pIn, depth))) {
        ReleaseAll(pins);
        return S_OK;
      }
    }
    // This input led nowhere, so both ends are freed again; otherwise pOut would still be taken
    // when the next input or the next filter is tried.
    pOut->Disconnect();
    in->Disconnect();
  }
  ReleaseAll(pins);
  return hr;
}

HRESULT CFilterGraph::ConnectVia(IPin* pOut, IPin* pIn, int depth) {
  // The direct link comes first, so no filter is inserted where the two pins agree by themselves.
  if (SUCCEEDED(pOut->Connect(pIn, nullptr))) return S_OK;
  // Connect starts at depth 0 and each inserted filter adds 1. At depth 5 the direct link above is
  // the last thing tried, so a path has at most five filters in between and the recursion ends.
  if (depth >= kMaxBuildDepth) return VFW_E_CANNOT_CONNECT;
  IBaseFilter* fOut = PinFilter(pOut);
  IBaseFilter* fIn = PinFilter(pIn);
  // The filters at both ends are left out of the search below, as they cannot bridge their own
  // link. Their references can go now because just the identities are compared.
  IUnknown* idOut = Identity(fOut);
  IUnknown* idIn = Identity(fIn);
  if (fOut) fOut->Release();
  if (fIn) fIn->Release();
  // Filters already in the graph first.
  std::vector<IBaseFilter*> inGraph;
  // Works on a copy because the recursion adds and removes filters, which would invalidate an
  // iterator over m_filters.
  for (const Entry& e : m_filters) {
    IUnknown* id = Identity(e.filter);
    if (id != idOut && id != idIn) inGraph.push_back(e.filter);
  }
  for (IBaseFilter* f : inGraph)
    if (SUCCEEDED(TryFilterBetween(f, pOut, pIn, depth + 1))) return S_OK;
  // Then registered filters by merit.
  for (const CLSID& clsid : RegisteredCandidates(pOut)) {
    IBaseFilter* f = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f))))
      continue;
    // The candidate has to be a member before it is linked. When it does not help, RemoveFilter
    // breaks its links and takes it out; when it does, the graph's own reference keeps it and the
    // local one is dropped.
    if (SUCCEEDED(AddFilter(f, nullptr))) {
      if (SUCCEEDED(TryFilterBetween(f, pOut, pIn, depth + 1))) {
        f->Release();
        return S_OK;
      }
      RemoveFilter(f);
    }
    f->Release();
  }
  return VFW_E_CANNOT_CONNECT;
}

STDMETHODIMP CFilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  if (PinDirection(ppinOut) != PINDIR_OUTPUT || PinDirection(ppinIn) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  // Both ends must be free at the start, because the search undoes failed attempts by
  // disconnecting pOut and would otherwise break a link it did not make.
  if (PinConnected(ppinOut) || PinConnected(ppinIn)) return VFW_E_ALREADY_CONNECTED;
  if (!PinInGraph(ppinOut) || !PinInGraph(ppinIn)) return VFW_E_NOT_IN_GRAPH;
  return ConnectVia(ppinOut, ppinIn, 0);
}

HRESULT CFilterGraph::RenderOutputs(IBaseFilter* pFilter, int depth, bool* pAnyRendered) {
  std::vector<IPin*> pins = Pins(pFilter);
  // Counts free outputs and those that could be rendered. With 3 free outputs and 2 rendered the
  // result is VFW_S_PARTIAL_RENDER. With no free outputs it is S_OK although nothing was rendered,
  // so callers must look at pAnyRendered too.
  int outputs = 0, rendered = 0;
  for (IPin* out : pins) {
    if (PinDirection(out) != PINDIR_OUTPUT || PinConnected(out)) continue;
    outputs++;
    if (SUCCEEDED(RenderVia(out, depth))) rendered++;
  }
  ReleaseAll(pins);
  *pAnyRendered = rendered > 0;
  if (outputs == 0 || rendered == outputs) return S_OK;
  return rendered > 0 ? VFW_S_PARTIAL_RENDER : VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::TryFilterToRender(IBaseFilter* pFilter, IPin* pOut, int depth) {
  std::vector<IPin*> pins = Pins(pFilter);
  HRESULT result = VFW_E_CANNOT_RENDER;
  for (IPin* in : pins) {
    if (PinDirection(in) != PINDIR_INPUT || PinConnected(in)) continue;
    if (FAILED(pOut->Connect(in, nullptr))) continue;
    // A filter without outputs renders the stream; others must pass it on. Outputs are counted
    // once connected: a splitter makes its output pins when its input connects.
    std::vector<IPin*> now = Pins(pFilter);
    int outputs = 0;
    for (IPin* p : now)
      if (PinDirection(p) == PINDIR_OUTPUT) outputs++;
    ReleaseAll(now);
    // The stream ends here, so the link just made completes the path.
    if (outputs == 0) {
      result = S_OK;
      break;
    }
    bool any = false;
    HRESULT hr = RenderOutputs(pFilter, depth, &any);
    // One rendered output is enough to keep the filter, and a partial result is passed on. The
    // test of any rejects a filter whose outputs were all connected already, for which
    // RenderOutputs gives S_OK without progress.
    if (SUCCEEDED(hr) && any) {
      result = hr;
      break;
    }
    // Frees both ends so that pOut can be tried with another input or another filter.
    pOut->Disconnect();
    in->Disconnect();
  }
  ReleaseAll(pins);
  return result;
}

HRESULT CFilterGraph::RenderVia(IPin* pOut, int depth) {
  // Render and RenderFile start at 0 and each filter adds 1, so a chain holds at most five
  // filters, the renderer included.
  if (depth >= kMaxBuildDepth) return VFW_E_CANNOT_RENDER;
  IUnknown* idOut = nullptr;
  if (IBaseFilter* fOut = PinFilter(pOut)) {
    idOut = Identity(fOut);
    fOut->Release();
  }
  std::vector<IBaseFilter*> inGraph;
  // The pin's own filter is left out, so a stream is not led straight back into it. The list is a
  // copy, since the search below changes m_filters.
  for (const Entry& e : m_filters)
    if (Identity(e.filter) != idOut) inGraph.push_back(e.filter);
  for (IBaseFilter* f : inGraph) {
    // The first filter that renders at least part of the stream ends the search, even if a later
    // one could render all of it.
    HRESULT hr = TryFilterToRender(f, pOut, depth + 1);
    if (SUCCEEDED(hr)) return hr;
  }
  for (const CLSID& clsid : RegisteredCandidates(pOut)) {
    IBaseFilter* f = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f))))
      continue;
    if (SUCCEEDED(AddFilter(f, nullptr))) {
      HRESULT hr = TryFilterToRender(f, pOut, depth + 1);
      if (SUCCEEDED(hr)) {
        f->Release();
        return hr;
      }
      RemoveFilter(f);
    }
    f->Release();
  }
  return VFW_E_CANNOT_RENDER;
}

STDMETHODIMP CFilterGraph::Render(IPin* ppinOut) {
  if (!ppinOut) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  if (PinDirection(ppinOut) != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (PinConnected(ppinOut)) return VFW_E_ALREADY_CONNECTED;
  if (!PinInGraph(ppinOut)) return VFW_E_NOT_IN_GRAPH;
  return RenderVia(ppinOut, 0);
}

STDMETHODIMP CFilterGraph::RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) {
  if (pvContext) return E_INVALIDARG;
  if (dwFlags & ~AM_RENDEREX_RENDERTOEXISTINGRENDERERS) return E_INVALIDARG;
  return Render(pPinOut);
}

STDMETHODIMP CFilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
  if (!lpcwstrFileName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  // The source filter of a file extension is registered under Media Type\Extensions.
  CLSID clsid = CLSID_AsyncReader;
  // The extension is the last dot and what follows it, provided no slash comes after that dot.
  // "clip.avi" is looked up under "Media Type\Extensions\.avi", while "/media.d/clip" has no
  // extension and keeps the default reader.
  const WCHAR* dot = std::wcsrchr(lpcwstrFileName, L'.');
  const WCHAR* slash = std::wcsrchr(lpcwstrFileName, L'/');
  if (dot && (!slash || dot > slash)) {
    std::wstring key = std::wstring(L"Media Type\\Extensions\\") + dot;
    WCHAR text[64] = {};
    DWORD cb = sizeof(text);
    // A missing value, one that does not fit the buffer, or text that is no class ID leaves
    // CLSID_AsyncReader in place.
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Source Filter", RRF_RT_REG_SZ, nullptr, text, &cb) ==
        ERROR_SUCCESS) {
      CLSID registered{};
      if (SUCCEEDED(CLSIDFromString(text, &registered))) clsid = registered;
    }
  }
  IBaseFilter* pFilter = nullptr;
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
  if (FAILED(hr)) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  IFileSourceFilter* pSource = QueryFor<IFileSourceFilter>(pFilter, IID_IFileSourceFilter);
  if (!pSource) {
    pFilter->Release();
    return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  }
  // The filter joins the graph before it opens the file; if opening fails it is taken out again,
  // and the caller gets neither a filter nor a changed graph.
  hr = AddFilter(pFilter, lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
  if (SUCCEEDED(hr)) {
    hr = pSource->Load(lpcwstrFileName, nullptr);
    if (FAILED(hr)) RemoveFilter(pFilter);
  }
  pSource->Release();
  if (FAILED(hr)) {
    pFilter->Release();
    return hr;
  }
  *ppFilter = pFilter;
  return S_OK;
}

STDMETHODIMP CFilterGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) {
  if (!lpcwstrFile) return E_POINTER;
  if (lpcwstrPlayList) return E_INVALIDARG;
  // The lock is taken again by the methods called below, which works because the same thread may
  // enter it repeatedly. Holding it here keeps the whole build in one piece.
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  IBaseFilter* pSource = nullptr;
  HRESULT hr = AddSourceFilter(lpcwstrFile, lpcwstrFile, &pSource);
  if (FAILED(hr)) return hr;
  bool any = false;
  hr = RenderOutputs(pSource, 0, &any);
  // A file with some streams rendered stays in the graph with the partial success code. If nothing
  // was rendered the source is removed, also when it has no outputs and RenderOutputs gave S_OK.
  if (!any) {
    RemoveFilter(pSource);
    hr = VFW_E_CANNOT_RENDER;
  }
  pSource->Release();
  return hr;
}

STDMETHODIMP CFilterGraph::AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                                     IBaseFilter** ppFilter) {
  if (!pMoniker || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  IBaseFilter* pFilter = nullptr;
  HRESULT hr = pMoniker->BindToObject(pCtx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
  if (FAILED(hr)) return hr;
  // BindToObject made the filter, so the reference in hand passes to the caller on success and is
  // dropped when the graph refuses it.
  hr = AddFilter(pFilter, lpcwstrFilterName);
  if (FAILED(hr)) {
    pFilter->Release();
    return hr;
  }
  *ppFilter = pFilter;
  return S_OK;
}

STDMETHODIMP CFilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }
STDMETHODIMP CFilterGraph::Abort() { return S_OK; }
STDMETHODIMP CFilterGraph::ShouldOperationContinue() { return S_OK; }

// ---- Clock and states --------------------------------------------------------------

REFERENCE_TIME CFilterGraph::ClockNow() {
  // Without a clock the time is a constant 0, and start times are then worked out from there.
  REFERENCE_TIME now = 0;
  if (m_pClock) m_pClock->GetTime(&now);
  return now;
}

STDMETHODIMP CFilterGraph::SetDefaultSyncSource() {
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  IReferenceClock* pClock = nullptr;
  // A renderer's clock first (it paces the output device), then any filter's.
  for (int pass = 0; pass < 2 && !pClock; pass++) {
    for (const Entry& e : m_filters) {
      bool renderer = false;
      if (IAMFilterMiscFlags* pFlags = QueryFor<IAMFilterMiscFlags>(e.filter, IID_IAMFilterMiscFlags)) {
        renderer = (pFlags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
        pFlags->Release();
      }
      // The first pass considers renderers alone; the second takes any filter that offers a clock.
      if (pass == 0 && !renderer) continue;
      pClock = QueryFor<IReferenceClock>(e.filter, IID_IReferenceClock);
      if (pClock) break;
    }
  }
  if (!pClock) {
    HRESULT hr = S_OK;
    auto* pSystem = new CSystemClock(L"Graph system clock", nullptr, &hr);
    if (FAILED(hr)) {
      delete pSystem;
      return hr;
    }
    // The new clock has no references until this query, so pClock holds the only one.
    // SetSyncSource takes another for the graph before it is released below.
    pSystem->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&pClock));
  }
  HRESULT hr = SetSyncSource(pClock);
  pClock->Release();
  return hr;
}

STDMETHODIMP CFilterGraph::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  for (const Entry& e : m_filters) {
    HRESULT hr = e.filter->SetSyncSource(pClock);
    if (FAILED(hr)) return hr;
  }
  // The new clock is held before the old one is released; in the other order, setting the current
  // clock again could destroy it.
  if (pClock) pClock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = pClock;
  // Also set for a null clock, so a program that asked for no clock keeps none: ChooseClockLocked
  // then leaves the choice alone when the graph is paused or run.
  m_clockChosen = true;
  // Queued directly because Notify swallows this code by default, and the application would not
  // hear of the change.
  QueueEvent(EC_CLOCK_CHANGED, 0, 0);
  return S_OK;
}

STDMETHODIMP CFilterGraph::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pClock = m_pClock;
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

HRESULT CFilterGraph::ChooseClockLocked() {
  if (m_clockChosen) return S_OK;
  return SetDefaultSyncSource();
}

// Orders the filters so that each comes after those it feeds, by a depth-first walk along the
// output pins that adds a filter once its followers are in. A chain of source, decoder and
// renderer gives renderer, decoder, source. Receivers are thus ready before data is sent to them.
// The pointers carry no references and are good while m_lock is held.
std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst() {
  std::vector<IBaseFilter*> order;
  std::set<IUnknown*> visited;
  std::map<IUnknown*, IBaseFilter*> members;
  // Maps identities to the graph's own pointers, so a peer reached through its pin can be found
  // whatever interface pointer it gave. Peers outside the graph are not followed.
  for (const Entry& e : m_filters) members[Identity(e.filter)] = e.filter;
  std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
    IUnknown* id = Identity(f);
    // Marked before going deeper, so a filter fed by two others appears once and a loop of links
    // comes to an end.
    if (!visited.insert(id).second) return;
    std::vector<IPin*> pins = Pins(f);
    for (IPin* p : pins) {
      if (PinDirection(p) != PINDIR_OUTPUT) continue;
      IPin* peer = nullptr;
      if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
        if (IBaseFilter* g = PinFilter(peer)) {
          auto it = members.find(Identity(g));
          if (it != members.end()) visit(it->second);
          g->Release();
        }
        peer->Release();
      }
    }
    ReleaseAll(pins);
    order.push_back(f);
  };
  for (const Entry& e : m_filters) visit(e.filter);
  return order;
}

void CFilterGraph::CountRenderers() {
  // Holds identity pointers that are merely stored under the type IBaseFilter*. They serve as keys
  // for Notify to compare with and must not be called through.
  std::set<IBaseFilter*> renderers;
  for (const Entry& e : m_filters) {
    bool flagged = false;
    if (IAMFilterMiscFlags* pFlags = QueryFor<IAMFilterMiscFlags>(e.filter, IID_IAMFilterMiscFlags)) {
      flagged = (pFlags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
      pFlags->Release();
    }
    // A filter counts when it has a connected input and either carries the renderer flag or has no
    // outputs. The flag is needed for renderers that also have output pins.
    int connectedInputs = 0, outputs = 0;
    std::vector<IPin*> pins = Pins(e.filter);
    for (IPin* p : pins) {
      if (PinDirection(p) == PINDIR_OUTPUT) outputs++;
      else if (PinConnected(p)) connectedInputs++;
    }
    ReleaseAll(pins);
    // Only a renderer fed by the graph will report the end of its stream.
    if (connectedInputs > 0 && (flagged || outputs == 0))
      renderers.insert(static_cast<IBaseFilter*>(static_cast<void*>(Identity(e.filter))));
  }
  // Taken after the filters have been asked, so no filter is called under m_eventLock. Notify
  // reads the set from other threads, hence the lock for the exchange.
  CAutoLock lock(&m_eventLock);
  m_renderers = renderers;
}

void CFilterGraph::ResetCompletion() {
  CAutoLock lock(&m_eventLock);
  // Reports from an earlier run must not count towards the next one, and a completion still
  // signalled would end WaitForCompletion at once.
  m_completedRenderers.clear();
  m_completeSent = false;
  m_completionCode = 0;
  m_completed.Reset();
}

HRESULT CFilterGraph::PauseLocked() {
  if (m_state == State_Paused) return S_OK;
  if (m_state == State_Stopped) {
    HRESULT hr = ChooseClockLocked();
    if (FAILED(hr)) return hr;
    // Done before the filters are paused, because from then on they may report the end of a
    // stream, and such a report must meet fresh counters and the current set of renderers.
    ResetCompletion();
    CountRenderers();
    m_tPausedAt = 0;
  } else {
    // Remembers how far the stream had got, in units of 100 ns: with a start time of 5,100,000 and
    // the clock at 35,100,000 it is 30,000,000, or 3 seconds.
    m_tPausedAt = ClockNow() - m_tStart;
  }
  HRESULT result = S_OK;
  for (IBaseFilter* f : DownstreamFirst()) {
    HRESULT hr = f->Pause();
    if (FAILED(hr)) {
      // The filters paused before it stop again, also when the graph never left the stopped state:
      // a paused filter cannot let go of its links, and linked filters hold each other.
      for (IBaseFilter* other : DownstreamFirst()) other->Stop();
      m_state = State_Stopped;
      m_tPausedAt = 0;
      return hr;
    }
    // S_FALSE means that a filter is still on its way to the paused state, as a renderer waiting
    // for its first sample is. It is not a failure; GetState can wait for the end of the change.
    if (hr == S_FALSE) result = S_FALSE;
  }
  m_state = State_Paused;
  return result;
}

HRESULT CFilterGraph::RunLocked(REFERENCE_TIME tStart) {
  if (m_state == State_Running) return S_OK;
  // Filters go from stopped to running by way of paused, which also chooses the clock and resets
  // completion.
  if (m_state == State_Stopped) {
    HRESULT hr = PauseLocked();
    if (FAILED(hr)) return hr;
  }
  // Stream time goes on from where it was paused.
  m_tStart = tStart ? tStart : ClockNow() + kRunMargin - m_tPausedAt;
  // When 30,000,000 of the stream were played and the clock shows 90,000,000, the start becomes
  // 60,100,000, so stream time 30,000,000 falls 10 ms from now. That margin gives the filters time
  // to start. All of them get the same start time, which keeps the streams together.
  for (IBaseFilter* f : DownstreamFirst()) {
    HRESULT hr = f->Run(m_tStart);
    if (FAILED(hr)) {
      // The state is still paused at this point, so StopLocked does stop the filters, including
      // those already running.
      StopLocked();
      return hr;
    }
  }
  m_state = State_Running;
  return S_OK;
}

HRESULT CFilterGraph::StopLocked() {
  HRESULT result = S_OK;
  if (m_state == State_Stopped) return S_OK;
  // Renderers stop first, which frees an upstream thread that is blocked delivering a sample to
  // them. A failure does not end the loop; the first one is reported after all filters were told
  // to stop.
  for (IBaseFilter* f : DownstreamFirst()) {
    HRESULT hr = f->Stop();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  m_state = State_Stopped;
  m_tPausedAt = 0;
  return result;
}

STDMETHODIMP CFilterGraph::Run() {
  CAutoLock lock(&m_lock);
  return RunLocked(0);
}

STDMETHODIMP CFilterGraph::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_lock);
  return RunLocked(tStart);
}

STDMETHODIMP CFilterGraph::Pause() {
  CAutoLock lock(&m_lock);
  return PauseLocked();
}

STDMETHODIMP CFilterGraph::Stop() {
  CAutoLock lock(&m_lock);
  return StopLocked();
}

STDMETHODIMP CFilterGraph::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  std::vector<IBaseFilter*> filters;
  {
    // References are taken because the filters may be removed from the graph while this thread
    // waits without the lock.
    CAutoLock lock(&m_lock);
    *State = m_state;
    for (const Entry& e : m_filters) {
      e.filter->AddRef();
      filters.push_back(e.filter);
    }
  }
  // One time-out for the whole graph, waited outside the graph lock.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliSecsTimeout);
  HRESULT result = S_OK;
  for (IBaseFilter* f : filters) {
    DWORD left = 0;
    if (dwMilliSecsTimeout == INFINITE) {
      left = INFINITE;
    } else {
      // With 1000 ms in all and 700 ms spent on the first filter, the second gets 300. Once the
      // time is up the rest are asked with 0, which reads their state without waiting.
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      left = remaining.count() > 0 ? static_cast<DWORD>(remaining.count()) : 0;
    }
    FILTER_STATE fs;
    HRESULT hr = f->GetState(left, &fs);
    // The worst answer wins: an unfinished change replaces S_OK, a failure replaces either, and
    // the first failure stays.
    if (hr == VFW_S_STATE_INTERMEDIATE && result == S_OK) result = VFW_S_STATE_INTERMEDIATE;
    else if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  for (IBaseFilter* f : filters) f->Release();
  return result;
}

STDMETHODIMP CFilterGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
  if (!pfs) return E_POINTER;
  FILTER_STATE fs;
  // A negative time-out means to wait without limit. The call writes fs in each case, so the copy
  // below is valid even when an error is returned.
  HRESULT hr = GetState(static_cast<DWORD>(msTimeout < 0 ? INFINITE : static_cast<DWORD>(msTimeout)), &fs);
  *pfs = static_cast<OAFilterState>(fs);
  return hr;
}

STDMETHODIMP CFilterGraph::StopWhenReady() {
  HRESULT hr = Pause();
  if (FAILED(hr)) return hr;
  FILTER_STATE fs;
  // Gives the filters up to 10 seconds to finish pausing, long enough for a renderer to show the
  // frame at the current position. The result is ignored, since the graph is stopped either way.
  GetState(static_cast<DWORD>(10000), &fs);
  return Stop();
}

STDMETHODIMP CFilterGraph::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_FilterGraph;
  return S_OK;
}

STDMETHODIMP CFilterGraph::RenderFile(BSTR strFilename) { return RenderFile(strFilename, nullptr); }

STDMETHODIMP CFilterGraph::AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::get_FilterCollection(IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::get_RegFilterCollection(IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

// ---- IDispatch -------------------------------------------------------------------------

STDMETHODIMP CFilterGraph::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP CFilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
// Calls by name are not offered; programs must use the interfaces directly.
STDMETHODIMP CFilterGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CFilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// ---- Events ------------------------------------------------------------------------------

void CFilterGraph::QueueEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
  // Copied under the lock and used after it, so the hook or window gets its message without
  // m_eventLock held and may call GetEvent.
  OAHWND hwnd = 0;
  LONG msg = 0;
  LONG_PTR instance = 0;
  {
    CAutoLock lock(&m_eventLock);
    // With notification turned off nothing is queued; completion is still tracked.
    if (!(m_notifyFlags & AM_MEDIAEVENT_NONOTIFY)) {
      m_events.push_back(Event{code, p1, p2});
      m_eventReady.Set();
    }
    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
      // The first cause is kept: if EC_ERRORABORT is followed by EC_COMPLETE, WaitForCompletion
      // reports EC_ERRORABORT.
      if (m_completionCode == 0) m_completionCode = code;
      m_completed.Set();
    }
    if (m_notifyWindow && !(m_notifyFlags & AM_MEDIAEVENT_NONOTIFY)) {
      hwnd = m_notifyWindow;
      msg = m_notifyMessage;
      instance = m_notifyInstance;
    }
  }
  // The message says just that something is waiting; the event itself is read with GetEvent.
  if (!hwnd) return;
  if (McGraphNotifyHook hook = g_notifyHook) hook(hwnd, msg, instance);
  else PostNotifyMessage(hwnd, msg, instance);
}

STDMETHODIMP CFilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  // Takes m_eventLock but not the graph lock, so a filter's thread can report while another thread
  // holds the graph lock and waits for that filter to stop.
  bool cancelled;
  {
    CAutoLock lock(&m_eventLock);
    cancelled = m_cancelled.count(EventCode) != 0;
  }
  // With default handling cancelled the event goes on unchanged, so the application then sees an
  // EC_COMPLETE from each renderer instead of one for the graph.
  if (cancelled) {
    QueueEvent(EventCode, EventParam1, EventParam2);
    return S_OK;
  }
  switch (EventCode) {
    case EC_COMPLETE: {
      // One EC_COMPLETE for the application once every renderer reported the end of its stream.
      IUnknown* id = Identity(reinterpret_cast<IUnknown*>(EventParam2));
      bool send = false;
      {
        CAutoLock lock(&m_eventLock);
        // Later reports are dropped until ResetCompletion starts a new count.
        if (m_completeSent) return S_OK;
        // Reports from filters that were not counted as renderers are left out, and the set makes
        // a repeated report count once.
        if (id && m_renderers.count(static_cast<IBaseFilter*>(static_cast<void*>(id))))
          m_completedRenderers.insert(static_cast<IBaseFilter*>(static_cast<void*>(id)));
        // With two renderers the first report gives 1 of 2 and nothing is sent; the second gives 2
        // of 2 and completes. When no renderer was counted, the first report completes at once.
        if (m_completedRenderers.size() >= m_renderers.size()) {
          m_completeSent = true;
          send = true;
        }
      }
      // Sent after the lock is released, because QueueEvent calls out to the hook or window, which
      // must not happen under it.
      if (send) QueueEvent(EC_COMPLETE, S_OK, 0);
      return S_OK;
    }
    case EC_REPAINT:
    case EC_CLOCK_CHANGED:
    case EC_NEED_RESTART:
    case EC_STATE_CHANGE:
      // Handled by the graph itself.
      return S_OK;
    default:
      QueueEvent(EventCode, EventParam1, EventParam2);
      return S_OK;
  }
}

// The handle is not duplicated: it belongs to the graph, so the caller must not close it or use it
// after the graph is gone.
STDMETHODIMP CFilterGraph::GetEventHandle(OAEVENT* hEvent) {
  if (!hEvent) return E_POINTER;
  *hEvent = reinterpret_cast<OAEVENT>(static_cast<HANDLE>(m_eventReady));
  return S_OK;
}

STDMETHODIMP CFilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
  if (!lEventCode || !lParam1 || !lParam2) return E_POINTER;
  *lEventCode = 0;
  *lParam1 = *lParam2 = 0;
  DWORD timeout = msTimeout < 0 ? INFINITE : static_cast<DWORD>(msTimeout);
  // Waits before taking the lock; otherwise QueueEvent could not add the event being waited for.
  if (!m_eventReady.Wait(timeout)) return E_ABORT;
  CAutoLock lock(&m_eventLock);
  // Another thread may have taken the last event between the wait and the lock. The call then
  // gives up, even if some of its time-out is left.
  if (m_events.empty()) {
    m_eventReady.Reset();
    return E_ABORT;
  }
  Event e = m_events.front();
  m_events.pop_front();
  // The handle stays signalled while events remain, so a program that waits on it is woken again
  // for the rest.
  if (m_events.empty()) m_eventReady.Reset();
  *lEventCode = e.code;
  *lParam1 = e.p1;
  *lParam2 = e.p2;
  return S_OK;
}

STDMETHODIMP CFilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
  if (!pEvCode) return E_POINTER;
  *pEvCode = 0;
  {
    // The graph lock is held for the state check alone; keeping it during the wait would block
    // Stop and other calls from other threads.
    CAutoLock lock(&m_lock);
    if (m_state != State_Running) return VFW_E_WRONG_STATE;
  }
  DWORD timeout = msTimeout < 0 ? INFINITE : static_cast<DWORD>(msTimeout);
  // A time-out returns E_ABORT with the code still 0. On success the event itself stays in the
  // queue for GetEvent.
  if (!m_completed.Wait(timeout)) return E_ABORT;
  CAutoLock lock(&m_eventLock);
  *pEvCode = m_completionCode;
  return S_OK;
}

STDMETHODIMP CFilterGraph::CancelDefaultHandling(LONG lEvCode) {
  CAutoLock lock(&m_eventLock);
  // Affects what filters report through Notify; events the graph queues itself do not look at this
  // set.
  m_cancelled.insert(lEvCode);
  return S_OK;
}

STDMETHODIMP CFilterGraph::RestoreDefaultHandling(LONG lEvCode) {
  CAutoLock lock(&m_eventLock);
  m_cancelled.erase(lEvCode);
  return S_OK;
}

STDMETHODIMP CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

STDMETHODIMP CFilterGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) {
  CAutoLock lock(&m_eventLock);
  // A window of 0 turns the messages off, while events are still queued for GetEvent.
  m_notifyWindow = hwnd;
  m_notifyMessage = lMsg;
  m_notifyInstance = lInstanceData;
  return S_OK;
}

STDMETHODIMP CFilterGraph::SetNotifyFlags(LONG lNoNotifyFlags) {
  if (lNoNotifyFlags & ~AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
  CAutoLock lock(&m_eventLock);
  m_notifyFlags = lNoNotifyFlags;
  // Without notification the event handle is not signalled either.
  if (m_notifyFlags & AM_MEDIAEVENT_NONOTIFY) {
    // Events not yet read are thrown away, so turning notification on again starts with an empty
    // queue.
    m_events.clear();
    m_eventReady.Reset();
  }
  return S_OK;
}

STDMETHODIMP CFilterGraph::GetNotifyFlags(LONG* lplNoNotifyFlags) {
  if (!lplNoNotifyFlags) return E_POINTER;
  CAutoLock lock(&m_eventLock);
  *lplNoNotifyFlags = m_notifyFlags;
  return S_OK;
}

// ---- Seeking ------------------------------------------------------------------------------------

namespace {

// Calls fn on the IMediaSeeking of each rendering filter; E_NOTIMPL when none can seek.
HRESULT ForEachSeeking(const std::vector<IBaseFilter*>& filters, const std::function<HRESULT(IMediaSeeking*)>& fn) {
  HRESULT result = E_NOTIMPL;
  for (IBaseFilter* f : filters) {
    IMediaSeeking* pMS = QueryFor<IMediaSeeking>(f, IID_IMediaSeeking);
    if (!pMS) continue;
    HRESULT hr = fn(pMS);
    pMS->Release();
    // A filter that does not support the call is passed over, and S_OK needs one success. Any
    // other failure ends the loop at once, and filters called before it keep what was done to
    // them.
    if (hr == E_NOTIMPL) continue;
    if (FAILED(hr)) return hr;
    result = S_OK;
  }
  return result;
}

}  // namespace

// Declares seekers in the calling method and fills it with the filters that end a stream, by the
// same test as CountRenderers. A renderer passes seeking calls upstream, so asking it covers its
// whole stream. The pointers carry no references, so the method must hold m_lock until it is done
// with them.
#define MC_SEEKING_FILTERS()                                                        \
  std::vector<IBaseFilter*> seekers;                                                \
  for (const Entry& e : m_filters) {                                                \
    std::vector<IPin*> pins = Pins(e.filter);                                       \
    bool hasOut = false, hasIn = false;                                             \
    for (IPin* p : pins) {                                                          \
      if (PinDirection(p) == PINDIR_OUTPUT) hasOut = true;                          \
      else if (PinConnected(p)) hasIn = true;                                       \
    }                                                                               \
    ReleaseAll(pins);                                                               \
    bool renderer = false;                                                          \
    if (IAMFilterMiscFlags* fl = QueryFor<IAMFilterMiscFlags>(e.filter, IID_IAMFilterMiscFlags)) { \
      renderer = (fl->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;      \
      fl->Release();                                                                \
    }                                                                               \
    if (hasIn && (renderer || !hasOut)) seekers.push_back(e.filter);                \
  }

STDMETHODIMP CFilterGraph::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  CAutoLock lock(&m_lock);
  MC_SEEKING_FILTERS();
  // Starts with all bits set and keeps those that each answering renderer has: 0x7 and 0x5 give
  // 0x5. If none answers, the result is 0 rather than this start value.
  DWORD caps = 0xFFFFFFFF;
  bool any = false;
  ForEachSeeking(seekers, [&](IMediaSeeking* p) {
    DWORD c = 0;
    HRESULT hr = p->GetCapabilities(&c);
    if (SUCCEEDED(hr)) {
      caps &= c;
      any = true;
    }
    return hr;
  });
  *pCapabilities = any ? caps : 0;
  return any ? S_OK : E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD caps = 0;
  HRESULT hr = GetCapabilities(&caps);
  if (FAILED(hr)) return hr;
  // Reports which of the requested abilities exist. A request for 0x3 where just 0x1 is there
  // writes back 0x1 and gives S_FALSE; when none of them is there the result is E_FAIL.
  DWORD wanted = *pCapabilities;
  *pCapabilities &= caps;
  if (*pCapabilities == wanted) return S_OK;
  return *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CFilterGraph::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CFilterGraph::QueryPreferredFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CFilterGraph::GetTimeFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = m_timeFormat;
  return S_OK;
}

STDMETHODIMP CFilterGraph::IsUsingTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return IsEqualGUID(*pFormat, m_timeFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CFilterGraph::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  // The constructor sets this same format, so m_timeFormat is media time throughout, and positions
  // and durations are in units of 100 ns.
  if (!IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME)) return E_NOTIMPL;
  m_timeFormat = *pFormat;
  return S_OK;
}

STDMETHODIMP CFilterGraph::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  CAutoLock lock(&m_lock);
  MC_SEEKING_FILTERS();
  // The longest stream counts: audio of 60 seconds with video of 58 gives 60. When no renderer can
  // seek, the caller gets 0 along with E_NOTIMPL.
  LONGLONG longest = 0;
  HRESULT hr = ForEachSeeking(seekers, [&](IMediaSeeking* p) {
    LONGLONG d = 0;
    HRESULT r = p->GetDuration(&d);
    if (SUCCEEDED(r)) longest = std::max(longest, d);
    return r;
  });
  *pDuration = longest;
  return hr;
}

STDMETHODIMP CFilterGraph::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  CAutoLock lock(&m_lock);
  MC_SEEKING_FILTERS();
  // As with the duration, the latest stop position among the renderers is reported.
  LONGLONG stop = 0;
  HRESULT hr = ForEachSeeking(seekers, [&](IMediaSeeking* p) {
    LONGLONG s = 0;
    HRESULT r = p->GetStopPosition(&s);
    if (SUCCEEDED(r)) stop = std::max(stop, s);
    return r;
  });
  *pStop = stop;
  return hr;
}

STDMETHODIMP CFilterGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  CAutoLock lock(&m_lock);
  MC_SEEKING_FILTERS();
  // Starts below any valid position; if no renderer answers, or their positions are negative, the
  // caller gets 0.
  LONGLONG position = -1;
  HRESULT hr = ForEachSeeking(seekers, [&](IMediaSeeking* p) {
    LONGLONG c = 0;
    HRESULT r = p->GetCurrentPosition(&c);
    if (SUCCEEDED(r)) position = std::max(position, c);
    return r;
  });
  *pCurrent = position < 0 ? 0 : position;
  return hr;
}

STDMETHODIMP CFilterGraph::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat) {
  if (!pTarget) return E_POINTER;
  // A null format stands for the current one. Conversion works just between equal formats, where
  // the value is copied unchanged.
  const GUID& target = pTargetFormat ? *pTargetFormat : m_timeFormat;
  const GUID& source = pSourceFormat ? *pSourceFormat : m_timeFormat;
  if (!IsEqualGUID(target, source)) return E_NOTIMPL;
  *pTarget = Source;
  return S_OK;
}

STDMETHODIMP CFilterGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  CAutoLock lock(&m_lock);
  MC_SEEKING_FILTERS();
  // A running graph is paused around the seek and run again at the end, so all renderers have
  // their new positions before the streams move on.
  bool wasRunning = m_state == State_Running;
  if (wasRunning) PauseLocked();
  LONGLONG current = pCurrent ? *pCurrent : 0, stop = pStop ? *pStop : 0;
  HRESULT hr = ForEachSeeking(seekers, [&](IMediaSeeking* p) {
    // Fresh copies for each renderer, because the call may overwrite them with the position really
    // reached, and the next renderer must get the requested one.
    LONGLONG c = current, s = stop;
    HRESULT r = p->SetPositions(pCurrent ? &c : nullptr, dwCurrentFlags, pStop ? &s : nullptr, dwStopFlags);
    if (SUCCEEDED(r)) {
      // If several renderers return times, the caller sees those of the last one.
      if (pCurrent && (dwCurrentFlags & AM_SEEKING_ReturnTime)) *pCurrent = c;
      if (pStop && (dwStopFlags & AM_SEEKING_ReturnTime)) *pStop = s;
    }
    return r;
  });
  // Changing the stop position alone is not a new segment, so stream time and the completion count
  // then go on as before.
  if (SUCCEEDED(hr) && (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) {
    // A new segment: stream time starts again and every renderer will report its end anew.
    m_tPausedAt = 0;
    ResetCompletion();
  }
  // After a successful move m_tPausedAt is 0 and stream time starts at zero. If the seek failed it
  // still holds the old point, and playback goes on from there.
  if (wasRunning) RunLocked(0);
  return hr;
}

STDMETHODIMP CFilterGraph::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  HRESULT hr = S_OK;
  if (pCurrent) hr = GetCurrentPosition(pCurrent);
  if (SUCCEEDED(hr) && pStop) hr = GetStopPosition(pStop);
  return hr;
}

STDMETHODIMP CFilterGraph::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  // The whole stream counts as available, from 0 to its duration.
  if (pEarliest) *pEarliest = 0;
  if (pLatest) return GetDuration(pLatest);
  return S_OK;
}

STDMETHODIMP CFilterGraph::SetRate(double dRate) {
  // Playing backwards and standing still are not supported as rates, so zero and negative values
  // are refused before any filter is asked.
  if (dRate <= 0.0) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  MC_SEEKING_FILTERS();
  return ForEachSeeking(seekers, [&](IMediaSeeking* p) { return p->SetRate(dRate); });
}

STDMETHODIMP CFilterGraph::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  CAutoLock lock(&m_lock);
  MC_SEEKING_FILTERS();
  *pdRate = 1.0;
  // The value stays at 1.0 unless a renderer writes its own; with several, the last one asked
  // decides.
  return ForEachSeeking(seekers, [&](IMediaSeeking* p) { return p->GetRate(pdRate); });
}

STDMETHODIMP CFilterGraph::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}

#undef MC_SEEKING_FILTERS
