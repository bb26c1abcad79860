/*
 * Runs an XSLT stylesheet over a node and returns the serialised output. Apply works on private
 * copies of both trees, since libxslt may alter a stylesheet while compiling it and strip blanks
 * from its input. It then builds a context with restricted rights, transforms, and saves the
 * result by the stylesheet's output settings.
 */
#include "DomTransform.h"

#include "DomDeclaration.h"
#include "XmlLibrary.h"

#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace DomTransform {

namespace {

// A document of its own holding a copy of the node (the declaration left out).
xmlDocPtr CopyAsDocument(xmlNodePtr node) {
  // Documents and elements are accepted; other kinds give null, which Apply reports as
  // E_INVALIDARG.
  if (node->type == XML_DOCUMENT_NODE) {
    xmlDocPtr copy = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(node), 1);
    if (!copy) return nullptr;
    if (xmlNodePtr declaration = DomDeclaration::Find(copy)) {
      xmlUnlinkNode(declaration);
      xmlFreeNode(declaration);
    }
    return copy;
  }
  if (node->type != XML_ELEMENT_NODE) return nullptr;
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (!doc) return nullptr;
  xmlNodePtr copy = xmlDocCopyNode(node, doc, 1);
  if (!copy) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  xmlDocSetRootElement(doc, copy);
  return doc;
}

}  // namespace

HRESULT Apply(xmlNodePtr source, xmlNodePtr stylesheet, std::string& out) {
  out.clear();
  XmlLibrary::EnsureInitialised();
  CXmlErrorScope quiet;
  xmlDocPtr styleDoc = CopyAsDocument(stylesheet);
  if (!styleDoc) return E_INVALIDARG;
  // On success the stylesheet owns styleDoc and frees it with itself; on failure the copy still
  // belongs to this function.
  xsltStylesheetPtr style = xsltParseStylesheetDoc(styleDoc);
  if (!style) {
    xmlFreeDoc(styleDoc);
    return E_FAIL;
  }
  xmlDocPtr input = CopyAsDocument(source);
  if (!input) {
    xsltFreeStylesheet(style);
    return E_INVALIDARG;
  }
  HRESULT hr = E_FAIL;
  xsltTransformContextPtr context = xsltNewTransformContext(style, input);
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  if (context && prefs) {
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    // The rights must be attached before the transformation starts, as libxslt checks them through
    // the context while it runs.
    xsltSetCtxtSecurityPrefs(prefs, context);
    xmlDocPtr result = xsltApplyStylesheetUser(style, input, nullptr, nullptr, nullptr, context);
    // A result tree can exist even after a run-time error or a terminating xsl:message, so the
    // state decides as well.
    if (result && context->state == XSLT_STATE_OK) {
      xmlChar* bytes = nullptr;
      int length = 0;
      if (xsltSaveResultToString(&bytes, &length, result, style) == 0) {
        // An empty result is a success with null bytes, and out then stays empty.
        if (bytes) out.assign(reinterpret_cast<const char*>(bytes), length);
        hr = S_OK;
      }
      xmlFree(bytes);
    }
    if (result) xmlFreeDoc(result);
  }
  // The context points at the preferences, the stylesheet and the input, so it goes first.
  if (context) xsltFreeTransformContext(context);
  if (prefs) xsltFreeSecurityPrefs(prefs);
  xsltFreeStylesheet(style);
  xmlFreeDoc(input);
  return hr;
}

}  // namespace DomTransform
