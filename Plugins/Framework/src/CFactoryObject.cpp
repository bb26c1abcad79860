/*
 * Ties an object to the plug-in object's list: construction registers it, destruction takes it
 * off.
 */
#include <Plugins/CFactoryObject.h>
#include <Plugins/PluginModule.h>

CFactoryObject::CFactoryObject() : m_pFactory(GetPluginFactory()) {
  if (m_pFactory) m_pFactory->RegisterObject(this);
}

CFactoryObject::~CFactoryObject() {
  if (m_pFactory) m_pFactory->UnregisterObject(this);
}
