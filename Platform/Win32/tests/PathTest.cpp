/*
 * Checks the shell path functions, the CRT split and make functions, and the shell folder lookups
 * under slash-separated paths. The path tests are mostly tables of input and expected text, and
 * they accept both separators: combining and canonicalising turn backslashes into slashes, whereas
 * splitting and trimming leave the text as it was. The folder tests work on real directories in a
 * temporary folder and steer the lookup through environment variables, which a scope guard puts
 * back afterwards.
 */
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TempFolder.h"

namespace {

// Converts one character at a time, which is enough for the ASCII paths shown in failure messages.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(PathTest, CombineAppendAndCanonicalise) {
  // An absolute file replaces the directory, and either part may be null. "C:\Data\Sets" with
  // "..\Scene\x.scene" drops Sets and gives "C:/Data/Scene/x.scene". Surplus ".." steps stop at
  // the root of an absolute path but are kept in a relative one: "a/b" with "../../../x" uses two
  // steps on b and a and leaves "../x".
  struct Case {
    const wchar_t* dir;
    const wchar_t* file;
    const wchar_t* combined;
  } cases[] = {
      {L"/a/b", L"c.txt", L"/a/b/c.txt"},
      {L"/a/b/", L"c.txt", L"/a/b/c.txt"},
      {L"C:\\Data\\Sets", L"..\\Scene\\x.scene", L"C:/Data/Scene/x.scene"},
      {L"/a/b", L"/abs/f", L"/abs/f"},
      {L"/a/./b/../c", nullptr, L"/a/c"},
      {nullptr, L"rel/./f", L"rel/f"},
      {L"/a", L"../../..", L"/"},
      {L"a/b", L"../../../x", L"../x"},
  };
  for (const auto& c : cases) {
    WCHAR out[MAX_PATH];
    ASSERT_NE(nullptr, PathCombineW(out, c.dir, c.file)) << Narrow(c.combined);
    EXPECT_EQ(std::wstring(c.combined), out);
  }
  WCHAR path[MAX_PATH] = L"/data\\Mattecraft";
  // A leading separator is absorbed here, whereas PathCombineW treats such a file as absolute and
  // discards the directory.
  ASSERT_TRUE(PathAppendW(path, L"\\Recovery\\Session.xml"));
  EXPECT_STREQ(L"/data/Mattecraft/Recovery/Session.xml", path);
  // MAX_PATH characters leave no room for a terminator, let alone for the existing path, so the
  // append must fail.
  std::wstring huge(MAX_PATH, L'x');
  EXPECT_FALSE(PathAppendW(path, huge.c_str()));
  EXPECT_STREQ(L"/data/Mattecraft/Recovery/Session.xml", path);  // untouched on failure
  WCHAR canonical[MAX_PATH];
  // "." vanishes, ".." cancels y, and the trailing separator survives.
  ASSERT_TRUE(PathCanonicalizeW(canonical, L"\\x\\.\\y\\..\\z\\"));
  EXPECT_STREQ(L"/x/z/", canonical);
}

