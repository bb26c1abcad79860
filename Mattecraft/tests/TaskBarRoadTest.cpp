// The task bar and the preview under the operator's mouse on the sample project: the wheel goes to the
// window under the pointer (over the bar it scrolls the bar and leaves the camera alone, over the preview
// it moves the camera), a click in the bar's trough repaints only the bar, and the panes show whole at
// the default and at the largest size.
#include "ProgramTestSupport.h"

#include <QRect>

#include <map>

using namespace mctest;

namespace {

QImage Settled(const ScreenWindow& main, const std::string& name);

// Pixels that differ between two pictures of the same window within the area.
int Differences(const QImage& a, const QImage& b, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

// Share of the pixels of the area in after that show what before had shift rows further down.
double ShiftedMatch(const QImage& before, const QImage& after, const QRect& area, int shift) {
  int same = 0, all = 0;
  for (int y = area.top(); y + shift <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      same += after.pixel(x, y) == before.pixel(x, y + shift);
      ++all;
    }
  return all ? double(same) / all : 0;
}

// The shift (rows the content moved up) that explains after best, 0 when none does.
int ContentShift(const QImage& before, const QImage& after, const QRect& area) {
  int best = 0;
  double bestMatch = 0.9;
  for (int shift = 1; shift < area.height() - 20; ++shift) {
    const double match = ShiftedMatch(before, after, area, shift);
    if (match > bestMatch) {
      bestMatch = match;
      best = shift;
    }
  }
  return best;
}

// Waits (bounded) until the area of the window differs from what before shows, then until the window
// settles; the settled picture (after the limit, the last one).
QImage Changed(const ScreenWindow& main, const QImage& before, const QRect& area, const std::string& name) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30); std::chrono::steady_clock::now() < end;) {
    if (Differences(before, Photograph(main, name), area) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return Settled(main, name);
}

// Resizes the program's top-level window on the X server, as a desktop does (bounded wait for the id).
bool ResizeWindow(const std::string& title, int width, int height) {
  FILE* pipe = popen("xwininfo -root -children 2>/dev/null", "r");
  if (!pipe) return false;
  unsigned long id = 0;
  char buffer[1024];
  while (fgets(buffer, sizeof(buffer), pipe))
    if (std::string(buffer).find("\"" + title + "\"") != std::string::npos) id = std::strtoul(buffer, nullptr, 16);
  pclose(pipe);
  if (!id) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XMoveResizeWindow(display, id, 0, 0, width, height);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

// The window's picture once it stops changing (bounded): the renderer's preview settles after a move.
QImage Settled(const ScreenWindow& main, const std::string& name) {
  QImage last = Photograph(main, name);
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20); std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    QImage now = Photograph(main, name);
    if (now == last) return now;
    last = now;
  }
  return last;
}

// The task bar in the window: its frame from the left edge to the right of its scroll bar, found by the
// bar's black outline (the bar shows while the open panes are taller than the frame).
// A window of 950 x 560 shows its frame at 4,46 to 366,482 and the bar from x = 347.
struct Bar {
  QRect frame;   // the frame's client area
  QRect panes;   // the part of the frame the panes show in (left of the scroll bar)
  int barX = 0;  // the middle of the scroll bar
};

bool FindBar(const QImage& shot, Bar* bar) {
  const int y = shot.height() / 2;
  int left = -1, barLeft = -1;
  for (int x = 0; x < shot.width() / 2 && barLeft < 0; ++x) {
    const QRgb c = shot.pixel(x, y);
    if (left < 0 && c == qRgb(0x5A, 0x5A, 0x5A)) left = x;
    if (c == qRgb(0, 0, 0) && shot.pixel(x + 1, y) == qRgb(0x78, 0x78, 0x78)) barLeft = x;
  }
  if (left < 0 || barLeft < 0) return false;
  int barRight = barLeft + 1;
  while (barRight < shot.width() && shot.pixel(barRight, y) != qRgb(0, 0, 0)) ++barRight;
  const int x = (barLeft + barRight) / 2;
  int top = y, bottom = y;
  while (top > 0 && shot.pixel(x, top - 1) != qRgb(0xF0, 0xF0, 0xF0) && !(shot.pixel(x, top) == qRgb(0, 0, 0) &&
                                                                          shot.pixel(x, top - 1) == qRgb(0x5A, 0x5A, 0x5A)))
    --top;
  while (bottom < shot.height() - 1 && !(shot.pixel(x, bottom) == qRgb(0, 0, 0) &&
                                         shot.pixel(x, bottom + 1) == qRgb(0x5A, 0x5A, 0x5A)))
    ++bottom;
  bar->frame = QRect(QPoint(left, top), QPoint(barRight, bottom));
  bar->panes = QRect(QPoint(left, top), QPoint(barLeft - 1, bottom));
  bar->barX = x;
  return true;
}

