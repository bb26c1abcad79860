/*
 * Turns load and save requests into libxml2 trees and bytes, and does the bookkeeping that lets
 * callers hold nodes while the tree changes. A load reads all bytes from a file or stream, parses
 * them into a separate document and moves the result into the one lasting m_doc. Node objects come
 * from Wrap, which lists them in m_wrappers without taking a reference. Subtrees outside the tree
 * stay in m_detached until FreeIfUnreached finds no node object left in them, so code that links
 * or unlinks nodes has to report it through NoteAttached or NoteDetached.
 */
#include "DomDocument.h"

#include "DomAttribute.h"
#include "DomComment.h"
#include "DomDocumentFragment.h"
#include "DomElement.h"
#include "DomNodeList.h"
#include "DomOtherNode.h"
#include "DomParser.h"
#include "DomProcessingInstruction.h"
#include "DomSerializer.h"
#include "DomCDATASection.h"
#include "DomText.h"
#include "DomTree.h"
#include "XmlLibrary.h"
#include "XmlText.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing file and a missing folder both become 0x80070003, and codes without a case, such as
// EIO, become E_FAIL. Pass errno as it was right after the failing call, since later calls may
// overwrite it.
HRESULT FromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
      return HRESULT_FROM_WIN32(3);  // ERROR_PATH_NOT_FOUND
    case ENOSPC:
    case EDQUOT:
      return HRESULT_FROM_WIN32(112);  // ERROR_DISK_FULL
    case ENAMETOOLONG:
      return HRESULT_FROM_WIN32(206);  // ERROR_FILENAME_EXCED_RANGE
    default:
      return E_FAIL;
  }
}

// True only when the file was read to its end; after false, out may hold part of it. An empty file
// gives true and leaves out as it was.
bool ReadFile(const std::string& path, std::string& out) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; only regular files are read.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  // The check is made on the open descriptor, not on the path, so it concerns the very file that
  // is read below.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return ok;
}

// Writes the bytes beside the file and renames them over it once they are on disk, so that a failed
// save leaves the old file as it was. The old file's permissions are kept; a symbolic link keeps
// pointing at the file it names.
HRESULT WriteFile(const std::string& path, const std::string& bytes) {
  std::string target = path;
  // realpath fails for a file that does not exist yet, and the path is then used as given. Its
  // result is allocated with malloc, hence the free.
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    target = resolved;
    free(resolved);
  }
  struct stat old;
  const bool replacing = stat(target.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return E_ACCESSDENIED;
  const size_t slash = target.rfind('/');
  // rename works only within one file system, so the temporary file goes into the target's own
  // folder. "/data/a.xml" splits into "/data/" and "a.xml"; a bare "a.xml" has an empty folder,
  // which means the current directory.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device random;
  std::string temporary;
  int fd = -1;
  // O_EXCL refuses a name that is already taken, and only that failure leads to another of the 100
  // attempts. For "/data/a.xml" and the random value 0x1f the name is "/data/.~a.xml.0000001f".
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    temporary = folder + ".~" + name + suffix;
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return FromErrno(errno);
  }
  if (fd < 0) return E_FAIL;
  int error = 0;
  // The umask cuts down the mode given to open, so the old file's permission, set-id and sticky
  // bits are set explicitly. A new file keeps what the umask left.
  if (replacing && fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  size_t done = 0;
  while (!error && done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0)
      error = errno;
    else
      done += static_cast<size_t>(put);
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file. The descriptor is closed even after an error, and the first error is the one
  // reported.
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    unlink(temporary.c_str());
    return FromErrno(error);
  }
  return S_OK;
}

bool ReadStream(IStream* stream, std::string& out) {
  char buffer[65536];
  for (;;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(buffer, sizeof buffer, &got);
    // Bytes are kept before the result is examined, because the last read may deliver data
    // together with S_FALSE. E_FAIL on the first read gives false, but after some bytes it counts
    // as the end; an empty stream answering S_FALSE gives true.
    if (got > 0) out.append(buffer, got);
    // Streams answer the end with S_FALSE, a short count or (memory streams) E_FAIL.
    if (FAILED(hr) || hr == S_FALSE || got == 0) return !out.empty() || SUCCEEDED(hr);
  }
}

// The pointer is borrowed, without an AddRef. Null covers a null pointer as well as any other
// variant type, and load and save answer both with E_INVALIDARG.
IUnknown* UnknownOf(const VARIANT& v) {
  if (v.vt == VT_UNKNOWN) return v.punkVal;
  if (v.vt == VT_DISPATCH) return reinterpret_cast<IUnknown*>(v.pdispVal);
  return nullptr;
}

