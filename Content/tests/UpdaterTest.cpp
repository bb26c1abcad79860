// The updater against a local web host: signed and refused installers, failed downloads and
// archives, the bounded wait for the installed folder, folder removal and the rundll32 entries.
#include "CMCUpdater.h"

#include <Com/Com.h>
#include <Content/CZipFile.h>
#include <Crypto/WinTrust.h>
#include <Registry/Registry.h>
#include <User/WinUser.h>
#include <User/WinDialogs.h>
#include <Win32/Synch.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "TestFolder.h"
#include "TestHttpServer.h"
#include "TestSigner.h"
#include "TestZipWriter.h"

// After the platform headers: the C library's LOCK_ macros would clash with stream enumerations.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

extern char** environ;

namespace {

// One call of the progress callback; for codes 2, 4 and 6 the text is filled and value is 0, for
// the others value holds the number and text is empty.
struct Event {
  LONG code;
  LONG_PTR value;
  std::wstring text;
};

// Reads value as a text pointer for codes 2, 4 and 6 and copies the text during the call, so an
// event can be examined after the callback has returned. A new code that carries text has to be
// added in both conditions, or its pointer is recorded as a number.
LONG WINAPI Record(LONG code, LONG_PTR value, void* user) {
  auto events = static_cast<std::vector<Event>*>(user);
  std::wstring text;
  if (code == 2 || code == 4 || code == 6) text = reinterpret_cast<const wchar_t*>(value);
  events->push_back({code, code == 2 || code == 4 || code == 6 ? 0 : value, text});
  return 0;
}

// Shared with AnswerBox: a test resets the count and sets the answer before it calls the updater,
// then reads the count.
int g_questions = 0;
int g_answer = IDNO;

// Stands in for the message box once the suite has installed it as the hook, so no test waits for
// a user. The hook is set in this process only; the rundll32 children do not have it.
int AnswerBox(HWND, LPCWSTR, LPCWSTR, UINT, void*) {
  ++g_questions;
  return g_answer;
}

// A child process that runs a program with arguments; its input closes when the object goes.
class ChildProcess {
 public:
  // Makes one pipe for the child's input and one for its output, then keeps only the far ends. If
  // a pipe cannot be made, the members stay -1, and WaitForLine then runs into its limit, because
  // poll skips a negative descriptor.
  explicit ChildProcess(std::vector<std::string> args) {
    int fds[2], out[2];
    if (pipe(fds) != 0) return;
    if (pipe(out) != 0) {
      close(fds[0]);
      close(fds[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The child must not keep the writing end of its own input, or it would not see end of file
    // when the parent closes its copy.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    // These pointers lead into args, which is held by value and so lives until the spawn call has
    // returned.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the ends the child uses. With out[1] still open here, a read of m_output
    // would not report end of file after the child exits.
    close(fds[0]);
    close(out[1]);
    m_input = fds[1];
    m_output = out[0];
  }
  // Closes the input before waiting: a child that reads until end of file would otherwise not
  // exit, and waitpid would block.
  ~ChildProcess() {
    if (m_input >= 0) close(m_input);
    if (m_output >= 0) close(m_output);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }
  // Whether the child wrote the line within the limit.
  bool WaitForLine(const std::string& line, int limitMs = 20000) {
    std::string seen;
    pollfd ready = {m_output, POLLIN, 0};
    // The limit counts for a single poll, not for the whole wait, so a child that keeps writing
    // other text can extend it. The text is gathered in seen because a line may arrive in several
    // reads.
    while (seen.find(line + "\n") == std::string::npos && poll(&ready, 1, limitMs) > 0) {
      char buffer[128];
      ssize_t n = read(m_output, buffer, sizeof(buffer));
      if (n <= 0) return false;
      seen.append(buffer, n);
    }
    return seen.find(line + "\n") != std::string::npos;
  }
  // Ends the child's input, waits for it and gives its exit code, or -1 when a signal ended it.
  // Both members go back to -1 so that the destructor neither closes nor waits a second time.
  int Wait() {
    if (m_input >= 0) close(m_input);
    m_input = -1;
    int status = 0;
    if (m_pid > 0) waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  int m_output = -1;
};

class UpdaterTest : public ::testing::Test {
 protected:
  // Builds the shared world once, in an order that matters: the keys come before the signatures,
  // the signatures before the packages that contain them, and the folder before the server that
  // serves its web part.
  static void SetUpTestSuite() {
    setlocale(LC_CTYPE, "C.UTF-8");
    s_folder = new TestFolder();
    const std::string root = s_folder->Path();
    for (const char* dir : {"/web", "/tmp", "/registry", "/trust", "/keys", "/installed", "/own", "/bcast"})
      mkdir((root + dir).c_str(), 0700);
    // The updater's temporary files land in a folder of the suite's own, so Contents("tmp") shows
    // exactly what an update left behind.
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    setenv("MC_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    setenv("MC_TRUSTED_PUBLISHERS", (root + "/trust").c_str(), 1);
    setenv("MC_BROADCAST_DIR", (root + "/bcast").c_str(), 1);
    s_ready = MakeTestPublisher(root + "/keys", "Maker") && MakeTestPublisher(root + "/keys", "Other");
    // Certificates of both publishers go into the trust folder. The refusal of "other" therefore
    // does not stem from a missing certificate; what sets it apart is that the main program below
    // is signed by Maker.
    std::system(("cp " + root + "/keys/Maker.pem " + root + "/keys/Other.pem " + root + "/trust/").c_str());
    // The installed main program, signed by the maker.
    std::string program = root + "/installed/Mattecraft";
    WriteTestFile(program, "main program");
    s_ready = s_ready && SignTestFile(program, root + "/keys", "Maker");
    setenv("MC_MAIN_PROGRAM", program.c_str(), 1);
    // The installer reports its arguments through a pipe.
    s_pipe = root + "/installer.pipe";
    mkfifo(s_pipe.c_str(), 0600);
    // The script writes its arguments as one line, so a start with /FORCE=1 reads as "/FORCE=1\n"
    // and no start leaves the pipe empty.
    std::string installer = "#!/bin/sh\necho \"$@\" > '" + s_pipe + "'\n";
    std::string signedBy[] = {"Maker", "Other"};
    for (const std::string& who : signedBy) {
      // Both rounds use the same path and replace the signature file, so the signature is read
      // into the map before the next round.
      WriteTestFile(root + "/keys/setup.exe", installer);
      SignTestFile(root + "/keys/setup.exe", root + "/keys", who);
      s_signature[who] = ReadTestFile(root + "/keys/setup.exe.p7s");
    }
    s_installer = installer;
    TestZipEntry crc{"setup.exe", installer};
    crc.badCrc = true;
    Package("good", MakeTestZip({{"setup.exe", installer}, {"setup.exe.p7s", s_signature["Maker"]}}));
    Package("unsigned", MakeTestZip({{"setup.exe", installer}}));
    Package("other", MakeTestZip({{"setup.exe", installer}, {"setup.exe.p7s", s_signature["Other"]}}));
    Package("nested", MakeTestZip({{"sub/setup.exe", installer}, {"sub/setup.exe.p7s", s_signature["Maker"]}}));
    Package("badcrc", MakeTestZip({crc, {"setup.exe.p7s", s_signature["Maker"]}}));
    // From a folder directly inside tmp, "../../setup.exe" would end up as setup.exe in the
    // suite's root; the test of refused packages looks for it there.
    Package("slip", MakeTestZip({{"setup.exe", installer}, {"../../setup.exe", installer}}));
    Package("vanish", MakeTestZip({{"setup.exe", installer}, {"setup.exe.p7s", s_signature["Maker"]}}));
    // The only package with a link of its own; the others use pkg.zip, relative to the content
    // list beside it.
    Package("cut", MakeTestZip({{"setup.exe", std::string(50000, '#')}}), "/short/cut/dl/pkg.zip");
    s_server = new TestHttpServer(root + "/web");
    McSetMessageBoxHook(AnswerBox, nullptr);
    CoInitialize(nullptr);
  }
  // The server goes first because it serves files from the folder.
  static void TearDownTestSuite() {
    delete s_server;
    delete s_folder;
  }
  // A content list under /<name> offering version 2.0.0.0 with the package.
  static void Package(const std::string& name, const std::string& zip, const std::string& link = "pkg.zip") {
    std::string dir = s_folder->Path() + "/web/" + name;
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/dl").c_str(), 0700);
    WriteTestFile(dir + "/dl/pkg.zip", zip);
    WriteTestFile(dir + "/dl/content.xml",
                  "<content><software version=\"2.0.0.0\" link=\"" + link + "\"/><set name=\"x\"/></content>");
  }
  // Opening the pipe without blocking succeeds although nobody writes yet, and an open reader is
  // what lets the installer's redirection proceed. Clearing InstalledIn keeps a folder set by an
  // earlier test from making this one wait.
  void SetUp() override {
    ASSERT_TRUE(s_ready);
    ASSERT_NE(s_server->Port(), 0);
    m_pipe = open(s_pipe.c_str(), O_RDONLY | O_NONBLOCK);
    SetInstalledIn("");
  }
  void TearDown() override { close(m_pipe); }

  // The address holds the server's port, so the server must be running. Child processes get the
  // variable through environ.
  static void SetContentHost(const std::string& name) {
    setenv("MC_CONTENT_HOST", ("http://127.0.0.1:" + std::to_string(s_server->Port()) + "/" + name).c_str(), 1);
  }
  // Sets the host before the updater is constructed; the caller deletes the object.
  static CMCUpdater* Updater(const std::string& name) {
    SetContentHost(name);
    return new CMCUpdater();
  }
  // An empty folder removes the value instead of storing an empty text.
  static void SetInstalledIn(const std::string& folder) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (folder.empty()) {
      RegDeleteValueW(key, L"InstalledIn");
    } else {
      std::wstring value = Widen(folder);
      // The size is in bytes and includes the terminating null, as REG_SZ data requires: nine
      // characters give 10 * sizeof(wchar_t).
      RegSetValueExW(key, L"InstalledIn", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
  }
  // What the installer wrote to the pipe within the limit; empty when it did not run.
  std::string InstallerOutput(int limitMs = 20000) {
    pollfd ready = {m_pipe, POLLIN, 0};
    std::string out;
    // A limit of 0 only looks at what is there now. The loop ends at the newline that echo writes
    // last, or when read returns 0 because the writer has closed the pipe.
    while (poll(&ready, 1, limitMs) > 0) {
      char buffer[256];
      ssize_t n = read(m_pipe, buffer, sizeof(buffer));
      if (n <= 0) break;
      out.append(buffer, n);
      if (out.find('\n') != std::string::npos) break;
    }
    return out;
  }

  static TestFolder* s_folder;
  static TestHttpServer* s_server;
  // False when a key or the main program's signature could not be made; SetUp then fails the test
  // at once instead of letting it report misleading results.
  static bool s_ready;
  static std::string s_pipe, s_installer;
  static std::map<std::string, std::string> s_signature;
  int m_pipe = -1;
};

TestFolder* UpdaterTest::s_folder = nullptr;
TestHttpServer* UpdaterTest::s_server = nullptr;
bool UpdaterTest::s_ready = false;
std::string UpdaterTest::s_pipe, UpdaterTest::s_installer;
std::map<std::string, std::string> UpdaterTest::s_signature;

TEST_F(UpdaterTest, SignedInstallerStartsAfterProgressOnAWorker) {
  CMCUpdater* updater = Updater("good");
  std::vector<Event> events;
  HANDLE handle = nullptr;
  // With TRUE the update runs on a worker: Update returns OPERATION_PENDING and the outcome comes
  // as code 1 or 3 while this thread pumps messages.
  ASSERT_EQ(updater->CreateCallback(&handle, Record, &events, TRUE), S_OK);
  ASSERT_EQ(updater->Update(handle), OPERATION_PENDING);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !events.empty() && (events.back().code == 1 || events.back().code == 3); }));
  EXPECT_EQ(events.back().code, 1);
  EXPECT_EQ(events.back().value, S_OK);
  EXPECT_EQ(InstallerOutput(), "/FORCE=1\n");
  std::vector<LONG> codes;
  LONG_PTR last = 0;
  for (const Event& e : events) {
    // Folds a run of progress events into one 5 and keeps every other code, so 4, 5, 5, 5, 4
    // becomes 4, 5, 4. The number of progress steps may vary without changing the expected list.
    if (codes.empty() || codes.back() != e.code || e.code != 5) codes.push_back(e.code);
    if (e.code == 5) {
      // The last value is not reset between the three runs of progress, so the percentage may not
      // fall back when a new stage begins.
      EXPECT_GE(e.value, last);
      last = e.value;
    }
  }
  EXPECT_EQ(codes, (std::vector<LONG>{4, 5, 4, 5, 4, 5, 4, 1}));
  EXPECT_EQ(last, 100);
  // The folder the installer runs from stays; the download file does not.
  std::set<std::string> left = s_folder->Contents("tmp");
  // Three entries are the folder, setup.exe and setup.exe.p7s. The set is sorted, so the folder
  // "MC.../" precedes its own files and is the first element. Removing it leaves tmp empty for the
  // tests that expect that.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left.begin()->substr(0, 2), "MC");
  EXPECT_TRUE(CMCUpdater::RemoveFolder(Widen(s_folder->Path() + "/tmp/" + *left.begin()).c_str()));
  EXPECT_EQ(updater->FreeCallback(&handle), S_OK);
  delete updater;
}

TEST_F(UpdaterTest, RefusedPackagesStartNothingAndLeaveNothing) {
  // Each package fails for one reason. "nested" and "badcrc" carry Maker's signature, so they show
  // that setup.exe must lie at the top of the archive and that damaged data is refused even beside
  // a signature.
  struct Case {
    const char* name;
    HRESULT result;
  } cases[] = {
      {"unsigned", TRUST_E_NOSIGNATURE},
      {"other", CERT_E_UNTRUSTEDROOT},
      {"nested", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"badcrc", ZIP_E_CRC},
      {"slip", ZIP_E_UNSAFE_NAME},
      {"cut", HRESULT_FROM_WIN32(12030)},
      {"vanish", static_cast<HRESULT>(0x800C0005L)},
  };
  for (const Case& c : cases) {
    CMCUpdater* updater = Updater(c.name);
    ASSERT_EQ(updater->LoadContentList(), S_OK) << c.name;
    EXPECT_FALSE(std::wstring(updater->PackageUrl()).empty()) << c.name;
    // The list still offers the package, but the file is gone when the update asks for it, so the
    // download itself fails.
    if (std::string(c.name) == "vanish") unlink((s_folder->Path() + "/web/vanish/dl/pkg.zip").c_str());
    // Without a callback handle the update runs in this call and returns its final result.
    EXPECT_EQ(updater->Update(nullptr), c.result) << c.name;
    EXPECT_TRUE(s_folder->Contents("tmp").empty()) << c.name;
    EXPECT_EQ(access((s_folder->Path() + "/setup.exe").c_str(), F_OK), -1);
    delete updater;
  }
  EXPECT_EQ(InstallerOutput(0), "");
}

TEST_F(UpdaterTest, VersionsDecideWhetherToAsk) {
  // Four parts of 16 bits each: a fifth is dropped, missing or unreadable ones are 0, and 65537
  // wraps to 1 (65537 - 65536).
  struct Version {
    const wchar_t* text;
    WORD parts[4];
  } versions[] = {
      {L"1.2.3.4.5", {1, 2, 3, 4}}, {L"1.2.3", {1, 2, 3, 0}}, {L" 7.x.65537", {7, 0, 1, 0}}, {L"", {0, 0, 0, 0}}};
  for (const Version& v : versions) {
    CMCUpdater::Version parsed = CMCUpdater::ParseVersion(v.text);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(parsed.part[i], v.parts[i]) << v.text;
  }
  CMCUpdater* updater = Updater("good");
  struct Case {
    const wchar_t* installed;
    int questions;
  } cases[] = {{L"2.0.0.0", 0}, {L"2.1", 0}, {L"1.9.9.9", 1}, {L"1.9.9", 1}};
  for (const Case& c : cases) {
    g_questions = 0;
    g_answer = IDNO;
    EXPECT_EQ(updater->CheckAndUpdate(nullptr, c.installed, nullptr), S_OK) << c.installed;
    EXPECT_EQ(g_questions, c.questions) << c.installed;
  }
  EXPECT_TRUE(s_folder->Contents("tmp").empty());
  wchar_t version[16];
  int size = 0;
  ASSERT_EQ(updater->GetSoftwareVersion(nullptr, &size), S_OK);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(updater->GetSoftwareVersion(version, &size), HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW));
  // The result shows that quotes are taken off, that a space inside them is kept, and that -pathx:
  // does not pass for the path switch.
  EXPECT_EQ(updater->ParseOutputFolderSwitches(L"-out:/a/b \"/path:'/c d'\" -pathx:/e"), 0);
  EXPECT_STREQ(updater->OutputFolder(), L"/c d");
  delete updater;
  EXPECT_EQ(InstallerOutput(0), "");
}

TEST_F(UpdaterTest, AnotherUpdateHoldsTheMutex) {
  // The mutex is not owned by anyone; that it exists under this name is enough to refuse the
  // update. It must be closed again, or later tests would be refused too.
  HANDLE other = CreateMutexW(nullptr, FALSE, L"InstallMattecraft");
  CMCUpdater* updater = Updater("good");
  EXPECT_EQ(updater->Update(nullptr), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  CloseHandle(other);
  delete updater;
  EXPECT_TRUE(s_folder->Contents("tmp").empty());
}

// A process that holds a library loaded from the folder until its input closes.
std::vector<std::string> Holder(const std::string& library) {
  // The flush matters: output to a pipe is buffered, and the process then blocks in read, so
  // WaitForLine would not see "ready".
  return {"python3", "-c",
          "import ctypes,sys; ctypes.CDLL(sys.argv[1]); print('ready', flush=True); sys.stdin.read()", library};
}

TEST_F(UpdaterTest, FolderUseIsExactAndWaitsAreBounded) {
  const std::string root = s_folder->Path();
  std::string library = std::string(getenv("MC_BIN_DIR")) + "/libshlwapi.so";
  std::system(("cp " + library + " " + root + "/installed/libheld.so && cp " + library + " " + root +
               "/own/libown.so").c_str());
  // This process's own modules do not count.
  void* own = dlopen((root + "/own/libown.so").c_str(), RTLD_NOW);
  ASSERT_NE(own, nullptr);
  ChildProcess holder(Holder(root + "/installed/libheld.so"));
  // Only after this line is the library surely loaded; asking earlier could find the folder
  // unused.
  ASSERT_TRUE(holder.WaitForLine("ready"));
  CMCUpdater* updater = Updater("good");
  std::string backslashed = root + "/installed/";
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  // Matching is by whole folder name: "install" is a mere prefix of "installed", and "installed2"
  // only extends it, so neither counts. A trailing separator or backslashes make no difference.
  struct Case {
    std::string folder;
    bool inUse;
  } cases[] = {
      {root + "/installed", true}, {root + "/installed/", true}, {backslashed, true}, {root + "/install", false},
      {root + "/installed2", false}, {root + "/own", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(updater->IsFolderInUse(Widen(c.folder).c_str(), nullptr), c.inUse) << c.folder;

  SetInstalledIn(root + "/installed");
  updater->SetWaitLimit(1);
  std::vector<Event> events;
  HANDLE handle = nullptr;
  // With FALSE the update runs on this thread, so Update itself returns the timeout.
  ASSERT_EQ(updater->CreateCallback(&handle, Record, &events, FALSE), S_OK);
  EXPECT_EQ(updater->Update(handle), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
  ASSERT_TRUE(PumpMessagesUntil([&] {
    for (const Event& e : events)
      if (e.code == 2) return true;
    return false;
  }));
  // The process still running was reported (its name is in the shared text field until a later text).
  bool reported = false;
  for (const Event& e : events) reported = reported || e.code == 6;
  EXPECT_TRUE(reported);
  EXPECT_TRUE(s_folder->Contents("tmp").empty());
  EXPECT_EQ(InstallerOutput(0), "");
  updater->FreeCallback(&handle);
  delete updater;
  // Lets the holder exit, so the library in the installed folder is no longer in use when later
  // tests run.
  holder.Wait();
  dlclose(own);
}

TEST_F(UpdaterTest, CancelWhileWaitingForTheInstalledProgram) {
  const std::string root = s_folder->Path();
  std::system(("cp " + std::string(getenv("MC_BIN_DIR")) + "/libshlwapi.so " + root + "/installed/libwait.so").c_str());
  ChildProcess holder(Holder(root + "/installed/libwait.so"));
  SetInstalledIn(root + "/installed");
  ASSERT_TRUE(holder.WaitForLine("ready"));
  CMCUpdater* updater = Updater("good");
  std::vector<Event> events;
  HANDLE handle = nullptr;
  // The update needs its own worker here, since this thread has to cancel it while it waits for
  // the holder. No wait limit is set in this test.
  ASSERT_EQ(updater->CreateCallback(&handle, Record, &events, TRUE), S_OK);
  ASSERT_EQ(updater->Update(handle), OPERATION_PENDING);
  // Code 6 tells that the installed program still runs; the update waits until cancelled.
  ASSERT_TRUE(PumpMessagesUntil([&] {
    for (const Event& e : events)
      if (e.code == 6 || e.code == 1) return true;
    return false;
  }));
  EXPECT_EQ(updater->CancelCallback(handle), S_OK);
  // Code 6 or 1 was seen above, so events is not empty and back() is valid. Accepting code 1 as
  // well lets an update that finished despite the cancel fail on the next line rather than in the
  // pump.
  ASSERT_TRUE(PumpMessagesUntil([&] { return events.back().code == 3 || events.back().code == 1; }));
  EXPECT_EQ(events.back().code, 3);
  EXPECT_TRUE(s_folder->Contents("tmp").empty());
  EXPECT_EQ(InstallerOutput(0), "");
  updater->FreeCallback(&handle);
  delete updater;
  holder.Wait();
}

TEST_F(UpdaterTest, RemovalNeverFollowsLinksAndStaysInTheTemporaryFolder) {
  const std::string root = s_folder->Path();
  mkdir((root + "/precious").c_str(), 0700);
  WriteTestFile(root + "/precious/keep.txt", "keep");
  std::string tree = root + "/tmp/MCtree.tmp";
  mkdir(tree.c_str(), 0700);
  mkdir((tree + "/a").c_str(), 0700);
  mkdir((tree + "/a/b").c_str(), 0700);
  WriteTestFile(tree + "/a/b/file", "x");
  WriteTestFile(tree + "/top", "y");
  // One link leads to a folder and one to a file, both outside the tree. Removing the tree must
  // delete the links themselves and leave their targets.
  ASSERT_EQ(symlink((root + "/precious").c_str(), (tree + "/a/link").c_str()), 0);
  ASSERT_EQ(symlink((root + "/precious/keep.txt").c_str(), (tree + "/filelink").c_str()), 0);
  CMCUpdater* updater = Updater("good");
  // Outside the temporary folder, the folder itself, or out of it through "..": untouched.
  for (const std::string& path : {root + "/precious", root + "/tmp", root + "/tmp/../precious", root + "/tmp/"}) {
    updater->CleanupFolder(Widen(path).c_str());
    EXPECT_EQ(ReadTestFile(root + "/precious/keep.txt"), "keep") << path;
  }
  // A link handed in directly is refused, even though it leads to a real folder.
  EXPECT_FALSE(CMCUpdater::RemoveFolder(Widen(tree + "/a/link").c_str()));
  updater->CleanupFolder(Widen(tree).c_str());
  EXPECT_EQ(access(tree.c_str(), F_OK), -1);
  EXPECT_EQ(ReadTestFile(root + "/precious/keep.txt"), "keep");
  delete updater;
}

TEST_F(UpdaterTest, RunDllEntries) {
  std::string rundll = std::string(getenv("MC_BIN_DIR")) + "/rundll32";
  std::string library = std::string(getenv("MC_BIN_DIR")) + "/libMCConfig.so";
  SetContentHost("good");
  struct Case {
    std::vector<std::string> arguments;
    bool starts;
    bool entryApart = false;  // "library entry" rather than "library,entry"
  } cases[] = {
      {{"-version:'2.0.0.0'"}, false},
      {{"\"-version:'2.0.0.0'\""}, false},
      {{"1.2", "/v:3.0.0.0"}, false},
      {{"/V:3.0.0.0", "1.2"}, false},
      {{"2.5a"}, true},
      {{"/v:"}, true},
      {{}, true},
      {{"-version:'2.0.0.0'"}, false, true},
      {{"/v:"}, true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{rundll, library + ",Install"};
    if (c.entryApart) args = {rundll, library, "Install"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess run(args);
    EXPECT_EQ(run.Wait(), 0);
    // Where a start is expected the installer gets time to write, since rundll32 may exit before
    // it; otherwise a single look has to do.
    std::string output = InstallerOutput(c.starts ? 20000 : 0);
    EXPECT_EQ(output, c.starts ? "/FORCE=1\n" : "") << (c.arguments.empty() ? "" : c.arguments[0]);
    std::set<std::string> left = s_folder->Contents("tmp");
    EXPECT_EQ(left.size(), c.starts ? 3u : 0u);
    // The folder left for the installer goes through Cleanup once nothing runs from it.
    for (const std::string& entry : left) {
      // Picks the top folder only: in "MC1/" the first slash is at 3, the last place of 4, while
      // in "MC1/setup.exe" more follows. Cleanup of the folder takes its files along.
      if (entry.find('/') != entry.size() - 1) continue;
      ChildProcess cleanup({rundll, library + ",Cleanup", "-path:" + s_folder->Path() + "/tmp/" + entry});
      EXPECT_EQ(cleanup.Wait(), 0);
    }
    EXPECT_TRUE(s_folder->Contents("tmp").empty());
  }
}

}  // namespace
