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

// What the options write into an empty "Output" element, as XML text.
std::wstring Written(COptions& options) {
  CComPtr<IXMLDOMDocument> document = fuzz::ParseXml(L"<Output/>");
  CComPtr<IXMLDOMElement> root = fuzz::RootOf(document);
  FUZZ_CHECK(root);
  FUZZ_CHECK(options.WriteElement(document, root) == S_OK);
  BSTR xml = nullptr;
  root->get_xml(&xml);
  return Take(xml);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartComWithOwnRegistry(fuzz::ScratchFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::ScratchFolder() + "/options.xml";
  fuzz::WriteFile(input, data, size);
  CComPtr<IXMLDOMDocument> document = fuzz::LoadXmlFile(fuzz::Widen(input));
  CComPtr<IXMLDOMElement> root = fuzz::RootOf(document);
  if (!root) return 0;

  COptionsProvider first, second;
  FUZZ_CHECK(first.GetOptionsCount() == second.GetOptionsCount());
  for (int i = 0; i < first.GetOptionsCount(); ++i) {
    COptions* read = first.GetOptionsAt(i);
    COptions* again = second.GetOptionsAt(i);
    FUZZ_CHECK(read && again && read->GetType() == again->GetType());
    FUZZ_CHECK(read->ReadElement(root) == S_OK);
    const std::wstring written = Written(*read);

    CComPtr<IXMLDOMDocument> copy = fuzz::ParseXml(written);
    CComPtr<IXMLDOMElement> copyRoot = fuzz::RootOf(copy);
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
