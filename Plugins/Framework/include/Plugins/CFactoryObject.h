// Base of the container libraries' filters: registers the filter with its library's plug-in object
// for the filter's lifetime, so that the plug-in object deletes what is still alive when it goes.
#pragma once

class CPluginFactory;

class CFactoryObject {
 public:
  CFactoryObject();
  virtual ~CFactoryObject();
  CFactoryObject(const CFactoryObject&) = delete;
  CFactoryObject& operator=(const CFactoryObject&) = delete;

 protected:
  CPluginFactory* m_pFactory;
};
