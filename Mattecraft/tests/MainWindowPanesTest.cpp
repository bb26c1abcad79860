// The task bar of the main window with its eleven panes, as the operator sees and drives them.
#include "ProgramTestSupport.h"

using namespace mctest;

namespace {

// The expanded state of each pane stored in the settings file ("Panes" group).
std::map<std::string, bool> SavedPanes(const fs::path& settings) {
  std::map<std::string, bool> panes;
  const std::string text = ReadFile(settings);
  const size_t begin = text.find("<Panes>"), end = text.find("</Panes>");
  if (begin == std::string::npos || end == std::string::npos) return panes;
  static const std::regex flag(R"re(<(\w+)>(true|false|1|0)</\1>)re");
  const std::string group = text.substr(begin, end - begin);
  for (std::sregex_iterator it(group.begin(), group.end(), flag), last; it != last; ++it)
    panes[(*it)[1]] = (*it)[2] == "true" || (*it)[2] == "1";
  return panes;
}

// Closes the main window with Alt+F4, answers "Quit Mattecraft?" with Yes and the save question with
// saveAnswer.
void Quit(Program& program, Input& input, const ScreenWindow& main, KeySym saveAnswer) {
  input.PointAt(main);
  input.Key(XK_F4, {XK_Alt_L});
  ASSERT_TRUE(AnswerCloseQuestions(input, saveAnswer, "mattecraft-panes"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}

}  // namespace

// First start: the Scene, source and Output panes open, the others closed; the View menu holds no
// "&Lights" (whose mnemonic would otherwise share "l" with "Co&llapse all") and its items toggle panes,
// whose states the settings keep.
// (Started with a scene: the window takes the operator's input once a scene was loaded.)
TEST_F(MattecraftProcessTest, PanesOnFirstStartAndTheViewMenu) {
  RegisterFilters();
  Input input;
  ASSERT_TRUE(input.Ready());
  const fs::path project = MakeStudioProject(false);
  const std::string scene = "/scene:" + (project.parent_path() / "Studio/Studio.scene").string();
  {
    Program program(home_, {scene});
    ASSERT_TRUE(program.Started());
    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930, std::chrono::seconds(60)));
    EXPECT_TRUE(WaitForPreview(main, true, "mattecraft-panes-first-start.png"));
    Photograph(main, "mattecraft-panes-first-start.png");
    input.PointAt(main);
    input.Key(XK_v, {XK_Alt_L});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Photograph(main, "mattecraft-view-menu.png");
    input.Key(XK_Escape);
    input.Key(XK_Escape);
    Quit(program, input, main, XK_n);
  }
  const std::map<std::string, bool> first = {
      {"Scene", true},      {"ASource", true}, {"BSource", true},  {"CSource", true},     {"Output", true},
      {"Chromakey", false}, {"Lights", false}, {"Objects", false}, {"Shadows", false},    {"Colors", false},
      {"Camera", false},    {"Background", false}, {"Overlay", false}};
  EXPECT_EQ(first, SavedPanes(SettingsFile()));

  {
    Program program(home_, {scene});
    ASSERT_TRUE(program.Started());
    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930, std::chrono::seconds(60)));
    ASSERT_TRUE(WaitForPreview(main, true, "mattecraft-panes-scene.png"));
    for (KeySym item : {XK_l, XK_g}) {  // "Co&llapse all", then "Back&ground"
      input.PointAt(main);
      input.Key(XK_v, {XK_Alt_L});
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      input.Key(item);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    Photograph(main, "mattecraft-panes-background-only.png");
    Quit(program, input, main, XK_n);
  }
  std::map<std::string, bool> second = first;
  for (auto& pane : second) pane.second = pane.first == "Background";
  EXPECT_EQ(second, SavedPanes(SettingsFile()));
}
