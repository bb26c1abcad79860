/*
 * Runs the source pane for its different pages and checks what it shows, what it sends and what
 * its setters accept. A test opens a page, acts by key, mouse or method call, and then takes the
 * messages the owner recorded, decoded to text. Opening a page discards the messages it caused, so
 * each test starts from an empty list. Operator input must reach the owner as specific messages,
 * while the setters and the reset tested for it report at most that the project was modified.
 */
#include "CSourcePane.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"

#include <Shell/FileDialogHook.h>
#include <User/InputInjection.h>

#include <memory>

namespace {

std::string Decode(UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    // A null pointer stands for a cleared file and is decoded as "0", which keeps it apart from a
    // path.
    case WM_SOURCE_FILE_SELECTED: return lParam ? reinterpret_cast<const char*>(lParam) : "0";
    case WM_SOURCE_CROP_CHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(lParam);
      return std::to_string(r->left) + " " + std::to_string(r->top) + " " + std::to_string(r->right) + " " +
             std::to_string(r->bottom);
    }
    case WM_SOURCE_ASPECT_MODE_CHANGED:
    // Both messages pack two values into lParam: the page in the low word and the new value in the
    // high word, so volume 99 on page 175 reads "175 99".
    case WM_SOURCE_VOLUME_CHANGED: return std::to_string(LOWORD(lParam)) + " " + std::to_string(HIWORD(lParam));
    case WM_SOURCE_SCALE_CHANGED: {
      char text[16];
      std::snprintf(text, sizeof text, "%.2f", *reinterpret_cast<const float*>(lParam));
      return text;
    }
    case WM_SOURCE_TRIM_CHANGED: {
      const __int64* pair = reinterpret_cast<const __int64*>(lParam);
      return std::to_string(pair[0]) + " " + std::to_string(pair[1]);
    }
    default: return std::to_string(lParam);
  }
}

class SourcePaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner.Make());
    owner.decode = Decode;
  }
  void TearDown() override {
    // The hook is removed first, so that the fake file dialog does not outlive the test that set
    // it. The pane's window goes before the owner it was created on.
    SetFileDialogHook(nullptr);
    if (pane) pane->DestroyWindow();
    owner.DestroyWindow();
    Pump();
  }
  void Open(int page) {
    // A test may open several pages in turn; the old window is destroyed before its object is
    // replaced.
    if (pane) pane->DestroyWindow();
    pane = std::make_unique<CSourcePane>(page, &owner);
    ASSERT_TRUE(pane->Create(CSourcePane::IDD, &owner));
    pane->ShowWindow(SW_SHOW);
    Pump();
    owner.heard.clear();
  }
  HWND Item(UINT id) { return ::GetDlgItem(pane->m_hWnd, static_cast<int>(id)); }
  // Returns the messages since the last call and empties the list. Project-modified messages are
  // dropped, so the expected lists name only the specific ones; tests that care about the others
  // use TakeMessages.
  std::vector<std::pair<UINT, std::string>> Take() {
    std::vector<std::pair<UINT, std::string>> all;
    for (const Heard& h : owner.heard)
      if (h.msg != WM_PANE_PROJECT_MODIFIED) all.emplace_back(h.msg, h.detail);
    owner.heard.clear();
    return all;
  }
  RecordingOwner owner;
  std::unique_ptr<CSourcePane> pane;
};

using Sent = std::vector<std::pair<UINT, std::string>>;

TEST_F(SourcePaneTest, EachPageShowsItsPartsOfThePane) {
  struct Row {
    int page;
    bool trim, volume, layout;  // groups inside the pane's height
    bool loopEnabled, autoTrack;
  };
  const Row rows[] = {
      {174, false, false, false, true, false}, {175, true, true, true, false, true},
      {176, true, true, false, true, false},   {177, true, true, false, true, false},
      {178, true, true, false, true, false},   {179, true, false, false, true, false},
  };
  for (const Row& row : rows) {
    Open(row.page);
    CRect client;
    pane->GetClientRect(&client);
    // Visibility alone is not enough: a group can be visible yet lie below the pane's bottom edge,
    // where the operator can't see it.
    auto shows = [&](UINT group) {
      CRect r;
      ::GetWindowRect(Item(group), &r);
      pane->ScreenToClient(&r);
      return ::IsWindowVisible(Item(group)) && r.bottom <= client.bottom;
    };
    EXPECT_EQ(row.trim, shows(1229)) << row.page;
    EXPECT_EQ(row.volume, shows(1177)) << row.page;
    EXPECT_EQ(row.layout, shows(1179)) << row.page;
    EXPECT_TRUE(shows(1173)) << "the file row always shows";
    // The pane shows whole: no visible part is cut by its bottom edge (a group's caption half shown).
    for (HWND child = ::GetWindow(pane->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(child)) continue;
      CRect r;
      ::GetWindowRect(child, &r);
      pane->ScreenToClient(&r);
      // A control must end at or above the edge, or start at or below it; one that straddles it
      // fails.
      EXPECT_TRUE(r.bottom <= client.bottom || r.top >= client.bottom)
          << "page " << row.page << ": control " << ::GetDlgCtrlID(child) << " cut at the pane's bottom";
    }
    EXPECT_EQ(row.loopEnabled, Enabled(*pane, 1233)) << row.page;
    EXPECT_EQ(row.autoTrack ? 1 : 0, Checked(*pane, 1232)) << row.page;
    EXPECT_FALSE(::IsWindowVisible(Item(1232))) << "Auto Track never shows";
    // Disabling and enabling again must restore the page's own state, not simply enable every
    // control.
    pane->EnableControls(FALSE);
    EXPECT_FALSE(Enabled(*pane, 1233));
    pane->EnableControls(TRUE);
    EXPECT_EQ(row.loopEnabled, Enabled(*pane, 1233)) << "source A's loop stays off";
    if (row.page == 175) SaveScreenshot(pane->m_hWnd, "source_pane_a");
    if (row.page == 174) SaveScreenshot(pane->m_hWnd, "source_pane_scene");
  }
}

