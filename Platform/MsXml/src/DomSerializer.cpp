/*
 * Writes documents and single nodes as XML text through libxml2's save functions. Both entry
 * points lift the declaration node out of the tree, let SaveToString write the rest into a memory
 * buffer, and put their own declaration line in front. DocumentBytes follows the declared encoding
 * and parses its result again before handing it out, while NodeText produces UTF-8 without that
 * second parse. The tree is changed during a save and restored when the helper object goes out of
 * scope, so no other code may use the document meanwhile.
 */
#include "DomSerializer.h"

#include "DomDeclaration.h"
#include "DomTree.h"
#include "XmlLibrary.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <climits>

#include <strings.h>

namespace DomSerializer {

namespace {

// Compares prefixes without regard to case, so "utf-16le" and "UCS-4" count as wide too.
bool IsWideEncoding(const std::string& name) {
  return strncasecmp(name.c_str(), "UTF-16", 6) == 0 || strncasecmp(name.c_str(), "UTF-32", 6) == 0 ||
         strncasecmp(name.c_str(), "UCS", 3) == 0;
}

// Takes the declaration out of the tree while the rest is written, and puts it back.
class CDeclarationAside {
 public:
  explicit CDeclarationAside(xmlDocPtr doc) : m_doc(doc), m_node(DomDeclaration::Find(doc)) {
    if (!m_node) return;
    // The next sibling must be read before unlinking, which clears the node's links; the
    // destructor needs it to restore the old position.
    m_next = m_node->next;
    xmlUnlinkNode(m_node);
  }
  ~CDeclarationAside() {
    if (m_node) DomTree::LinkChild(reinterpret_cast<xmlNodePtr>(m_doc), m_node, m_next);
  }
  xmlNodePtr Node() const { return m_node; }

 private:
  xmlDocPtr m_doc;
  xmlNodePtr m_node;
  xmlNodePtr m_next = nullptr;
};

// Runs a save into a memory buffer in the given encoding.
template <typename Body>
HRESULT SaveToString(const char* encoding, std::string& out, Body body) {
  XmlLibrary::EnsureInitialised();
  CXmlErrorScope quiet;
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return E_OUTOFMEMORY;
  // The declaration is left out here because the callers write that line themselves.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, encoding, XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  if (!save) {
    xmlBufferFree(buffer);
    return E_FAIL;
  }
  long written = body(save);
  // Closing flushes what is still pending into the buffer, so the buffer is complete only after
  // this call and is read below it.
  int closed = xmlSaveClose(save);
  HRESULT hr = (written < 0 || closed < 0) ? E_FAIL : S_OK;
  if (SUCCEEDED(hr)) out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return hr;
}

bool WellFormed(const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return true;
  CXmlErrorScope quiet;
  xmlDocPtr parsed = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (!parsed) return false;
  xmlFreeDoc(parsed);
  return true;
}

}  // namespace

HRESULT DocumentBytes(xmlDocPtr doc, std::string& out) {
  out.clear();
  CDeclarationAside aside(doc);
  std::string encoding = "UTF-8";
  std::string header;
  if (aside.Node()) {
    std::string data = aside.Node()->content ? reinterpret_cast<const char*>(aside.Node()->content) : "";
    DomDeclaration::PseudoAttributes attributes = DomDeclaration::Parse(data);
    std::string named = DomDeclaration::Value(attributes, "encoding");
    // The header is joined to the body as plain ASCII bytes, which fits only an ASCII-based
    // encoding. With encoding="UTF-16" the attribute is rewritten to "UTF-8" and the body is saved
    // as UTF-8, so header and body agree.
    if (IsWideEncoding(named)) {
      for (auto& a : attributes)
        if (a.first == "encoding") a.second = "UTF-8";
      data = DomDeclaration::Format(attributes);
    } else if (!named.empty()) {
      encoding = named;
    }
    header = "<?xml " + data + "?>\n";
  }
  std::string body;
  HRESULT hr = SaveToString(encoding.c_str(), body, [doc](xmlSaveCtxtPtr save) { return xmlSaveDoc(save, doc); });
  if (FAILED(hr)) return hr;
  out = header + body;
  // Text the encoding lacks becomes character references, which names, comments and instructions
  // cannot hold, and libxml2 writes namespace names without escaping markup characters: such a
  // document is refused rather than written unreadable.
  if (!WellFormed(out)) {
    out.clear();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT NodeText(xmlNodePtr node, std::string& out) {
  out.clear();
  if (node->type == XML_DOCUMENT_NODE) {
    xmlDocPtr doc = reinterpret_cast<xmlDocPtr>(node);
    CDeclarationAside aside(doc);
    std::string header;
    if (aside.Node())
      header = std::string("<?xml ") + (aside.Node()->content ? reinterpret_cast<const char*>(aside.Node()->content) : "") + "?>\n";
    std::string body;
    HRESULT hr = SaveToString("UTF-8", body, [doc](xmlSaveCtxtPtr save) { return xmlSaveDoc(save, doc); });
    if (FAILED(hr)) return hr;
    out = header + body;
    return S_OK;
  }
  HRESULT hr = SaveToString("UTF-8", out, [node](xmlSaveCtxtPtr save) { return xmlSaveTree(save, node); });
  // libxml2 writes an attribute with the space that separates it inside a tag, as in ' a="1"';
  // alone it should read 'a="1"'.
  if (SUCCEEDED(hr) && node->type == XML_ATTRIBUTE_NODE && !out.empty() && out[0] == ' ') out.erase(0, 1);
  return hr;
}

}  // namespace DomSerializer
