// Linked into every program and library that uses mc_msxml: the DOM document class is registered
// before main runs (or when the library loads) and revoked when the module goes.
#include <Com/Com.h>
#include <MsXml/MsXmlRegistration.h>

namespace {

struct CDomClassRegistration {
  CDomClassRegistration() { McMsXmlRegisterClasses(&cookie); }
  ~CDomClassRegistration() {
    if (cookie) CoRevokeClassObject(cookie);
  }
  DWORD cookie = 0;
};

CDomClassRegistration registration;

}  // namespace
