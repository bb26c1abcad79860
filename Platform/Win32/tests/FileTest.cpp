/*
 * Pins down the behaviour of the Win32 file calls: opening, transfers, sharing, searching, links,
 * moving, folders and temporary names. The tests work in temporary folders, and tables of cases
 * cover the combinations. WriteText and ReadText use standard streams, so file content is set up
 * and checked independently of the calls under test. Where a call fails, the last error is part of
 * the expected result.
 */
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

// Keeps one byte per character, so only ASCII names survive unchanged.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Creates or truncates the file. The temporary stream is closed at the end of the statement, so
// the text is written out on return.
void WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream(Narrow(path), std::ios::binary) << text;
}

// A missing file cannot be told from an empty one here: both give an empty string.
std::string ReadText(const std::wstring& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CreateFileTest, DispositionsTable) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool succeeds;
    DWORD error;          // last error after the call
    const char* content;  // file content afterwards ("" when absent or empty)
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps the file left by one disposition from deciding the next.
    TempFolder folder;
    std::wstring path = folder / L"file.bin";
    if (c.exists) WriteText(path, "old");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read straight after the call, and for successes too: CREATE_ALWAYS and OPEN_ALWAYS succeed
    // on an existing file but still report ERROR_ALREADY_EXISTS.
    DWORD error = GetLastError();
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
    EXPECT_EQ(c.succeeds, h != INVALID_HANDLE_VALUE);
    EXPECT_EQ(c.error, error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(c.content, ReadText(path));
  }
}

