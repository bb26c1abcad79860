// The folder browser answered through the test hook, and the item identifier lists it returns.
#include <Shell/FileDialogHook.h>
#include <Shell/ShlObj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempFolder.h"

namespace {

// Handed by address through the browser's lParam: the folder to ask for, the message to ask with,
// and a count of initialisation calls, so that the test can check there was exactly one.
struct CallbackData {
  std::wstring folder;
  UINT message;
  int calls = 0;
};

// Sets the caption and asks for the folder, as the program's initialisation callback does.
int CALLBACK Initialise(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  auto* d = reinterpret_cast<CallbackData*>(data);
  if (message != BFFM_INITIALIZED) return 0;
  ++d->calls;
  SetWindowTextW(hwnd, L"Browse for folder");
  // The A message takes char text, so the wide path is converted first. The local string may be
  // dropped afterwards because SendMessageW returns only once the message has been handled.
  if (d->message == BFFM_SETSELECTIONA) {
    std::string narrow = std::filesystem::path(d->folder).string();
    SendMessageW(hwnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(narrow.c_str()));
  } else {
    SendMessageW(hwnd, d->message, TRUE, reinterpret_cast<LPARAM>(d->folder.c_str()));
  }
  return 0;
}

TEST(FolderBrowser, CallbackSetsCaptionAndFolderAndTheListGivesThePath) {
  TempFolder temp;
  std::filesystem::create_directories(temp.Path() + "/out put");
  const std::wstring chosen = temp.WidePath() + L"/out put";
  // All three messages must lead to the same initial folder, whether it arrives as wide or as
  // narrow text.
  for (UINT message : {UINT(BFFM_SETEXPANDED), UINT(BFFM_SETSELECTIONW), UINT(BFFM_SETSELECTIONA)}) {
    FileDialogRequest asked;
    // Plays the user: keeps a copy of the request for the checks below and answers with the chosen
    // folder. It holds references to locals of this loop, so the previous hook goes back right
    // after the call, before an ASSERT can leave the test.
    FileDialogHook previous = SetFileDialogHook([&](const FileDialogRequest& r) {
      asked = r;
      return FileDialogAnswer{true, {chosen}, -1};
    });
    CallbackData data{temp.WidePath(), message};
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.lpszTitle = L"Select output folder";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    info.lpfn = Initialise;
    info.lParam = reinterpret_cast<LPARAM>(&data);
    info.pszDisplayName = display;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    SetFileDialogHook(previous);

    ASSERT_NE(list, nullptr);
    EXPECT_EQ(data.calls, 1);
    EXPECT_EQ(asked.kind, FileDialogKind::Folder);
    EXPECT_EQ(asked.caption, L"Browse for folder");
    EXPECT_EQ(asked.title, L"Select output folder");
    EXPECT_EQ(asked.initialFolder, temp.WidePath());
    EXPECT_EQ(asked.flags, info.ulFlags);
    EXPECT_EQ(std::wstring(display), L"out put");
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(std::wstring(path), chosen);
    IMalloc* malloc = nullptr;
    ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
    // The lower bound counts characters, not bytes, so it holds for any encoding that spends at
    // least one byte on each character of the path.
    EXPECT_GE(malloc->GetSize(list), 2 + 4 + chosen.size());
    malloc->Free(list);
    malloc->Release();
  }
}

TEST(FolderBrowser, CancelGivesNoListAndForeignListsNoPath) {
  // An answer left at its defaults counts as a cancel, so no list comes back.
  FileDialogHook previous = SetFileDialogHook([](const FileDialogRequest&) { return FileDialogAnswer{}; });
  BROWSEINFOW info{};
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_EQ(SHBrowseForFolderW(nullptr), nullptr);
  SetFileDialogHook(previous);

  // Starts non-empty so that the check of path[0] shows that a failed conversion clears the
  // buffer.
  wchar_t path[MAX_PATH] = L"x";
  const BYTE foreign[] = {6, 0, 1, 2, 3, 4, 0, 0};
  EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), path));
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
  EXPECT_EQ(ILCreateFromPathW(L"relative/path"), nullptr);
  // Backslashes become slashes and the trailing one is dropped, so the path comes back as
  // "/tmp/x".
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(L"\\tmp\\x\\");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(std::wstring(path), L"/tmp/x");
  ILFree(list);
}

}  // namespace
