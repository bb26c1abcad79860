/*
 * Checks that a project saved by one renderer is read by another with nothing lost, and what the
 * reader does with incomplete or odd files. Each test works in a temporary folder: it saves or
 * hand-writes a .set file, loads it into a RecordingRendering and compares the renderer's state or
 * the text of a further save. Renderers that load scenes are kept from overlapping, by blocks or
 * by CloseScene, because only one engine may exist at a time.
 */
#include "RenderingTestSupport.h"

#include <Rendering/Animation.h>
#include <Rendering/ProjectLoadingCallback.h>
#include <Rendering/VideoTextureStream.h>

#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace RenderingTest;

namespace {

// Times are counted in units of 100 ns, so a Start of "1.5" in a file is expected back as
// 15000000.
const LONGLONG kSecond = 10000000;

// Widens byte by byte, which is right for plain ASCII only, so the paths and names passed here
// must be ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The steps of a load, in the order they were reported.
struct StageLog : CProjectLoadingCallback {
  // One string holds the whole sequence, so a single comparison catches a missing, repeated or
  // misplaced step. Each step but the last ends in a space.
  std::string steps;
  void InitializingGraphicsEngine() override { steps += "engine "; }
  void StartedProjectLoad() override { steps += "project "; }
  void StartedLoad(Stage::StageScene*) override { steps += "scene "; }
  void FinishedLoad(Stage::StageScene*, bool) override { steps += "scene-done "; }
  void LoadingVideoStreams() override { steps += "streams "; }
  void LoadingAnimationSettings() override { steps += "animations "; }
  void LoadingOutputSettings() override { steps += "output "; }
  void FinishedProjectLoad() override { steps += "finished"; }
};

}  // namespace

TEST(RenderingProject, SaveLoadSaveGivesTheSameFile) {
  TempDir dir;
  WriteMarkerSet(dir);
  std::string first;
  {
    RecordingRendering rendering;
    rendering.SetSize(800, 450);
    ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
    rendering.SetOutputType(8);
    ASSERT_TRUE(rendering.SelectAnimation("Scene"));
    CAnimation* scene = rendering.GetCurrentAnimation();
    // The rendering thread draws meanwhile: a key frame changes only under the cycle lock.
    EnterCriticalSection(rendering.GetCycleLock());
    // The result is kept and asserted only after the unlock: a failed ASSERT returns from the test
    // at once and would leave the cycle lock held.
    const HRESULT set = scene->SetKeyFrame(kSecond / 2, Ogre::Vector3(1, 2, 3), Ogre::Quaternion::IDENTITY);
    LeaveCriticalSection(rendering.GetCycleLock());
    ASSERT_EQ(set, S_OK);
    CColorsInfo colors;
    colors.Red = 10;
    colors.Saturation = -40;
    ASSERT_EQ(rendering.SetColors(&colors), S_OK);
    rendering.UpdateThumbnail();
    ASSERT_EQ(rendering.SaveProject(dir.WideFile("first.set").c_str(), TRUE), S_OK);
    first = ReadAll(dir.File("first.set"));
  }
  EXPECT_NE(first.find("<Thumbnail>"), std::string::npos);
  EXPECT_NE(first.find("Type=\"Mts\""), std::string::npos);
  EXPECT_NE(first.find("RelPath=\"./marker.scene\""), std::string::npos) << first;
  EXPECT_NE(first.find("Start=\"-0.000000\""), std::string::npos) << "the unset range is a negative zero";

  RecordingRendering again;
  StageLog stages;
  again.SetLoadingCallback(&stages);
  ASSERT_EQ(again.Load(dir.WideFile("first.set").c_str()), S_OK);
  // stages is declared after the renderer and so is destroyed before it; without this call the
  // renderer would keep a pointer to a dead object.
  again.SetLoadingCallback(nullptr);
  EXPECT_EQ(stages.steps, "project engine scene scene-done streams animations output finished");
  EXPECT_TRUE(again.IsSceneLoaded());
  EXPECT_EQ(again.GetWidth(), 800);
  EXPECT_EQ(again.GetHeight(), 450);
  EXPECT_EQ(again.GetOutputType(), 8);
  const CColorsInfo colors = again.CopyColors();
  EXPECT_EQ(colors.Red, 10) << "the scene's colour correction is kept";
  EXPECT_EQ(colors.Saturation, -40);
  CAnimation* scene = again.FindAnimation("Scene");
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->FindKeyFrame(kSecond / 2), nullptr);
  EXPECT_TRUE(scene->FindKeyFrame(kSecond / 2)->getTranslate().positionEquals(Ogre::Vector3(1, 2, 3)));
  int keyFrameMessages = 0;
  for (const auto& m : again.Messages()) keyFrameMessages += m.first == WM_KEYFRAME_CHANGED;
  EXPECT_EQ(keyFrameMessages, 3) << "one per key frame: the plane's at 0, the camera's at 0 and 0.5 s";
  ASSERT_NE(again.GetThumbnailText(), nullptr);
  ASSERT_EQ(again.SaveProject(dir.WideFile("second.set").c_str(), TRUE), S_OK);
  std::string second = ReadAll(dir.File("second.set"));
  // The comparison covers the thumbnail text and the scene's relative path as well; the path can
  // be equal only because both files lie in the same folder.
  EXPECT_EQ(first, second);

  // Without the thumbnail flag no "Thumbnail" is written, and a load of that file has no thumbnail text.
  ASSERT_EQ(again.SaveProject(dir.WideFile("bare.set").c_str(), FALSE), S_OK);
  EXPECT_EQ(ReadAll(dir.File("bare.set")).find("Thumbnail"), std::string::npos);
  again.CloseScene(TRUE);  // one engine at a time
  RecordingRendering bare;
  ASSERT_EQ(bare.Load(dir.WideFile("bare.set").c_str()), S_OK);
  EXPECT_EQ(bare.GetThumbnailText(), nullptr);
}

