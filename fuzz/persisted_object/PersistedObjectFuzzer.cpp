// Persisted objects on outside files: a file is loaded by an object that reads every element and
// attribute through the property helpers, saved again (through the indenting transform) and loaded by
// a second object, which must read the same.
#include "ComFuzzSupport.h"
#include "FuzzSupport.h"

#include <Runtime/SeriallizeBase.h>
#include <Runtime/XmlHelpers.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using fuzz::Take;

struct Record {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::wstring text;  // of an element without child elements
  std::vector<Record> children;

  bool operator==(const Record& o) const {
    return name == o.name && attributes == o.attributes && text == o.text && children == o.children;
  }
};

void ReadRecord(IXMLDOMElement* element, Record& record, int depth) {
  BSTR text = nullptr;
  element->get_nodeName(&text);
  record.name = Take(text);
  XmlHasMainStream(element);

  fuzz::ForEachAttribute(element, [&](IXMLDOMNamedNodeMap*, IXMLDOMNode*, BSTR attributeName) {
    const std::wstring name = attributeName ? attributeName : L"";
    LPWSTR value = nullptr;
    FUZZ_CHECK(XmlGetAttribute(element, name.c_str(), &value));
    record.attributes.emplace_back(name, value ? value : L"");
    delete[] value;
    int number = 0;
    double real = 0;
    bool flag = false;
    XmlGetAttributeInt(name.c_str(), &number, element);
    XmlGetAttributeDouble(name.c_str(), &real, element);
    XmlGetAttributeBool(name.c_str(), &flag, element);
  });

  bool hasElements = false;
  CComPtr<IXMLDOMNode> child;
  element->get_firstChild(&child);
  while (child) {
    CComPtr<IXMLDOMElement> childElement;
    if (child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&childElement)) == S_OK && depth < 200) {
      hasElements = true;
      Record childRecord;
      ReadRecord(childElement, childRecord, depth + 1);
      // The helpers find a child by name: the last of that name, ignoring letter case.
      CComPtr<IXMLDOMElement> found;
      found.p = XmlFindChild(element, childRecord.name.c_str());
      FUZZ_CHECK(found != nullptr);
      BSTR childText = nullptr;
      if (XmlGetChildText(&childText, element, childRecord.name.c_str())) SysFreeString(childText);
      int number = 0;
      bool flag = false;
      XmlGetChildInt(element, childRecord.name.c_str(), &number);
      XmlGetChildBool(element, childRecord.name.c_str(), &flag);
      record.children.push_back(std::move(childRecord));
    }
    CComPtr<IXMLDOMNode> next;
    child->get_nextSibling(&next);
    child = next;
  }
  double frameTime = 0;
  XmlGetAvgFrameTime(element, &frameTime);
  if (!hasElements) {
    element->get_text(&text);
    record.text = Take(text);
  }
}

void WriteRecord(IXMLDOMDocument* document, IXMLDOMElement* element, const Record& record) {
  for (const auto& attribute : record.attributes)
    SetStringAttribute(document, element, attribute.first.c_str(), attribute.second.c_str());
  if (record.children.empty()) {
    if (!record.text.empty()) {
      _bstr_t text(record.text.c_str());
      element->put_text(text);
    }
    return;
  }
  for (const Record& child : record.children) {
    CComPtr<IXMLDOMElement> written;
    written.p = AppendElement(document, child.name.c_str(), element);
    if (written) WriteRecord(document, written, child);
  }
}

// An object that keeps whatever its element holds.
class CAnything : public CSeriallizeBase {
 public:
  HRESULT ReadElement(IXMLDOMElement* element) override {
    m_record = Record();
    ReadRecord(element, m_record, 0);
    SetName(m_record.name.c_str());
    return S_OK;
  }
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override {
    WriteRecord(document, element, m_record);
    return S_OK;
  }
  const Record& Read() const { return m_record; }

 private:
  Record m_record;
};

// Whether names and values survive the DOM's checks on the way out: names the DOM may refuse to
// create (prefixes without a declaration, namespace declarations) leave the comparison out.
bool PlainNames(const Record& record) {
  if (record.name.find(L':') != std::wstring::npos) return false;
  for (const auto& attribute : record.attributes)
    if (attribute.first.find(L':') != std::wstring::npos || attribute.first.rfind(L"xmlns", 0) == 0) return false;
  for (const Record& child : record.children)
    if (!PlainNames(child)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoInitialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::ScratchFolder() + "/object.xml";
  const std::string saved = fuzz::ScratchFolder() + "/saved.xml";
  fuzz::WriteFile(input, data, size);
  const std::wstring inputPath = fuzz::Widen(input), savedPath = fuzz::Widen(saved);

  CAnything first;
  if (first.Load(inputPath.c_str()) != S_OK) return 0;
  // Objects of a fixed name refuse files of another root.
  CAnything named;
  named.SetName(L"Project");
  const HRESULT namedResult = named.Load(inputPath.c_str());
  FUZZ_CHECK(namedResult == (first.Read().name == L"Project" ? S_OK : E_INVALIDARG));

  if (first.Save(savedPath.c_str()) != S_OK) return 0;
  CAnything second;
  second.SetName(first.GetName());
  FUZZ_CHECK(second.Load(savedPath.c_str()) == S_OK);
  if (PlainNames(first.Read())) FUZZ_CHECK(second.Read() == first.Read());
  return 0;
}