TEST(CreateFileTest, MissingFolderAndFoldersThemselves) {
  TempFolder folder;
  std::wstring deep = folder / L"nope/file.bin";
  // The missing part is a folder on the way, hence "path not found" and not "file not found".
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(deep.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  std::wstring dir = folder.Wide();
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS; without it the same call is denied.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(dir.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  HANDLE h = CreateFileW(dir.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  // Backslashes separate folders.
  std::wstring backslashed = folder.Wide() + L"\\made.txt";
  h = CreateFileW(backslashed.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  // Finding the file through a forward slash proves that the backslash was taken as a separator
  // and not as part of the name.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder / L"made.txt").c_str()));
}

TEST(FileIoTest, ReadWriteSeekSizeAndEnd) {
  TempFolder folder;
  std::wstring path = folder / L"io.bin";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(10u, n);
  // The position runs on from here: 4, then 7 after reading three bytes, 5 after stepping back
  // two, and 8 as two before the end of 10. SetEndOfFile then cuts the file at 8.
  EXPECT_EQ(4u, SetFilePointer(h, 4, nullptr, FILE_BEGIN));
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_EQ(std::string("456"), std::string(buf, n));
  EXPECT_EQ(5u, SetFilePointer(h, -2, nullptr, FILE_CURRENT));
  EXPECT_EQ(8u, SetFilePointer(h, -2, nullptr, FILE_END));
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts at a value that cannot be right, so the 0 below shows that the call wrote it.
  DWORD high = 99;
  EXPECT_EQ(8u, GetFileSize(h, &high));
  EXPECT_EQ(0u, high);
  // Reading at the end succeeds with no bytes.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(0u, n);
  // A seek before the start fails and leaves the position.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -100, nullptr, FILE_CURRENT));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NEGATIVE_SEEK), GetLastError());
  // 64-bit positions, and writing there grows the file.
  LARGE_INTEGER far, now;
  // This is 4 GiB, just past what 32 bits hold. One byte written there makes the size 0x100000001,
  // which GetFileSize splits into a low and a high half of 1 each.
  far.QuadPart = 0x100000000LL;
  ASSERT_TRUE(SetFilePointerEx(h, far, &now, FILE_BEGIN));
  EXPECT_EQ(far.QuadPart, now.QuadPart);
  ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(0x100000001LL, size.QuadPart);
  EXPECT_EQ(1u, GetFileSize(h, &high));
  EXPECT_EQ(1u, high);
  // With a pointer for the upper half, the target is a 64-bit distance; 0 and 2 bring the position
  // back from beyond 4 GiB.
  LONG hi = 0;
  EXPECT_EQ(2u, SetFilePointer(h, 2, &hi, FILE_BEGIN));
  // Transfers at an explicit offset.
  OVERLAPPED ov = {};
  // The file begins "01234567" and the position is 2, so "1234" can only come from the offset
  // given here; the current position would give "2345".
  ov.Offset = 1;
  // Created unsignalled with manual reset, so the signal seen by the wait below comes from the
  // read.
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, &ov));
  EXPECT_EQ(std::string("1234"), std::string(buf, n));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ov.hEvent, 0));
  CloseHandle(ov.hEvent);
  EXPECT_TRUE(FlushFileBuffers(h));
  FILETIME created, written, nowFt;
  ASSERT_TRUE(GetFileTime(h, &created, nullptr, &written));
  GetSystemTimeAsFileTime(&nowFt);
  ULONGLONG a = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  ULONGLONG b = (static_cast<ULONGLONG>(nowFt.dwHighDateTime) << 32) | nowFt.dwLowDateTime;
  // File times count units of 100 ns, so 600,000,000 of them are 60 seconds. The subtraction is
  // unsigned: a write time later than now would wrap to a huge number and fail as well.
  EXPECT_LT(b - a, 600000000ULL);  // written within the last minute
  CloseHandle(h);

  h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // The handle was opened for reading only, so both writing and changing the size must be refused.
  EXPECT_FALSE(WriteFile(h, "y", 1, &n, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_FALSE(SetEndOfFile(h));
  CloseHandle(h);
  // The handle is already closed here, and its old value must no longer work.
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(FileIoTest, ShareModesBetweenHandles) {
  struct Case {
    // Sharing is checked both ways: each handle's access must be allowed by the other's share
    // mode. In the third row the second open only wants to read, but it does not share the writing
    // the first handle already does.
    DWORD access1, share1, access2, share2;
    bool second;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second must share write
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {0, 0, GENERIC_READ, FILE_SHARE_READ, true},  // attribute-only handles do not conflict
  };
  TempFolder folder;
  std::wstring path = folder / L"shared.bin";
  WriteText(path, "data");
  for (const auto& c : cases) {
    HANDLE first = CreateFileW(path.c_str(), c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    // The first handle must still be open here, since the conflict exists only between open
    // handles.
    HANDLE second = CreateFileW(path.c_str(), c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(c.second, second != INVALID_HANDLE_VALUE) << c.access1 << "/" << c.share1 << " then " << c.access2
                                                       << "/" << c.share2;
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    else EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    CloseHandle(first);
  }
  // Deleting or replacing needs FILE_SHARE_DELETE from every open handle.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  // A truncating open does not destroy what another handle protects.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  EXPECT_EQ("data", ReadText(path));
  CloseHandle(h);
  h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  CloseHandle(h);
}

TEST(FileIoTest, DeleteOnCloseRemovesTheFileWithItsLastHandle) {
  TempFolder folder;
  std::wstring path = folder / L"scratch.tmp";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  HANDLE dup = nullptr;
  // The duplicate refers to the same open file, so closing the first handle must leave the file in
  // place; closing the second removes it.
  DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS);
  CloseHandle(h);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
  CloseHandle(dup);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

// Returns the names in the order the search gives them. Error receives what ended the search: the
// error of the first call, or ERROR_NO_MORE_FILES after a complete listing.
std::vector<std::wstring> FindAll(const std::wstring& pattern, DWORD* error) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return names;
  }
  // The first call has already filled in a result, so it is stored before asking for the next.
  do names.push_back(data.cFileName);
  while (FindNextFileW(find, &data));
  *error = GetLastError();
  FindClose(find);
  return names;
}

TEST(FindFileTest, WildcardsTable) {
  TempFolder folder;
  // The five bytes written here are the file size checked at the end of the test.
  for (const wchar_t* name : {L"a.txt", L"b.TXT", L"ab.txt", L"c.xml", L"noext"}) WriteText(folder / name, "12345");
  CreateDirectoryW((folder / L"sub").c_str(), nullptr);
  using V = std::vector<std::wstring>;
  // The order of the names is compared too. In "a?*.t?t" the question mark takes the "b" of
  // "ab.txt" and the star nothing; "a.txt" fails because the question mark would use up its only
  // dot.
  struct Case {
    const wchar_t* pattern;
    V names;
    DWORD error;
  } cases[] = {
      {L"*.txt", V{L"a.txt", L"ab.txt", L"b.TXT"}, ERROR_NO_MORE_FILES},
      {L"?.txt", V{L"a.txt", L"b.TXT"}, ERROR_NO_MORE_FILES},
      {L"*", V{L".", L"..", L"a.txt", L"ab.txt", L"b.TXT", L"c.xml", L"noext", L"sub"}, ERROR_NO_MORE_FILES},
      {L"*.*", V{L".", L"..", L"a.txt", L"ab.txt", L"b.TXT", L"c.xml", L"noext", L"sub"}, ERROR_NO_MORE_FILES},
      {L"NO*", V{L"noext"}, ERROR_NO_MORE_FILES},
      {L"c.xml", V{L"c.xml"}, ERROR_NO_MORE_FILES},
      {L"a?*.t?t", V{L"ab.txt"}, ERROR_NO_MORE_FILES},
      {L"zz*", V{}, ERROR_FILE_NOT_FOUND},
      {L"missing.txt", V{}, ERROR_FILE_NOT_FOUND},
      {L"nofolder/*", V{}, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(c.names, FindAll(folder.Wide() + L"\\" + c.pattern, &error)) << Narrow(c.pattern);
    EXPECT_EQ(c.error, error) << Narrow(c.pattern);
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder / L"s*").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);
  find = FindFirstFileW((folder / L"c.*").c_str(), &data);
  EXPECT_EQ(5u, data.nFileSizeLow);
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(FindClose(find));
  // A search handle closes once; the second attempt must report failure.
  EXPECT_FALSE(FindClose(find));
}

// Links show as reparse points, keeping the directory bit of a folder target (what the target is
// stays visible); a dangling link is still listed.
TEST(FindFileTest, SymbolicLinksAreReparsePoints) {
  TempFolder folder;
  WriteText(folder / L"file.txt", "12345");
  CreateDirectoryW((folder / L"dir").c_str(), nullptr);
  ASSERT_EQ(0, symlink((folder.Path() + "/file.txt").c_str(), (folder.Path() + "/tofile").c_str()));
  ASSERT_EQ(0, symlink((folder.Path() + "/dir").c_str(), (folder.Path() + "/todir").c_str()));
  // The target is never created, which makes this link dangle.
  ASSERT_EQ(0, symlink((folder.Path() + "/gone").c_str(), (folder.Path() + "/dangling").c_str()));
  struct Case {
    const wchar_t* name;
    DWORD attributes;
  } cases[] = {
      {L"file.txt", FILE_ATTRIBUTE_NORMAL},
      {L"dir", FILE_ATTRIBUTE_DIRECTORY},
      {L"tofile", FILE_ATTRIBUTE_REPARSE_POINT},
      {L"todir", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
      {L"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
  };
  for (const auto& c : cases) {
    // The attribute query and the search must agree for each name; a name without wildcards
    // searches for just that entry.
    EXPECT_EQ(c.attributes, GetFileAttributesW((folder / c.name).c_str())) << Narrow(c.name);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder / c.name).c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find) << Narrow(c.name);
    EXPECT_EQ(c.attributes, data.dwFileAttributes) << Narrow(c.name);
    FindClose(find);
  }
  // The listing of the folder agrees.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder / L"to*").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  int links = 0;
  do {
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    ++links;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // Only "tofile" and "todir" match "to*".
  EXPECT_EQ(2, links);
  // The lambda is called on the spot. The 5 is the length of the target's text; a symbolic link's
  // own size would be the length of the path it holds.
  EXPECT_EQ(5u, [&] {
    WIN32_FILE_ATTRIBUTE_DATA info;
    GetFileAttributesExW((folder / L"tofile").c_str(), GetFileExInfoStandard, &info);
    return info.nFileSizeLow;
  }());  // sizes and times stay the target's
}

TEST(FileOpsTest, MoveCopyAndDelete) {
  TempFolder folder;
  std::wstring a = folder / L"a.txt", b = folder / L"b.txt", c = folder / L"c.txt";
  WriteText(a, "alpha");
  WriteText(b, "beta");
  // Without MOVEFILE_REPLACE_EXISTING an existing target stops the move, and its content must stay
  // as it was.
  EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_EQ("beta", ReadText(b));
  ASSERT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ("alpha", ReadText(b));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(a.c_str()));
  // The earlier move took the source away, so now the source is what is missing.
  EXPECT_FALSE(MoveFileExW(a.c_str(), c.c_str(), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  // TRUE means fail if the target exists. It does not yet, so this copy succeeds and the same call
  // further down is refused.
  ASSERT_TRUE(CopyFileW(b.c_str(), c.c_str(), TRUE));
  EXPECT_EQ("alpha", ReadText(c));
  // Giving the source new text makes it visible whether a later copy really touched the target.
  WriteText(b, "changed");
  EXPECT_FALSE(CopyFileW(b.c_str(), c.c_str(), TRUE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
  EXPECT_EQ("alpha", ReadText(c));
  ASSERT_TRUE(CopyFileW(b.c_str(), c.c_str(), FALSE));
  EXPECT_EQ("changed", ReadText(c));
  // The copy leaves no stray files behind.
  DWORD error;
  // The trailing star also catches names with something added after ".txt". Only b.txt and c.txt
  // may remain.
  EXPECT_EQ(2u, FindAll(folder / L"*.txt*", &error).size());

  ASSERT_TRUE(SetFileAttributesW(c.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesW(c.c_str()) & FILE_ATTRIBUTE_READONLY);
  // The read-only attribute blocks deletion until it is set back to normal below.
  EXPECT_FALSE(DeleteFileW(c.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  ASSERT_TRUE(SetFileAttributesW(c.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), GetFileAttributesW(c.c_str()));
  EXPECT_TRUE(DeleteFileW(c.c_str()));
  EXPECT_FALSE(DeleteFileW(c.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(FileOpsTest, Folders) {
  TempFolder folder;
  std::wstring sub = folder / L"sub", deep = folder / L"x/y";
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  // CreateDirectoryW makes one level only, and the parent "x" does not exist.
  EXPECT_FALSE(CreateDirectoryW(deep.c_str(), nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesW(sub.c_str()));
  // DeleteFileW is for files and RemoveDirectoryW for folders; each must refuse the other kind.
  EXPECT_FALSE(DeleteFileW(sub.c_str()));
  WriteText(sub + L"/f", "1");
  EXPECT_FALSE(RemoveDirectoryW(sub.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), GetLastError());
  EXPECT_FALSE(RemoveDirectoryW((sub + L"/f").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DIRECTORY), GetLastError());
  EXPECT_TRUE(DeleteFileW((sub + L"\\f").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(sub.c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(sub.c_str()));
  // Here only the last part of the path is missing; for the deeper path the parent is missing too,
  // which gives the other error.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(deep.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST(TempAndFullPathTest, TempNamesAndFullPaths) {
  TempFolder folder;
  WCHAR buffer[MAX_PATH];
  DWORD len = GetTempPathW(MAX_PATH, buffer);
  ASSERT_GT(len, 0u);
  // The returned length leaves out the terminator, so this is the last character: the path ends in
  // a separator.
  EXPECT_EQ(L'/', buffer[len - 1]);
  EXPECT_GT(GetTempPathW(1, buffer), 1u);  // size needed

  WCHAR name[MAX_PATH];
  // Only three characters of the prefix are used, so "mcxyz" gives a name starting with "mcx". The
  // number 0 asks for a free name and creates the file.
  UINT number = GetTempFileNameW(folder.Wide().c_str(), L"mcxyz", 0, name);
  ASSERT_NE(0u, number);
  std::wstring made = name;
  EXPECT_EQ(0u, made.find(folder.Wide() + L"/mcx"));
  EXPECT_EQ(L".tmp", made.substr(made.size() - 4));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(name));
  WCHAR second[MAX_PATH];
  // The first file still exists and the prefix comes out the same, so the name has to differ.
  ASSERT_NE(0u, GetTempFileNameW(folder.Wide().c_str(), L"mcx", 0, second));
  EXPECT_NE(made, std::wstring(second));
  // A number other than 0 goes into the name as hexadecimal digits.
  EXPECT_EQ(0x1234u, GetTempFileNameW(folder.Wide().c_str(), L"mc", 0x1234, name));
  EXPECT_EQ(folder.Wide() + L"/mc1234.tmp", std::wstring(name));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(name));  // not created for a given number
  EXPECT_EQ(0u, GetTempFileNameW((folder / L"none").c_str(), L"mc", 0, name));

  // The current folder belongs to the whole process, so it is saved here and put back at the end.
  WCHAR cwd[1024];
  ASSERT_GT(GetCurrentDirectoryW(1024, cwd), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.Wide().c_str()));
  WCHAR full[1024];
  LPWSTR filePart = nullptr;
  // The path is worked out as text: "b" and ".." cancel out, and the folder "a" need not exist.
  DWORD n = GetFullPathNameW(L"a\\b\\..\\c.txt", 1024, full, &filePart);
  EXPECT_EQ(folder.Wide() + L"/a/c.txt", std::wstring(full));
  EXPECT_EQ(n, wcslen(full));
  ASSERT_NE(nullptr, filePart);
  // filePart points into the buffer, at the last part of the path.
  EXPECT_STREQ(L"c.txt", filePart);
  // When the buffer is too small, the result is the size needed with the terminator, one more than
  // the length returned on success.
  EXPECT_EQ(n + 1, GetFullPathNameW(L"a\\b\\..\\c.txt", 3, full, nullptr));
  SetCurrentDirectoryW(cwd);
}

}  // namespace
