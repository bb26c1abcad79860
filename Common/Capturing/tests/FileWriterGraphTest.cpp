// Output settings of a file-writing graph in a project file: the path (also relative to the
// project), the size and the frame duration, and the options of the output type.
#include <Capturing/CBaseFileWritterGraph.h>
#include <MsXml/MsXml.h>
#include <Options/Mp4Options.h>
#include <Runtime/XmlHelpers.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

using namespace captest;

namespace {

// Saves the settings of a file-writing graph as XML, loads them into a second graph and compares
// both the text and the restored values. Save and Load each make a document with Parse, pass its
// root to the graph and release both, so only a string travels from one graph to the next. Child
// picks a single text or attribute out of such a string. The folders that relative paths depend on
// are created in m_dir before a graph loads or saves.
class FileWriterGraphTest : public ::testing::Test {
 protected:
  // A document whose root "Output" holds the inner XML.
  static IXMLDOMDocument* Parse(const std::wstring& xml, IXMLDOMElement** root) {
    IXMLDOMDocument* doc = nullptr;
    // The ASSERT macros need a function that returns void, so the checks in this helper are EXPECT
    // ones.
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&doc)),
              S_OK);
    BSTR text = SysAllocString(xml.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(text, &ok), S_OK);
    SysFreeString(text);
    // The caller receives a reference to the root and one to the document and has to release both.
    EXPECT_EQ(doc->get_documentElement(root), S_OK);
    return doc;
  }
  // An empty project is passed on as null, which leaves the graph no folder that a relative path
  // could start from.
  static std::wstring Save(CBaseFileWritterGraph& graph, const std::wstring& project) {
    IXMLDOMElement* root = nullptr;
    IXMLDOMDocument* doc = Parse(L"<Output/>", &root);
    EXPECT_EQ(graph.Save(project.empty() ? nullptr : project.c_str(), doc, root), 0);
    BSTR xml = nullptr;
    root->get_xml(&xml);
    std::wstring text = xml ? xml : L"";
    SysFreeString(xml);
    root->Release();
    doc->Release();
    return text;
  }
  static void Load(CBaseFileWritterGraph& graph, const std::wstring& xml, const std::wstring& project) {
    IXMLDOMElement* root = nullptr;
    IXMLDOMDocument* doc = Parse(xml, &root);
    EXPECT_EQ(graph.Load(project.empty() ? nullptr : project.c_str(), root), 0);
    root->Release();
    doc->Release();
  }
  // Returns "<missing>" for an absent element or attribute, so that absence differs from an empty
  // text. An attribute's text comes from new[] and an element's text is a BSTR, so each is freed
  // in its own way.
  static std::wstring Child(const std::wstring& xml, LPCWSTR name, LPCWSTR attribute = nullptr) {
    IXMLDOMElement* root = nullptr;
    IXMLDOMDocument* doc = Parse(xml, &root);
    std::wstring value = L"<missing>";
    if (attribute) {
      IXMLDOMElement* child = XmlFindChild(root, name);
      LPWSTR text = nullptr;
      if (child && XmlGetAttribute(child, attribute, &text) && text) value = text;
      delete[] text;
      if (child) child->Release();
    } else {
      BSTR text = nullptr;
      if (XmlGetChildText(&text, root, name)) value = text ? text : L"";
      SysFreeString(text);
    }
    root->Release();
    doc->Release();
    return value;
  }
  std::wstring Path(const std::string& relative) const { return Wide(m_dir.Path(relative)); }

  ScratchDir m_dir;
};

}  // namespace

