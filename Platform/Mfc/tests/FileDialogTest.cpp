// The file dialog: the framework's "|" filter form, the request the shell layer gets, and the parts
// of the chosen path.
#include <Mfc/AfxDlgs.h>

#include <Shell/FileDialogHook.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

// Runs CFileDialog against a hook that takes the place of the real dialog. The hook stores the
// request built from the constructor arguments and m_ofn, then answers with a path, which the
// getters split into its parts. A second dialog gets an empty answer and must report a cancel.
struct FileDialogTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  }
  void TearDown() override {
    owner.DestroyWindow();
    AfxUnlockTempMaps();
  }
  CWnd owner;
};

TEST_F(FileDialogTest, FileDialogTurnsTheFilterIntoPairsAndReadsTheChoice) {
  namespace fs = std::filesystem;
  // The process ID keeps test runs going on at the same time in separate folders.
  fs::path folder = fs::temp_directory_path() / ("mfc-file-dialog-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::wstring folderName = folder.wstring();
  std::vector<FileDialogRequest> requests;
  // The lambda refers to locals of this test, so the previous hook must be put back before they go
  // out of scope.
  FileDialogHook previous = SetFileDialogHook([&](const FileDialogRequest& request) {
    requests.push_back(request);
    FileDialogAnswer answer;
    answer.accepted = true;
    answer.paths = {folderName + L"/scene one.set"};
    return answer;
  });
  // The filter alternates label and pattern, split by "|" and closed by "||": four pieces here, so
  // two pairs.
  CFileDialog save(FALSE, L".set", L"old.set", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   L"Project files(*.set)|*.set|All files (*.*)|*.*||", &owner);
  save.m_ofn.lpstrTitle = L"Save project as...";
  // Stores a bare pointer, so folderName must stay alive and unchanged until DoModal has returned.
  save.m_ofn.lpstrInitialDir = folderName.c_str();
  EXPECT_EQ(save.DoModal(), IDOK);
  SetFileDialogHook(previous);

  ASSERT_EQ(requests.size(), 1u);
  const FileDialogRequest& r = requests[0];
  EXPECT_EQ(r.kind, FileDialogKind::Save);
  EXPECT_EQ(r.caption, L"Save project as...");
  EXPECT_EQ(r.fileName, L"old.set");
  EXPECT_EQ(r.initialFolder, folderName);
  // Passed in as ".set"; the request carries it without the dot.
  EXPECT_EQ(r.defaultExtension, L"set");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0], std::make_pair(std::wstring(L"Project files(*.set)"), std::wstring(L"*.set")));
  EXPECT_EQ(r.filters[1], std::make_pair(std::wstring(L"All files (*.*)"), std::wstring(L"*.*")));
  EXPECT_TRUE(r.flags & OFN_OVERWRITEPROMPT);
  EXPECT_EQ(r.owner, owner.m_hWnd);

  EXPECT_EQ(std::wstring(save.GetPathName()), folderName + L"/scene one.set");
  EXPECT_STREQ(save.GetFileName().GetString(), L"scene one.set");
  EXPECT_STREQ(save.GetFileExt().GetString(), L"set");
  // The title is the file name without its extension.
  EXPECT_STREQ(save.GetFileTitle().GetString(), L"scene one");
  EXPECT_EQ(std::wstring(save.GetFolderPath()), folderName);

  // A default-made answer is not accepted, which DoModal turns into IDCANCEL.
  previous = SetFileDialogHook([](const FileDialogRequest&) { return FileDialogAnswer{}; });
  CFileDialog open(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, L"All files (*.*)|*.*||", &owner);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  SetFileDialogHook(previous);
  fs::remove_all(folder);
}

}  // namespace
