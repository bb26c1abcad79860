// The program as the operator starts it, driven with keys and clicks.
#include "ProgramTestSupport.h"

using namespace mctest;

// With the filter library installed the main window comes up without a message; "MCQUIT" from another
// process ends it at once, with no question and without saving the settings.
TEST_F(MattecraftProcessTest, TheMainWindowAppearsAndQuitsOnMcquit) {
  RegisterFilters();
  Program program(home_);
  ASSERT_TRUE(program.Started());
  // The splash (600 x 320, drawn by the program) comes first, then the main window (at least 930 x 540).
  ScreenWindow splash;
  ASSERT_TRUE(WaitForWindow("mattecraft", &splash, 600));
  if (splash.width == 600) {
    // It stays 5 s; the X server may show it black until its first picture arrives.
    QRgb floor = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
         floor != qRgb(0x10, 0xB0, 0x40) && std::chrono::steady_clock::now() < end;) {
      QImage picture = Photograph(splash, "mattecraft-splash.png");
      ASSERT_FALSE(picture.isNull());
      floor = picture.pixel(300, 300) | 0xFF000000;
    }
    EXPECT_EQ(qRgb(0x10, 0xB0, 0x40), floor) << "the studio floor";
  }
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930));
  EXPECT_GE(main.height, 540);
  // The caption, the menu bar ("File Edit View Tools Help") and the controls are on the screen.
  int dark = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       dark <= 40 && std::chrono::steady_clock::now() < end;) {
    QImage shot = Photograph(main, "mattecraft-main.png");
    ASSERT_FALSE(shot.isNull());
    dark = 0;
    for (int y = 28; y < 44; ++y)
      for (int x = 5; x < 200; ++x) dark += qGray(shot.pixel(x, y)) < 80;
    // The controls too: without a scene the preview's grey placeholder fills the upper right.
    int preview = 0;
    for (int y = 100; y < 400; y += 10)
      for (int x = main.width / 2; x < main.width - 40; x += 10) preview += qGray(shot.pixel(x, y)) == 0xA9;
    if (preview < 500) dark = 0;
    if (dark <= 40) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_GT(dark, 40);
  EXPECT_TRUE(WindowsTitled("Mattecraft").empty()) << "no message box";

  // The start may have stored a changed codec list; quitting writes nothing more.
  const std::string before = fs::exists(SettingsFile()) ? ReadFile(SettingsFile()) : std::string();
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(20)));
  EXPECT_EQ(before, fs::exists(SettingsFile()) ? ReadFile(SettingsFile()) : std::string())
      << "quitting saves no settings";
}

// Without the filter library the program says so and stays open.
TEST_F(MattecraftProcessTest, AMissingFilterLibraryIsReported) {
  Program program(home_);
  ASSERT_TRUE(program.Started());
  ScreenWindow box;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &box));
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930));
  Photograph(box, "mattecraft-missing-filters.png");
  EXPECT_LT(box.width, main.width);
  EXPECT_EQ(-1, program.WaitExit(std::chrono::milliseconds(200))) << "the program stays open";
}