// Takes no reference, so the result must not be passed to VariantClear and is usable only while
// the caller holds the object.
VARIANT UnknownVariant(IUnknown* unknown) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = unknown;
  return v;
}

// xmlValidateName returns 0 for a valid name, and its second argument of 0 refuses surrounding
// blanks. A colon is accepted: "p:item" passes, "1a" does not.
bool IsValidName(const std::string& name) { return !name.empty() && xmlValidateName(BAD_CAST name.c_str(), 0) == 0; }

}  // namespace

HRESULT CDomDocument::Create(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  XmlLibrary::EnsureInitialised();
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (!doc) return E_OUTOFMEMORY;
  auto* document = new (std::nothrow) CDomDocument(doc);
  if (!document) {
    xmlFreeDoc(doc);
    return E_OUTOFMEMORY;
  }
  // QueryInterface takes the caller's reference and Release drops the one from construction, so a
  // riid that is not answered destroys the new document here.
  HRESULT hr = document->QueryInterface(riid, ppv);
  document->Release();
  return hr;
}

// The document is its own owner: m_document points back at it, so inherited code reaches the
// document here as it does on other nodes.
CDomDocument::CDomDocument(xmlDocPtr doc) : CDomNodeImpl(nullptr, reinterpret_cast<xmlNodePtr>(doc)), m_doc(doc) {
  m_document = this;
}

// The order matters: detached attributes may point at orphaned namespaces, so the nodes go first,
// and xmlFreeNode consults a node's document for its dictionary, so m_doc goes last.
CDomDocument::~CDomDocument() {
  for (xmlNodePtr node : m_detached) xmlFreeNode(node);
  for (xmlNsPtr ns : m_orphanNamespaces) xmlFreeNs(ns);
  xmlFreeDoc(m_doc);
}

void CDomDocument::FinalRelease() { delete this; }

HRESULT CDomDocument::Wrap(xmlNodePtr node, IXMLDOMNode** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!node) return E_INVALIDARG;
  if (node == reinterpret_cast<xmlNodePtr>(m_doc)) {
    *out = AsNode();
    AddRefNode();
    return S_OK;
  }
  // Looking here first keeps one object per node, so callers can compare pointers.
  auto found = m_wrappers.find(node);
  if (found != m_wrappers.end()) {
    *out = found->second->AsNode();
    (*out)->AddRef();
    return S_OK;
  }
  CDomNodeBase* wrapper = nullptr;
  switch (node->type) {
    case XML_ELEMENT_NODE: wrapper = new (std::nothrow) CDomElement(this, node); break;
    case XML_ATTRIBUTE_NODE: wrapper = new (std::nothrow) CDomAttribute(this, node); break;
    case XML_TEXT_NODE: wrapper = new (std::nothrow) CDomText(this, node); break;
    case XML_CDATA_SECTION_NODE: wrapper = new (std::nothrow) CDomCDATASection(this, node); break;
    case XML_COMMENT_NODE: wrapper = new (std::nothrow) CDomComment(this, node); break;
    case XML_PI_NODE: wrapper = new (std::nothrow) CDomProcessingInstruction(this, node); break;
    case XML_DOCUMENT_FRAG_NODE: wrapper = new (std::nothrow) CDomDocumentFragment(this, node); break;
    default:
      if (!DomTree::IsExposed(node)) return E_FAIL;
      wrapper = new (std::nothrow) CDomOtherNode(this, node);
      break;
  }
  if (!wrapper) return E_OUTOFMEMORY;
  // The map holds no reference. Forget has to erase the entry at the last release, or a later Wrap
  // would hand out a dead object.
  m_wrappers[node] = wrapper;
  *out = wrapper->AsNode();
  return S_OK;
}

HRESULT CDomDocument::WrapDetached(xmlNodePtr node, IXMLDOMNode** out) {
  m_detached.insert(node);
  HRESULT hr = Wrap(node, out);
  // Nothing holds the node when wrapping failed, so it is freed at once and the caller must not
  // touch it again.
  if (FAILED(hr)) FreeIfUnreached(node);
  return hr;
}

