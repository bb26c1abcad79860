/*
 * Uploads real files over HTTP to a small server process and compares what that server stored with
 * what was sent. UploadServer starts the process, reads its port from a pipe and later parses the
 * numbered .head and .body files in the shared folder, which has to exist before the server
 * starts. Recorder counts the notices of an upload, and they arrive while the test runs the
 * message loop on its own thread. The tests cover chunking, failures, cancelling and an upload
 * with nothing to send.
 */
#include <Com/Com.h>
#include <Recovery/PostFile.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "TempFolder.h"

extern char** environ;

namespace {

// The report page of the tests, a Python server on 127.0.0.1 started for one test.
class UploadServer {
 public:
  UploadServer(const std::string& folder, const char* mode) : m_folder(folder) {
    std::string script = std::string(getenv("MC_SOURCE_DIR")) + "/Common/Log/Recovery/tests/upload_server.py";
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* args[] = {"python3", script.c_str(), folder.c_str(), mode, nullptr};
    // The pid is undefined after a failed spawn, so it goes back to 0 and the destructor signals
    // nobody.
    if (posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char**>(args), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // Only the server may hold the write end. With a copy open here, its exit would not end the
    // pipe and ReadLine would sit out its whole timeout.
    close(out[1]);
    m_out = out[0];
    // The first line the server prints is its port, so the constructor blocks until then, for at
    // most 10 s. No line leaves the port at 0.
    std::string port = ReadLine(10000);
    m_port = port.empty() ? 0 : std::stoi(port);
  }
  ~UploadServer() {
    if (m_pid > 0) {
      // Waiting after the signal leaves no zombie, and the server is gone before the test's
      // TempFolder, declared earlier, removes the files.
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  int Port() const { return m_port; }
  std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/ul/log.aspx"; }
  // One line the server printed, waiting at most timeoutMs; empty when none came.
  std::string ReadLine(int timeoutMs) {
    std::string line;
    char c;
    // The deadline is fixed once, so bytes that trickle in cannot extend the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd fd = {m_out, POLLIN, 0};
      // Reading single bytes leaves everything after the newline in the pipe for the next call. A
      // timeout or the end of the pipe drops a partial line.
      if (left <= 0 || poll(&fd, 1, left) <= 0 || read(m_out, &c, 1) != 1) return std::string();
      if (c == '\n') return line;
      line += c;
    }
  }
  struct Request {
    std::map<std::string, std::string> headers;
    std::string body;
  };
  std::vector<Request> Requests() const {
    std::vector<Request> requests;
    // Requests are numbered from 0, and the first missing number ends the list.
    for (int n = 0; PathExists(m_folder + "/" + std::to_string(n) + ".head"); ++n) {
      Request request;
      std::string head = ReadWholeFile(m_folder + "/" + std::to_string(n) + ".head");
      // The first line of the head is the request line, not a header, so parsing starts behind it.
      size_t start = head.find('\n') + 1;
      while (start < head.size()) {
        size_t end = head.find('\n', start);
        std::string line = head.substr(start, end - start);
        size_t colon = line.find(": ");
        request.headers[line.substr(0, colon)] = line.substr(colon + 2);
        start = end + 1;
      }
      request.body = ReadWholeFile(m_folder + "/" + std::to_string(n) + ".body");
      requests.push_back(request);
    }
    return requests;
  }

 private:
  std::string m_folder;
  pid_t m_pid = 0;
  int m_out = -1;
  int m_port = 0;
};

struct Recorder : CProgressCallback {
  void SetProgress(int percent) override { last = percent; }
  void OnDone() override { ++completed; }
  // The upload reports Win32 codes as HRESULTs; keep the code.
  void OnError(HRESULT hr) override { errors.push_back(static_cast<DWORD>(HRESULT_CODE(hr))); }
  void OnCancelled() override { ++cancelled; }
  bool Done() const { return completed + cancelled + static_cast<int>(errors.size()) > 0; }
  // Starts at -1 so that a reported 0 differs from no report.
  LONG last = -1;
  int completed = 0;
  int cancelled = 0;
  std::vector<DWORD> errors;
};

// Runs the owner's message loop until the callback heard the end, at most 20 s.
bool PumpUntilDone(const Recorder& recorder) {
  // GetMessageW blocks on an empty queue, so this timer is what wakes the loop when no ending
  // comes. It belongs to no window, hence the check for a null hwnd and the returned ID.
  UINT_PTR timer = SetTimer(nullptr, 0, 20000, nullptr);
  MSG msg;
  bool timedOut = false;
  while (!recorder.Done() && !timedOut && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == timer) timedOut = true;
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  return recorder.Done();
}

// The file part of a multipart body, and its boundary.
std::string FilePart(const std::string& body, const std::string& boundary, std::string* disposition) {
  const std::string lead = "--" + boundary + "\r\n";
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  // The size test keeps lead and tail from overlapping and runs before the subtraction, which
  // would wrap round on a short body.
  if (body.compare(0, lead.size(), lead) != 0 || body.size() < lead.size() + tail.size() ||
      body.compare(body.size() - tail.size(), tail.size(), tail) != 0)
    return "<bad envelope>";
  size_t data = body.find("\r\n\r\n") + 4;
  *disposition = body.substr(lead.size(), data - lead.size());
  return body.substr(data, body.size() - tail.size() - data);
}

// Binding to port 0 lets the system pick a free port, and getsockname reads it back. The socket
// never listens and is closed, so a connection to that port should be refused.
int UnusedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t size = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

}  // namespace

TEST(PostFile, ChunksAndFilesArriveWithTheirHeadersAndReassembleByteIdentical) {
  CoInitialize(nullptr);
  TempFolder temp;
  ASSERT_EQ(mkdir((temp.Path() + "/server").c_str(), 0700), 0);
  UploadServer server(temp.Path() + "/server", "ok");
  ASSERT_NE(server.Port(), 0);
  // One byte more than a chunk of 512000, so the file needs a second chunk that carries a single
  // byte.
  std::string big(512001, '\0');
  // The bytes vary with their position (byte 0 is 0x00, byte 1 is 0xBB), so swapped or shifted
  // chunks cannot compare equal by chance as a constant fill would.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteWholeFile(temp.Path() + "/big.bin", big);
  WriteWholeFile(temp.Path() + "/empty.txt", "");

  Recorder recorder;
  CPostFile post(server.Url().c_str());
  post.SetCallback(&recorder);
  post.Headers().Add(L"ID", L"{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}");
  post.Files().Add(std::wstring(temp.WPath() + L"/big.bin").c_str());
  post.Files().Add(std::wstring(temp.WPath() + L"/empty.txt").c_str());
  post.Files().Add(std::wstring(temp.WPath() + L"/missing.bin").c_str());
  ASSERT_EQ(post.Start(), S_OK);
  // A second Start during a running upload changes nothing and says so with S_FALSE.
  EXPECT_EQ(post.Start(), S_FALSE);
  ASSERT_TRUE(PumpUntilDone(recorder));
  EXPECT_EQ(recorder.completed, 1);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_EQ(recorder.last, 100);
  EXPECT_EQ(post.GetProgress(), 100);
  EXPECT_EQ(post.Files().GetCount(), 0);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u) << "the empty file sends nothing, the missing one is skipped";
  std::string reassembled;
  for (size_t i = 0; i < requests.size(); ++i) {
    auto& h = requests[i].headers;
    EXPECT_EQ(h["User-Magic"], "MattecraftReport/10");
    EXPECT_EQ(std::string(CPostFile::kUserMagic, CPostFile::kUserMagic + 19).size(), 19u);
    EXPECT_EQ(h["Cache-Control"], "no-cache");
    EXPECT_EQ(h["Chunk-Mode"], "true");
    EXPECT_EQ(h["Chunk-Index"], std::to_string(i + 1));
    EXPECT_EQ(h["Chunk-Size"], "512000");
    // Asked with count, because operator[] would insert the header and could not tell a missing
    // one from an empty one.
    EXPECT_EQ(h.count("Last-Chunk"), i == 1 ? 1u : 0u);
    EXPECT_EQ(h["Files-Index"], "0");
    // The empty file counts towards the total although it sends no request; the missing one does
    // not count.
    EXPECT_EQ(h["Files-Total"], "2");
    EXPECT_EQ(h["ID"], "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}");
    const std::string type = h["Content-Type"];
    // The prefix is 30 characters long, so substr(30) below is the bare boundary.
    ASSERT_EQ(type.compare(0, 30, "multipart/form-data; boundary="), 0) << type;
    std::string disposition;
    std::string part = FilePart(requests[i].body, type.substr(30), &disposition);
    EXPECT_NE(disposition.find("filename=\"" + temp.Path() + "/big.bin\""), std::string::npos) << disposition;
    EXPECT_NE(disposition.find("Content-Type: application/octet-stream"), std::string::npos) << disposition;
    reassembled += part;
  }
  // The first body less its 512000 data bytes is the size of the envelope. Taking that from the
  // second body leaves its one data byte, provided both envelopes are equally long.
  EXPECT_EQ(requests[1].body.size() - (requests[0].body.size() - 512000), 1u);
  EXPECT_TRUE(reassembled == big);
}

TEST(PostFile, ServerErrorAndRefusedConnectionAreErrorsNeverSuccess) {
  CoInitialize(nullptr);
  TempFolder temp;
  ASSERT_EQ(mkdir((temp.Path() + "/server").c_str(), 0700), 0);
  WriteWholeFile(temp.Path() + "/log.xml", "<Log/>");
  UploadServer server(temp.Path() + "/server", "error");
  struct Case {
    std::wstring url;
    DWORD code;
  } cases[] = {{server.Url(), static_cast<DWORD>(ERROR_HTTP_INVALID_SERVER_RESPONSE)},
               {L"http://127.0.0.1:" + std::to_wstring(UnusedPort()) + L"/ul/log.aspx",
                static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT)}};
  // Each case gets its own Recorder and CPostFile, so the counts of one failure cannot hide in the
  // other.
  for (const Case& c : cases) {
    Recorder recorder;
    CPostFile post(c.url.c_str());
    post.SetCallback(&recorder);
    post.Files().Add(std::wstring(temp.WPath() + L"/log.xml").c_str());
    ASSERT_EQ(post.Start(), S_OK);
    ASSERT_TRUE(PumpUntilDone(recorder));
    EXPECT_EQ(recorder.completed, 0);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0], c.code);
    EXPECT_EQ(post.GetLastFailure(), c.code);
  }
}