// A project named on the command line opens at start: its name is in the title and the preview shows
// the rendered set. Then the operator's keys drive the commands, each checked by what it leaves behind.
TEST_F(MattecraftProcessTest, TheOperatorsCommandsOnAProjectFromTheCommandLine) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  Program program(home_, {"/file:" + project.string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  Input input;
  ASSERT_TRUE(input.Ready()) << "the X server's test extension";

  // The preview (right of the panes, above the bottom bar) shows the set, not its grey placeholder.
  EXPECT_TRUE(WaitForPreview(main, true, "mattecraft-project.png")) << "the rendered set (mattecraft-project.png)";

  input.PointAt(main);
  const std::string opened = ReadFile(project);
  struct Step {
    const char* name;
    KeySym key;
    std::initializer_list<KeySym> modifiers;
  };
  auto run = [&](const Step& step) {
    input.PointAt(main);
    input.Key(step.key, step.modifiers);
  };
  // Save: the opened project had no thumbnail, so it counts as changed and Ctrl+S writes it with one.
  run({"save", XK_s, {XK_Control_L}});
  ASSERT_TRUE(WaitForChange(project, opened)) << "Ctrl+S saved the project";
  EXPECT_NE(std::string::npos, ReadFile(project).find("<Thumbnail")) << "saved with its thumbnail";
  const std::string saved = ProjectWithoutThumbnail(project);

  // Each save below is waited for by the change of the file.
  auto savedContent = [&]() {
    const std::string last = ReadFile(project);
    run({"save", XK_s, {XK_Control_L}});
    WaitForChange(project, last, std::chrono::seconds(10));
    return ProjectWithoutThumbnail(project);
  };
  // A step along the time line, then W moves the camera into a key frame there.
  run({"next frame", XK_Right, {}});
  run({"camera forward", XK_w, {}});
  const std::string moved = savedContent();
  EXPECT_NE(saved, moved) << "the key frame was stored";

  run({"undo", XK_z, {XK_Control_L}});
  const std::string undone = savedContent();
  EXPECT_EQ(saved, undone) << "Ctrl+Z took the key frame back";

  run({"redo", XK_y, {XK_Control_L}});
  const std::string redone = savedContent();
  EXPECT_EQ(moved, redone) << "Ctrl+Y put it again";

  // An angle typed into the heading field turns the camera: the move tool's button (M) switches the
  // fields to heading, pitch and bank; 30 degrees of heading land in the camera's key frame one frame
  // (40 ms) in, where W made it, while the key frame at 0 stays unturned.
  // The field then shows the new heading at once, so typing 30 again turns nothing more.
  input.Click(main, 228, 540);
  auto typeHeading = [&] {
    input.Click(main, 290, 540);
    input.Key(XK_End);
    for (int i = 0; i < 8; ++i) input.Key(XK_BackSpace);
    input.Key(XK_3);
    input.Key(XK_0);
    input.Key(XK_Return);
  };
  typeHeading();
  Photograph(main, "mattecraft-angle.png");
  typeHeading();
  const std::string turned = savedContent();
  const size_t scene = turned.find("<Animation Name=\"Scene\"");
  ASSERT_NE(std::string::npos, scene);
  auto rotationAt = [&](const std::string& time) {
    const size_t key = turned.find("<Key Time=\"" + time + "\">", scene);
    const size_t rotation = key == std::string::npos ? key : turned.find("<Rotation w=\"", key);
    return rotation == std::string::npos ? -2.0 : std::stod(turned.substr(rotation + 13));
  };
  const std::string camera = turned.substr(scene, turned.find("</Animation>", scene) - scene);
  EXPECT_NEAR(std::cos(15.0 * M_PI / 180.0), rotationAt("0.040000"), 1e-3) << "a 30 degree turn:\n" << camera;
  EXPECT_EQ(1.0, rotationAt("0.000000")) << camera;

  // Closing with unsaved work: "Quit Mattecraft?" first, then the save question; No leaves the file.
  run({"camera forward", XK_w, {}});
  const std::string last = ReadFile(project);
  run({"exit", XK_F4, {XK_Alt_L}});
  ASSERT_TRUE(AnswerCloseQuestions(input, XK_n, "mattecraft"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
  EXPECT_EQ(last, ReadFile(project)) << "No saves nothing";
}

// "MCQUIT" asks nothing, but unsaved work goes into the recovery backup first, and the next start
// offers it.
TEST_F(MattecraftProcessTest, McquitKeepsUnsavedWorkForRecovery) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();  // without a thumbnail it opens as changed
  {
    Program program(home_, {"/file:" + project.string()});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", nullptr, 930, std::chrono::seconds(60)));
    EXPECT_EQ(0, Broadcast("MCQUIT"));
    ASSERT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
  }
  std::vector<fs::path> backups;
  for (auto& entry : fs::recursive_directory_iterator(home_ / ".local/share/Mattecraft/Recovery"))
    if (entry.path().filename() == "Backup.tmp") backups.push_back(entry.path());
  ASSERT_EQ(1u, backups.size());
  EXPECT_NE(std::string::npos, ReadFile(backups.front()).find("Studio.scene")) << "the project's scene";

  Program next(home_);
  ASSERT_TRUE(next.Started());
  ScreenWindow offer;
  EXPECT_TRUE(WaitForWindow("Mattecraft Recovery", &offer, 0, std::chrono::seconds(60)));
  Photograph(offer, "mattecraft-recovery-offer.png");
}

// A scene named on the command line opens into a new project; New project closes it again.
TEST_F(MattecraftProcessTest, ASceneFromTheCommandLineAndNewProject) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  Program program(home_, {"/scene:" + (project.parent_path() / "Studio/Studio.scene").string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930, std::chrono::seconds(60)));
  EXPECT_TRUE(WaitForPreview(main, true, "mattecraft-scene.png")) << "the scene in the preview";
  Input input;
  ASSERT_TRUE(input.Ready());
  // The opened scene is unsaved work: New asks first; No discards it.
  input.PointAt(main);
  input.Key(XK_n, {XK_Control_L});
  ScreenWindow question;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &question)) << "the save question";
  input.PointAt(question);
  input.Key(XK_n);
  EXPECT_TRUE(WaitForPreview(main, false, "mattecraft-new.png")) << "the scene is closed";
  // Without a scene nothing renders, and the window still answers the keyboard: Alt+V drops the View
  // menu, a light list over the dark panes.
  input.PointAt(main);
  input.Key(XK_v, {XK_Alt_L});
  int light = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       light < 300 && std::chrono::steady_clock::now() < end;) {
    QImage shot = Photograph(main, "mattecraft-view-menu-without-scene.png");
    light = 0;
    for (int y = 60; y < 340; y += 4)
      for (int x = 110; x < 270; x += 4) light += qGray(shot.pixel(x, y)) > 200;
    if (light < 300) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_GE(light, 300) << "the View menu did not open";
  // The first Escape closes the list, the second leaves the menu bar.
  input.Key(XK_Escape);
  input.Key(XK_Escape);
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}


// Space plays the project; the end of its main source's clip (3 s) ends the preview by itself, after
// which the project can be saved again (saving is not offered while the preview runs).
TEST_F(MattecraftProcessTest, TheEndOfTheMainSourceEndsThePreview) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();  // without a thumbnail it opens as changed
  Program program(home_, {"/file:" + project.string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  EXPECT_TRUE(WaitForPreview(main, true, "mattecraft-play.png"));
  Input input;
  ASSERT_TRUE(input.Ready());
  const std::string opened = ReadFile(project);
  input.PointAt(main);
  input.Key(XK_space);
  input.Key(XK_s, {XK_Control_L});
  EXPECT_FALSE(WaitForChange(project, opened, std::chrono::seconds(1))) << "no save while the preview runs";

  bool saved = false;
  for (int i = 0; i < 30 && !saved; ++i) {
    input.PointAt(main);
    input.Key(XK_s, {XK_Control_L});
    saved = WaitForChange(project, opened, std::chrono::seconds(1));
  }
  EXPECT_TRUE(saved) << "the preview ended with the main source";
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}
