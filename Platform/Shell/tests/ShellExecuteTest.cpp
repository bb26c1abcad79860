/*
 * Opens documents, addresses, folders and programs through ShellExecuteW and checks what arrives
 * in the started process. The fixture puts its own folder first on PATH, so its fake xdg-open is
 * found before the system's and logs its arguments to a file that the test reads back. Started
 * programs report through a named pipe instead, on which the test can wait until the writer has
 * closed it. ShellExecuteW returns a number above 32 for success and an error number otherwise,
 * and the checks follow that.
 */
#include <Shell/ShellApi.h>

#include <User/WinUser.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"

namespace {

// The tests point PATH at a folder of their own with a fake desktop handler in it.
class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", (bin_.Path() + ":/usr/bin:/bin").c_str(), 1);
  }
  // PATH belongs to the whole process; without this, later tests would search a folder that has
  // been deleted.
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // A fake xdg-open that writes each argument on a line of its own into a file and exits with the code.
  std::string FakeOpener(int exitCode) {
    // Each run overwrites the log, so it holds the arguments of the last call only. With one
    // argument per line, a target that was split at its spaces would show up as several lines.
    log_ = bin_.Path() + "/opened.txt";
    bin_.Write("xdg-open",
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log_ + "'\nexit " +
                   std::to_string(exitCode) + "\n",
               true);
    return log_;
  }
  // A file that cannot be opened reads as empty text, so a handler that never ran shows up as a
  // failed comparison.
  static std::string Read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static INT_PTR Run(LPCWSTR verb, const std::wstring& file, LPCWSTR parameters = nullptr,
                     LPCWSTR directory = nullptr) {
    // The returned HINSTANCE is really a number and is cast so that it can be compared with 32 and
    // the error codes. An empty file name goes in as a pointer to empty text, not as null.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, file.c_str(), parameters, directory, SW_SHOW));
  }

  TempFolder bin_;
  TempFolder files_;
  std::string log_;
  std::string savedPath_;
};

std::wstring Wide(const std::string& s) { return std::filesystem::path(s).wstring(); }

TEST_F(ShellExecuteTest, DocumentsAndAddressesReachTheHandlerUnchanged) {
  std::string log = FakeOpener(0);
  // Spaces, both kinds of quotes, two forms of command substitution and a semicolon in one name.
  // If a shell ever interpreted it, the name would arrive changed or "touch pwned" would leave a
  // file in the current folder, which is checked below.
  const std::string tricky = files_.Write("a b 'q' \"dq\" $(touch pwned) `x`;.txt", "text");
  EXPECT_GT(Run(L"open", Wide(tricky)), 32);
  // Read straight after the call, so the handler must have finished by the time ShellExecuteW
  // returns.
  EXPECT_EQ(Read(log), tricky + "\n");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));

  const std::wstring url = L"https://example.org/forumdisplay.php?8-mattecraft&a=$(id)";
  // No verb means the default one. The query with its ampersand and the "$(id)" have to arrive as
  // written.
  EXPECT_GT(Run(nullptr, url), 32);
  EXPECT_EQ(Read(log), "https://example.org/forumdisplay.php?8-mattecraft&a=$(id)\n");

  // A folder opens too; stored paths with backslashes are read as paths.
  std::filesystem::create_directories(files_.Path() + "/sub dir");
  std::wstring backslashed = Wide(files_.Path() + "/sub dir");
  for (auto& c : backslashed)
    if (c == L'/') c = L'\\';
  EXPECT_GT(Run(L"open", backslashed), 32);
  EXPECT_EQ(Read(log), files_.Path() + "/sub dir\n");
}