// The whole window but the frame of the task bar.
int DifferencesOutside(const QImage& a, const QImage& b, const QRect& frame) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!frame.contains(x, y)) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

// Scrolls the bar to the end of its panes with the wheel and checks that the end was reached (one more
// notch moves nothing): the bar's range holds the whole stack, so every pane can be seen whole.
void ScrollToTheEnd(Input& input, const ScreenWindow& main, const Bar& bar, const std::string& name) {
  const QImage before = Settled(main, name);
  input.Wheel(main, bar.panes.left() + 6, bar.panes.center().y(), -60);
  const QImage end = Changed(main, before, bar.frame, name);
  EXPECT_GT(Differences(before, end, bar.panes), 0) << "the panes scrolled (" << name << ")";
  input.Wheel(main, bar.panes.left() + 6, bar.panes.center().y(), -1);
  const QImage again = Settled(main, name);
  EXPECT_EQ(0, Differences(end, again, bar.frame)) << "the end of the panes (" << name << ")";
}

}  // namespace

TEST_F(MattecraftProcessTest, TheWheelAndTheTaskBarFollowThePointer) {
  RegisterFilters();
  const fs::path samples = CopySamples();
  Program program(home_, {MC_BIN_DIR, samples.string()}, MC_START_SCRIPT);
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "taskbar-road-start.png"));
  Input input;
  ASSERT_TRUE(input.Ready());

  const QImage start = Settled(main, "taskbar-road-start.png");
  Bar bar;
  ASSERT_TRUE(FindBar(start, &bar)) << "the task bar's scroll bar (taskbar-road-start.png)";
  RecordProperty("frame", std::to_string(bar.frame.x()) + "," + std::to_string(bar.frame.y()) + " " +
                              std::to_string(bar.frame.width()) + "x" + std::to_string(bar.frame.height()));
  const QRect preview(bar.frame.right() + 10, bar.frame.top() + 10, main.width - bar.frame.right() - 25,
                      bar.frame.height() - 20);

  // Two notches towards the operator over a pane: the panes move up by 2 x 22 pixels, the camera stays.
  input.Wheel(main, bar.panes.left() + 6, bar.panes.center().y(), -2);
  const QImage scrolled = Changed(main, start, bar.frame, "taskbar-road-wheel-over-bar.png");
  EXPECT_EQ(44, ContentShift(start, scrolled, bar.panes)) << "taskbar-road-wheel-over-bar.png";
  EXPECT_EQ(0, Differences(start, scrolled, preview)) << "the camera stayed where it was";
  EXPECT_EQ(0, DifferencesOutside(start, scrolled, bar.frame)) << "nothing but the bar changed";

  // One notch away from the operator over the preview moves the camera (and not the bar).
  input.Wheel(main, preview.center().x(), preview.center().y(), 1);
  const QImage moved = Changed(main, scrolled, preview, "taskbar-road-wheel-over-preview.png");
  EXPECT_GT(Differences(scrolled, moved, preview), preview.width() * preview.height() / 10)
      << "the preview shows the moved camera (taskbar-road-wheel-over-preview.png)";
  EXPECT_EQ(0, Differences(scrolled, moved, bar.frame)) << "the bar stayed";

  // A click in the trough below the thumb pages the bar down; only the bar repaints, and what comes into
  // view is the panes, not a copy of the time line and bottom bar below the bar.
  input.Click(main, bar.barX, bar.frame.bottom() - 30);
  const QImage paged = Changed(main, moved, bar.frame, "taskbar-road-trough-click.png");
  EXPECT_GT(Differences(moved, paged, bar.panes), bar.panes.width() * bar.panes.height() / 4) << "the panes paged";
  EXPECT_EQ(0, DifferencesOutside(moved, paged, bar.frame)) << "taskbar-road-trough-click.png";
  int copies = 0;
  for (int below = bar.frame.bottom() + 1; below < main.height; ++below) {
    std::map<QRgb, int> colours;
    for (int x = bar.panes.left(); x <= bar.panes.right(); ++x) ++colours[moved.pixel(x, below)];
    int most = 0;
    for (const auto& entry : colours) most = std::max(most, entry.second);
    if (most > bar.panes.width() * 8 / 10) continue;  // a plain row says nothing
    for (int y = bar.panes.top(); y <= bar.panes.bottom(); ++y) {
      int same = 0;
      for (int x = bar.panes.left(); x <= bar.panes.right(); ++x) same += paged.pixel(x, y) == moved.pixel(x, below);
      if (same > bar.panes.width() * 9 / 10) {
        ++copies;
        break;
      }
    }
  }
  EXPECT_EQ(0, copies) << "rows of the time line or bottom bar copied into the bar (taskbar-road-trough-click.png)";

  // The default size and the largest (the whole screen): the whole stack of panes can be scrolled to.
  ScrollToTheEnd(input, main, bar, "taskbar-road-end-default.png");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(ResizeWindow("Mattecraft [Studio.set]", screen.width(), screen.height()));
  ScreenWindow large;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < end && large.width != screen.width();) {
    WaitForWindow("Mattecraft [Studio.set]", &large);
    if (large.width != screen.width()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(screen.width(), large.width);
  const QImage largeStart = Settled(large, "taskbar-road-large.png");
  Bar largeBar;
  if (FindBar(largeStart, &largeBar)) {
    ScrollToTheEnd(input, large, largeBar, "taskbar-road-end-large.png");
  } else {
    RecordProperty("large", "every open pane fits without the scroll bar");
  }

  // Ctrl+S on a project that cannot be written (a folder took the file's place): first a word on why,
  // then "Save project as...".
  const fs::path project = samples / "Studio.set";
  fs::rename(project, samples / "Studio.set.kept");
  fs::create_directory(project);
  input.PointAt(large);
  input.Key(XK_s, {XK_Control_L});
  ScreenWindow why;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &why)) << "the reason of the failed save";
  Photograph(why, "taskbar-road-save-failed.png");
  EXPECT_TRUE(WindowsTitled("Save project as...").empty()) << "the reason comes before the file dialog";
  input.PointAt(why);
  input.Key(XK_Return);
  ScreenWindow saveAs;
  ASSERT_TRUE(WaitForWindow("Save project as...", &saveAs)) << "then another file is asked for";
  input.PointAt(saveAs);
  input.Key(XK_Escape);
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < end && !WindowsTitled("Save project as...").empty();)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fs::remove(project);
  fs::rename(samples / "Studio.set.kept", project);

  // An empty project: "Render" is greyed, and a click on it says what is missing. (The camera moved:
  // the save question comes first.)
  input.PointAt(large);
  input.Key(XK_n, {XK_Control_L});
  ScreenWindow question;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &question)) << "the save question";
  input.PointAt(question);
  input.Key(XK_n);
  ScreenWindow empty;
  ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &empty, 930));
  const QImage emptyShot = Settled(empty, "taskbar-road-empty-project.png");
  // "Render" keeps its place from the bottom right corner (652,540 in a window of 950 x 560).
  input.Click(empty, empty.width - 298, empty.height - 20);
  ScreenWindow word;
  EXPECT_TRUE(WaitForWindow("Mattecraft", &word)) << "a word on the greyed Render (taskbar-road-empty-project.png)";
  Photograph(word, "taskbar-road-render-word.png");
  input.PointAt(word);
  input.Key(XK_Return);

  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}
