// One-time set-up of libxml2 and libxslt, and a scope that keeps their messages off stderr.
#pragma once

#include <libxml/xmlerror.h>

namespace XmlLibrary {

void EnsureInitialised();

}  // namespace XmlLibrary

// Routes libxml2's error messages of the calling thread away from stderr while it lives.
class CXmlErrorScope {
 public:
  CXmlErrorScope();
  ~CXmlErrorScope();
  CXmlErrorScope(const CXmlErrorScope&) = delete;
  CXmlErrorScope& operator=(const CXmlErrorScope&) = delete;

 private:
  xmlGenericErrorFunc m_oldGeneric;
  void* m_oldGenericContext;
  xmlStructuredErrorFunc m_oldStructured;
  void* m_oldStructuredContext;
};
