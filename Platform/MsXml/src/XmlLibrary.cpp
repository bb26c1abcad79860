/*
 * Sets up both libraries once per process and silences their messages, with each error scope
 * saving the handlers it finds and restoring them at its end, so scopes can nest.
 */
#include "XmlLibrary.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxslt/xsltutils.h>

#include <mutex>

namespace {

void DiscardGeneric(void*, const char*, ...) {}
void DiscardStructured(void*, xmlErrorPtr) {}

}  // namespace

namespace XmlLibrary {

void EnsureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // libxslt has its own handler, separate from the libxml2 ones that the scope swaps, so it is
    // silenced here for good.
    xsltSetGenericErrorFunc(nullptr, DiscardGeneric);
  });
}

}  // namespace XmlLibrary

CXmlErrorScope::CXmlErrorScope()
    : m_oldGeneric(xmlGenericError),
      m_oldGenericContext(xmlGenericErrorContext),
      m_oldStructured(xmlStructuredError),
      m_oldStructuredContext(xmlStructuredErrorContext) {
  xmlSetGenericErrorFunc(nullptr, DiscardGeneric);
  xmlSetStructuredErrorFunc(nullptr, DiscardStructured);
}

CXmlErrorScope::~CXmlErrorScope() {
  xmlSetGenericErrorFunc(m_oldGenericContext, m_oldGeneric);
  xmlSetStructuredErrorFunc(m_oldStructuredContext, m_oldStructured);
}
