// The task bar of the main window with its eleven panes, as the operator sees and drives them.
#include "ProgramTestSupport.h"

#include <QRect>

#include <X11/Xutil.h>

#include <functional>
#include <map>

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

// Waits (bounded) until the condition holds.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  for (auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

// Whether the bar shows the pane (0 the first) open and every pane above it closed: each header's sign
// ("+" closed, "-" open) sits at x 9-15 of its middle row, 57 + 20 * index with the panes above closed.
bool OnlyPaneOpen(const QImage& shot, int pane) {
  auto dark = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 80; };
  for (int i = 0; i <= pane; ++i) {
    const int y = 57 + 20 * i;
    if (!dark(9, y) || !dark(15, y) || dark(12, y - 3) != (i < pane)) return false;
  }
  return true;
}

// Whether a shown pop-up window of the program (a drop-down list, a menu) covers the point of the main window;
// without a point, whether any is shown.
bool PopupAt(const ScreenWindow& main, int x = -1, int y = -1) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || !a.override_redirect) continue;
      XClassHint hint{};
      if (!XGetClassHint(display, children[i], &hint)) continue;
      const bool ours = hint.res_class && std::string(hint.res_class) == "mattecraft";
      XFree(hint.res_name);
      XFree(hint.res_class);
      found = ours && (x < 0 || (main.x + x >= a.x && main.x + x < a.x + a.width && main.y + y >= a.y &&
                                 main.y + y < a.y + a.height));
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

// Opens the View menu with Alt+V, waits until it shows (photographed when named), types the keys and waits
// until the menu is gone.
void ViewMenu(Input& input, const ScreenWindow& main, std::initializer_list<KeySym> keys, const std::string& photo = "") {
  input.PointAt(main, main.width - 40, main.height - 100);
  input.Key(XK_v, {XK_Alt_L});
  EXPECT_TRUE(WaitUntil([&] { return PopupAt(main); })) << "the View menu opens";
  if (!photo.empty()) Photograph(main, photo);
  for (KeySym key : keys) input.Key(key);
  EXPECT_TRUE(WaitUntil([&] { return !PopupAt(main); })) << "the View menu closes";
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
    ViewMenu(input, main, {XK_Escape, XK_Escape}, "mattecraft-view-menu.png");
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
    for (KeySym item : {XK_l, XK_g}) ViewMenu(input, main, {item});  // "Co&llapse all", then "Back&ground"
    EXPECT_TRUE(WaitUntil([&] { return OnlyPaneOpen(Photograph(main, "mattecraft-panes-background-only.png"), 7); }))
        << "Background, the eighth pane, open alone";
    Quit(program, input, main, XK_n);
  }
  std::map<std::string, bool> second = first;
  for (auto& pane : second) pane.second = pane.first == "Background";
  EXPECT_EQ(second, SavedPanes(SettingsFile()));
}

namespace {

// Places in the main window (its top-left corner at 0,0) of the panes' controls while every other pane is
// closed: the bar's headers are 20 pixels high from y = 48.
struct At {
  int x, y;
};
const At kOutputType{182, 250}, kOutputSize{182, 223};   // Output, the sixth pane
const At kShadowOn{45, 201};                              // Shadows, the seventh
const At kSaturationLeft{113, 374};                       // Color Correction, the tenth
const At kDeskEntry{40, 299}, kVideoPlaneEntry{60, 331};  // Objects, the eleventh
const At kSourceBBrowse{299, 160};                        // B Source, the fourth

// Closes every pane, then opens the one whose View item the keys choose, and waits until the bar shows it
// open: the clicks that follow aim at its controls.
void OpenOnly(Input& input, const ScreenWindow& main, std::initializer_list<KeySym> item, int pane) {
  ViewMenu(input, main, {XK_l});
  ViewMenu(input, main, item);
  EXPECT_TRUE(WaitUntil([&] { return OnlyPaneOpen(Photograph(main, "mattecraft-panes-bar.png"), pane); }))
      << "pane " << pane << " open alone";
}

// Opens the combo box's list with a click, chooses its last item with End and Return, and waits until the
// list is gone.
void ChooseLast(Input& input, const ScreenWindow& main, At box) {
  input.Click(main, box.x, box.y);
  EXPECT_TRUE(WaitUntil([&] { return PopupAt(main, box.x, box.y + 20); })) << "the list drops below " << box.y;
  input.Key(XK_End);
  input.Key(XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return !PopupAt(main, box.x, box.y + 20); })) << "Return closes the list";
}

void ClickAt(Input& input, const ScreenWindow& main, At at) {
  input.Click(main, at.x, at.y);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The preview after the renderer has drawn a few frames.
QImage Settled(const ScreenWindow& main, const std::string& name) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return Photograph(main, name);
}

// Photographs the window until the picture shows what is wanted (bounded); the last photograph.
QImage SettledOn(const ScreenWindow& main, const std::string& name, const std::function<bool(const QImage&)>& wanted) {
  QImage shot;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
    shot = Photograph(main, name);
    if (wanted(shot) || std::chrono::steady_clock::now() >= end) return shot;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

int CountIn(const QImage& shot, QRect area, const std::function<bool(QRgb)>& wanted) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) count += wanted(shot.pixel(x, y));
  return count;
}

bool Dark(QRgb c) { return qGray(c) < 45; }
bool Orange(QRgb c) { return qRed(c) > 150 && qRed(c) - qBlue(c) > 60; }

}  // namespace

