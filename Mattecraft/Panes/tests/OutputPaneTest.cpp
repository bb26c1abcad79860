/*
 * Tests the pane that chooses output type, size, frame rate and file. Choices made through the
 * controls must reach the owner as messages with the new value, while the setters send at most a
 * note that the project was modified. Changing the type also adapts the file name already chosen.
 * With settings attached, the type list depends on the codecs present, so an entry's index and its
 * type number can differ, and the last test checks that the number is what gets sent.
 */
#include "COutputPane.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"

#include <Settings/AppSettings.h>
#include <Shell/FileDialogHook.h>

namespace {

// The file message carries a path and the size message two INTs, as in "1600x900"; for other
// messages lParam itself is the value.
std::string Decode(UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_OUTPUT_FILE_CHANGED) return reinterpret_cast<const char*>(lParam);
  if (msg == WM_OUTPUT_SIZE_CHANGED) {
    const INT* size = reinterpret_cast<const INT*>(lParam);
    return std::to_string(size[0]) + "x" + std::to_string(size[1]);
  }
  return std::to_string(lParam);
}

struct OutputPaneTest : PaneOnOwner<COutputPane> {
  void SetUp() override {
    PaneOnOwner::SetUp();
    owner.decode = Decode;
    // Drops whatever was sent while the pane was being created.
    owner.heard.clear();
  }
  void TearDown() override {
    SetFileDialogHook(nullptr);
    PaneOnOwner::TearDown();
  }
  int Selected(UINT id) { return static_cast<int>(::SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }
  std::vector<std::pair<UINT, std::string>> Take() {
    std::vector<std::pair<UINT, std::string>> all;
    for (const Heard& h : owner.heard)
      if (h.msg != WM_PANE_PROJECT_MODIFIED) all.emplace_back(h.msg, h.detail);
    owner.heard.clear();
    return all;
  }
};

using Sent = std::vector<std::pair<UINT, std::string>>;

TEST_F(OutputPaneTest, OperatorChoicesReachTheOwner) {
  SaveScreenshot(pane.m_hWnd, "output_pane");
  EXPECT_FALSE(Enabled(pane, 1014)) << "nothing to clear yet";
  EXPECT_FALSE(::IsWindowVisible(Item(1048)));
  pane.SetOutputFile("/out/take1.avi");
  EXPECT_TRUE(Enabled(pane, 1014));
  owner.heard.clear();

  std::vector<FileDialogRequest> asked;
  SetFileDialogHook([&](const FileDialogRequest& request) {
    asked.push_back(request);
    FileDialogAnswer answer;
    answer.accepted = true;
    // A folder request gets a folder and any other a file, so the answer fits the type selected at
    // that moment.
    answer.paths = {request.kind == FileDialogKind::Folder ? L"/frames" : L"/clips/new.mov"};
    return answer;
  });

  struct Row {
    UINT control;
    UINT key;  // 0: a click
    Sent sent;
  };
  // Each row starts from the state the last one left. Type 1 turns "/out/take1.avi" into
  // "/out/take1", and type 2 turns the folder "/frames" into "/frames.mov". Once the file is
  // cleared, a change of type sends no file message.
  const Row rows[] = {
      {1046, VK_DOWN, {{WM_OUTPUT_SIZE_CHANGED, "1600x900"}}},
      {1047, VK_DOWN, {{WM_OUTPUT_TYPE_CHANGED, "1"}, {WM_OUTPUT_FILE_CHANGED, "/out/take1"}}},
      {1013, 0, {{WM_OUTPUT_FILE_CHANGED, "/frames"}}},
      {1047, VK_DOWN, {{WM_OUTPUT_TYPE_CHANGED, "2"}, {WM_OUTPUT_FILE_CHANGED, "/frames.mov"}}},
      {1013, 0, {{WM_OUTPUT_FILE_CHANGED, "/clips/new.mov"}}},
      {1137, 0, {{WM_SHOW_OUTPUT_OPTIONS, "2"}}},
      {1014, 0, {{WM_OUTPUT_FILE_CHANGED, ""}}},
      {1047, VK_DOWN, {{WM_OUTPUT_TYPE_CHANGED, "3"}}},
  };
  for (const Row& row : rows) {
    if (row.key)
      PressKey(Item(row.control), row.key);
    else
      Click(Item(row.control));
    EXPECT_EQ(row.sent, Take()) << "control " << row.control;
  }
  EXPECT_EQ("", pane.GetOutputFile());
  EXPECT_FALSE(Enabled(pane, 1014));
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ(FileDialogKind::Folder, asked[0].kind) << "images go to a folder";
  EXPECT_EQ(L"Select output folder", asked[0].title);
  EXPECT_EQ(FileDialogKind::Save, asked[1].kind);
  EXPECT_EQ(L"Select an output file...", asked[1].caption);
  ASSERT_FALSE(asked[1].filters.empty());
  EXPECT_EQ(L"Movie files(*.mov)", asked[1].filters[0].first);
  EXPECT_EQ(L"*.mov", asked[1].filters[0].second);

  // A cancelled dialog changes nothing.
  SetFileDialogHook([](const FileDialogRequest&) { return FileDialogAnswer{}; });
  Click(Item(1013));
  EXPECT_TRUE(Take().empty());
}

TEST_F(OutputPaneTest, SettersShowValuesWithoutChangeMessages) {
  struct Row {
    std::function<void()> set;
    bool modified;  // WM_PROJECT_MODIFIED sent
    std::function<bool()> shows;
  };
  // The order counts here too. 720x576 is entry 6, and 720x400 isn't offered, so entry 6 stays.
  // Rate 0 changes nothing at first, 25 is taken, and 24 is ignored and leaves 25.
  const Row rows[] = {
      {[&] { pane.SetResolution(720, 576); }, true, [&] { return pane.GetResolution().cx == 720 && Selected(1046) == 6; }},
      {[&] { pane.SetResolution(720, 400); }, false, [&] { return Selected(1046) == 6; }},
      {[&] { pane.SetFrameRate(0); }, false, [&] { return pane.GetFrameRate() == 0; }},
      {[&] { pane.SetFrameRate(25); }, true, [&] { return pane.GetFrameRate() == 25; }},
      {[&] { pane.SetFrameRate(24); }, false, [&] { return pane.GetFrameRate() == 25; }},
      {[&] { pane.SetFrameRate(0); }, false, [&] { return Selected(1048) == 0; }},
      // Without settings an entry stands for the type of its index; past the last entry nothing happens.
      {[&] { pane.SetOutputType(6); }, true, [&] { return pane.GetOutputType() == 6 && Selected(1047) == 6; }},
      {[&] { pane.SetOutputType(7); }, false, [&] { return Selected(1047) == 6; }},
      {[&] { pane.SetOutputType(-1); }, false, [&] { return Selected(1047) == 6; }},
  };
  int i = 0;
  for (const Row& row : rows) {
    row.set();
    const std::vector<UINT> heard = owner.TakeMessages();
    // The whole list is compared, so a size, type or file message sent by a setter would fail the
    // row as well.
    EXPECT_EQ(row.modified ? std::vector<UINT>{WM_PANE_PROJECT_MODIFIED} : std::vector<UINT>{}, heard) << "row " << i;
    EXPECT_TRUE(row.shows()) << "row " << i;
    ++i;
  }
  pane.SetOutputType(0);
  EXPECT_STREQ(".avi", pane.GetDefaultExtension());
  pane.SetOutputType(1);
  // Type 1 writes images to a folder, so it has no extension.
  EXPECT_STREQ("", pane.GetDefaultExtension());
}

TEST_F(OutputPaneTest, WithSettingsEntriesSendTheirTypeNumbers) {
  CAppSettings settings;
  pane.m_pSettings = &settings;
  pane.OnSettingsChanged();
  // Whether QuickTime is present depends on the machine, so the expected entries are worked out
  // from the same answer the settings give.
  const bool quickTime = settings.GetCodecsConfig()->IsQuickTimePresent();
  const int count = static_cast<int>(::SendMessageW(Item(1047), CB_GETCOUNT, 0, 0));
  ASSERT_EQ(quickTime ? 7 : 6, count);
  EXPECT_EQ(0, Selected(1047)) << "the selection survives the rebuild";
  EXPECT_TRUE(owner.heard.empty()) << "a rebuild sends nothing";

  // Down to the last entry, Matroska: every step sends the type number of its entry.
  std::vector<std::string> types;
  for (int i = 1; i < count; ++i) {
    PressKey(Item(1047), VK_DOWN);
    for (const auto& sent : Take())
      if (sent.first == WM_OUTPUT_TYPE_CHANGED) types.push_back(sent.second);
  }
  // Type 5 has no entry in either case and type 2 only with QuickTime. Type 0 is missing here
  // because it was selected from the start.
  const std::vector<std::string> expected =
      quickTime ? std::vector<std::string>{"1", "2", "3", "4", "6", "7"} : std::vector<std::string>{"1", "3", "4", "6", "7"};
  EXPECT_EQ(expected, types);
  Click(Item(1137));
  // The last entry sends its type number 7, not its index, which is 6 with QuickTime and 5
  // without.
  EXPECT_EQ((Sent{{WM_SHOW_OUTPUT_OPTIONS, "7"}}), Take());

  pane.SetOutputType(6);
  // Type 6 is the last entry but one: index 5 of 7 entries, or 4 of 6.
  EXPECT_EQ(count - 2, Selected(1047)) << "Flash Video, found by its number";
  pane.SetOutputType(5);
  // Index 5 holds type 6 with QuickTime and type 7 without.
  EXPECT_EQ(5, Selected(1047)) << "a type without an entry shows the entry of its index";
  pane.SetOutputType(9);
  // 9 is neither a listed type nor a valid index, so the selection stays.
  EXPECT_EQ(5, Selected(1047));
  // The settings are local to this test and the pane is a member of the fixture, so the pointer is
  // cleared before they go out of scope.
  pane.m_pSettings = nullptr;
}

}  // namespace
