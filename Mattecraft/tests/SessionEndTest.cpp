// The program ended from outside: asked to close (SIGTERM, as the desktop's session end does), logged out
// by the desktop's session manager, or killed.
// Either way the next start offers the work of the ended run and restores it.
#include "ProgramTestSupport.h"
#include "TestSessionManager.h"

using namespace mctest;

namespace {
std::vector<fs::path> Backups(const fs::path& home) {
  std::vector<fs::path> found;
  const fs::path folder = home / ".local/share/Mattecraft/Recovery";
  if (!fs::exists(folder)) return found;
  for (auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename() == "Backup.tmp") found.push_back(entry.path());
  return found;
}

// Waits (bounded) until a backup of the project exists.
bool WaitForBackup(const fs::path& home, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    for (const fs::path& backup : Backups(home))
      if (ReadFile(backup).find("Studio.scene") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The next start offers the failed run (the recovery dialog); Restore opens its backup: the
// title says so and the preview shows the set again. The start opens the set's scene from the command
// line (the operator opens a file after the crash): a program whose windows paint nothing takes no
// keys or clicks from the X server at present (see README).
void OfferAndRestore(const fs::path& home, const fs::path& scene, const std::string& name) {
  Program next(home, {"/scene:" + scene.string()});
  ASSERT_TRUE(next.Started());
  ScreenWindow offer;
  ASSERT_TRUE(WaitForWindow("Mattecraft Recovery", &offer, 0, std::chrono::seconds(60))) << "the recovery offer";
  // The dialog's first picture may still be on its way to the X server.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Photograph(offer, name + "-offer.png");
  Input input;
  ASSERT_TRUE(input.Ready());
  // "Restore", the default button, right of the middle of the bottom row.
  input.Click(offer, offer.width * 188 / 321, offer.height * 108 / 132);
  // Opening the backup starts a new project first: the opened scene is unsaved work, No drops it.
  ScreenWindow question;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &question, 0, std::chrono::seconds(30))) << "the save question";
  input.PointAt(question);
  input.Key(XK_n);
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set] - recovered", &main, 930, std::chrono::seconds(60)))
      << "the restored project";
  EXPECT_TRUE(WaitForPreview(main, true, name + "-restored.png")) << "the set in the preview (" << name << "-restored.png)";
  EXPECT_EQ(0, Broadcast(home, "MCQUIT"));
  EXPECT_EQ(0, next.WaitExit(std::chrono::seconds(30)));
}
// Starts the program on the project under the session manager and waits for its main window and for its
// registration with the manager (and the first save a manager asks of a new client).
std::unique_ptr<Program> StartUnderSessionManager(const fs::path& home, const fs::path& project,
                                                  TestSessionManager& manager) {
  setenv("SESSION_MANAGER", manager.Address().c_str(), 1);
  auto program = std::make_unique<Program>(home, std::vector<std::string>{"/file:" + project.string()});
  unsetenv("SESSION_MANAGER");
  if (!program->Started()) return nullptr;
  ScreenWindow main;
  if (!WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60))) return nullptr;
  if (!manager.WaitRegistered(std::chrono::seconds(30))) return nullptr;
  bool success = false;
  if (!manager.SaveYourself(SmSaveLocal, false, SmInteractStyleNone, std::chrono::seconds(30), &success))
    return nullptr;
  return program;
}
}  // namespace

// The desktop's logout: the session manager asks the program to save before the session ends (the
// windows hear WM_QUERYENDSESSION and WM_ENDSESSION, the main window backs the project up), then tells it
// to die: the process ends, and the next start offers the backup.
TEST_F(MattecraftProcessTest, LogoutThroughTheSessionManagerLeavesABackupTheNextStartRestores) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();  // without a thumbnail it opens as changed
  TestSessionManager manager;
  ASSERT_FALSE(manager.Address().empty()) << "the session manager could not listen";
  {
    std::unique_ptr<Program> program = StartUnderSessionManager(home_, project, manager);
    ASSERT_TRUE(program) << "the program did not start under the session manager";
    EXPECT_TRUE(Backups(home_).empty()) << "the manager's first save takes no backup";
    bool success = false;
    ASSERT_TRUE(manager.SaveYourself(SmSaveBoth, true, SmInteractStyleAny, std::chrono::seconds(30), &success))
        << "the logout's save was not answered";
    EXPECT_TRUE(success);
    ASSERT_EQ(1u, Backups(home_).size()) << "the save before the logout backed the project up";
    manager.Die();
    EXPECT_EQ(128 + SIGTERM, program->WaitExit(std::chrono::seconds(30))) << "ended at the manager's Die";
  }
  EXPECT_NE(std::string::npos, ReadFile(Backups(home_).front()).find("Studio.scene")) << "the project's scene";
  OfferAndRestore(home_, project.parent_path() / "Studio/Studio.scene", "session-end-logout");
}