void CDomDocument::Forget(CDomNodeBase* wrapper) {
  xmlNodePtr node = wrapper->XmlNode();
  // The entry goes first, otherwise FreeIfUnreached would find this very object and keep the
  // subtree. If <a><b/></a> is detached and only b is held, releasing b finds a as the top and
  // frees both.
  m_wrappers.erase(node);
  xmlNodePtr top = DomTree::TopOf(node);
  if (top != reinterpret_cast<xmlNodePtr>(m_doc)) FreeIfUnreached(top);
}

// Call this after unlinking, since FreeIfUnreached ignores a node that has a parent. The node may
// be freed before this returns, so a caller that still needs it must hold a node object for it
// beforehand.
void CDomDocument::NoteDetached(xmlNodePtr node) {
  m_detached.insert(node);
  if (node->type == XML_ATTRIBUTE_NODE && node->ns) {
    // The namespace belonged to the element the attribute left.
    xmlNsPtr own = xmlNewNs(nullptr, node->ns->href, node->ns->prefix);
    if (own) {
      // The copy hangs on no element and is freed only by the destructor, so it outlives the
      // attribute.
      m_orphanNamespaces.push_back(own);
      node->ns = own;
    }
  }
  FreeIfUnreached(node);
}

// A node left in the set would be freed twice by the destructor, once from the set and once with
// the tree.
void CDomDocument::NoteAttached(xmlNodePtr node) { m_detached.erase(node); }

void CDomDocument::FreeIfUnreached(xmlNodePtr root) {
  if (root->parent || root == reinterpret_cast<xmlNodePtr>(m_doc)) return;
  // One held node anywhere in the subtree keeps all of it. The search visits the live node objects
  // one by one, so its cost grows with their number.
  for (const auto& wrapped : m_wrappers)
    if (DomTree::TopOf(wrapped.first) == root) return;
  m_detached.erase(root);
  xmlFreeNode(root);
}

void CDomDocument::Clear() {
  // The first child is read afresh each time, because a detached node may already be freed and its
  // next pointer with it.
  xmlNodePtr doc = reinterpret_cast<xmlNodePtr>(m_doc);
  while (doc->children) Detach(doc->children);
}

// m_doc stays the same object across loads, because detached nodes that callers still hold refer
// to it. The parsed document is used up and must not be touched afterwards.
void CDomDocument::Adopt(xmlDocPtr parsed) {
  Clear();
  xmlNodePtr doc = reinterpret_cast<xmlNodePtr>(m_doc);
  while (xmlNodePtr child = parsed->children) {
    xmlNodePtr moved = child;
    if (parsed->dict) {
      // Names in a dictionary die with their document: copy instead of moving.
      moved = xmlDocCopyNode(child, m_doc, 1);
      xmlUnlinkNode(child);
      xmlFreeNode(child);
      if (!moved) continue;
    } else {
      xmlUnlinkNode(child);
      // Redirects the whole subtree to m_doc; otherwise its nodes would still name the parsed
      // document, which is freed below.
      xmlSetTreeDoc(child, m_doc);
    }
    DomTree::LinkChild(doc, moved, nullptr);
    // libxml2 finds the internal DTD through intSubset, so linking it as a child is not enough.
    if (moved->type == XML_DTD_NODE) m_doc->intSubset = reinterpret_cast<xmlDtdPtr>(moved);
  }
  xmlFreeDoc(parsed);
}

bool CDomDocument::LoadBytes(const char* data, size_t size, bool keepBlanks, bool unicodeText) {
  xmlDocPtr parsed = DomParser::Parse(data, size, keepBlanks, unicodeText);
  if (!parsed) {
    Clear();
    return false;
  }
  Adopt(parsed);
  return true;
}

STDMETHODIMP CDomDocument::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The cast picks the second base, whose address differs from the first. IUnknown is left to
  // CDomNodeImpl, so both faces answer it with the same pointer.
  if (riid == IID_IPersistStream || riid == IID_IPersist) {
    *ppv = static_cast<IPersistStream*>(this);
    AddRefNode();
    return S_OK;
  }
  return CDomNodeImpl::QueryInterface(riid, ppv);
}

STDMETHODIMP CDomDocument::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_DOMDocument;
  return S_OK;
}

// Reports failure as E_FAIL where load answers S_FALSE. Clear also covers a failed read, which
// never gets as far as LoadBytes.
STDMETHODIMP CDomDocument::Load(IStream* pStm) {
  if (!pStm) return E_POINTER;
  std::string bytes;
  bool loaded = ReadStream(pStm, bytes) && LoadBytes(bytes.data(), bytes.size(), m_preserveWhiteSpace, false);
  if (!loaded) Clear();
  return loaded ? S_OK : E_FAIL;
}