TEST(PathTest, PartsOfAPath) {
  // The extension starts at the last dot of the last component, so the dot in "/a.b/noext" doesn't
  // count. A trailing separator stays with the file name ("b/"), yet removing the file part of
  // "/a/b/" strips just that separator. The removed flag is FALSE where nothing can be taken away,
  // as with "/".
  struct Case {
    const wchar_t* path;
    const wchar_t* fileName;
    const wchar_t* extension;
    const wchar_t* withoutFileSpec;
    BOOL removed;
  } cases[] = {
      {L"/a/b/c.tar.gz", L"c.tar.gz", L".gz", L"/a/b", TRUE},
      {L"C:\\dir\\file.txt", L"file.txt", L".txt", L"C:\\dir", TRUE},
      {L"/file", L"file", L"", L"/", TRUE},
      {L"name.ext", L"name.ext", L".ext", L"", TRUE},
      {L"/a.b/noext", L"noext", L"", L"/a.b", TRUE},
      {L"/a/b/", L"b/", L"", L"/a/b", TRUE},
      {L"/", L"/", L"", L"/", FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_STREQ(c.fileName, PathFindFileNameW(c.path));
    EXPECT_STREQ(c.extension, PathFindExtensionW(c.path));
    // PathRemoveFileSpecW edits its argument in place, so it needs a writable copy of the literal.
    WCHAR buffer[MAX_PATH];
    wcscpy(buffer, c.path);
    EXPECT_EQ(c.removed, PathRemoveFileSpecW(buffer));
    EXPECT_STREQ(c.withoutFileSpec, buffer);
  }
  // The following steps edit the same buffer in turn, so each expected value depends on the calls
  // before it.
  WCHAR p[MAX_PATH] = L"/v/clip.avi";
  ASSERT_TRUE(PathRenameExtensionW(p, L".set"));
  EXPECT_STREQ(L"/v/clip.set", p);
  PathRemoveExtensionW(p);
  EXPECT_STREQ(L"/v/clip", p);
  EXPECT_TRUE(PathAddExtensionW(p, L".xml"));
  // An existing extension is never replaced by this call: it fails and leaves ".xml" in place.
  EXPECT_FALSE(PathAddExtensionW(p, L".bin"));
  EXPECT_STREQ(L"/v/clip.xml", p);
  PathStripPathW(p);
  EXPECT_STREQ(L"clip.xml", p);
  WCHAR folder[MAX_PATH] = L"/v";
  LPWSTR end = PathAddBackslashW(folder);
  EXPECT_STREQ(L"/v/", folder);
  // The returned pointer addresses the terminator: "/v/" has three characters, hence folder + 3.
  EXPECT_EQ(folder + 3, end);
  PathAddBackslashW(folder);
  EXPECT_STREQ(L"/v/", folder);
  PathRemoveBackslashW(folder);
  EXPECT_STREQ(L"/v", folder);
  WCHAR root[MAX_PATH] = L"/";
  // The root keeps its separator, since without it the path would be empty.
  PathRemoveBackslashW(root);
  EXPECT_STREQ(L"/", root);
  EXPECT_FALSE(PathIsRelativeW(L"/abs"));
  EXPECT_FALSE(PathIsRelativeW(L"\\abs"));
  EXPECT_FALSE(PathIsRelativeW(L"C:\\abs"));
  EXPECT_TRUE(PathIsRelativeW(L"rel\\x"));
  EXPECT_TRUE(PathIsRootW(L"/"));
  EXPECT_FALSE(PathIsRootW(L"/a"));
  // The semicolon separates alternative patterns. The second one matches although the case
  // differs, and "*" also spans the directory part.
  EXPECT_TRUE(PathMatchSpecW(L"/x/Scene.SCENE", L"*.txt;*.scene"));
  EXPECT_FALSE(PathMatchSpecW(L"/x/Scene.set", L"*.txt;*.scene"));
  WCHAR quoted[MAX_PATH] = L"/a b/c";
  EXPECT_TRUE(PathQuoteSpacesW(quoted));
  EXPECT_STREQ(L"\"/a b/c\"", quoted);
  PathUnquoteSpacesW(quoted);
  EXPECT_STREQ(L"/a b/c", quoted);
}

TEST(PathTest, RelativePaths) {
  // The attribute says whether the last component of the start path is a file, which is dropped,
  // or a directory, which counts. From "/proj/sets/my.set" the base is "/proj/sets", the shared
  // part is "/proj", and one step up gives "../media/clip.avi"; a target below the base gets "./".
  // No relative path exists between different drives, from a relative start, or between a server
  // path and a local one.
  struct Case {
    const wchar_t* from;
    DWORD fromAttributes;
    const wchar_t* to;
    BOOL ok;
    const wchar_t* relative;
  } cases[] = {
      {L"/proj/my.set", FILE_ATTRIBUTE_NORMAL, L"/proj/media/clip.avi", TRUE, L"./media/clip.avi"},
      {L"/proj", FILE_ATTRIBUTE_DIRECTORY, L"/proj/clip.avi", TRUE, L"./clip.avi"},
      {L"/proj/sets/my.set", FILE_ATTRIBUTE_NORMAL, L"/proj/media/clip.avi", TRUE, L"../media/clip.avi"},
      {L"/a/b/c/my.set", FILE_ATTRIBUTE_NORMAL, L"/x/y.avi", TRUE, L"../../../x/y.avi"},
      {L"C:\\proj\\my.set", FILE_ATTRIBUTE_NORMAL, L"C:\\proj\\m\\c.avi", TRUE, L"./m/c.avi"},
      {L"C:\\proj\\my.set", FILE_ATTRIBUTE_NORMAL, L"D:\\m\\c.avi", FALSE, L""},
      {L"rel/my.set", FILE_ATTRIBUTE_NORMAL, L"/m/c.avi", FALSE, L""},
      {L"/proj/my.set", FILE_ATTRIBUTE_NORMAL, L"//server/clip.avi", FALSE, L""},
      {L"\\\\server\\share\\my.set", FILE_ATTRIBUTE_NORMAL, L"/m/c.avi", FALSE, L""},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that the failing cases prove the output is emptied, not merely left
    // alone.
    WCHAR out[MAX_PATH] = L"junk";
    EXPECT_EQ(c.ok, PathRelativePathToW(out, c.from, c.fromAttributes, c.to, FILE_ATTRIBUTE_NORMAL)) << Narrow(c.to);
    EXPECT_STREQ(c.relative, out);
    // The relative path leads back to the target.
    if (c.ok) {
      WCHAR folder[MAX_PATH], back[MAX_PATH], target[MAX_PATH];
      wcscpy(folder, c.from);
      if (!(c.fromAttributes & FILE_ATTRIBUTE_DIRECTORY)) PathRemoveFileSpecW(folder);
      PathCombineW(back, folder, out);
      // The target is canonicalised because PathCombineW returns slashes: "C:\proj\m\c.avi" has to
      // be compared as "C:/proj/m/c.avi".
      PathCanonicalizeW(target, c.to);
      EXPECT_STREQ(target, back);
    }
  }
}

TEST(PathTest, SplitAndMakePath) {
  // The drive keeps its colon, the directory its trailing separator and the extension its dot, so
  // joining the four parts restores the exact input. Only the last dot splits: "clip.final.avi"
  // gives "clip.final" and ".avi".
  struct Case {
    const wchar_t* path;
    const wchar_t *drive, *dir, *fname, *ext;
  } cases[] = {
      {L"C:\\Sets\\Studio\\main.scene", L"C:", L"\\Sets\\Studio\\", L"main", L".scene"},
      {L"/home/u/clip.final.avi", L"", L"/home/u/", L"clip.final", L".avi"},
      {L"noext", L"", L"", L"noext", L""},
      {L"dir/", L"", L"dir/", L"", L""},
  };
  for (const auto& c : cases) {
    WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    ASSERT_EQ(0, _wsplitpath_s(c.path, drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT));
    EXPECT_STREQ(c.drive, drive);
    EXPECT_STREQ(c.dir, dir);
    EXPECT_STREQ(c.fname, fname);
    EXPECT_STREQ(c.ext, ext);
    WCHAR joined[MAX_PATH];
    ASSERT_EQ(0, _wmakepath_s(joined, MAX_PATH, drive, dir, fname, ext));
    EXPECT_STREQ(c.path, joined);
  }
  WCHAR name[_MAX_FNAME], small[3];
  // A null buffer with size 0 means that this part isn't wanted.
  EXPECT_EQ(0, _wsplitpath_s(L"/a/b.c", nullptr, 0, nullptr, 0, name, _MAX_FNAME, nullptr, 0));
  EXPECT_STREQ(L"b", name);
  // "bcdef" needs six characters with its terminator and the buffer holds three, so the call
  // reports ERANGE and leaves an empty string, not a cut-off name.
  EXPECT_EQ(ERANGE, _wsplitpath_s(L"/a/bcdef.c", nullptr, 0, nullptr, 0, small, 3, nullptr, 0));
  EXPECT_STREQ(L"", small);
  WCHAR made[MAX_PATH];
  // Unlike the round trip above, these parts lack the separator and the dot, which the call adds
  // itself.
  ASSERT_EQ(0, _wmakepath_s(made, MAX_PATH, nullptr, L"/out", L"frame", L"png"));
  EXPECT_STREQ(L"/out/frame.png", made);
  EXPECT_EQ(ERANGE, _wmakepath_s(small, 3, nullptr, L"/out", L"frame", L"png"));
}

// Sets an environment variable for the lifetime of the object, or unsets it when the value is
// empty, and restores the earlier state on destruction. Nested guards for one name unwind
// correctly because locals are destroyed in reverse order.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    // Copied before the variable changes, because setenv and unsetenv may invalidate the pointer
    // from getenv.
    if (had_) old_ = old;
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
  // Tells a variable that was set to an empty string from one that was not set, which old_ alone
  // could not.
  bool had_;
  std::string old_;
};