// A logout the session manager cancels after the save (another program refused, or the user changed
// their mind) leaves the program running: it still answers the manager, and ends normally when asked.
TEST_F(MattecraftProcessTest, ALogoutTheSessionManagerCancelsLeavesTheProgramRunning) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  TestSessionManager manager;
  ASSERT_FALSE(manager.Address().empty()) << "the session manager could not listen";
  std::unique_ptr<Program> program = StartUnderSessionManager(home_, project, manager);
  ASSERT_TRUE(program) << "the program did not start under the session manager";
  bool success = false;
  ASSERT_TRUE(manager.SaveYourself(SmSaveBoth, true, SmInteractStyleAny, std::chrono::seconds(30), &success));
  EXPECT_TRUE(success);
  manager.ShutdownCancelled();
  // A checkpoint after the cancel is answered: the program is still there and connected.
  ASSERT_TRUE(manager.SaveYourself(SmSaveBoth, false, SmInteractStyleNone, std::chrono::seconds(30), &success))
      << "the program did not answer after the cancel";
  int status = 0;
  EXPECT_EQ(0, waitpid(program->Pid(), &status, WNOHANG)) << "the program still runs";
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program->WaitExit(std::chrono::seconds(30))) << "a normal end after the cancelled logout";
}

// SIGTERM with unsaved work: the windows hear of the session's end (WM_QUERYENDSESSION, WM_ENDSESSION),
// the main window writes the backup, and the process ends by the signal.
TEST_F(MattecraftProcessTest, SigtermDuringUnsavedWorkLeavesABackupTheNextStartRestores) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();  // without a thumbnail it opens as changed
  {
    Program program(home_, {"/file:" + project.string()});
    ASSERT_TRUE(program.Started());
    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
    EXPECT_TRUE(Backups(home_).empty()) << "opening a project takes no backup";
    program.Signal(SIGTERM);
    EXPECT_EQ(128 + SIGTERM, program.WaitExit(std::chrono::seconds(30))) << "ended by the signal";
  }
  ASSERT_EQ(1u, Backups(home_).size());
  EXPECT_NE(std::string::npos, ReadFile(Backups(home_).front()).find("Studio.scene")) << "the project's scene";
  // The start also gave the desktop the program's file types (the user's data and config folders).
  const std::string entry = ReadFile(home_ / ".local/share/applications/mattecraft-set.desktop");
  EXPECT_NE(std::string::npos, entry.find("Exec=\"" MC_PROGRAM "\" /file:%f\n")) << entry;
  EXPECT_NE(std::string::npos, ReadFile(home_ / ".local/share/mime/packages/mattecraft.xml").find("*.scene"));
  EXPECT_NE(std::string::npos, ReadFile(home_ / ".config/mimeapps.list")
                                   .find("application/x-mattecraft-scene=mattecraft-scene.desktop"));
  OfferAndRestore(home_, project.parent_path() / "Studio/Studio.scene", "session-end-sigterm");
}

// A killed run (SIGKILL: nothing runs at its end) leaves what the run backed up before its risky steps:
// here starting the output (Space) backs the project up.
TEST_F(MattecraftProcessTest, AKilledRunIsOfferedAndRestoredAtTheNextStart) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  {
    Program program(home_, {"/file:" + project.string()});
    ASSERT_TRUE(program.Started());
    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
    ASSERT_TRUE(WaitForPreview(main, true, "session-end-killed-before.png"));
    Input input;
    ASSERT_TRUE(input.Ready());
    input.PointAt(main);
    input.Key(XK_space);
    ASSERT_TRUE(WaitForBackup(home_, std::chrono::seconds(20))) << "the output's start backed the project up";
    program.Signal(SIGKILL);
    EXPECT_EQ(128 + SIGKILL, program.WaitExit(std::chrono::seconds(10)));
  }
  OfferAndRestore(home_, project.parent_path() / "Studio/Studio.scene", "session-end-killed");
}
