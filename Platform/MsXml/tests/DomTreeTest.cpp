// Tree edits, attributes, text and the lifetime of node objects.
#include "DomTestSupport.h"

#include <functional>

namespace {

// The HRESULT is not checked: if the call leaves the string null, the result is empty and the
// caller's comparison fails.
std::wstring XmlOf(IXMLDOMNode* node) {
  Bstr xml;
  node->get_xml(xml.Out());
  return xml.Text();
}

// The new element has no parent yet, and the caller owns one reference, which stays its own even
// after the element is put into a tree.
IXMLDOMElement* Element(IXMLDOMDocument* doc, const wchar_t* name) {
  Bstr text(name);
  IXMLDOMElement* element = nullptr;
  EXPECT_EQ(doc->createElement(text, &element), S_OK);
  return element;
}

// The variant only borrows v, which is freed on return. Tests read the value back later, so
// put_value has to keep a copy of its own.
IXMLDOMAttribute* Attribute(IXMLDOMDocument* doc, const wchar_t* name, const wchar_t* value) {
  Bstr text(name), v(value);
  IXMLDOMAttribute* attribute = nullptr;
  EXPECT_EQ(doc->createAttribute(text, &attribute), S_OK);
  EXPECT_EQ(attribute->put_value(StringVariant(v)), S_OK);
  return attribute;
}

}  // namespace

