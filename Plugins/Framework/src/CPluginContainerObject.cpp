/*
 * Describes a container writer by its stored name and class ID; a name over 259 characters is cut
 * to leave room for the terminator.
 */
#include <Plugins/CPluginContainerObject.h>

#include <cwchar>

STDMETHODIMP CPluginContainerObject::GetInfo(Plugins::PLUGIN_OBJECT_INFO* info) {
  if (!info) return E_POINTER;
  info->nType = Plugins::PLUGIN_OBJECT_CONTAINER;
  wcsncpy(info->szName, m_name, 259);
  info->szName[259] = 0;
  return GetClassID(&info->clsid);
}

STDMETHODIMP CPluginContainerObject::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}