TEST_F(FileWriterGraphTest, SavesAndRestoresTheOutputWithItsOptions) {
  std::filesystem::create_directories(m_dir.Path("set/out"));
  CMp4Options options;
  options.VideoBitrate = 2000000;
  CBaseFileWritterGraph graph(nullptr);
  graph.SetOptions(&options);
  graph.SetFileName(Path("set/out/clip.mp4").c_str());
  graph.SetSize(720, 576);
  graph.SetAvgFrameTime(333333);
  const std::wstring xml = Save(graph, Path("set/project.set"));
  EXPECT_EQ(Child(xml, L"File"), Path("set/out/clip.mp4"));
  const std::wstring relative = Child(xml, L"File", L"RelPath");
  EXPECT_NE(relative, L"<missing>");
  // The exact relative text is left open here. It only must not be absolute, and loading it below
  // shows whether it leads to the file.
  EXPECT_NE(relative.front(), L'/');
  EXPECT_EQ(Child(xml, L"Width"), L"720");
  EXPECT_EQ(Child(xml, L"Height"), L"576");
  // The rate is stored as a whole number: 10000000 / 333333 is a little over 30. The exact
  // duration goes into AvgFrameTime as milliseconds with six decimals, 333333 units of 100 ns
  // being 33.3333 ms.
  EXPECT_EQ(Child(xml, L"FPS"), L"30");
  EXPECT_EQ(Child(xml, L"AvgFrameTime"), L"33.333300");

  CMp4Options restoredOptions;
  CBaseFileWritterGraph restored(nullptr);
  // Loading writes into the object given here, so it has to be attached before Load for the bit
  // rate to arrive.
  restored.SetOptions(&restoredOptions);
  Load(restored, xml, Path("set/project.set"));
  EXPECT_EQ(std::wstring(restored.GetFileName()), Path("set/out/clip.mp4"));
  EXPECT_EQ(restored.GetWidth(), 720);
  EXPECT_EQ(restored.GetHeight(), 576);
  EXPECT_EQ(restored.GetAvgFrameTime(), 333333);
  EXPECT_EQ(restoredOptions.VideoBitrate, 2000000);
}

TEST_F(FileWriterGraphTest, RelativePathFollowsAProjectMovedWithItsOutput) {
  std::filesystem::create_directories(m_dir.Path("old/renders"));
  std::filesystem::create_directories(m_dir.Path("new/renders"));
  std::filesystem::create_directories(m_dir.Path("alone"));
  CBaseFileWritterGraph graph(nullptr);
  graph.SetFileName(Path("old/renders/take.avi").c_str());
  const std::wstring xml = Save(graph, Path("old/project.set"));
  // The project was saved in old, next to renders. Read from new, the relative path leads to
  // new/renders, which exists, and wins over the absolute one. In alone there is no renders
  // folder, and without a project path there is nothing to start from, so both keep the absolute
  // path. No take.avi is ever written: the folder decides.
  struct Case {
    std::wstring project;
    std::wstring expected;
  } cases[] = {
      {Path("new/project.set"), Path("new/renders/take.avi")},
      // Without the output folder beside the moved project the stored absolute path stays.
      {Path("alone/project.set"), Path("old/renders/take.avi")},
      {L"", Path("old/renders/take.avi")},
  };
  for (const Case& c : cases) {
    CBaseFileWritterGraph restored(nullptr);
    Load(restored, xml, c.project);
    ASSERT_NE(restored.GetFileName(), nullptr);
    EXPECT_EQ(std::wstring(restored.GetFileName()), c.expected) << c.project;
  }
  // A relative path stored with '\' is read too.
  CBaseFileWritterGraph restored(nullptr);
  // The absolute path leads nowhere, so the expected name can only come from the relative one.
  Load(restored, L"<Output><File RelPath=\"renders\\take.avi\">/nowhere/take.avi</File></Output>",
       Path("new/project.set"));
  EXPECT_EQ(std::wstring(restored.GetFileName()), Path("new/renders/take.avi"));
}

TEST_F(FileWriterGraphTest, StoredPathReadsBackAsItWasSaved) {
  std::filesystem::create_directories(m_dir.Path("set/out"));
  const std::wstring project = Path("set/project.set");
  // Both spellings mean set/out/clip.mp4: one has "." parts, even after the file name, the other a
  // doubled slash and a detour through set/x, a folder that does not exist.
  for (const std::wstring& stored : {Path("set/out/./clip.mp4/."), Path("set/x/../out//clip.mp4")}) {
    SCOPED_TRACE(std::string(stored.begin(), stored.end()));
    CBaseFileWritterGraph first(nullptr);
    Load(first, L"<Output><File>" + stored + L"</File></Output>", project);
    const std::wstring xml = Save(first, project);
    CBaseFileWritterGraph second(nullptr);
    Load(second, xml, project);
    EXPECT_EQ(std::wstring(second.GetFileName()), Path("set/out/clip.mp4"));
    // Saving again must give the very same text, so a project does not change by being opened and
    // saved.
    EXPECT_EQ(Save(second, project), xml);
  }
  // A relative path too long for any path is not followed.
  CBaseFileWritterGraph tooLong(nullptr);
  Load(tooLong, L"<Output><File RelPath=\"" + std::wstring(300, L'y') + L".mp4\">/nowhere/clip.mp4</File></Output>",
       project);
  EXPECT_EQ(std::wstring(tooLong.GetFileName()), L"/nowhere/clip.mp4");
  // A path naming a folder gets no relative path, and a relative path naming one is not followed.
  for (const std::wstring& xml : {L"<Output><File>" + Path("set/out/") + L"</File></Output>",
                                  std::wstring(L"<Output><File RelPath=\"../\"/></Output>")}) {
    // The first text names the folder set/out. The second leads from set up to m_dir and has no
    // absolute path to fall back on. Neither names a file, so the saved element must lack RelPath,
    // and a second round must change nothing.
    CBaseFileWritterGraph first(nullptr);
    Load(first, xml, project);
    const std::wstring saved = Save(first, project);
    EXPECT_EQ(Child(saved, L"File", L"RelPath"), L"<missing>") << saved;
    CBaseFileWritterGraph second(nullptr);
    Load(second, saved, project);
    EXPECT_EQ(Save(second, project), saved);
  }
}

