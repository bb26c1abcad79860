// Output options from outside: the file's root element is read by the options of every output type (as
// a project or settings file hands them "Options" or its parent). What each writes must read back into
// a fresh object that writes the same again.
#include "ComFuzzSupport.h"
#include "FuzzSupport.h"

#include <Options/OptionsProvider.h>

#include <cstdlib>
#include <string>

namespace {

using fuzz::Take;

// The root element of a new document loaded from the file or the text, or null.
CComPtr<IXMLDOMElement> RootOf(IXMLDOMDocument* document) {
  CComPtr<IXMLDOMElement> root;
  if (document->get_documentElement(&root) != S_OK) root.Release();
  return root;
}

// What the options write into an empty "Output" element, as XML text.
std::wstring Written(COptions& options) {
  CComPtr<IXMLDOMDocument> document = fuzz::NewDocument();
  VARIANT_BOOL ok = VARIANT_FALSE;
  FUZZ_CHECK(document && document->loadXML(_bstr_t(L"<Output/>"), &ok) == S_OK && ok);
  CComPtr<IXMLDOMElement> root = RootOf(document);
  FUZZ_CHECK(root);
  FUZZ_CHECK(options.WriteElement(document, root) == S_OK);
  BSTR xml = nullptr;
  root->get_xml(&xml);
  return Take(xml);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A registry of the run's own, never the user's.
  setenv("MC_REGISTRY_DIR", fuzz::ScratchFolder().c_str(), 1);
  CoInitialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::ScratchFolder() + "/options.xml";
  fuzz::WriteFile(input, data, size);
  CComPtr<IXMLDOMDocument> document = fuzz::NewDocument();
  if (!document) return 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  if (document->load(fuzz::StringVariant(_bstr_t(fuzz::Widen(input).c_str())), &ok) != S_OK || !ok) return 0;
  CComPtr<IXMLDOMElement> root = RootOf(document);
  if (!root) return 0;

  COptionsProvider first, second;
  FUZZ_CHECK(first.GetOptionsCount() == second.GetOptionsCount());
  for (int i = 0; i < first.GetOptionsCount(); ++i) {
    COptions* read = first.GetOptionsAt(i);
    COptions* again = second.GetOptionsAt(i);
    FUZZ_CHECK(read && again && read->GetType() == again->GetType());
    FUZZ_CHECK(read->ReadElement(root) == S_OK);
    const std::wstring written = Written(*read);

    CComPtr<IXMLDOMDocument> copy = fuzz::NewDocument();
    VARIANT_BOOL parsed = VARIANT_FALSE;
    FUZZ_CHECK(copy && copy->loadXML(_bstr_t(written.c_str()), &parsed) == S_OK && parsed);
    CComPtr<IXMLDOMElement> copyRoot = RootOf(copy);
    FUZZ_CHECK(copyRoot && again->ReadElement(copyRoot) == S_OK);
    FUZZ_CHECK(Written(*again) == written);

    // Assign copies every stored value.
    COptionsProvider third;
    COptions* assigned = third.FindOptions(read->GetType());
    FUZZ_CHECK(assigned);
    assigned->Assign(read, FALSE);
    FUZZ_CHECK(Written(*assigned) == written);
  }
  return 0;
}
