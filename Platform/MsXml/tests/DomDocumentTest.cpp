// Documents: creation through COM, load and loadXML answers, save with the declaration, XSLT, streams.
#include "DomTestSupport.h"

#include <Com/Stream.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Copies each attribute and node unchanged, so the only visible effect is the serialiser's
// indentation. The tests that use it look for that added white space to tell that the
// transformation really ran.
const wchar_t kIndentStylesheet[] =
    L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    L"<xsl:output method=\"xml\" indent=\"yes\" encoding=\"UTF-8\"/>"
    L"<xsl:template match=\"@* | node()\"><xsl:copy><xsl:apply-templates select=\"@* | node()\"/></xsl:copy>"
    L"</xsl:template></xsl:stylesheet>";

// Builds <Settings a="1"><Name>x</Name></Settings> with the declaration the persisted objects add.
void BuildWithDeclaration(IXMLDOMDocument* doc) {
  // The name text ends in a character outside ASCII, so that a save shows whether it was written
  // as the UTF-8 bytes C3 A9. The ASSERT macros return from the function on failure, which is why
  // this helper returns void.
  Bstr rootName(L"Settings"), childName(L"Name"), text(L"x\u00e9"), attrName(L"a"), one(L"1");
  IXMLDOMElement* root = nullptr;
  ASSERT_EQ(doc->createElement(rootName, &root), S_OK);
  ASSERT_EQ(doc->putref_documentElement(root), S_OK);
  ASSERT_EQ(root->setAttribute(attrName, StringVariant(one)), S_OK);
  IXMLDOMElement* child = nullptr;
  ASSERT_EQ(doc->createElement(childName, &child), S_OK);
  ASSERT_EQ(child->put_text(text), S_OK);
  ASSERT_EQ(root->appendChild(child, nullptr), S_OK);
  // The element stays alive through the tree after the append, so the local reference can be given
  // up at once.
  child->Release();

  // The declaration starts with the version alone. The encoding is added through the attribute map
  // afterwards, so the map must write its change back into the instruction's data for the later
  // file comparisons to hold.
  Bstr target(L"xml"), data(L"version=\"1.0\""), encodingName(L"encoding"), utf8(L"UTF-8");
  IXMLDOMProcessingInstruction* pi = nullptr;
  ASSERT_EQ(doc->createProcessingInstruction(target, data, &pi), S_OK);
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(pi->get_attributes(&map), S_OK);
  ASSERT_NE(map, nullptr);
  IXMLDOMAttribute* encoding = nullptr;
  ASSERT_EQ(doc->createAttribute(encodingName, &encoding), S_OK);
  ASSERT_EQ(encoding->put_value(StringVariant(utf8)), S_OK);
  ASSERT_EQ(map->setNamedItem(encoding, nullptr), S_OK);
  // The root is already in place, and a declaration has to come before it.
  ASSERT_EQ(doc->insertBefore(pi, UnknownVariant(root), nullptr), S_OK);
  encoding->Release();
  map->Release();
  pi->Release();
  root->Release();
}

}  // namespace