TEST_F(FileWriterGraphTest, FrameDurationSurvivesRepeatedSaves) {
  // Durations whose milliseconds are stored a hair below their value (66.3333 reads as 663332.99...).
  for (LONGLONG frameTime : {663333LL, 333333LL, 416667LL, 1LL}) {
    SCOPED_TRACE(frameTime);
    CBaseFileWritterGraph graph(nullptr);
    graph.SetAvgFrameTime(frameTime);
    // Each round saves what the one before restored, so a loss would not stay hidden. Cutting off
    // the fraction when reading would turn 663333 into 663332, so the value has to be rounded.
    for (int round = 0; round < 3; ++round) {
      const std::wstring xml = Save(graph, L"");
      CBaseFileWritterGraph restored(nullptr);
      Load(restored, xml, L"");
      EXPECT_EQ(restored.GetAvgFrameTime(), frameTime);
      graph.SetAvgFrameTime(restored.GetAvgFrameTime());
    }
  }
}

TEST_F(FileWriterGraphTest, ValuesNoOutputCanHaveAreRefusedWhenRead) {
  // The numbers are those expected after loading into a graph set to 320x240 and 400000, so a row
  // that repeats them had nothing usable. A rate of 30 gives 10000000 / 30 = 333333. A duration of
  // 33.3667 ms gives 333667 and wins over a rate beside it. 0.000010 ms is a tenth of a unit and
  // is refused. One bad dimension refuses both: a width of 0 also discards the height of 1080.
  struct Case {
    const wchar_t* xml;
    LONGLONG frameTime;
    int width;
    int height;
  } cases[] = {
      {L"<Output/>", 400000, 320, 240},
      {L"<Output><FPS>30</FPS></Output>", 333333, 320, 240},
      {L"<Output><AvgFrameTime>33.366700</AvgFrameTime></Output>", 333667, 320, 240},
      {L"<Output><FPS>25</FPS><AvgFrameTime>33.366700</AvgFrameTime></Output>", 333667, 320, 240},
      {L"<Output><FPS>0</FPS><AvgFrameTime>0.000000</AvgFrameTime></Output>", 400000, 320, 240},
      {L"<Output><AvgFrameTime>0.000010</AvgFrameTime></Output>", 400000, 320, 240},
      {L"<Output><FPS>-5</FPS><AvgFrameTime>-40.000000</AvgFrameTime></Output>", 400000, 320, 240},
      // A rate whose frame time would be below one unit.
      {L"<Output><FPS>10000000</FPS></Output>", 1, 320, 240},
      {L"<Output><FPS>10000001</FPS></Output>", 400000, 320, 240},
      {L"<Output><FPS>2147483647</FPS></Output>", 400000, 320, 240},
      {L"<Output><Width>1920</Width><Height>1080</Height></Output>", 400000, 1920, 1080},
      {L"<Output><Width>0</Width><Height>1080</Height></Output>", 400000, 320, 240},
      {L"<Output><Width>100000</Width><Height>1080</Height></Output>", 400000, 320, 240},
      {L"<Output><Width>-640</Width><Height>-480</Height></Output>", 400000, 320, 240},
  };
  for (const Case& c : cases) {
    CBaseFileWritterGraph graph(nullptr);
    graph.SetSize(320, 240);
    // 25 frames a second make 10000000 / 25 = 400000 units. The rate after it would come to less
    // than one unit, so it must leave this value in place.
    graph.SetFrameRate(25);
    graph.SetFrameRate(10000001);  // refused as well
    Load(graph, c.xml, L"");
    EXPECT_EQ(graph.GetAvgFrameTime(), c.frameTime) << c.xml;
    EXPECT_EQ(graph.GetWidth(), c.width) << c.xml;
    EXPECT_EQ(graph.GetHeight(), c.height) << c.xml;
    // The next save divides by the frame duration.
    EXPECT_NE(Save(graph, L""), L"") << c.xml;
  }
}