STDMETHODIMP CDomDocument::Save(IStream* pStm, BOOL) {
  if (!pStm) return E_POINTER;
  return save(UnknownVariant(pStm));
}

STDMETHODIMP CDomDocument::GetSizeMax(ULARGE_INTEGER* pcbSize) {
  if (!pcbSize) return E_POINTER;
  std::string bytes;
  // Serialises the whole document to learn its exact size, so this costs about as much as building
  // the bytes for a save.
  HRESULT hr = DomSerializer::DocumentBytes(m_doc, bytes);
  if (SUCCEEDED(hr)) pcbSize->QuadPart = bytes.size();
  return hr;
}

STDMETHODIMP CDomDocument::get_documentElement(IXMLDOMElement** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  xmlNodePtr root = xmlDocGetRootElement(m_doc);
  return root ? WrapAs(root, element) : S_FALSE;
}

STDMETHODIMP CDomDocument::putref_documentElement(IXMLDOMElement* element) {
  CDomNodeBase* node = From(element);
  if (!node || node->Owner() != this || node->XmlNode()->type != XML_ELEMENT_NODE) return E_INVALIDARG;
  xmlNodePtr old = xmlDocGetRootElement(m_doc);
  if (old == node->XmlNode()) return S_OK;
  // The new root goes in before the old one is detached, so a failed insertion leaves the old root
  // in place.
  HRESULT hr = Insert(node, old, old);
  if (FAILED(hr)) return hr;
  if (old) Detach(old);
  return S_OK;
}

STDMETHODIMP CDomDocument::createElement(BSTR tagName, IXMLDOMElement** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  std::string name = XmlText::ToUtf8(tagName);
  if (!IsValidName(name)) return E_FAIL;
  xmlNodePtr node = xmlNewDocNode(m_doc, nullptr, BAD_CAST name.c_str(), nullptr);
  if (!node) return E_OUTOFMEMORY;
  return WrapDetachedAs(node, element);
}

STDMETHODIMP CDomDocument::createDocumentFragment(IXMLDOMDocumentFragment** fragment) {
  if (!fragment) return E_POINTER;
  *fragment = nullptr;
  xmlNodePtr node = xmlNewDocFragment(m_doc);
  if (!node) return E_OUTOFMEMORY;
  return WrapDetachedAs(node, fragment);
}

STDMETHODIMP CDomDocument::createTextNode(BSTR data, IXMLDOMText** text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // The text is stored literally: "a & b" needs no escaping by the caller.
  xmlNodePtr node = xmlNewDocText(m_doc, BAD_CAST XmlText::ToUtf8(data).c_str());
  if (!node) return E_OUTOFMEMORY;
  return WrapDetachedAs(node, text);
}

STDMETHODIMP CDomDocument::createComment(BSTR data, IXMLDOMComment** comment) {
  if (!comment) return E_POINTER;
  *comment = nullptr;
  xmlNodePtr node = xmlNewDocComment(m_doc, BAD_CAST XmlText::ToUtf8(data).c_str());
  if (!node) return E_OUTOFMEMORY;
  return WrapDetachedAs(node, comment);
}

STDMETHODIMP CDomDocument::createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) {
  if (!cdata) return E_POINTER;
  *cdata = nullptr;
  std::string utf8 = XmlText::ToUtf8(data);
  // Unlike the text and comment calls, this one takes an explicit byte count, which is the UTF-8
  // length and not the number of characters.
  xmlNodePtr node = xmlNewCDataBlock(m_doc, BAD_CAST utf8.c_str(), static_cast<int>(utf8.size()));
  if (!node) return E_OUTOFMEMORY;
  return WrapDetachedAs(node, cdata);
}

STDMETHODIMP CDomDocument::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) {
  if (!pi) return E_POINTER;
  *pi = nullptr;
  std::string name = XmlText::ToUtf8(target);
  if (!IsValidName(name)) return E_FAIL;
  xmlNodePtr node = xmlNewDocPI(m_doc, BAD_CAST name.c_str(), BAD_CAST XmlText::ToUtf8(data).c_str());
  if (!node) return E_OUTOFMEMORY;
  return WrapDetachedAs(node, pi);
}

