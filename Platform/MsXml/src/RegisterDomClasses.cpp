// Linked into every program and library that uses mc_msxml, so that the DOM document class is
// registered before main runs.
#include <MsXml/MsXmlRegistration.h>

namespace {

const HRESULT registered = McMsXmlRegisterClasses();

}  // namespace