TEST(ShellFolderTest, FoldersFollowHomeAndXdg) {
  TempFolder home;
  ScopedEnv h("HOME", home.Path());
  // Unsetting the XDG variables makes the lookup fall back to its defaults below HOME, whatever
  // the machine running the test has configured.
  ScopedEnv data("XDG_DATA_HOME", "");
  ScopedEnv docs("XDG_DOCUMENTS_DIR", "");
  ScopedEnv config("XDG_CONFIG_HOME", "");
  WCHAR path[MAX_PATH];
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path));
  EXPECT_EQ(home.Wide() + L"/.local/share", std::wstring(path));
  EXPECT_TRUE(PathIsDirectoryW(path));  // made when missing
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path));
  EXPECT_EQ(home.Wide() + L"/.local/share", std::wstring(path));
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path));
  EXPECT_EQ(home.Wide() + L"/Documents", std::wstring(path));
  EXPECT_EQ(E_INVALIDARG, SHGetFolderPathW(nullptr, 0x77, nullptr, 0, path));

  // The user's folder settings and explicit variables win.
  CreateDirectoryW((home / L".config").c_str(), nullptr);
  FILE* dirs = fopen((home.Path() + "/.config/user-dirs.dirs").c_str(), "w");
  // $HOME inside the value is expanded to the temporary home. The same query returned "Documents"
  // a moment ago, so the settings must be read afresh, not cached.
  fputs("# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", dirs);
  fclose(dirs);
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path));
  EXPECT_EQ(home.Wide() + L"/Dokumente", std::wstring(path));
  {
    ScopedEnv data2("XDG_DATA_HOME", home.Path() + "/xdgdata");
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path));
    EXPECT_EQ(home.Wide() + L"/xdgdata", std::wstring(path));
  }
  {
    // The first entry of the colon-separated list is the one used. It doesn't exist yet, and
    // unlike the per-user folder above it is created only when CSIDL_FLAG_CREATE is given.
    ScopedEnv common("XDG_DATA_DIRS", home.Path() + "/shared:/usr/share");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path));
    EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path));
    EXPECT_EQ(home.Wide() + L"/shared", std::wstring(path));
  }
}

TEST(ShellFolderTest, CreateDirectoryWithParents) {
  TempFolder folder;
  // Built with backslashes but checked with slashes, which shows that three nested folders were
  // made and not one with backslashes in its name.
  std::wstring deep = folder.Wide() + L"\\a\\b\\c";
  EXPECT_EQ(ERROR_SUCCESS, SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr));
  EXPECT_TRUE(PathIsDirectoryW((folder / L"a/b/c").c_str()));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr));
  EXPECT_EQ(ERROR_BAD_PATHNAME, SHCreateDirectoryExW(nullptr, L"relative\\x", nullptr));
  FILE* f = fopen((folder.Path() + "/file").c_str(), "w");
  fclose(f);
  // A file at the target path gets a different code from an existing folder, and a file in the
  // position of a parent is reported as a path that can't be found.
  EXPECT_EQ(ERROR_FILE_EXISTS, SHCreateDirectoryExW(nullptr, (folder / L"file").c_str(), nullptr));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, SHCreateDirectoryExW(nullptr, (folder / L"file/sub").c_str(), nullptr));
  EXPECT_TRUE(PathFileExistsW((folder / L"file").c_str()));
  EXPECT_FALSE(PathFileExistsW((folder / L"nothing").c_str()));
}

}  // namespace