// The panes drive the renderer through the main window: each input below is made with the mouse and
// keys, shows in the keyed preview where it changes the picture, and lands in the saved project.
TEST_F(MattecraftProcessTest, PaneInputsReachThePreviewAndTheProject) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  // Source B's file is typed into the file dialog: a path of small letters.
  const fs::path clips = fs::path("/tmp") / ("mcpanes" + std::to_string(getpid()));
  fs::create_directories(clips);
  fs::copy_file(project.parent_path() / "presenter.mp4", clips / "clipb.mp4", fs::copy_options::overwrite_existing);
  struct RemoveClips {
    fs::path path;
    ~RemoveClips() { fs::remove_all(path); }
  } removeClips{clips};

  Program program(home_, {"/file:" + project.string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "mattecraft-panes-project.png"));
  Input input;
  ASSERT_TRUE(input.Ready());
  auto save = [&]() {
    const std::string before = ReadFile(project);
    input.PointAt(main, main.width - 40, main.height - 100);
    input.Key(XK_s, {XK_Control_L});
    EXPECT_TRUE(WaitForChange(project, before));
    return ProjectWithoutThumbnail(project);
  };

  // Output: the last type (Matroska) and the last size (320 x 240), each chosen from its list.
  OpenOnly(input, main, {XK_o}, 5);
  for (At box : {kOutputType, kOutputSize}) ChooseLast(input, main, box);
  Photograph(main, "mattecraft-panes-output.png");
  std::string saved = save();
  EXPECT_NE(std::string::npos, saved.find("<Output Type=\"Mkv\">")) << saved;
  EXPECT_NE(std::string::npos, saved.find("<Width>320</Width>\n    <Height>240</Height>")) << saved;

  // Shadows: switched on, source A's shadow darkens the wall beside the presenter.
  OpenOnly(input, main, {XK_s, XK_s, XK_Return}, 6);  // "&Scene Source" shares its mnemonic with "&Shadows"
  const QRect beside(555, 110, 85, 100);
  const int darkBefore = CountIn(Settled(main, "mattecraft-panes-shadow-off.png"), beside, Dark);
  ClickAt(input, main, kShadowOn);
  const int darkAfter = CountIn(SettledOn(main, "mattecraft-panes-shadow-on.png",
                                          [&](const QImage& shot) { return CountIn(shot, beside, Dark) > darkBefore + 150; }),
                                beside, Dark);
  EXPECT_GT(darkAfter, darkBefore + 150) << "the shadow on the wall";

  // Colour correction of the scene: saturation to its least turns the orange desk grey.
  OpenOnly(input, main, {XK_r}, 9);
  const QRect desk(580, 260, 150, 50);
  EXPECT_GT(CountIn(Settled(main, "mattecraft-panes-colour-before.png"), desk, Orange), 3000);

  input.Click(main, kSaturationLeft.x, kSaturationLeft.y);
  EXPECT_EQ(0, CountIn(SettledOn(main, "mattecraft-panes-colour-grey.png",
                                 [&](const QImage& shot) { return CountIn(shot, desk, Orange) == 0; }),
                       desk, Orange))
      << "no orange left";

  // Objects: the video plane cannot be hidden; the desk can.
  OpenOnly(input, main, {XK_j}, 10);
  const QImage withDesk = Settled(main, "mattecraft-panes-objects-before.png");
  for (At entry : {kVideoPlaneEntry, kDeskEntry}) {
    ClickAt(input, main, entry);
    input.Key(XK_space);
  }
  const int deskLike = CountIn(withDesk, desk, [](QRgb c) { return qGray(c) > 140; });
  const QImage withoutDesk = SettledOn(main, "mattecraft-panes-objects-after.png", [&](const QImage& shot) {
    return CountIn(shot, desk, [](QRgb c) { return qGray(c) > 140; }) < deskLike / 4;
  });
  EXPECT_GT(deskLike, 3000);
  EXPECT_LT(CountIn(withoutDesk, desk, [](QRgb c) { return qGray(c) > 140; }), deskLike / 4) << "the desk is gone";

  // Source B: its file chosen in the file dialog of the pane's browse button.
  OpenOnly(input, main, {XK_b}, 3);
  ClickAt(input, main, kSourceBBrowse);
  ScreenWindow dialog;
  ASSERT_TRUE(WaitForWindow("Open B Source...", &dialog, 0, std::chrono::seconds(20)));
  input.PointAt(dialog);
  for (char c : (clips / "clipb.mp4").string()) input.Key(static_cast<KeySym>(c));
  Photograph(dialog, "mattecraft-panes-source-b-dialog.png");
  // A Return the name field's completion takes opens the clip's folder and leaves the clip's name in the
  // field: the next Return opens the clip.
  for (int press = 0; press < 3 && !WindowsTitled("Open B Source...").empty(); ++press) {
    input.Key(XK_Return);
    WaitUntil([] { return WindowsTitled("Open B Source...").empty(); }, std::chrono::seconds(10));
  }
  EXPECT_TRUE(WindowsTitled("Open B Source...").empty()) << "the file dialog closes";
  Settled(main, "mattecraft-panes-source-b.png");

  saved = save();
  struct Expect {
    const char* what;
    std::regex pattern;
  } expects[] = {
      {"shadow on", std::regex(R"re(<Shadows>\s*<Enabled>true</Enabled>)re")},
      {"scene desaturated", std::regex(R"re(<Quality>\d+</Quality>\s*<ColorCorrection [^>]*Saturation="-(9\d|100)")re")},
      {"desk hidden", std::regex(R"re(<Object Name="Desk" Visible="false")re")},
      {"video plane shown", std::regex(R"re(<Object Name="VideoASource\w*" Visible="true")re")},
      {"source B", std::regex(R"re(clipb\.mp4" Name="VideoTextureB" Texture="VideoBSource")re")},
  };
  for (const Expect& e : expects) EXPECT_TRUE(std::regex_search(saved, e.pattern)) << e.what << "\n" << saved;

  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}
