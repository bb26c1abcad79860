/*
 * Holds the library's templates, makes objects from them on request and tracks the live
 * CFactoryObjects. The constructor publishes the object through g_pFactory, and SetTemplates must
 * run before objects can be counted, described or made. The last Release deletes it together with
 * the objects still on its list. The list is guarded by m_lock.
 */
#include <Plugins/CFactoryObject.h>
#include <Plugins/CPluginFactory.h>
#include <Plugins/PluginModule.h>

#include <Com/Com.h>

#include <algorithm>
#include <cstring>

namespace {
// A plain pointer that holds no reference; the destructor clears it.
CPluginFactory* g_pFactory = nullptr;
}  // namespace

CPluginFactory* PluginFactorySingleton() { return g_pFactory; }
void SetPluginFactorySingleton(CPluginFactory* factory) { g_pFactory = factory; }

CPluginFactory::CPluginFactory() {
  InitializeCriticalSection(&m_lock);
  // Set before a derived constructor runs, so a GetPluginFactory call from there finds this object
  // and does not make a second one.
  g_pFactory = this;
  m_comInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

CPluginFactory::~CPluginFactory() {
  // Filters still alive go with the plug-in object; each one's unregistering then finds nothing.
  for (;;) {
    // The object is taken off the list first and deleted outside the lock, because its destructor
    // comes back through UnregisterObject to the same list.
    CFactoryObject* object = nullptr;
    EnterCriticalSection(&m_lock);
    if (!m_objects.empty()) {
      object = m_objects.front();
      m_objects.pop_front();
    }
    LeaveCriticalSection(&m_lock);
    if (!object) break;
    delete object;
  }
  // S_FALSE also counts as an initialization and needs its CoUninitialize; a failed one must not
  // be balanced.
  if (m_comInit == S_OK || m_comInit == S_FALSE) CoUninitialize();
  // Cleared only after the objects are gone, and only if no other factory has taken the place.
  if (g_pFactory == this) g_pFactory = nullptr;
  DeleteCriticalSection(&m_lock);
}

STDMETHODIMP CPluginFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPlugin) || IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<Plugins::IPlugin*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CPluginFactory::AddRef() { return ULONG(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CPluginFactory::Release() {
  // The count is kept in a local because the members are gone after the delete.
  const LONG count = InterlockedDecrement(&m_cRef);
  if (count == 0) delete this;
  return ULONG(count);
}

STDMETHODIMP_(LONG) CPluginFactory::GetType() { return m_info.nType; }
STDMETHODIMP_(LONG) CPluginFactory::GetVersion() { return m_info.nVersion; }
STDMETHODIMP_(LPCWSTR) CPluginFactory::GetDescription() { return m_info.szDescription; }

STDMETHODIMP CPluginFactory::GetInfo(Plugins::PLUGIN_INFO* info) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof(*info));
  *info = m_info;
  // The count is worked out afresh and replaces the one stored in the record, which the default
  // hook leaves at 0.
  info->nObjectCount = GetObjectCount();
  return S_OK;
}

STDMETHODIMP_(LONG) CPluginFactory::GetObjectCount() { return LONG(m_templates.size()) + m_extraCount; }

int CPluginFactory::GetExtraObjectCount() { return 0; }
CFactoryTemplate* CPluginFactory::GetExtraObjectTemplate(int) { return nullptr; }

// Keeps pointers into the caller's table, so the table must outlive this object. The extra count
// is asked for once, here, and a second call would append the templates again.
void CPluginFactory::SetTemplates(const CFactoryTemplate* templates, int count) {
  for (int i = 0; i < count; ++i) m_templates.push_back(&templates[i]);
  m_extraCount = GetExtraObjectCount();
}

// Table templates come first and extra ones follow: with two in the table and one extra, index 2
// asks for extra 0 and index 3 gives null.
const CFactoryTemplate* CPluginFactory::GetTemplate(int index) {
  if (index < 0 || index >= GetObjectCount()) return nullptr;
  if (index < int(m_templates.size())) return m_templates[size_t(index)];
  return GetExtraObjectTemplate(index - int(m_templates.size()));
}

// A missing create function marks a template as heap-made and owned by the caller, so it is
// deleted here. Entries of the static table therefore need a create function.
void CPluginFactory::FreeTemplate(const CFactoryTemplate* tmpl) {
  if (tmpl && !tmpl->m_lpfnNew) delete tmpl;
}

