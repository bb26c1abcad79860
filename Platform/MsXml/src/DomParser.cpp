/*
 * Turns XML bytes into a libxml2 document and keeps the XML declaration, which libxml2 does not
 * put in the tree. Parse runs the parser and drops unusable results. It then takes the declaration
 * from the raw bytes or, for UTF-16 input, rebuilds it from the document's own fields, and links
 * it as the first child.
 */
#include "DomParser.h"

#include "DomDeclaration.h"
#include "DomTree.h"
#include "XmlLibrary.h"

#include <libxml/parser.h>

#include <climits>
#include <string>

namespace DomParser {

namespace {

// The declaration of a document whose text is not ASCII-compatible (UTF-16 with a byte order mark).
std::string DeclarationFromDocument(xmlDocPtr doc) {
  DomDeclaration::PseudoAttributes attributes;
  attributes.emplace_back("version", doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0");
  if (doc->encoding) attributes.emplace_back("encoding", reinterpret_cast<const char*>(doc->encoding));
  if (doc->standalone == 1) attributes.emplace_back("standalone", "yes");
  if (doc->standalone == 0) attributes.emplace_back("standalone", "no");
  return DomDeclaration::Format(attributes);
}

// Each pattern is a byte order mark and "<?xml" at two bytes a character, 2 + 5 * 2 = 12 bytes.
// The explicit length matters because the zero bytes would end a C string early.
bool StartsWithWideDeclaration(const char* data, size_t size) {
  static const char le[] = "\xFF\xFE<\0?\0x\0m\0l\0";
  static const char be[] = "\xFE\xFF\0<\0?\0x\0m\0l";
  return size >= 12 && (std::string(data, 12) == std::string(le, 12) || std::string(data, 12) == std::string(be, 12));
}

}  // namespace

xmlDocPtr Parse(const char* data, size_t size, bool keepBlanks, bool unicodeText) {
  XmlLibrary::EnsureInitialised();
  // xmlCtxtReadMemory takes an int size, so longer input is refused before the cast below could
  // change its value.
  if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) return nullptr;
  CXmlErrorScope quiet;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  int options = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
  if (!keepBlanks) options |= XML_PARSE_NOBLANKS;
  if (unicodeText) options |= XML_PARSE_IGNORE_ENC;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, data, static_cast<int>(size), nullptr, unicodeText ? "UTF-8" : nullptr, options);
  if (doc && (!ctxt->wellFormed || !xmlDocGetRootElement(doc))) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  if (!doc) return nullptr;

  std::string declaration;
  bool hasDeclaration = DomDeclaration::FromText(data, size, declaration);
  if (!hasDeclaration && StartsWithWideDeclaration(data, size)) {
    declaration = DeclarationFromDocument(doc);
    hasDeclaration = true;
  }
  if (hasDeclaration) {
    xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", BAD_CAST declaration.c_str());
    // The present first child as ref puts the declaration ahead of everything else, leading
    // comments and a document type included.
    if (pi) DomTree::LinkChild(reinterpret_cast<xmlNodePtr>(doc), pi, doc->children);
  }
  return doc;
}

}  // namespace DomParser
