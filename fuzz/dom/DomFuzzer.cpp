// The XML document layer on outside bytes: load (file, stream) or loadXML, a walk over every node,
// serialisation, clones, edits, save and reload.
#include "ComFuzzSupport.h"
#include "FuzzSupport.h"
#include "StreamFuzzSupport.h"

#include <Com/Stream.h>
#include <Com/Persist.h>

#include <cstring>

namespace {

using fuzz::Take;

// Reads what the DOM shows of the node and its subtree; returns the number of nodes seen.
int Walk(IXMLDOMNode* node, int depth) {
  // A null node or one deeper than level 300 counts as zero, which bounds the recursion on deeply
  // nested input.
  if (!node || depth > 300) return 0;
  BSTR text = nullptr;
  node->get_nodeName(&text);
  Take(text);
  node->get_text(&text);
  Take(text);
  node->get_xml(&text);
  Take(text);
  node->get_nodeTypeString(&text);
  Take(text);
  VARIANT value;
  // VariantClear reads the type tag, so the variant has to be initialised even if get_nodeValue
  // leaves it untouched.
  VariantInit(&value);
  node->get_nodeValue(&value);
  VariantClear(&value);
  DOMNodeType type = NODE_INVALID;
  node->get_nodeType(&type);

  // An attribute reached by iteration must also be found by its own name. Attributes do not add to
  // the count.
  fuzz::ForEachAttribute(node, [](IXMLDOMNamedNodeMap* attributes, IXMLDOMNode* attribute, BSTR name) {
    CComPtr<IXMLDOMNode> same;
    attributes->getNamedItem(name, &same);
    FUZZ_CHECK(same != nullptr);
    BSTR value = nullptr;
    attribute->get_text(&value);
    Take(value);
  });
  int seen = 1;
  CComPtr<IXMLDOMNode> child;
  node->get_firstChild(&child);
  while (child) {
    seen += Walk(child, depth + 1);
    // The sibling is read while child still holds the current node, into a pointer that starts
    // empty on each turn.
    CComPtr<IXMLDOMNode> next;
    child->get_nextSibling(&next);
    child = next;
  }
  // The second pass fetches the same children by index, without descending or counting. A document
  // holding <a><b/>t</a> therefore gives 4: document, a, b and the text.
  CComPtr<IXMLDOMNodeList> children;
  if (node->get_childNodes(&children) == S_OK && children) {
    LONG count = 0;
    children->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IXMLDOMNode> item;
      children->get_item(i, &item);
    }
  }
  return seen;
}

std::wstring XmlOf(IXMLDOMNode* node) {
  BSTR text = nullptr;
  node->get_xml(&text);
  return Take(text);
}