TEST(RenderingProject, MovedProjectFindsItsSceneThroughTheRelativePath) {
  TempDir root;
  const std::string before = root.File("before");
  std::filesystem::create_directories(before + "/set");
  // Serves as the source of the two copies below: WriteMarkerSet writes into a TempDir's own
  // folder, while this test needs the scene in before/set.
  TempDir unused;
  {
    RecordingRendering rendering;
    // The set lives in a sub-folder of the project's folder.
    WriteMarkerSet(unused);
    std::filesystem::copy(unused.File("marker.scene"), before + "/set/marker.scene");
    std::filesystem::copy(unused.File("marker.material"), before + "/set/marker.material");
    ASSERT_TRUE(rendering.LoadScene(Wide(before + "/set/marker.scene").c_str()));
    ASSERT_EQ(rendering.SaveProject(Wide(before + "/project.set").c_str(), FALSE), S_OK);
  }
  const std::string after = root.File("after");
  // The whole folder moves, so the scene still lies at set/marker.scene as seen from project.set,
  // while its former full path is dead. The ASSERT below makes sure of that, so a load that
  // succeeds cannot have used the old place.
  std::filesystem::rename(before, after);
  ASSERT_FALSE(std::filesystem::exists(before + "/set/marker.scene"));

  RecordingRendering moved;
  ASSERT_EQ(moved.Load(Wide(after + "/project.set").c_str()), S_OK);
  EXPECT_TRUE(moved.IsSceneLoaded());
}

TEST(RenderingProject, ReaderCases) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* body;
    HRESULT result;
    int outputType;
    LONGLONG renderStart;
  };
  // A renderStart of -1 means that no start was read, an outputType of 0 that the type was left as
  // it was. Starts are in 100 ns units: 0.25 s gives 0.25 * 10000000 = 2500000. The first case
  // does give a range, but without a Scene element it is not taken.
  const Case cases[] = {
      {"no Scene element", "<Rendering Start=\"1.5\"/>", E_FAIL, 0, -1},
      {"missing scene file still reads the rest",
       "<Scene><SceneFile>/nowhere/absent.scene</SceneFile></Scene><Rendering Start=\"1.5\" Stop=\"-0.000000\"/>"
       "<Output Type=\"MTS\"/>",
       S_OK, 8, 15000000},
      {"a range in seconds", "<Scene/><Rendering Start=\"0.25\" Stop=\"2\"/>", S_OK, 0, 2500000},
      {"a range beyond any time is unset", "<Scene/><Rendering Start=\"1e300\" Stop=\"nan\"/>", S_OK, 0, -1},
      {"type word in any case", "<Scene/><Output Type=\"mp4\"/>", S_OK, 4, -1},
      {"Mkv", "<Scene/><Output Type=\"Mkv\"/>", S_OK, 7, -1},
      {"unknown type word leaves the type", "<Scene/><Output Type=\"Tape\"/>", S_OK, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("case.set", std::string("<?xml version=\"1.0\"?><Project>") + c.body + "</Project>");
    RecordingRendering rendering;
    // Set before the load because none of the cases holds a frame rate: another value afterwards
    // would come from the reader.
    rendering.SetFrameRate(25);
    EXPECT_EQ(rendering.Load(dir.WideFile("case.set").c_str()), c.result);
    EXPECT_EQ(rendering.GetFrameRate(), 25) << "reading the output keeps the chosen frame rate";
    EXPECT_FALSE(rendering.IsSceneLoaded());
    EXPECT_EQ(rendering.GetOutputType(), c.outputType);
    // Without sources the duration is 0: only a start read from the file is reported.
    EXPECT_EQ(rendering.GetRenderStart(), c.renderStart);
  }
  // A scene file that exists but does not load fails the project.
  dir.Write("broken.scene", "<scene><nodes><node name=\"a\"><entity name=\"e\" meshFile=\"absent.mesh\"/></node>");
  dir.Write("broken.set", "<?xml version=\"1.0\"?><Project><Scene><SceneFile>" + dir.File("broken.scene") +
                              "</SceneFile></Scene></Project>");
  RecordingRendering rendering;
  EXPECT_EQ(rendering.Load(dir.WideFile("broken.set").c_str()), E_FAIL);
}