// Each step works on the tree the previous one left, so the order of the edits matters: the
// expected XML strings are successive states of the same root.
TEST_F(DomTest, InsertBeforeRemoveAndReplaceChildren) {
  IXMLDOMDocument* doc = NewDocument();
  IXMLDOMElement* root = Element(doc, L"r");
  IXMLDOMElement* a = Element(doc, L"a");
  IXMLDOMElement* b = Element(doc, L"b");
  IXMLDOMElement* c = Element(doc, L"c");
  ASSERT_EQ(doc->appendChild(root, nullptr), S_OK);
  ASSERT_EQ(root->appendChild(b, nullptr), S_OK);
  ASSERT_EQ(root->insertBefore(a, UnknownVariant(b), nullptr), S_OK);
  // An empty variant as the reference node means "no reference", so c goes to the end, after b.
  VARIANT end;
  VariantInit(&end);
  ASSERT_EQ(root->insertBefore(c, end, nullptr), S_OK);
  EXPECT_EQ(XmlOf(root), L"<r><a/><b/><c/></r>");

  // Moving a node that is already in the tree.
  ASSERT_EQ(root->insertBefore(c, UnknownVariant(a), nullptr), S_OK);
  EXPECT_EQ(XmlOf(root), L"<r><c/><a/><b/></r>");

  // The out parameter must hand back the very same interface pointer as a, not a second wrapper.
  // It carries its own reference, released separately from the one a already holds.
  IXMLDOMNode* removed = nullptr;
  ASSERT_EQ(root->removeChild(a, &removed), S_OK);
  EXPECT_EQ(removed, static_cast<IXMLDOMNode*>(a));
  removed->Release();
  EXPECT_EQ(XmlOf(root), L"<r><c/><b/></r>");
  // Starts as a junk non-null pointer, so the check below proves that the call writes null itself
  // when it answers S_FALSE.
  IXMLDOMNode* parent = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(a->get_parentNode(&parent), S_FALSE);
  EXPECT_EQ(parent, nullptr);

  // The new child comes first and the old one second: the detached a takes the place of b, and b
  // is handed back.
  IXMLDOMNode* old = nullptr;
  ASSERT_EQ(root->replaceChild(a, b, &old), S_OK);
  EXPECT_EQ(old, static_cast<IXMLDOMNode*>(b));
  old->Release();
  EXPECT_EQ(XmlOf(root), L"<r><c/><a/></r>");

  // Refused edits: a child of someone else as reference, a cycle, a second root, removing a stranger.
  EXPECT_EQ(root->insertBefore(b, UnknownVariant(b), nullptr), E_INVALIDARG);
  // root is the parent of a, so this append would close a loop.
  EXPECT_EQ(a->appendChild(root, nullptr), E_FAIL);
  EXPECT_EQ(doc->appendChild(b, nullptr), E_FAIL);
  // b lost its place in the replaceChild above, so root no longer has it as a child.
  EXPECT_EQ(root->removeChild(b, nullptr), E_INVALIDARG);
  EXPECT_EQ(root->appendChild(nullptr, nullptr), E_INVALIDARG);
  // A refused edit must leave the tree untouched, so a failed call may not detach or move anything
  // before it gives up.
  EXPECT_EQ(XmlOf(root), L"<r><c/><a/></r>");

  // The braced list needs one common type, hence the casts to IUnknown.
  for (IUnknown* n : {static_cast<IUnknown*>(root), static_cast<IUnknown*>(a), static_cast<IUnknown*>(b),
                      static_cast<IUnknown*>(c)})
    n->Release();
  // The nodes go first and the document last; a count of zero then shows that no reference to it
  // was leaked by the edits above.
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(DomTest, NodesFromAnotherDocumentAreRefused) {
  IXMLDOMDocument* one = NewDocument();
  IXMLDOMDocument* two = NewDocument();
  IXMLDOMElement* a = Element(one, L"a");
  IXMLDOMElement* b = Element(two, L"b");
  // Both elements are fresh and have no parent, which leaves the differing documents as the reason
  // for the refusal.
  EXPECT_EQ(a->appendChild(b, nullptr), E_INVALIDARG);
  a->Release();
  b->Release();
  one->Release();
  two->Release();
}

// One map is held through all the edits and must stay live: changes made through it show in the
// element's XML, and its length follows.
TEST_F(DomTest, AttributeMapReplacesTheSameNameAndRemoves) {
  IXMLDOMDocument* doc = NewDocument();
  IXMLDOMElement* e = Element(doc, L"e");
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(e->get_attributes(&map), S_OK);
  IXMLDOMAttribute* first = Attribute(doc, L"k", L"1");
  IXMLDOMAttribute* other = Attribute(doc, L"z", L"9");
  IXMLDOMAttribute* second = Attribute(doc, L"k", L"2");
  ASSERT_EQ(map->setNamedItem(first, nullptr), S_OK);
  ASSERT_EQ(map->setNamedItem(other, nullptr), S_OK);
  IXMLDOMNode* set = nullptr;
  // The out parameter returns the attribute just set, not the one it replaced.
  ASSERT_EQ(map->setNamedItem(second, &set), S_OK);
  EXPECT_EQ(set, static_cast<IXMLDOMNode*>(second));
  set->Release();
  LONG length = 0;
  map->get_length(&length);
  // Three attributes were set but two share the name k, so two remain.
  EXPECT_EQ(length, 2);
  // The replacement takes over the old position: k still precedes z although it was set last.
  EXPECT_EQ(XmlOf(e), L"<e k=\"2\" z=\"9\"/>");
  // The replaced attribute lives on by itself.
  VARIANT value;
  ASSERT_EQ(first->get_value(&value), S_OK);
  EXPECT_EQ(std::wstring(value.bstrVal), L"1");
  VariantClear(&value);

  Bstr k(L"k"), missing(L"missing");
  IXMLDOMNode* item = nullptr;
  // A missing name is S_FALSE with a null item, not an error code, so a SUCCEEDED test alone would
  // not notice it.
  EXPECT_EQ(map->getNamedItem(missing, &item), S_FALSE);
  EXPECT_EQ(item, nullptr);
  IXMLDOMNode* gone = nullptr;
  ASSERT_EQ(map->removeNamedItem(k, &gone), S_OK);
  ASSERT_NE(gone, nullptr);
  gone->Release();
  EXPECT_EQ(XmlOf(e), L"<e z=\"9\"/>");
  EXPECT_EQ(map->removeNamedItem(k, nullptr), S_FALSE);

  // An attribute that belongs to another element is refused.
  IXMLDOMElement* f = Element(doc, L"f");
  IXMLDOMNamedNodeMap* fMap = nullptr;
  f->get_attributes(&fMap);
  EXPECT_EQ(fMap->setNamedItem(other, nullptr), E_FAIL);
  fMap->Release();
  f->Release();

  for (IUnknown* n : {static_cast<IUnknown*>(first), static_cast<IUnknown*>(other), static_cast<IUnknown*>(second),
                      static_cast<IUnknown*>(map), static_cast<IUnknown*>(e)})
    n->Release();
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(DomTest, ElementAttributesAndTextKeepMarkupCharactersAsText) {
  IXMLDOMDocument* doc = NewDocument();
  IXMLDOMElement* e = Element(doc, L"e");
  // The text already contains "&amp;" as five plain characters. Its ampersand must be escaped
  // again on output, giving "&amp;amp;", because put_text does not parse markup.
  Bstr name(L"v"), tricky(L"a&b<\"c\">"), text(L"1 < 2 & &amp;");
  ASSERT_EQ(e->setAttribute(name, StringVariant(tricky)), S_OK);
  VARIANT number;
  VariantInit(&number);
  // A number is accepted as an attribute value and stored as its decimal text, here "-42".
  number.vt = VT_I4;
  number.lVal = -42;
  Bstr n(L"n");
  ASSERT_EQ(e->setAttribute(n, number), S_OK);
  ASSERT_EQ(e->put_text(text), S_OK);
  EXPECT_EQ(XmlOf(e), L"<e v=\"a&amp;b&lt;&quot;c&quot;&gt;\" n=\"-42\">1 &lt; 2 &amp; &amp;amp;</e>");
  VARIANT value;
  ASSERT_EQ(e->getAttribute(name, &value), S_OK);
  EXPECT_EQ(std::wstring(value.bstrVal), L"a&b<\"c\">");
  VariantClear(&value);
  Bstr read;
  e->get_text(read.Out());
  EXPECT_EQ(read.Text(), L"1 < 2 & &amp;");
  Bstr missing(L"missing");
  // For a missing attribute the variant is still written, as VT_NULL, so a caller can tell it from
  // an empty string.
  EXPECT_EQ(e->getAttribute(missing, &value), S_FALSE);
  EXPECT_EQ(value.vt, VT_NULL);
  EXPECT_EQ(e->removeAttribute(name), S_OK);
  EXPECT_EQ(e->removeAttribute(name), S_FALSE);
  e->Release();
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(DomTest, NodeTypesNamesAndChildLists) {
  IXMLDOMDocument* doc = NewDocument();
  Bstr xml(L"<?xml version=\"1.0\"?><r a=\"1\"><!--c--><x>t</x><![CDATA[<d>]]><?p q?></r>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
  IXMLDOMElement* root = nullptr;
  ASSERT_EQ(doc->get_documentElement(&root), S_OK);
  IXMLDOMNodeList* children = nullptr;
  ASSERT_EQ(root->get_childNodes(&children), S_OK);
  LONG length = 0;
  children->get_length(&length);
  // The comment, x, the CDATA section and the processing instruction count; the attribute a is not
  // a child.
  ASSERT_EQ(length, 4);
  struct Expected {
    DOMNodeType type;
    const wchar_t* name;
  } expected[] = {{NODE_COMMENT, L"#comment"},
                  {NODE_ELEMENT, L"x"},
                  {NODE_CDATA_SECTION, L"#cdata-section"},
                  {NODE_PROCESSING_INSTRUCTION, L"p"}};
  // The list keeps its own position: each nextNode moves one on, and the fifth call, after the
  // loop, finds nothing and returns S_FALSE.
  for (const Expected& e : expected) {
    IXMLDOMNode* node = nullptr;
    ASSERT_EQ(children->nextNode(&node), S_OK);
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    Bstr name;
    node->get_nodeName(name.Out());
    EXPECT_EQ(type, e.type);
    EXPECT_EQ(name.Text(), e.name);
    node->Release();
  }
  IXMLDOMNode* past = nullptr;
  EXPECT_EQ(children->nextNode(&past), S_FALSE);
  children->Release();
  Bstr text;
  root->get_text(text.Out());
  // The text joins "t" from inside x with the raw "<d>" of the CDATA section; the comment and the
  // processing instruction add nothing.
  EXPECT_EQ(text.Text(), L"t<d>");

  // The same node is reached by two routes, a query and a tag name search. Both must yield one
  // pointer, so callers can compare nodes by address while they hold them.
  IXMLDOMNode* same1 = nullptr;
  IXMLDOMNode* same2 = nullptr;
  Bstr query(L"x");
  ASSERT_EQ(root->selectSingleNode(query, &same1), S_OK);
  IXMLDOMNodeList* list = nullptr;
  ASSERT_EQ(root->getElementsByTagName(query, &list), S_OK);
  list->get_item(0, &same2);
  EXPECT_EQ(same1, same2);
  same1->Release();
  same2->Release();
  list->Release();
  root->Release();
  doc->Release();
}

// Releases are deliberately out of tree order here: a parent goes before its child and the
// document before its nodes, and whatever is still held has to keep working.
TEST_F(DomTest, NodesOutliveTheirDocumentAndRemovedSubtrees) {
  IXMLDOMDocument* doc = NewDocument();
  Bstr xml(L"<r><a><b>deep</b></a></r>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
  IXMLDOMElement* root = nullptr;
  doc->get_documentElement(&root);
  IXMLDOMNode* a = nullptr;
  root->get_firstChild(&a);
  IXMLDOMNode* b = nullptr;
  a->get_firstChild(&b);
  root->removeChild(a, nullptr);
  a->Release();  // b still reaches into the removed subtree
  Bstr text;
  b->get_text(text.Out());
  EXPECT_EQ(text.Text(), L"deep");
  // Reloading the document detaches the old tree; held nodes stay valid.
  Bstr other(L"<s/>");
  ASSERT_EQ(doc->loadXML(other, &ok), S_OK);
  // The old root is still readable, and empty because its only child a was removed before the
  // reload.
  root->get_text(text.Out());
  EXPECT_EQ(text.Text(), L"");
  // Drops the test's own reference. root and b are still held, and b must be able to return a
  // working document that shows the reloaded tree, not the one b came from.
  doc->Release();
  IXMLDOMDocument* owner = nullptr;
  ASSERT_EQ(b->get_ownerDocument(&owner), S_OK);
  IXMLDOMElement* now = nullptr;
  owner->get_documentElement(&now);
  EXPECT_EQ(XmlOf(now), L"<s/>");
  now->Release();
  owner->Release();
  root->Release();
  // b is the last reference the test holds, so its count must reach zero.
  EXPECT_EQ(b->Release(), 0u);
}

TEST_F(DomTest, ChildTextAndPutTextReplaceChildren) {
  IXMLDOMDocument* doc = NewDocument();
  Bstr xml(L"<r><a/>x<b/></r>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
  IXMLDOMElement* root = nullptr;
  doc->get_documentElement(&root);
  // Held across put_text to show that a replaced child is detached, not destroyed, while someone
  // has a reference to it.
  IXMLDOMNode* held = nullptr;
  root->get_firstChild(&held);
  Bstr text(L"new");
  // All three children, a, the text x and b, give way to a single text node.
  ASSERT_EQ(root->put_text(text), S_OK);
  EXPECT_EQ(XmlOf(root), L"<r>new</r>");
  EXPECT_EQ(XmlOf(held), L"<a/>");
  held->Release();
  root->Release();
  doc->Release();
}

TEST_F(DomTest, DetachedNodesKeepTheirNamespacesWhenTheTreeIsReplaced) {
  IXMLDOMDocument* doc = NewDocument();
  // The prefix p is declared only on r, so a and the attribute p:m both depend on an ancestor they
  // are about to lose.
  Bstr xml(L"<r xmlns:p=\"urn:x\"><p:a p:k=\"1\"/><b p:m=\"2\"/></r>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
  IXMLDOMElement* root = nullptr;
  doc->get_documentElement(&root);
  IXMLDOMNode* a = nullptr;
  root->get_firstChild(&a);
  IXMLDOMNode* b = nullptr;
  a->get_nextSibling(&b);
  IXMLDOMElement* bElement = nullptr;
  // getAttributeNode belongs to the element interface, so b is queried for it. Both pointers count
  // as references and are released separately at the end.
  b->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&bElement));
  Bstr m(L"p:m");
  IXMLDOMAttribute* attribute = nullptr;
  ASSERT_EQ(bElement->getAttributeNode(m, &attribute), S_OK);
  // The attribute is taken off b before the reload, so it has neither an element nor the old root
  // to look its prefix up in afterwards.
  ASSERT_EQ(bElement->removeAttribute(m), S_OK);
  ASSERT_EQ(root->removeChild(a, nullptr), S_OK);
  root->Release();
  Bstr other(L"<s/>");
  ASSERT_EQ(doc->loadXML(other, &ok), S_OK);  // the old root and its declarations go
  // Written by itself, a now carries the declaration that used to stand on r.
  EXPECT_EQ(XmlOf(a), L"<p:a xmlns:p=\"urn:x\" p:k=\"1\"/>");
  // An attribute alone has no place for a declaration, so only its prefixed name and value are
  // written.
  EXPECT_EQ(XmlOf(attribute), L"p:m=\"2\"");
  Bstr name;
  attribute->get_nodeName(name.Out());
  EXPECT_EQ(name.Text(), L"p:m");
  // Set on an element of the new tree, it brings its namespace declaration along.
  IXMLDOMElement* s = nullptr;
  doc->get_documentElement(&s);
  ASSERT_EQ(s->setAttributeNode(attribute, nullptr), S_OK);
  EXPECT_EQ(XmlOf(s), L"<s xmlns:p=\"urn:x\" p:m=\"2\"/>");
  s->Release();
  attribute->Release();
  bElement->Release();
  b->Release();
  a->Release();
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(DomTest, CloneSplitNormalizeAndCharacterData) {
  IXMLDOMDocument* doc = NewDocument();
  Bstr xml(L"<r a=\"1\"><b>text</b></r>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
  IXMLDOMElement* root = nullptr;
  doc->get_documentElement(&root);
  IXMLDOMNode* deep = nullptr;
  IXMLDOMNode* shallow = nullptr;
  ASSERT_EQ(root->cloneNode(VARIANT_TRUE, &deep), S_OK);
  ASSERT_EQ(root->cloneNode(VARIANT_FALSE, &shallow), S_OK);
  EXPECT_EQ(XmlOf(deep), L"<r a=\"1\"><b>text</b></r>");
  // A shallow clone leaves out the children but keeps the attributes.
  EXPECT_EQ(XmlOf(shallow), L"<r a=\"1\"/>");
  IXMLDOMNode* parent = nullptr;
  // A clone starts without a parent, even though its source is the document element.
  EXPECT_EQ(deep->get_parentNode(&parent), S_FALSE);

  // Split "text" into "te" + "xt", then merge them back.
  IXMLDOMNode* b = nullptr;
  root->get_firstChild(&b);
  IXMLDOMNode* textNode = nullptr;
  b->get_firstChild(&textNode);
  IXMLDOMText* text = nullptr;
  textNode->QueryInterface(IID_IXMLDOMText, reinterpret_cast<void**>(&text));
  IXMLDOMText* right = nullptr;
  ASSERT_EQ(text->splitText(2, &right), S_OK);
  IXMLDOMNodeList* children = nullptr;
  b->get_childNodes(&children);
  LONG length = 0;
  children->get_length(&length);
  EXPECT_EQ(length, 2);
  children->Release();
  // Offset 9 is out of range too, yet the answer is E_POINTER: the missing out parameter is
  // checked before the offset.
  EXPECT_EQ(text->splitText(9, nullptr), E_POINTER);
  IXMLDOMText* unused = nullptr;
  EXPECT_EQ(text->splitText(9, &unused), E_INVALIDARG);
  // Called on root, it must reach down into b to join the two halves. The edits below go on using
  // the first half, which has to be the node that survives with the whole "text".
  ASSERT_EQ(root->normalize(), S_OK);
  EXPECT_EQ(XmlOf(b), L"<b>text</b>");

  Bstr ab(L"AB");
  // The rows build on each other and cannot be reordered. From "text", inserting at 1 gives
  // "tABext" and deleting two gives "Bext". Replacing 100 characters from 1 is cut to the three
  // that exist, giving "BAB", and appending gives "BABAB". Offset 9 is beyond length 5, so the
  // last row fails and changes nothing.
  struct Edit {
    const char* what;
    std::function<HRESULT()> run;
    HRESULT hr;
    const wchar_t* after;
  } edits[] = {
      {"insert", [&] { return text->insertData(1, ab); }, S_OK, L"tABext"},
      {"delete", [&] { return text->deleteData(0, 2); }, S_OK, L"Bext"},
      {"replace past the end", [&] { return text->replaceData(1, 100, ab); }, S_OK, L"BAB"},
      {"append", [&] { return text->appendData(ab); }, S_OK, L"BABAB"},
      {"offset past the end", [&] { return text->deleteData(9, 1); }, E_INVALIDARG, L"BABAB"},
  };
  for (const Edit& e : edits) {
    EXPECT_EQ(e.run(), e.hr) << e.what;
    Bstr data;
    text->get_data(data.Out());
    EXPECT_EQ(data.Text(), e.after) << e.what;
  }
  Bstr part;
  // Offset 1 and count 3 pick "ABA" out of "BABAB".
  ASSERT_EQ(text->substringData(1, 3, part.Out()), S_OK);
  EXPECT_EQ(part.Text(), L"ABA");
  EXPECT_EQ(text->get_length(&length), S_OK);
  EXPECT_EQ(length, 5);

  // right was merged away by normalize, but the test still owes the release of its reference.
  for (IUnknown* n : {static_cast<IUnknown*>(right), static_cast<IUnknown*>(text), static_cast<IUnknown*>(textNode),
                      static_cast<IUnknown*>(b), static_cast<IUnknown*>(deep), static_cast<IUnknown*>(shallow),
                      static_cast<IUnknown*>(root)})
    n->Release();
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(DomTest, WhiteSpaceBetweenElementsIsKeptOnlyWhenAskedFor) {
  // Without preservation only b is left under a. With it, the line breaks before and after b
  // become text nodes of their own, making three children.
  struct Case {
    VARIANT_BOOL preserve;
    LONG children;
  } cases[] = {{VARIANT_FALSE, 1}, {VARIANT_TRUE, 3}};
  for (const Case& c : cases) {
    IXMLDOMDocument* doc = NewDocument();
    // The option is set before loadXML, because it governs how the tree is built.
    ASSERT_EQ(doc->put_preserveWhiteSpace(c.preserve), S_OK);
    Bstr xml(L"<a>\n  <b> x </b>\n</a>");
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(doc->loadXML(xml, &ok), S_OK);
    IXMLDOMElement* root = nullptr;
    doc->get_documentElement(&root);
    IXMLDOMNodeList* children = nullptr;
    root->get_childNodes(&children);
    LONG length = 0;
    children->get_length(&length);
    EXPECT_EQ(length, c.children);
    children->Release();
    Bstr text;
    IXMLDOMNode* b = nullptr;
    Bstr name(L"b");
    ASSERT_EQ(root->selectSingleNode(name, &b), S_OK);
    b->get_text(text.Out());
    EXPECT_EQ(text.Text(), L" x ");  // text inside an element is never trimmed
    b->Release();
    root->Release();
    doc->Release();
  }
}

TEST_F(DomTest, NamesThatLoadCanBeCreated) {
  struct Case {
    const wchar_t* name;
    bool valid;
  } cases[] = {
      {L"\ufeffce", true}, {L"a\u00b7-.9", true}, {L"\U00010000x", true}, {L"p:q", true},
      {L"\u00b7a", false}, {L"1a", false}, {L"a b", false}, {L"\ufffe", false},
  };
  IXMLDOMDocument* doc = NewDocument();
  for (const Case& c : cases) {
    // Adding 0 turns the character into an integer, so a failure prints the code of the first
    // character instead of something that may not display.
    SCOPED_TRACE(testing::Message() << c.valid << " " << c.name[0] + 0);
    Bstr name(c.name);
    IXMLDOMElement* element = nullptr;
    IXMLDOMAttribute* attribute = nullptr;
    // Comparing with S_OK first means a bad name may fail with whatever code; only success or
    // refusal is tested.
    EXPECT_EQ(doc->createElement(name, &element) == S_OK, c.valid);
    EXPECT_EQ(doc->createAttribute(name, &attribute) == S_OK, c.valid);
    if (element) element->Release();
    if (attribute) attribute->Release();
    // Refused names stop here, since there is nothing to load back.
    if (!c.valid) continue;
    // What was made loads again.
    IXMLDOMDocument* again = NewDocument();
    // The name serves as both element and attribute, for example <p:q p:q="1"/>. That row also
    // shows that a prefix without a declaration still loads.
    Bstr text((L"<" + std::wstring(c.name) + L" " + c.name + L"=\"1\"/>").c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(again->loadXML(text, &ok), S_OK);
    again->Release();
  }
  doc->Release();
}
