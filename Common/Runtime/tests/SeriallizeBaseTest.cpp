// Saving and loading whole files: formats on disk (read back with libxml2 itself), indentation and
// the declaration, root-name rules, failure answers, and a failed save that keeps the old file.
#include "RuntimeTestSupport.h"

#include <Runtime/SeriallizeBase.h>
#include <Runtime/XmlHelpers.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// A persisted object with a value of each format.
class CSample : public CSeriallizeBase {
 public:
  // A null name makes an object that has no name of its own; RootNameRules uses that.
  explicit CSample(LPCWSTR name = L"Sample") { SetName(name); }

  // Puts the values straight into the element when it already carries this object's name, ignoring
  // case, or when the object has no name. Otherwise they go into a new child appended for the
  // purpose.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override {
    // Fails before touching the document, so Save has an error to pass on and nothing half
    // written.
    if (failWrite) return E_ACCESSDENIED;
    IXMLDOMElement* target = element;
    // Remembers whether target is a reference gained from AppendElement, which has to be released
    // below, or the caller's element, which must not be.
    bool own = !IsElementNamed(element, m_name);
    if (own) target = AppendElement(document, m_name, element);
    if (!target) return E_FAIL;
    AppendIntElement(document, target, L"Count", count);
    AppendBoolElement(document, target, L"Enabled", enabled);
    AppendTextElement(document, L"Title", target, title.c_str());
    SetDoubleAttribute(document, target, L"Scale", scale);
    if (own) target->Release();
    return S_OK;
  }
  // Looks the values up under names in another case than WriteElement used, such as "ENABLED" for
  // "Enabled", so a successful round trip also shows that names are matched ignoring case.
  HRESULT ReadElement(IXMLDOMElement* element) override {
    // Counted before the name check, so a count of 0 after a failed Load means that Load refused
    // the file itself and never called this method.
    ++reads;
    if (!IsElementNamed(element, m_name)) return E_INVALIDARG;
    XmlGetChildInt(element, L"count", &count);
    XmlGetChildBool(element, L"ENABLED", &enabled);
    // Stays null when there is no Title; SysFreeString accepts null, so the free below needs no
    // condition.
    BSTR text = nullptr;
    if (XmlGetChildText(&text, element, L"Title")) title = text;
    SysFreeString(text);
    XmlGetAttributeDouble(L"scale", &scale, element);
    return S_OK;
  }
  void SetIndent(bool on) { m_indent = on ? 1 : 0; }

  int count = 0;
  bool enabled = false;
  std::wstring title;
  double scale = 0;
  bool failWrite = false;
  int reads = 0;
};

// An absent attribute and an empty one both give "". xmlGetProp returns an allocated copy, which
// is freed once the string holds the text.
std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Text of the first direct child with exactly this name. The comparison is case-sensitive, unlike
// that of the helpers under test, so it pins the spelling in the file.
std::string ChildText(xmlNodePtr node, const char* name) {
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(c->name), name) != 0) continue;
    xmlChar* content = xmlNodeGetContent(c);
    std::string text = reinterpret_cast<const char*>(content);
    xmlFree(content);
    return text;
  }
  // Differs from "", so a missing child cannot pass for an empty one.
  return "<missing>";
}

}  // namespace

// Under a German locale a plain number format would write 2,5; the file must hold a point all the
// same. libxml2 reads it back first, so that a matching mistake in Save and Load cannot hide.
TEST_F(RuntimeTest, SavedFileHoldsTheExactFormatsInAnyLocale) {
  GermanLocale german;
  CSample sample;
  sample.count = -3;
  sample.enabled = true;
  sample.title = L"Grün";
  sample.scale = 2.5;
  ASSERT_EQ(sample.Save(WidePathOf("sample.xml").c_str()), S_OK);
  // Saving does not make the file's path the object's base path.
  EXPECT_EQ(sample.GetBasePath(), nullptr);

  // XML_PARSE_NOBLANKS drops the whitespace nodes that come from the indentation.
  xmlDocPtr doc = xmlReadFile(PathOf("sample.xml").c_str(), nullptr, XML_PARSE_NOBLANKS);
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(doc->version), "1.0");
  EXPECT_STREQ(reinterpret_cast<const char*>(doc->encoding), "UTF-8");
  xmlNodePtr root = xmlDocGetRootElement(doc);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "Sample");
  EXPECT_EQ(Attribute(root, "Scale"), "2.500000");
  EXPECT_EQ(ChildText(root, "Count"), "-3");
  EXPECT_EQ(ChildText(root, "Enabled"), "true");
  // The letter ü is U+00FC, which UTF-8 stores as the two bytes C3 BC.
  EXPECT_EQ(ChildText(root, "Title"), "Gr\xC3\xBCn");
  xmlFreeDoc(doc);

  CSample back;
  ASSERT_EQ(back.Load(WidePathOf("sample.xml").c_str()), S_OK);
  EXPECT_EQ(back.count, -3);
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.title, L"Grün");
  // Exact comparison is right here: 2.5 has an exact binary form, and six decimals lose nothing of
  // it.
  EXPECT_EQ(back.scale, 2.5);
}

