// Open and save dialogs answered through the test hook.
#include <Shell/CommDlg.h>
#include <Shell/FileDialogHook.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

// Sets the hook for one test and keeps what it was asked.
class HookedDialogs : public ::testing::Test {
 protected:
  // The hook records each request and returns answer_ as it is at the time of the call, so a test
  // sets answer_ before it opens a dialog. The former hook is kept for TearDown.
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    previous_ = SetFileDialogHook([this](const FileDialogRequest& request) {
      asked_.push_back(request);
      return answer_;
    });
  }
  void TearDown() override {
    // The hook captures this fixture by pointer, so it must be gone before the fixture is
    // destroyed.
    SetFileDialogHook(previous_);
    std::filesystem::current_path(cwd_);  // a choice may have moved it into the temporary folder
  }

  // The structure points at the fixture's file_, which is both the proposed name going in and the
  // chosen path coming out. nMaxFile counts characters, not bytes, hence the division: 512.
  OPENFILENAMEW Ofn(DWORD flags, const wchar_t* filter, DWORD index = 1) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file_;
    ofn.nMaxFile = sizeof file_ / sizeof file_[0];
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = index;
    ofn.Flags = flags;
    return ofn;
  }

  std::filesystem::path cwd_;
  FileDialogHook previous_;
  std::vector<FileDialogRequest> asked_;
  FileDialogAnswer answer_;
  wchar_t file_[512] = {};
  TempFolder folder_;
};

// Label and pattern alternate, each ended by a null. The literal's own terminator adds the empty
// string that ends the list.
const wchar_t kProjectFilter[] = L"Project files(*.set)\0*.set\0Scenes\0*.scene;*.xml\0All files (*.*)\0*.*\0";

TEST_F(HookedDialogs, SaveDialogGetsTheRequestAndReturnsThePath) {
  const std::wstring base = folder_.WidePath();
  std::wstring proposed = base + L"/old name.set";
  std::copy(proposed.begin(), proposed.end(), file_);
  // The answer counts filters from zero and the structure from one, so this 1 comes back as
  // nFilterIndex 2. The path has no extension, so that the default one must be added.
  answer_ = {true, {base + L"/new project"}, 1};
  OPENFILENAMEW ofn = Ofn(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR, kProjectFilter, 1);
  ofn.lpstrTitle = L"Save project as...";
  // The leading dot is dropped on the way to the request, which gets "set".
  ofn.lpstrDefExt = L".set";
  ofn.lpstrInitialDir = L"/nonexistent";
  wchar_t title[64];
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 64;

  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ASSERT_EQ(asked_.size(), 1u);
  const FileDialogRequest& r = asked_[0];
  EXPECT_EQ(r.kind, FileDialogKind::Save);
  EXPECT_EQ(r.caption, L"Save project as...");
  EXPECT_EQ(r.initialFolder, base);  // the proposed name's folder wins over the initial one
  EXPECT_EQ(r.fileName, L"old name.set");
  ASSERT_EQ(r.filters.size(), 3u);
  EXPECT_EQ(r.filters[1].first, L"Scenes");
  EXPECT_EQ(r.filters[1].second, L"*.scene;*.xml");
  EXPECT_EQ(r.filterIndex, 0);
  EXPECT_EQ(r.defaultExtension, L"set");
  EXPECT_EQ(r.flags & OFN_OVERWRITEPROMPT, static_cast<DWORD>(OFN_OVERWRITEPROMPT));

  // The default extension is added although the chosen filter is the one for scenes.
  const std::wstring expected = base + L"/new project.set";
  EXPECT_EQ(std::wstring(file_), expected);
  // Offset of the name behind the slash: for a folder of 6 characters it is 7.
  EXPECT_EQ(ofn.nFileOffset, base.size() + 1);
  // Points at the first character after the dot, three before the end for "set".
  EXPECT_EQ(ofn.nFileExtension, expected.size() - 3);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(std::wstring(title), L"new project.set");
}

TEST_F(HookedDialogs, OpenDialogUsesTheInitialFolderAndKeepsAnExtension) {
  const std::wstring base = folder_.WidePath();
  // A filter of -1 means the answer does not choose one.
  answer_ = {true, {base + L"/clip.avi"}, -1};
  OPENFILENAMEW ofn = Ofn(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR, L"All files (*.*)\0*.*\0\0", 0);
  // The folder is passed with backslashes to check that the request gets it with '/'.
  std::wstring initial = base;
  for (auto& c : initial)
    if (c == L'/') c = L'\\';
  ofn.lpstrInitialDir = initial.c_str();
  ofn.lpstrDefExt = L"set";
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(asked_[0].kind, FileDialogKind::Open);
  EXPECT_EQ(asked_[0].caption, L"Open");
  EXPECT_EQ(asked_[0].initialFolder, base);
  EXPECT_EQ(asked_[0].filterIndex, 0);
  EXPECT_EQ(std::wstring(file_), base + L"/clip.avi");
  EXPECT_EQ(ofn.nFilterIndex, 0u);  // unchanged when the answer keeps the filter
  // The path keeps "avi" instead of gaining ".set", and the flag reports the difference.
  EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
}

TEST_F(HookedDialogs, CancelTooSmallBufferAndBadStructure) {
  answer_ = {};
  OPENFILENAMEW ofn = Ofn(0, nullptr);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  // Zero tells a cancelled dialog from a failed one, as both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  const std::wstring path = folder_.WidePath() + L"/a rather long file name.txt";
  answer_ = {true, {path}, -1};
  ofn.nMaxFile = 10;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // On a short buffer the first element holds the needed size as a number, terminator included.
  EXPECT_EQ(static_cast<size_t>(file_[0]), path.size() + 1);
  ofn.nMaxFile = static_cast<DWORD>(path.size() + 1);  // exactly enough
  EXPECT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::wstring(file_), path);

  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;  // the older size is taken
  EXPECT_TRUE(GetOpenFileNameW(&ofn));
  // Matches neither accepted structure size.
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  EXPECT_FALSE(GetSaveFileNameW(nullptr));
}

TEST_F(HookedDialogs, MultipleSelectionListsTheFolderThenTheNames) {
  const std::wstring base = folder_.WidePath();
  answer_ = {true, {base + L"/a.png", base + L"/b c.png"}, -1};
  OPENFILENAMEW ofn = Ofn(OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR, nullptr);
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  // The nulls are added one by one because a literal would end at its first null. The last one
  // closes the list.
  std::wstring expected = base + L'\0' + L"a.png" + L'\0' + L"b c.png" + L'\0' + L'\0';
  // Built with an explicit length, so the comparison goes past the first null.
  EXPECT_EQ(std::wstring(file_, expected.size()), expected);
  // The first name follows the null that ends the folder.
  EXPECT_EQ(ofn.nFileOffset, base.size() + 1);
}

TEST_F(HookedDialogs, CurrentFolderFollowsTheChoiceUnlessKept) {
  const auto before = std::filesystem::current_path();
  std::filesystem::create_directories(folder_.Path() + "/chosen");
  answer_ = {true, {folder_.WidePath() + L"/chosen/x.txt"}, -1};
  OPENFILENAMEW ofn = Ofn(OFN_EXPLORER, nullptr);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder_.Path() + "/chosen"));
  // Goes back first, so that the next check can tell whether the second dialog moved the folder.
  std::filesystem::current_path(before);
  ofn.Flags |= OFN_NOCHANGEDIR;
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
