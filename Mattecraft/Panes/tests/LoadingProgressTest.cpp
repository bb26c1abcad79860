/*
 * Checks the progress window that reports the steps of a project load. Between Start and Stop each
 * load callback replaces the step text, and the progress value moves the bar. Callbacks outside
 * that span, before the window is up or after Stop, must leave no text and no window. The second
 * test stops the dialog at once, over and over, and then shows that the same object can still
 * serve another load.
 */
#include "CProgressDlg.h"
#include "PanesTestSupport.h"

#include <chrono>

namespace {

// Returns -1 when no window is shown, which can't be mistaken for a bar at 0.
int BarOf(CProgressDlg& dialog) {
  HWND up = dialog.GetShownWindow();
  return up ? static_cast<int>(::SendMessageW(::GetDlgItem(up, 1134), PBM_GETPOS, 0, 0)) : -1;
}

TEST(LoadingProgress, AProjectLoadShowsItsStepsInOrderAndNothingAfterItEnds) {
  CProgressDlg dialog;
  dialog.StartedProjectLoad();  // before the window is up: dropped
  dialog.Start();
  ASSERT_TRUE(dialog.WaitShown(5000));
  Stage::Types::EntityParameters entity;
  entity.name = "Desk";
  std::vector<std::wstring> shown;
  // The text is read right after each call, so a step that shows nothing new or the wrong text
  // fails at its own place in the list.
  auto step = [&](const std::function<void()>& call) {
    call();
    shown.push_back(dialog.GetStepText());
  };
  step([&] { dialog.StartedProjectLoad(); });
  step([&] { dialog.InitializingGraphicsEngine(); });
  step([&] { dialog.StartedLoad(nullptr); });
  step([&] { dialog.LoadingSceneFile(nullptr, "Studio.scene", "General"); });
  step([&] { dialog.LoadingEntity(nullptr, entity); });
  step([&] { dialog.CreatedTerrain(nullptr, "terrain.cfg"); });
  dialog.UpdatedLoadProgress(nullptr, 0.999f);
  // Read before the finishing steps, so they can't affect the value.
  const int bar = BarOf(dialog);
  SaveScreenshot(dialog.GetShownWindow(), "loading_progress");
  step([&] { dialog.FinishedLoad(nullptr, false); });
  step([&] { dialog.LoadingVideoStreams(); });
  step([&] { dialog.LoadingAnimationSettings(); });
  step([&] { dialog.LoadingOutputSettings(); });
  step([&] { dialog.FinishedProjectLoad(); });
  // The comparison is exact: texts that carry a name end in a blank, and the resource group
  // "General" does not appear.
  const std::vector<std::wstring> expected = {
      L"Start loading project file", L"Initialize graphics engine", L"Starting Loading the scene",
      L"Loading scene file: Studio.scene ", L"Loading entity: Desk ", L"Creating Terrain: terrain.cfg ",
      L"Finishing Loading the scene", L"Loading video streams", L"Loading animations settings",
      L"Loading output settings", L"Finishing"};
  EXPECT_EQ(expected, shown);
  // 0.999 shows as 99, not 100: the fraction is cut off rather than rounded up.
  EXPECT_EQ(99, bar);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(dialog.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(dialog.IsRunning());
  dialog.StartedProjectLoad();
  dialog.UpdatedLoadProgress(nullptr, 0.5f);
  EXPECT_EQ(std::wstring(), dialog.GetStepText());
  EXPECT_EQ(nullptr, dialog.GetShownWindow());
}

// A load that ends before the window came up must not leave the window behind.
TEST(LoadingProgress, AStopBeforeTheWindowIsUpEndsTheThreadWithinItsWait) {
  CProgressDlg dialog;
  // Each round stops right after starting, so Stop meets the thread at whatever point it has
  // reached; twenty rounds vary that point.
  for (int i = 0; i < 20; ++i) {
    dialog.Start();
    dialog.Start();  // one thread at a time
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(dialog.Stop()) << "round " << i;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // After two Start calls a single Stop must be enough, or a thread would be left over for the
    // next round.
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(nullptr, dialog.GetShownWindow());
  }
  // It still shows the next load.
  dialog.Start();
  ASSERT_TRUE(dialog.WaitShown(5000));
  dialog.LoadingVideoStreams();
  EXPECT_EQ(L"Loading video streams", dialog.GetStepText());
  EXPECT_TRUE(dialog.Stop());
}

}  // namespace