// The first save uses the flag as the object was constructed, so this also pins indentation as the
// default.
TEST_F(RuntimeTest, IndentFlagChoosesTheLayoutAndBothHaveTheDeclaration) {
  CSample sample;
  sample.count = 1;
  sample.title = L"t";
  sample.scale = 1;
  ASSERT_EQ(sample.Save(WidePathOf("indented.xml").c_str()), S_OK);
  sample.SetIndent(false);
  ASSERT_EQ(sample.Save(WidePathOf("flat.xml").c_str()), S_OK);
  EXPECT_EQ(ReadAll(PathOf("indented.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Sample Scale=\"1.000000\">\n"
            "  <Count>1</Count>\n"
            "  <Enabled>false</Enabled>\n"
            "  <Title>t</Title>\n"
            "</Sample>\n");
  // Without indentation the elements stand on one line, but the line break after the declaration
  // and the one at the end of the file stay.
  EXPECT_EQ(ReadAll(PathOf("flat.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Sample Scale=\"1.000000\"><Count>1</Count><Enabled>false</Enabled><Title>t</Title></Sample>\n");
}

// Root names follow stricter rules than child names: Load compares the root with the object's name
// by exact case, and an object without a name saves as "root".
TEST_F(RuntimeTest, RootNameRules) {
  CSample unnamed(nullptr);
  unnamed.count = 5;
  ASSERT_EQ(unnamed.Save(WidePathOf("root.xml").c_str()), S_OK);
  // The trailing space belongs to the match, because the Scale attribute follows the name.
  EXPECT_NE(ReadAll(PathOf("root.xml")).find("\n<root "), std::string::npos);

  WriteAll(PathOf("lower.xml"), "<?xml version=\"1.0\"?>\n<sample><Count>9</Count></sample>\n");
  // Each row loads one file into an object of the given name. The rows with a result of
  // E_INVALIDARG also expect 0 reads, since the refusal comes before ReadElement is called.
  struct Case {
    const char* file;
    LPCWSTR objectName;
    HRESULT result;
    int reads;
  } cases[] = {
      {"root.xml", L"Sample", E_INVALIDARG, 0},
      {"root.xml", nullptr, S_OK, 1},
      {"lower.xml", L"Sample", E_INVALIDARG, 0},
      {"lower.xml", L"sample", S_OK, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CSample reader(c.objectName);
    EXPECT_EQ(reader.Load(WidePathOf(c.file).c_str()), c.result);
    EXPECT_EQ(reader.reads, c.reads);
  }
}

// S_FALSE is a success code, so SUCCEEDED() is true for it; a caller that needs to know whether
// values were read has to compare with S_OK.
TEST_F(RuntimeTest, MissingOrMalformedFileGivesFalseAndLeavesTheObject) {
  // The closing tag of Sample is missing, so the parser rejects the file although the Count in it
  // is complete.
  WriteAll(PathOf("bad.xml"), "<Sample><Count>1</Count>");
  for (const char* name : {"missing.xml", "bad.xml"}) {
    SCOPED_TRACE(name);
    CSample sample;
    // Values other than the defaults, so that a reset would show as well as a partial read.
    sample.count = 42;
    sample.title = L"kept";
    EXPECT_EQ(sample.Load(WidePathOf(name).c_str()), S_FALSE);
    EXPECT_EQ(sample.count, 42);
    EXPECT_EQ(sample.title, L"kept");
    EXPECT_EQ(sample.reads, 0);
  }
  CSample sample;
  // A null path is an error, unlike a path with no file behind it, which gives S_FALSE.
  EXPECT_EQ(sample.Load(nullptr), E_POINTER);
  EXPECT_EQ(sample.Save(nullptr), E_POINTER);
}

TEST_F(RuntimeTest, FailedWriteElementLeavesThePreviousFileByteForByte) {
  CSample sample;
  sample.count = 1;
  const std::wstring path = WidePathOf("keep.xml");
  ASSERT_EQ(sample.Save(path.c_str()), S_OK);
  const std::string before = ReadAll(PathOf("keep.xml"));
  // The changed count makes the new content differ from the old, so an overwritten file could not
  // compare equal.
  sample.count = 2;
  sample.failWrite = true;
  EXPECT_EQ(sample.Save(path.c_str()), E_ACCESSDENIED);
  EXPECT_EQ(ReadAll(PathOf("keep.xml")), before);
  // The folder must hold keep.xml and nothing else; a leftover from the failed save would raise
  // the count to 2.
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(m_folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

// Both the folder and the file are made read-only, so the save can neither create a file beside
// the old one nor write into it.
TEST_F(RuntimeTest, SaveIntoAFolderThatCannotBeWrittenLeavesTheOldFile) {
  std::filesystem::create_directory(m_folder / "locked");
  const std::string file = (m_folder / "locked" / "settings.xml").string();
  WriteAll(file, "<?xml version=\"1.0\"?>\n<Sample><Count>1</Count></Sample>\n");
  const std::string before = ReadAll(file);
  // The execute bit for others lets the child process, running as another user, pass through this
  // folder to the locked one.
  std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  std::filesystem::permissions(m_folder / "locked", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec |
                                                        std::filesystem::perms::others_read |
                                                        std::filesystem::perms::others_exec);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
  const std::wstring path(file.begin(), file.end());
  auto trySave = [&path] {
    CSample sample;
    sample.count = 2;
    return sample.Save(path.c_str());
  };
  // Permission bits do not stop root, so as root the direct call would succeed and prove nothing.
  if (geteuid() != 0) {
    EXPECT_TRUE(FAILED(trySave()));
  } else {
    // Root writes anywhere: the save runs in a child that gave up root.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group has to go first: once the user id is no longer root, setgid would be refused.
      // Exit code 3 tells a failed switch from a save that wrongly succeeded, which gives 1.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      CoInitialize(nullptr);
      // _exit ends the child at once, without running the test framework's remaining code a second
      // time.
      _exit(FAILED(trySave()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(ReadAll(file), before);
}

// The thread's COM count goes from 1 to 0, back to 1 by the save, to 0 and to 1 again, which
// leaves TearDown the balance it expects.
TEST_F(RuntimeTest, SaveInitialisesComWhenTheThreadHasNot) {
  CoUninitialize();  // SetUp's initialisation
  CSample sample;
  EXPECT_EQ(sample.Save(WidePathOf("nocom.xml").c_str()), S_OK);
  EXPECT_TRUE(std::filesystem::exists(PathOf("nocom.xml")));
  EXPECT_EQ(sample.Load(WidePathOf("nocom.xml").c_str()), S_OK);
  CoUninitialize();  // the save's
  CoInitialize(nullptr);  // for TearDown
}

TEST_F(RuntimeTest, NamesAndBasePathsAreCopies) {
  CSample sample;
  std::wstring name = L"Other";
  sample.SetName(name.c_str());
  // Changes the caller's buffer; an object that had kept the pointer would now answer "Xther".
  name[0] = L'X';
  EXPECT_STREQ(sample.GetName(), L"Other");
  sample.SetBasePath(L"/a/b.set");
  // The argument is the object's own buffer, so the setter has to copy it before it lets go of the
  // old one.
  sample.SetBasePath(sample.GetBasePath());
  EXPECT_STREQ(sample.GetBasePath(), L"/a/b.set");
  sample.SetBasePath(nullptr);
  EXPECT_EQ(sample.GetBasePath(), nullptr);
  sample.SetName(nullptr);
  EXPECT_EQ(sample.GetName(), nullptr);
}
