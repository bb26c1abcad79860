// The container face of a writer filter (IPluginObjectContainer): type 3, the filter name, the
// class, the four-character code and the file extension. The filter lists it among its bases and
// answers both plug-in IIDs with it; its IUnknown methods are the filter's.
#pragma once

#include "PluginInterfaces.h"

class CPluginContainerObject : public Plugins::IPluginObjectContainer {
 public:
  CPluginContainerObject(LPCWSTR name, REFCLSID clsid, DWORD fourCC, LPCWSTR extension)
      : m_name(name), m_clsid(clsid), m_fourCC(fourCC), m_extension(extension) {}
  virtual ~CPluginContainerObject() = default;

  STDMETHODIMP_(LONG) GetType() override { return Plugins::PLUGIN_OBJECT_CONTAINER; }
  STDMETHODIMP_(LPCWSTR) GetName() override { return m_name; }
  STDMETHODIMP GetInfo(Plugins::PLUGIN_OBJECT_INFO* info) override;
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP_(DWORD) GetFourCC() override { return m_fourCC; }
  STDMETHODIMP_(LPCWSTR) GetExtension() override { return m_extension; }

 private:
  LPCWSTR m_name;
  CLSID m_clsid;
  DWORD m_fourCC;
  LPCWSTR m_extension;
};