TEST_F(ShellExecuteTest, FailuresGiveWindowsNumbers) {
  FakeOpener(3);  // no program for the type
  const std::string doc = files_.Write("doc.unknowntype", "x");
  // Cleared so that an error left over from an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(Run(L"open", Wide(doc)), SE_ERR_NOASSOC);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));

  // A missing file in an existing folder and a missing folder on the way to it are told apart by
  // different numbers.
  EXPECT_EQ(Run(L"open", Wide(files_.Path() + "/missing.txt")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Run(L"open", Wide(files_.Path() + "/no/such/folder/x.txt")), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Run(L"print", Wide(doc)), SE_ERR_NOASSOC);
  EXPECT_EQ(Run(L"open", L""), ERROR_FILE_NOT_FOUND);

  std::filesystem::remove(bin_.Path() + "/xdg-open");  // no desktop handler at all (not even the system's)
  setenv("PATH", bin_.Path().c_str(), 1);
  EXPECT_EQ(Run(L"open", Wide(doc)), SE_ERR_NOASSOC);
  setenv("PATH", (bin_.Path() + ":/usr/bin:/bin").c_str(), 1);

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info - 1;
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A started program writes its arguments and working folder into a pipe that the test reads.
class ProgramPipe {
 public:
  // The pipe has to exist before the script runs; otherwise the shell's redirection would create
  // an ordinary file under that name.
  explicit ProgramPipe(const std::string& path) : path_(path) { mkfifo(path.c_str(), 0600); }
  // Collects everything until the writer closes the pipe. The read end opens without blocking, so
  // it does not matter whether the program has started yet. A read of 0 bytes can mean "no writer
  // yet" or "writer gone", and writerSeen, set by the first data, decides between them. The
  // timeout applies to each wait, not to the whole; when it runs out, the text gathered so far is
  // returned.
  std::string ReadAll(int timeoutMs = 10000) {
    int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    std::string out;
    if (fd < 0) return out;
    bool writerSeen = false;
    while (true) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) break;
      char buffer[512];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<size_t>(n));
        writerSeen = true;
      } else if (n == 0 && writerSeen) {
        break;  // the writer closed
      } else if (n == 0) {
        // No writer yet: wait for one to open the pipe.
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, timeoutMs) <= 0) break;
        if (!(q.revents & POLLIN)) break;
      } else {
        break;
      }
    }
    close(fd);
    return out;
  }

 private:
  std::string path_;
};

TEST_F(ShellExecuteTest, ProgramsStartWithSplitParametersInTheirFolder) {
  const std::string pipe = files_.Path() + "/out.pipe";
  ProgramPipe reader(pipe);
  // The braces send all the output through a single opening of the pipe, so the reader sees one
  // close at the very end. The brackets make the borders of each argument visible.
  const std::string script = bin_.Write(
      "installer.sh", "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" + pipe + "'\n", true);
  std::filesystem::create_directories(files_.Path() + "/work dir");
  const std::wstring workDir = Wide(files_.Path() + "/work dir");
  for (LPCWSTR verb : {L"runas", L"open"}) {
    SCOPED_TRACE(verb ? "verb" : "none");
    // Four arguments are expected: quotes group "a b" into one and are removed, a backslash before
    // a quote makes it a literal one in c"d, and "$(id)" is not expanded. The script's first line
    // of output is its working folder.
    EXPECT_GT(Run(verb, Wide(script), L"/FORCE=1 \"a b\" $(id) c\\\"d", workDir.c_str()), 32);
    EXPECT_EQ(reader.ReadAll(), files_.Path() + "/work dir\n[/FORCE=1]\n[a b]\n[$(id)]\n[c\"d]\n");
  }
  // Found on PATH by name, and "x.exe" also as "x".
  bin_.Write("tool", "#!/bin/sh\nprintf 'tool %s\\n' \"$1\" > '" + pipe + "'\n", true);
  EXPECT_GT(Run(L"open", L"tool.exe", L"arg"), 32);
  EXPECT_EQ(reader.ReadAll(), "tool arg\n");

  // The program itself exists; the missing working folder alone has to make the call fail.
  EXPECT_EQ(Run(L"open", Wide(script), nullptr, (workDir + L"/missing").c_str()), ERROR_PATH_NOT_FOUND);
}

}  // namespace