HRESULT CPluginFactory::MakeObject(const CFactoryTemplate* tmpl, LPUNKNOWN outer, CUnknown** object) {
  HRESULT hr = S_OK;
  CUnknown* made = nullptr;
  if (tmpl->m_lpfnNew) made = tmpl->m_lpfnNew(outer, &hr);
  // A create function may return an object and still report failure; that object is deleted here
  // and the output is left untouched.
  if (FAILED(hr)) {
    delete made;
    return hr;
  }
  if (!made) return E_UNEXPECTED;
  *object = made;
  return S_OK;
}

// Makes a temporary object just to ask it for its description, so the object's constructor and
// destructor run on each call that finds a template.
STDMETHODIMP CPluginFactory::GetObjectInfo(int index, Plugins::PLUGIN_OBJECT_INFO* info) {
  if (!info) return E_POINTER;
  const CFactoryTemplate* tmpl = GetTemplate(index);
  if (!tmpl) return E_INVALIDARG;
  CUnknown* object = nullptr;
  HRESULT hr = MakeObject(tmpl, static_cast<Plugins::IPlugin*>(this), &object);
  if (SUCCEEDED(hr)) {
    // Made with this object as its outer unknown: the query's reference lands here, not on the object.
    Plugins::IPluginObject* face = nullptr;
    hr = object->NonDelegatingQueryInterface(IID_IPluginObject, reinterpret_cast<void**>(&face));
    if (SUCCEEDED(hr)) {
      hr = face->GetInfo(info);
      face->Release();
    }
    // Nothing holds a reference on the object itself, so it is deleted directly and not released.
    delete object;
  }
  FreeTemplate(tmpl);
  return hr;
}

STDMETHODIMP CPluginFactory::CreateObject(REFCLSID clsid, Plugins::IPluginObject** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const CFactoryTemplate* tmpl = nullptr;
  // The first match ends the loop and is kept until the object is made; templates passed over are
  // freed on the way.
  for (int i = 0; i < GetObjectCount() && !tmpl; ++i) {
    const CFactoryTemplate* candidate = GetTemplate(i);
    if (candidate && candidate->IsClassID(clsid)) tmpl = candidate;
    else FreeTemplate(candidate);
  }
  if (!tmpl) return E_INVALIDARG;
  // Made without an outer unknown: the caller's reference governs the object's life.
  CUnknown* made = nullptr;
  HRESULT hr = MakeObject(tmpl, nullptr, &made);
  if (SUCCEEDED(hr)) {
    // Holds the object through the query and Init. The count goes from 0 to 1 here and to 2 with
    // the query, and the release at the end leaves the caller's one. If the query or Init fails,
    // that same release destroys the object.
    made->NonDelegatingAddRef();
    hr = made->NonDelegatingQueryInterface(IID_IPluginObject, reinterpret_cast<void**>(object));
    if (SUCCEEDED(hr)) {
      Plugins::IPluginObjectInit* init = nullptr;
      // The query's result is not stored in hr, so an object without Init still counts as a
      // success.
      if (SUCCEEDED((*object)->QueryInterface(IID_IPluginObjectInit, reinterpret_cast<void**>(&init)))) {
        hr = init->Init();
        init->Release();
        if (FAILED(hr)) {
          (*object)->Release();
          *object = nullptr;
        }
      }
    }
    made->NonDelegatingRelease();
  }
  FreeTemplate(tmpl);
  return hr;
}

int CPluginFactory::RegisterObject(CFactoryObject* object) {
  EnterCriticalSection(&m_lock);
  // A second registration is ignored; a duplicate entry would make the destructor delete the
  // object twice.
  if (std::find(m_objects.begin(), m_objects.end(), object) == m_objects.end()) m_objects.push_back(object);
  LeaveCriticalSection(&m_lock);
  return 0;
}

int CPluginFactory::UnregisterObject(CFactoryObject* object) {
  EnterCriticalSection(&m_lock);
  m_objects.remove(object);
  LeaveCriticalSection(&m_lock);
  return 0;
}

// Compares addresses without touching the object, so a pointer to one already destroyed can be
// asked about.
BOOL CPluginFactory::IsRegistered(CFactoryObject* object) {
  EnterCriticalSection(&m_lock);
  const BOOL found = std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
  LeaveCriticalSection(&m_lock);
  return found;
}