bool LoadFile(IXMLDOMDocument* document, const std::string& path) {
  _bstr_t name(fuzz::Widen(path).c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Both the result code and the flag must report success; ok starts as false in case the call
  // leaves it unset.
  return document->load(fuzz::StringVariant(name), &ok) == S_OK && ok == VARIANT_TRUE;
}

bool LoadStream(IXMLDOMDocument* document, const uint8_t* data, size_t size) {
  CComPtr<IStream> stream;
  // Storing into p adds no reference, so the smart pointer takes over the one StreamOnBytes
  // returned.
  stream.p = fuzz::StreamOnBytes(data, size);
  if (!stream) return false;
  CComPtr<IPersistStream> persist;
  if (FAILED(document->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)))) return false;
  return persist->Load(stream) == S_OK;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoInitialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses how the rest is read.
  const uint8_t mode = data[0];
  // With mode 5, bit 0 keeps white space and (5 >> 1) % 3 = 2 picks the stream; mode 6 drops white
  // space and gives 0, loadXML.
  ++data;
  --size;
  CComPtr<IXMLDOMDocument> document = fuzz::NewDocument();
  FUZZ_CHECK(document != nullptr);
  // This has to be set before loading, since it governs how the parser treats white space.
  document->put_preserveWhiteSpace((mode & 1) ? VARIANT_TRUE : VARIANT_FALSE);
  const std::string input = fuzz::ScratchFolder() + "/input.xml";
  bool loaded = false;
  switch ((mode >> 1) % 3) {
    case 0: {
      // The string is built from a bare pointer, so loadXML sees the text up to its first zero
      // character; the other two ways get all the bytes.
      _bstr_t text(fuzz::Widen(data, size).c_str());
      VARIANT_BOOL ok = VARIANT_FALSE;
      loaded = document->loadXML(text, &ok) == S_OK && ok == VARIANT_TRUE;
      break;
    }
    case 1:
      fuzz::WriteFile(input, data, size);
      loaded = LoadFile(document, input);
      break;
    default:
      loaded = LoadStream(document, data, size);
      break;
  }
  // Refused input ends here without a failure; the checks below hold just for a loaded document.
  if (!loaded) return 0;

  CComPtr<IXMLDOMNode> root;
  {
    CComPtr<IXMLDOMElement> element;
    FUZZ_CHECK(document->get_documentElement(&element) == S_OK && element);
    root = element;
  }
  // The count and the text are the yardstick for the clone, so both are taken before any edit.
  const int nodes = Walk(document, 0);
  const std::wstring xml = XmlOf(document);

  CComPtr<IXMLDOMNode> clone;
  FUZZ_CHECK(document->cloneNode(VARIANT_TRUE, &clone) == S_OK && clone);
  FUZZ_CHECK(Walk(clone, 0) == nodes);
  FUZZ_CHECK(XmlOf(clone) == xml);
  CComPtr<IXMLDOMNode> rootClone;
  FUZZ_CHECK(root->cloneNode(VARIANT_TRUE, &rootClone) == S_OK && rootClone);
  Walk(rootClone, 0);
  // The union also selects attributes, which the child walk does not visit as nodes. Starting at
  // depth 290 limits each walk to the selected node and ten levels below it, so nested subtrees
  // are not repeated in full for every ancestor.
  _bstr_t everything(L"//node() | //@*");
  CComPtr<IXMLDOMNodeList> selected;
  if (document->selectNodes(everything, &selected) == S_OK && selected) {
    CComPtr<IXMLDOMNode> next;
    while (selected->nextNode(&next) == S_OK && next) Walk(next, 290);
  }

  // What is saved loads again and keeps the element tree.
  const std::string saved = fuzz::ScratchFolder() + "/saved.xml";
  _bstr_t savedName(fuzz::Widen(saved).c_str());
  // A refused save is accepted, but a file that was saved must load. Only the names of the two
  // root elements are compared.
  if (document->save(fuzz::StringVariant(savedName)) == S_OK) {
    CComPtr<IXMLDOMDocument> again = fuzz::NewDocument();
    again->put_preserveWhiteSpace(VARIANT_TRUE);
    FUZZ_CHECK(LoadFile(again, saved));
    CComPtr<IXMLDOMElement> againRoot;
    FUZZ_CHECK(again->get_documentElement(&againRoot) == S_OK && againRoot);
    BSTR a = nullptr, b = nullptr;
    root->get_nodeName(&a);
    againRoot->get_nodeName(&b);
    FUZZ_CHECK(Take(a) == Take(b));
  }

  // Edits: the root's children move to the clone of the root, which then replaces the root.
  CComPtr<IXMLDOMNode> child;
  root->get_firstChild(&child);
  while (child) {
    CComPtr<IXMLDOMNode> next;
    // The next sibling is fetched before removeChild, because a removed node no longer has one.
    child->get_nextSibling(&next);
    CComPtr<IXMLDOMNode> removed;
    // The deep clone already has its own copies, so a root with two children leaves four in the
    // clone if both moves succeed.
    if (root->removeChild(child, &removed) == S_OK) rootClone->appendChild(removed, nullptr);
    child = next;
  }
  CComPtr<IXMLDOMNode> old;
  // The new node comes first, the replaced one second. The root pointer keeps the old element
  // alive for the edit below.
  document->replaceChild(rootClone, root, &old);
  Walk(document, 0);
  // The ampersand and angle brackets make the serialiser escape the text of the detached element.
  _bstr_t replacement(L"text & <more>");
  root->put_text(replacement);
  XmlOf(root);
  return 0;
}