TEST_F(SourcePaneTest, OperatorInputReachesTheOwner) {
  Open(175);
  SetFileDialogHook([](const FileDialogRequest& request) {
    FileDialogAnswer answer;
    // The fake dialog accepts only under the expected caption, so a wrong caption shows up as a
    // missing file message.
    answer.accepted = request.caption == L"Open Chromakey Source...";
    answer.paths = {L"/media/clip.mp4"};
    return answer;
  });
  struct Row {
    UINT control;
    UINT key;  // 0: a click
    Sent sent;
  };
  // The rows share one pane and run in order. The left key takes the volume from 100 to 99, the
  // first click on 1186 sends 0 and the second brings 99 back. The crop text is left, top, right,
  // bottom and keeps earlier changes: 45 on the left, then 1 each for bottom, top and right.
  const Row rows[] = {
      {1181, VK_LEFT, {{WM_SOURCE_VOLUME_CHANGED, "175 99"}}},
      {1186, 0, {{WM_SOURCE_VOLUME_CHANGED, "175 0"}}},
      {1186, 0, {{WM_SOURCE_VOLUME_CHANGED, "175 99"}}},
      {1189, VK_END, {{WM_SOURCE_CROP_CHANGED, "45 0 0 0"}}},
      {1198, VK_RIGHT, {{WM_SOURCE_CROP_CHANGED, "45 0 0 1"}}},
      {1195, VK_RIGHT, {{WM_SOURCE_CROP_CHANGED, "45 1 0 1"}}},
      {1192, VK_RIGHT, {{WM_SOURCE_CROP_CHANGED, "45 1 1 1"}}},
      {1201, VK_END, {{WM_SOURCE_SCALE_CHANGED, "3.00"}}},
      {1199, VK_DOWN, {{WM_SOURCE_ASPECT_MODE_CHANGED, "175 2"}}},
      {1174, 0, {{WM_SOURCE_FILE_SELECTED, "/media/clip.mp4"}}},
  };
  for (const Row& row : rows) {
    if (row.key)
      PressKey(Item(row.control), row.key);
    else
      Click(Item(row.control));
    EXPECT_EQ(row.sent, Take()) << "control " << row.control;
  }
  EXPECT_EQ(CString(L"/media/clip.mp4"), TextOf(*pane, 1176));
  EXPECT_EQ(CString(L"3.00"), TextOf(*pane, 1184));
  EXPECT_EQ(CString(L"45"), TextOf(*pane, 1187));
  EXPECT_TRUE(Enabled(*pane, 1175));
  RECT crop = pane->GetCropRect();
  EXPECT_EQ(45, crop.left);
  EXPECT_FLOAT_EQ(3.0f, pane->GetScale());

  // The main window refuses to clear: the name stays; then it accepts.
  owner.answer = [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  Click(Item(1175));
  // The request is sent even though the owner's answer of 0 then keeps the old name.
  EXPECT_EQ((Sent{{WM_SOURCE_FILE_SELECTED, "0"}}), Take());
  EXPECT_EQ(CString(L"/media/clip.mp4"), TextOf(*pane, 1176));
  owner.answer = nullptr;
  Click(Item(1175));
  Take();
  EXPECT_EQ(CString(), TextOf(*pane, 1176));
  EXPECT_FALSE(Enabled(*pane, 1175));
}

TEST_F(SourcePaneTest, TrimDragsReportBothPointsAndSettersDoNot) {
  Open(176);
  const __int64 second = 10000000;
  // Ten seconds long with a frame length of 400000, a twenty-fifth of a second in these units. An
  // out point of -1 must come back as the full duration, which also counts as untrimmed.
  pane->SetTrimRange(0, -1, 10 * second, second / 25);
  const std::vector<UINT> heard = owner.TakeMessages();
  EXPECT_EQ(std::vector<UINT>{WM_PANE_PROJECT_MODIFIED}, heard) << "no trim message while code sets it";
  EXPECT_EQ(10 * second, pane->GetTrimOut()) << "out -1 is the duration";
  EXPECT_FALSE(pane->IsTrimmed());

  // Drag the in handle a third of the way.
  auto* trim = static_cast<CTrimControl*>(CWnd::FromHandlePermanent(Item(1231)));
  ASSERT_NE(nullptr, trim);
  RECT handle, strip;
  ::GetWindowRect(trim->m_inSlider.m_hWnd, &handle);
  ::GetWindowRect(Item(1231), &strip);
  const int y = (handle.top + handle.bottom) / 2;
  const int from = (handle.left + handle.right) / 2;
  const int to = strip.left + (strip.right - strip.left) / 3;
  // The pointer is first moved onto the handle. The queue is served after each injected event, so
  // that the control handles them one by one, as in a real drag.
  InjectMouse(WM_MOUSEMOVE, POINT{from, y});
  Pump();
  InjectMouse(WM_LBUTTONDOWN, POINT{from, y});
  Pump();
  // Steps of 4 pixels may stop just short of the target; the button is released at the exact
  // target.
  for (int x = from + 4; x <= to; x += 4) {
    InjectMouse(WM_MOUSEMOVE, POINT{x, y});
    Pump();
  }
  InjectMouse(WM_LBUTTONUP, POINT{to, y});
  Pump();
  const Sent sent = Take();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(WM_SOURCE_TRIM_CHANGED, sent.back().first);
  // A drag may send many messages. Only the last is compared, and it must hold the pane's final in
  // point and the untouched out point.
  EXPECT_EQ(std::to_string(pane->GetTrimIn()) + " " + std::to_string(10 * second), sent.back().second);
  // A third of ten seconds is about 3.3; the lower bound of 2 leaves room for the handle's width
  // and the pixel steps.
  EXPECT_GT(pane->GetTrimIn(), 2 * second);
  EXPECT_TRUE(pane->IsTrimmed());

  // Loop is the operator's on this page.
  Click(Item(1233));
  EXPECT_EQ((Sent{{WM_SOURCE_LOOP_CHANGED, "1"}}), Take());
  // The click has already switched the loop on, so this call changes nothing.
  pane->SetLoop(true);
  EXPECT_TRUE(owner.heard.empty()) << "an unchanged state sends nothing";
}

TEST_F(SourcePaneTest, SettersClampAndResetPutsThePageBack) {
  Open(175);
  struct Row {
    std::function<void()> set;
    UINT label;
    const wchar_t* shown;
  };
  // Volume and scale treat bad values differently. A volume of 250 becomes 100 and -5 becomes 0,
  // but scales of 0.05 and 3.5 are ignored and leave the 2.00 set before them, so the scale rows
  // depend on their order.
  const Row rows[] = {
      {[&] { pane->SetVolume(250); }, 1182, L"100"},
      {[&] { pane->SetVolume(-5); }, 1182, L"0"},
      {[&] { pane->SetScale(2.0f); }, 1184, L"2.00"},
      {[&] { pane->SetScale(0.05f); }, 1184, L"2.00"},
      {[&] { pane->SetScale(3.5f); }, 1184, L"2.00"},
  };
  for (const Row& row : rows) {
    row.set();
    EXPECT_EQ(CString(row.shown), TextOf(*pane, row.label));
  }
  Click(Item(1186));
  ASSERT_EQ(1, Checked(*pane, 1186));
  EXPECT_FALSE(Enabled(*pane, 1181));
  pane->SetVolume(-1);
  EXPECT_EQ(0, Checked(*pane, 1186)) << "a negative volume unmutes";
  EXPECT_TRUE(Enabled(*pane, 1181));
  const RECT crop{5, 6, 7, 8};
  pane->SetCropRect(&crop);
  EXPECT_EQ(CString(L"7"), TextOf(*pane, 1190)) << "right";
  pane->SetAspectMode(3);
  // The list index is one less than the mode: mode 3 is entry 2, and the reset below returns to
  // entry 0.
  EXPECT_EQ(2, static_cast<int>(::SendMessageW(Item(1199), CB_GETCURSEL, 0, 0)));
  // Clears what the setters above sent, so that the next check sees the reset's messages alone.
  owner.heard.clear();

  pane->ResetToDefaults();
  EXPECT_EQ(std::vector<UINT>{WM_PANE_PROJECT_MODIFIED}, owner.TakeMessages());
  EXPECT_EQ(CString(L"100"), TextOf(*pane, 1182));
  EXPECT_EQ(CString(L"1.00"), TextOf(*pane, 1184));
  EXPECT_EQ(CString(L"0"), TextOf(*pane, 1190));
  EXPECT_EQ(0, pane->GetCropRect().right);
  EXPECT_EQ(0, static_cast<int>(::SendMessageW(Item(1199), CB_GETCURSEL, 0, 0)));
  EXPECT_EQ(1, Checked(*pane, 1232)) << "source A keeps Auto Track";
  Open(176);
  // Auto Track is switched on by hand here, to show that the reset turns it off on a page other
  // than source A.
  pane->SetAutoTrack(true);
  pane->ResetToDefaults();
  EXPECT_EQ(0, Checked(*pane, 1232));
}

}  // namespace