STDMETHODIMP CDomDocument::createAttribute(BSTR name, IXMLDOMAttribute** attribute) {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  std::string utf8 = XmlText::ToUtf8(name);
  if (!IsValidName(utf8)) return E_FAIL;
  xmlAttrPtr node = xmlNewDocProp(m_doc, BAD_CAST utf8.c_str(), nullptr);
  if (!node) return E_OUTOFMEMORY;
  return WrapDetachedAs(reinterpret_cast<xmlNodePtr>(node), attribute);
}

STDMETHODIMP CDomDocument::getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) {
  if (!elements) return E_POINTER;
  std::vector<xmlNodePtr> nodes;
  // The search starts at the document node, so the root element itself can match.
  CollectElements(reinterpret_cast<xmlNodePtr>(m_doc), XmlText::ToUtf8(tagName), nodes);
  return CDomNodeList::Create(this, nodes, elements);
}

STDMETHODIMP CDomDocument::load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) {
  // Set before the early returns. An unsupported source leaves the document untouched, while a
  // failed read or parse empties it.
  if (isSuccessful) *isSuccessful = VARIANT_FALSE;
  std::string bytes;
  bool read = false;
  if (xmlSource.vt == VT_BSTR) {
    std::string path = XmlText::FilePath(xmlSource.bstrVal);
    read = !path.empty() && ReadFile(path, bytes);
  } else if (IUnknown* unknown = UnknownOf(xmlSource)) {
    IStream* stream = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) || !stream)
      return E_INVALIDARG;
    read = ReadStream(stream, bytes);
    stream->Release();
  } else {
    return E_INVALIDARG;
  }
  bool loaded = read && LoadBytes(bytes.data(), bytes.size(), m_preserveWhiteSpace, false);
  if (!loaded) Clear();
  if (isSuccessful) *isSuccessful = loaded ? VARIANT_TRUE : VARIANT_FALSE;
  return loaded ? S_OK : S_FALSE;
}

STDMETHODIMP CDomDocument::loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) {
  std::string utf8 = XmlText::ToUtf8(xml);
  // The string is already converted to UTF-8 here, which the last argument tells the parser; load
  // passes false for raw bytes.
  bool loaded = LoadBytes(utf8.data(), utf8.size(), m_preserveWhiteSpace, true);
  if (isSuccessful) *isSuccessful = loaded ? VARIANT_TRUE : VARIANT_FALSE;
  return loaded ? S_OK : S_FALSE;
}

STDMETHODIMP CDomDocument::save(VARIANT destination) {
  IStream* stream = nullptr;
  std::string path;
  if (destination.vt == VT_BSTR) {
    path = XmlText::FilePath(destination.bstrVal);
    if (path.empty()) return E_INVALIDARG;
  } else if (IUnknown* unknown = UnknownOf(destination)) {
    if (FAILED(unknown->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) || !stream)
      return E_INVALIDARG;
  } else {
    return E_INVALIDARG;
  }
  std::string bytes;
  // All bytes are made in memory before the destination is written, so a failed serialisation
  // leaves an existing file alone.
  HRESULT hr = DomSerializer::DocumentBytes(m_doc, bytes);
  if (SUCCEEDED(hr) && !stream) return WriteFile(path, bytes);
  size_t done = 0;
  while (SUCCEEDED(hr) && done < bytes.size()) {
    // Write counts in a ULONG, so larger documents go out in pieces of at most 1 GiB: 2.5 GiB
    // takes three writes if each is accepted in full. A short write continues from done.
    ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
    ULONG written = 0;
    hr = stream->Write(bytes.data() + done, chunk, &written);
    // A stream that accepts nothing without reporting an error would otherwise keep this loop
    // running forever.
    if (SUCCEEDED(hr) && written == 0) hr = STG_E_MEDIUMFULL;
    done += written;
  }
  if (stream) stream->Release();
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CDomDocument::get_async(VARIANT_BOOL* isAsync) {
  if (!isAsync) return E_POINTER;
  *isAsync = m_async ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CDomDocument::put_async(VARIANT_BOOL isAsync) {
  // The flag is only remembered; load has finished when it returns, whatever the value.
  m_async = isAsync != VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CDomDocument::get_preserveWhiteSpace(VARIANT_BOOL* preserve) {
  if (!preserve) return E_POINTER;
  *preserve = m_preserveWhiteSpace ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CDomDocument::put_preserveWhiteSpace(VARIANT_BOOL preserve) {
  // Takes effect at the next load; the present tree is not changed.
  m_preserveWhiteSpace = preserve != VARIANT_FALSE;
  return S_OK;
}