namespace {
// The text between the first "<name" and its closing tag, white space between tags dropped.
std::string ElementText(const std::string& file, const std::string& name) {
  const size_t begin = file.find("<" + name), end = file.find("</" + name + ">");
  if (begin == std::string::npos || end == std::string::npos) return std::string();
  // The 3 counts the two characters that open the closing tag and the one that ends it: for
  // Streams that is 7 + 3 = 10 characters, all included in the result.
  std::string text = file.substr(begin, end + name.size() + 3 - begin), out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '>') {
      size_t next = text.find_first_not_of(" \t\r\n", i + 1);
      out += '>';
      // Stepping to next - 1 lets the loop's ++i land on the next tag. White space before ordinary
      // text stays, since it belongs to an element's content.
      if (next != std::string::npos && text[next] == '<') i = next - 1;
      continue;
    }
    out += text[i];
  }
  return out;
}
}  // namespace

// Sources whose clips are missing are reported by their full path and stay in the project as they were
// read: a save writes them back in their places with the main-source mark, until a new stream of the
// same name takes a source's place.
TEST(RenderingProject, SourcesWithMissingClipsAreKeptAsTheyWereRead) {
  TempDir dir;
  // Has no white space between tags because it is compared as text with what ElementText returns.
  // MainStream counts from 0, so 1 marks the second source, B. The Extra element with its escaped
  // ampersand shows whether a source is kept whole.
  const std::string streams =
      "<Streams MainStream=\"1\">"
      "<Source Type=\"ChromaKey\" Node=\"16x9\" Volume=\"80\">"
      "<File RelPath=\"clips/a.mp4\" Name=\"VideoTextureA\" Texture=\"VideoASource\">clips/a.mp4</File>"
      "<Crop Mode=\"Crop\" Left=\"1\" Right=\"2\" Top=\"3\" Bottom=\"4\"/><Trim Start=\"1.500000\" Stop=\"-0.000000\" Loop=\"true\"/>"
      "<ColorKey><Softness>16</Softness><ColorMode>Blue</ColorMode></ColorKey></Source>"
      "<Source><File Name=\"VideoTextureB\" Texture=\"VideoBSource\">/nowhere/b.avi</File><Extra Note=\"kept &amp; all\">text</Extra></Source>"
      "</Streams>";
  dir.Write("missing.set", "<?xml version=\"1.0\"?><Project><Scene/><Rendering Start=\"-0.000000\" Stop=\"-0.000000\"/>" +
                               streams + "<Output Type=\"Mp4\"/></Project>");
  RecordingRendering rendering;
  ASSERT_EQ(rendering.Load(dir.WideFile("missing.set").c_str()), S_OK);
  EXPECT_EQ(rendering.GetStreamAt(0), nullptr) << "nothing plays in their places";
  EXPECT_EQ(rendering.GetMainStream(), nullptr);
  ASSERT_EQ(rendering.errors.size(), 2u);
  EXPECT_NE(rendering.errors[0].find(L"\"" + Wide(dir.File("clips/a.mp4")) + L"\""), std::wstring::npos)
      << "the project folder's file";
  EXPECT_NE(rendering.errors[1].find(L"\"/nowhere/b.avi\""), std::wstring::npos);

  ASSERT_EQ(rendering.SaveProject(dir.WideFile("saved.set").c_str(), FALSE), S_OK);
  EXPECT_EQ(ElementText(ReadAll(dir.File("saved.set")), "Streams"), streams);

  // A new stream of the main source B's name takes its place, as an ordinary source; A stays before it.
  ASSERT_TRUE(rendering.AddStream(
      new CVideoTextureStream(static_cast<IDirect3DProvider*>(&rendering), "VideoTextureB", "VideoBSource")));
  ASSERT_EQ(rendering.SaveProject(dir.WideFile("replaced.set").c_str(), FALSE), S_OK);
  const std::string replaced = ElementText(ReadAll(dir.File("replaced.set")), "Streams");
  // Extra occurred only in B's kept element, so its absence shows that the old element is gone and
  // not written beside the new one.
  EXPECT_EQ(replaced.find("Extra"), std::string::npos) << replaced;
  EXPECT_NE(replaced.find("clips/a.mp4"), std::string::npos) << replaced;
  // A match at position 0 shows two things at once: the Streams tag carries no MainStream
  // attribute, and the first source is A, the ChromaKey one.
  EXPECT_EQ(replaced.find("<Streams><Source Type=\"ChromaKey\""), 0u) << "no main source, A first: " << replaced;
  EXPECT_NE(replaced.find("Name=\"VideoTextureB\""), std::string::npos) << replaced;

  // A new project forgets them.
  rendering.CloseScene(TRUE);
  ASSERT_EQ(rendering.SaveProject(dir.WideFile("closed.set").c_str(), FALSE), S_OK);
  EXPECT_EQ(ReadAll(dir.File("closed.set")).find("<Streams"), std::string::npos);
}