TEST(PostFile, StopEndsAStalledUploadWithinTheWait) {
  CoInitialize(nullptr);
  TempFolder temp;
  ASSERT_EQ(mkdir((temp.Path() + "/server").c_str(), 0700), 0);
  WriteWholeFile(temp.Path() + "/data.bin", std::string(300000, 'd'));
  UploadServer server(temp.Path() + "/server", "stall");
  // Declared outside the block so that it outlives the upload that points to it, and the counts
  // are checked after the upload's destructor has run.
  Recorder recorder;
  {
    CPostFile post(server.Url().c_str());
    post.SetCallback(&recorder);
    post.Files().Add(std::wstring(temp.WPath() + L"/data.bin").c_str());
    ASSERT_EQ(post.Start(), S_OK);
    // Stop has to meet a transfer in progress, so the test first waits for the server to say that
    // it has stalled.
    ASSERT_EQ(server.ReadLine(10000), "stalled");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(post.Stop(TRUE), S_OK) << "the worker ended";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    // With the worker gone there is nothing left to stop, which gives S_FALSE and must not add a
    // second cancel notice.
    EXPECT_EQ(post.Stop(TRUE), S_FALSE);
    // The worker's own notice, still queued, is not a second answer.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  EXPECT_EQ(recorder.cancelled, 1);
  EXPECT_EQ(recorder.completed, 0);
  EXPECT_TRUE(recorder.errors.empty());
}

// An empty list and a list of only missing files both fail in Start itself, so no worker is left
// and Stop returns S_FALSE.
TEST(PostFile, NothingToSend) {
  CPostFile post(L"http://127.0.0.1:9/ul/log.aspx");
  EXPECT_EQ(post.Start(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  post.Files().Add(L"/no/such/file");
  EXPECT_EQ(post.Start(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(post.Stop(TRUE), S_FALSE);
}