TEST_F(DomTest, CreatedThroughComWithNoSetUpOfItsOwn) {
  IXMLDOMDocument* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  IXMLDOMNode* node = nullptr;
  EXPECT_EQ(doc->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&node)), S_OK);
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  doc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  node->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  // COM identity: asking any interface of one object for IUnknown must give the same pointer.
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  node->Release();
  // A count of zero shows that each reference taken above was given back and that the object holds
  // none on itself.
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(DomTest, LoadAnswersSuccessOnlyForWellFormedFiles) {
  WriteAll(PathOf("good.xml"), "<?xml version=\"1.0\"?>\n<a><b>t</b></a>\n");
  WriteAll(PathOf("bad.xml"), "<a><b>t</a>");
  WriteAll(PathOf("empty.xml"), "");
  WriteAll(PathOf("noroot.xml"), "<?xml version=\"1.0\"?>\n");
  std::filesystem::create_directory(m_folder / "folder.xml");
  // A FIFO without a writer: opening it must not wait for one.
  ASSERT_EQ(mkfifo(PathOf("fifo.xml").c_str(), 0600), 0);
  // Every unusable source gets the same answer, S_FALSE with VARIANT_FALSE, whether the text is
  // malformed, empty or without a root, or the path is missing or not a regular file.
  struct Case {
    const char* name;
    HRESULT hr;
    VARIANT_BOOL ok;
  } cases[] = {
      {"good.xml", S_OK, VARIANT_TRUE},      {"bad.xml", S_FALSE, VARIANT_FALSE},
      {"empty.xml", S_FALSE, VARIANT_FALSE}, {"noroot.xml", S_FALSE, VARIANT_FALSE},
      {"missing.xml", S_FALSE, VARIANT_FALSE}, {"folder.xml", S_FALSE, VARIANT_FALSE},
      {"fifo.xml", S_FALSE, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IXMLDOMDocument* doc = NewDocument();
    Bstr path(WidePathOf(c.name).c_str());
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below also proves that
    // load stored an answer.
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(doc->load(StringVariant(path), &ok), c.hr);
    EXPECT_EQ(ok, c.ok);
    IXMLDOMElement* root = nullptr;
    // A document without a root element answers S_FALSE, not an error, and leaves root null.
    EXPECT_EQ(doc->get_documentElement(&root), c.ok ? S_OK : S_FALSE);
    if (root) root->Release();
    doc->Release();
  }
}

TEST_F(DomTest, FailedLoadEmptiesTheDocumentAndBadSourcesAreRefused) {
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = VARIANT_FALSE;
  Bstr good(L"<a/>"), bad(L"<a>"), empty(L"");
  EXPECT_EQ(doc->loadXML(good, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // The same document loaded well just before, so this shows that a failed load drops the old tree
  // instead of keeping it.
  EXPECT_EQ(doc->loadXML(bad, &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
  // Starts as VARIANT_TRUE so that the expected VARIANT_FALSE can come only from the call.
  VARIANT_BOOL has = VARIANT_TRUE;
  doc->hasChildNodes(&has);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(doc->loadXML(empty, &ok), S_FALSE);
  // A number is neither a path nor a stream. That is a wrong argument and answers E_INVALIDARG,
  // unlike unreadable text, which answers S_FALSE.
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 3;
  EXPECT_EQ(doc->load(number, &ok), E_INVALIDARG);
  EXPECT_EQ(doc->save(number), E_INVALIDARG);
  doc->Release();
}

TEST_F(DomTest, ExternalEntitiesAreNotRead) {
  WriteAll(PathOf("secret.txt"), "top secret");
  // The entity s names a file that exists and is readable, so its absence from the text below
  // cannot be put down to a missing file.
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + PathOf("secret.txt") +
                    "\">]>\n<a>&s;</a>\n";
  WriteAll(PathOf("xxe.xml"), xml);
  IXMLDOMDocument* doc = NewDocument();
  Bstr path(WidePathOf("xxe.xml").c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  // The answer of load is left unchecked: the test holds whether the document is refused or loaded
  // with the entity unexpanded.
  doc->load(StringVariant(path), &ok);
  Bstr text;
  doc->get_text(text.Out());
  EXPECT_EQ(text.Text().find(L"secret"), std::wstring::npos);
  doc->Release();
}

TEST_F(DomTest, SaveWritesTheDeclarationWithItsEncodingAndUtf8Text) {
  IXMLDOMDocument* doc = NewDocument();
  BuildWithDeclaration(doc);
  // A second declaration, or one inside an element, is refused.
  Bstr target(L"xml"), data(L"version=\"1.0\"");
  IXMLDOMProcessingInstruction* extra = nullptr;
  // Creating a second declaration works; only placing it is refused, and after both refusals the
  // node is still detached and owned by the test.
  ASSERT_EQ(doc->createProcessingInstruction(target, data, &extra), S_OK);
  EXPECT_EQ(doc->appendChild(extra, nullptr), E_FAIL);
  IXMLDOMElement* root = nullptr;
  doc->get_documentElement(&root);
  EXPECT_EQ(root->appendChild(extra, nullptr), E_FAIL);
  root->Release();
  extra->Release();
  Bstr path(WidePathOf("out.xml").c_str());
  ASSERT_EQ(doc->save(StringVariant(path)), S_OK);
  // The line break after the declaration comes from the serialiser's header and the one after the
  // root from libxml2. No indentation is added between the elements.
  EXPECT_EQ(ReadAll(PathOf("out.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings a=\"1\"><Name>x\xC3\xA9</Name></Settings>\n");

  // The declaration's map reads back what was set, and loading keeps it.
  IXMLDOMDocument* again = NewDocument();
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(again->load(StringVariant(path), &ok), S_OK);
  IXMLDOMNode* first = nullptr;
  ASSERT_EQ(again->get_firstChild(&first), S_OK);
  Bstr name;
  first->get_nodeName(name.Out());
  EXPECT_EQ(name.Text(), L"xml");
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(first->get_attributes(&map), S_OK);
  LONG length = 0;
  map->get_length(&length);
  // The two entries are version, given at creation, and encoding, added through the map.
  EXPECT_EQ(length, 2);
  Bstr encodingName(L"encoding");
  IXMLDOMNode* encoding = nullptr;
  ASSERT_EQ(map->getNamedItem(encodingName, &encoding), S_OK);
  Bstr value;
  encoding->get_text(value.Out());
  EXPECT_EQ(value.Text(), L"UTF-8");
  encoding->Release();
  map->Release();
  first->Release();
  Bstr copy(WidePathOf("copy.xml").c_str());
  ASSERT_EQ(again->save(StringVariant(copy)), S_OK);
  // Loading and saving again must not change a byte, which would fail if the declaration were
  // lost, doubled or reordered on the way.
  EXPECT_EQ(ReadAll(PathOf("copy.xml")), ReadAll(PathOf("out.xml")));
  again->Release();
  doc->Release();
}

TEST_F(DomTest, SaveWithoutDeclarationAndIntoAFolderThatIsNotThere) {
  IXMLDOMDocument* doc = NewDocument();
  // The escapes are resolved on loading and must be written again on saving, both in the attribute
  // value and in the text.
  Bstr xml(L"<a x=\"&amp;\">&lt;</a>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
  Bstr path(WidePathOf("plain.xml").c_str());
  ASSERT_EQ(doc->save(StringVariant(path)), S_OK);
  // A document loaded without a declaration is saved without one.
  EXPECT_EQ(ReadAll(PathOf("plain.xml")), "<a x=\"&amp;\">&lt;</a>\n");
  Bstr nowhere(WidePathOf("no/such/folder.xml").c_str());
  // Saving does not create missing parent folders; it reports a failure code.
  EXPECT_TRUE(FAILED(doc->save(StringVariant(nowhere))));
  doc->Release();
}

TEST_F(DomTest, SaveReplacesTheFileWholeKeepingItsModeAndLinks) {
  IXMLDOMDocument* doc = NewDocument();
  Bstr xml(L"<new/>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
  WriteAll(PathOf("target.xml"), "<old/>");
  // Owner read and write plus group read, mode 0640, is distinctive enough to show whether a
  // replacement file took over the old mode.
  std::filesystem::permissions(PathOf("target.xml"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write |
                                                         std::filesystem::perms::group_read);
  std::filesystem::create_symlink(PathOf("target.xml"), PathOf("link.xml"));
  Bstr link(WidePathOf("link.xml").c_str());
  // The save goes through the link, so the file behind it must change while the link itself
  // remains a link.
  ASSERT_EQ(doc->save(StringVariant(link)), S_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.xml")));
  EXPECT_EQ(ReadAll(PathOf("target.xml")), "<new/>\n");
  EXPECT_EQ(std::filesystem::status(PathOf("target.xml")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  // A folder in the file's place is refused and left alone; nothing is left beside it.
  std::filesystem::create_directory(PathOf("folder.xml"));
  Bstr folder(WidePathOf("folder.xml").c_str());
  EXPECT_TRUE(FAILED(doc->save(StringVariant(folder))));
  size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(m_folder); it != std::filesystem::directory_iterator(); ++it) ++entries;
  // The three entries are target.xml, link.xml and folder.xml. A temporary file left by either
  // save would make a fourth.
  EXPECT_EQ(entries, 3u);
  doc->Release();
}

TEST_F(DomTest, TransformIntoADocumentIndentsAndKeepsTheDeclaration) {
  IXMLDOMDocument* doc = NewDocument();
  BuildWithDeclaration(doc);
  IXMLDOMDocument* style = NewDocument();
  Bstr stylesheet(kIndentStylesheet);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(style->loadXML(stylesheet, &ok), S_OK);
  IXMLDOMDocument* out = NewDocument();
  // The result goes into an existing document object, handed over as an IUnknown inside a VARIANT.
  ASSERT_EQ(doc->transformNodeToObject(style, UnknownVariant(out)), S_OK);
  Bstr path(WidePathOf("indented.xml").c_str());
  ASSERT_EQ(out->save(StringVariant(path)), S_OK);
  // The two-space indentation comes from the stylesheet's output settings and has to survive being
  // read into the target document and saved from it.
  EXPECT_EQ(ReadAll(PathOf("indented.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings a=\"1\">\n  <Name>x\xC3\xA9</Name>\n</Settings>\n");
  // The source is unchanged.
  Bstr source;
  // Reading the source afterwards shows that its declaration is still in place and that no
  // indentation leaked into it.
  doc->get_xml(source.Out());
  EXPECT_EQ(source.Text(), L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings a=\"1\"><Name>x\u00e9</Name></Settings>\n");
  out->Release();
  style->Release();
  doc->Release();
}

TEST_F(DomTest, TransformRefusesStylesheetsThatWriteFiles) {
  IXMLDOMDocument* doc = NewDocument();
  Bstr xml(L"<a/>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
  std::wstring target = WidePathOf("written.txt");
  // exsl:document is an extension element that writes a second output file, here to a path inside
  // the test folder.
  std::wstring text =
      L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
      L"xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
      L"<xsl:template match=\"/\"><exsl:document href=\"" + target + L"\"><x/></exsl:document><r/></xsl:template>"
      L"</xsl:stylesheet>";
  Bstr stylesheet(text.c_str());
  IXMLDOMDocument* style = NewDocument();
  ASSERT_EQ(style->loadXML(stylesheet, &ok), S_OK);
  Bstr output;
  // The return value is not examined, since the test is about the side effect: the file must not
  // exist afterwards.
  doc->transformNode(style, output.Out());
  EXPECT_FALSE(std::filesystem::exists(PathOf("written.txt")));
  style->Release();
  doc->Release();
}

TEST_F(DomTest, LoadsFromAndSavesToStreams) {
  const char text[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list><set name=\"A\"/></list>\n";
  // The size leaves out the terminating zero of the literal, which would otherwise become a stray
  // byte after the root element.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof text - 1);
  std::memcpy(GlobalLock(memory), text, sizeof text - 1);
  GlobalUnlock(memory);
  IStream* in = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last Release, so the test never
  // frees it itself.
  ASSERT_EQ(CreateStreamOnHGlobal(memory, TRUE, &in), S_OK);
  IXMLDOMDocument* doc = NewDocument();
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->load(UnknownVariant(in), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  in->Release();

  IStream* out = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
  ASSERT_EQ(doc->save(UnknownVariant(out)), S_OK);
  HGLOBAL written = nullptr;
  GetHGlobalFromStream(out, &written);
  ULARGE_INTEGER size{};
  LARGE_INTEGER zero{};
  // Moving by zero from the current position returns that position, which after the save is the
  // number of bytes written. The memory block itself may be larger than its contents.
  out->Seek(zero, STREAM_SEEK_CUR, &size);
  // The handle still belongs to the stream, so the bytes must be compared before the stream is
  // released.
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(written)), size.QuadPart), std::string(text));
  GlobalUnlock(written);
  out->Release();
  doc->Release();
}

TEST_F(DomTest, FileReadByLibxml2DirectlyMatchesWhatWasBuilt) {
  IXMLDOMDocument* doc = NewDocument();
  BuildWithDeclaration(doc);
  Bstr path(WidePathOf("check.xml").c_str());
  ASSERT_EQ(doc->save(StringVariant(path)), S_OK);
  // Released before the file is read, so the file must be complete without the document object.
  doc->Release();
  // Reading with libxml2 alone keeps a mistake shared by this DOM's load and save from hiding
  // itself.
  xmlDocPtr parsed = xmlReadFile(PathOf("check.xml").c_str(), nullptr, 0);
  ASSERT_NE(parsed, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(parsed->encoding), "UTF-8");
  xmlNodePtr root = xmlDocGetRootElement(parsed);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "Settings");
  // No white space stands between the elements, so the first child of the root is the Name element
  // itself and not a text node.
  xmlChar* content = xmlNodeGetContent(root->children);
  EXPECT_STREQ(reinterpret_cast<const char*>(content), "x\xC3\xA9");
  xmlFree(content);
  xmlFreeDoc(parsed);
}

TEST_F(DomTest, PersistStreamFaceLoadsAndRefusesMalformedText) {
  IXMLDOMDocument* doc = NewDocument();
  IPersistStream* persist = nullptr;
  ASSERT_EQ(doc->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_DOMDocument);
  struct Case {
    const char* text;
    // IPersistStream::Load has no separate success flag, so malformed and empty text answer E_FAIL
    // here where load answers S_FALSE. The good text comes first, so the two failures must also
    // empty a document that held a tree.
    HRESULT hr;
  } cases[] = {{"<content><set name=\"a\"/></content>", S_OK}, {"<content><set>", E_FAIL}, {"", E_FAIL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    stream->Write(c.text, static_cast<ULONG>(std::strlen(c.text)), nullptr);
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end; without going back to the start, Load would find
    // nothing to read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(persist->Load(stream), c.hr);
    IXMLDOMElement* root = nullptr;
    EXPECT_EQ(doc->get_documentElement(&root), c.hr == S_OK ? S_OK : S_FALSE);
    if (root) root->Release();
    stream->Release();
  }
  IUnknown* viaPersist = nullptr;
  IUnknown* viaDocument = nullptr;
  persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaPersist));
  doc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaDocument));
  // Both interfaces belong to one object, so they must agree on its IUnknown.
  EXPECT_EQ(viaPersist, viaDocument);
  viaPersist->Release();
  viaDocument->Release();
  persist->Release();
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(DomTest, DocumentsOnSeveralThreadsAtOnce) {
  const std::wstring stylesheet = kIndentStylesheet;
  // The threads only count failures in this atomic, and the single check is made on the main
  // thread after they have ended.
  std::atomic<int> failures{0};
  auto work = [&](int id) {
    // COM is initialised per thread, so each worker does it for itself and undoes it at its end.
    if (FAILED(CoInitialize(nullptr))) {
      ++failures;
      return;
    }
    for (int i = 0; i < 25; ++i) {
      IXMLDOMDocument* doc = nullptr;
      IXMLDOMDocument* style = nullptr;
      IXMLDOMDocument* out = nullptr;
      CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                       reinterpret_cast<void**>(&doc));
      CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                       reinterpret_cast<void**>(&style));
      CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                       reinterpret_cast<void**>(&out));
      if (!doc || !style || !out) {
        ++failures;
      } else {
        // Thread and round number go into the text, so output mixed up between rounds is noticed:
        // round 3 must contain "<n>3</n>" on an indented line of its own.
        std::wstring text = L"<t id=\"" + std::to_wstring(id) + L"\"><n>" + std::to_wstring(i) + L"</n></t>";
        Bstr xml(text.c_str()), styleText(stylesheet.c_str()), bad(L"<t>");
        VARIANT_BOOL ok = VARIANT_FALSE;
        Bstr result;
        // The malformed text between two good loads sends every thread through the error path as
        // well, where libxml2's message handlers are swapped. The conditions run in order and stop
        // at the first failure, so a round adds at most one.
        if (doc->loadXML(xml, &ok) != S_OK || style->loadXML(styleText, &ok) != S_OK ||
            doc->loadXML(bad, &ok) != S_FALSE || doc->loadXML(xml, &ok) != S_OK ||
            doc->transformNodeToObject(style, UnknownVariant(out)) != S_OK || out->get_xml(result.Out()) != S_OK ||
            result.Text().find(L"\n  <n>" + std::to_wstring(i) + L"</n>\n") == std::wstring::npos)
          ++failures;
      }
      // The documents must be gone before CoUninitialize ends COM on this thread.
      for (IXMLDOMDocument* d : {doc, style, out})
        if (d) d->Release();
    }
    CoUninitialize();
  };
  std::vector<std::thread> threads;
  // Four threads with 25 rounds of three documents make 300 documents in all.
  for (int id = 0; id < 4; ++id) threads.emplace_back(work, id);
  // The workers use local variables of this test by reference, so they must finish before it
  // returns.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(DomTest, DeclaredEncodingsSurviveLoadAndSave) {
  // Puts the byte order mark first and a zero byte after each character, so '<' becomes 3C 00.
  // This holds for ASCII input only.
  auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  };
  // The saved bytes differ from the input in chosen ways: the UTF-8 byte order mark is dropped,
  // ISO-8859-1 keeps E9 as a single byte, UTF-16 turns into UTF-8 in both declaration and body,
  // and a missing declaration stays missing.
  struct Case {
    const char* name;
    std::string input;
    std::string saved;
    const wchar_t* text;
  } cases[] = {
      {"utf8-bom", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xC3\xA9</a>\n", L"\u00e9"},
      {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>\n", L"\u00e9"},
      {"utf16", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a>"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>x</a>\n", L"x"},
      {"none", "<a>\xC3\xA9</a>", "<a>\xC3\xA9</a>\n", L"\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(PathOf("in.xml"), c.input);
    IXMLDOMDocument* doc = NewDocument();
    Bstr in(WidePathOf("in.xml").c_str()), out(WidePathOf("out.xml").c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(doc->load(StringVariant(in), &ok), S_OK);
    Bstr text;
    doc->get_text(text.Out());
    // Whatever the bytes in the file, the DOM must show the same decoded characters; E9 and C3 A9
    // both read as U+00E9.
    EXPECT_EQ(text.Text(), c.text);
    // The same two file names serve each case, so every save after the first also replaces an
    // existing file.
    ASSERT_EQ(doc->save(StringVariant(out)), S_OK);
    EXPECT_EQ(ReadAll(PathOf("out.xml")), c.saved);
    doc->Release();
  }
}
