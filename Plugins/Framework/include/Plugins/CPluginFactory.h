// The plug-in object of a library: one per library (the module's singleton), made on load. It
// describes the library, lists the filter templates (plus any extra objects a subclass adds), makes
// objects from them, and keeps the list of live filter objects, which it deletes when it goes.
#pragma once

#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include <list>
#include <vector>

#include "PluginInterfaces.h"

class CFactoryObject;

class CPluginFactory : public Plugins::IPlugin {
 public:
  CPluginFactory();
  virtual ~CPluginFactory();
  CPluginFactory(const CPluginFactory&) = delete;
  CPluginFactory& operator=(const CPluginFactory&) = delete;

  // IUnknown: IPlugin and IUnknown only.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IPlugin
  STDMETHODIMP_(LONG) GetType() override;
  STDMETHODIMP_(LONG) GetVersion() override;
  STDMETHODIMP_(LPCWSTR) GetDescription() override;
  STDMETHODIMP GetInfo(Plugins::PLUGIN_INFO* info) override;
  STDMETHODIMP GetObjectInfo(int index, Plugins::PLUGIN_OBJECT_INFO* info) override;
  STDMETHODIMP_(LONG) GetObjectCount() override;
  STDMETHODIMP CreateObject(REFCLSID clsid, Plugins::IPluginObject** object) override;

  // Objects beyond the filter templates: none here.
  virtual int GetExtraObjectCount();
  // The template of extra object n (from 0); the caller frees a template without a creator.
  virtual CFactoryTemplate* GetExtraObjectTemplate(int n);

  // The live-object list: both return 0.
  int RegisterObject(CFactoryObject* object);
  int UnregisterObject(CFactoryObject* object);
  // Whether the object is in the live-object list.
  BOOL IsRegistered(CFactoryObject* object);

  // Set up once while the module makes the singleton.
  void SetTemplates(const CFactoryTemplate* templates, int count);
  void SetInfo(const Plugins::PLUGIN_INFO& info) { m_info = info; }
  HMODULE GetModule() const { return m_module; }
  void SetModule(HMODULE module) { m_module = module; }

  // Template n of GetObjectCount(): a filter template first, then the extra objects; null outside.
  const CFactoryTemplate* GetTemplate(int index);

 private:
  // Makes the object of a template (outer unknown as given); S_OK with *object set, or the failure.
  HRESULT MakeObject(const CFactoryTemplate* tmpl, LPUNKNOWN outer, CUnknown** object);
  void FreeTemplate(const CFactoryTemplate* tmpl);

  volatile LONG m_cRef = 0;
  int m_extraCount = 0;
  std::vector<const CFactoryTemplate*> m_templates;
  std::list<CFactoryObject*> m_objects;
  CRITICAL_SECTION m_lock;
  Plugins::PLUGIN_INFO m_info{};
  HMODULE m_module = nullptr;
  HRESULT m_comInit = E_FAIL;
};

// The class the default create hook makes.
class CDefaultFactory : public CPluginFactory {};
