/*
 * Tests downloads through the public WinINet calls against a local HTTP server, and the URL
 * functions by themselves. The fixture writes one file of pseudo-random bytes for the whole suite,
 * starts a server on its directory and opens a session for each test. Prefixes in the request path
 * (/404, /short, /nolength) select the answers that differ from a plain download. The URL tests at
 * the end use neither server nor session.
 */
#include <Net/ShlwApi.h>
#include <Net/UrlMon.h>
#include <Net/WinInet.h>
#include <Registry/Registry.h>
#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "TestHttpServer.h"

namespace {

// A TCP socket bound to a free port of the loopback address.
int LoopbackSocket(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, which lets the system choose a free one; getsockname then
  // tells which.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X characters, so this has to be an array that can be
    // changed.
    char pattern[] = "/tmp/mcnetXXXXXX";
    s_root = mkdtemp(pattern);
    // The fixed seed gives the same bytes in each run.
    std::mt19937 random(7);
    // 3145851 bytes: more than the 1 MiB that UrlDownload holds, and no multiple of the 10240 that
    // ReadAll asks for, so 307 full reads leave 2171 bytes for a shorter last one.
    s_data.resize(3 * 1024 * 1024 + 123);
    for (char& c : s_data) c = static_cast<char>(random());
    std::ofstream(s_root + "/big.bin", std::ios::binary).write(s_data.data(), s_data.size());
    s_server = new TestHttpServer(s_root);
  }
  static void TearDownTestSuite() {
    // The server goes before the directory it serves from.
    delete s_server;
    std::system(("rm -rf " + s_root).c_str());
  }
  void SetUp() override {
    ASSERT_NE(s_server->Port(), 0);
    m_session = InternetOpenW(L"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(m_session, nullptr);
  }
  void TearDown() override { InternetCloseHandle(m_session); }

  // The whole body in reads of 10240 bytes; false with the error of the failing read.
  bool ReadAll(HINTERNET request, std::string& body, DWORD& error) {
    std::vector<BYTE> buffer(10240);
    for (;;) {
      DWORD read = 0;
      if (!InternetReadFile(request, buffer.data(), 10240, &read)) {
        error = GetLastError();
        return false;
      }
      // A successful read of 0 bytes marks the end of the body. On a failure, body keeps what came
      // before it.
      if (read == 0) return true;
      body.append(reinterpret_cast<char*>(buffer.data()), read);
    }
  }
  std::wstring Query(HINTERNET request, DWORD level) {
    WCHAR text[50];
    // The size goes in as bytes, not as characters.
    DWORD size = sizeof(text);
    // A failure comes back as text, so a test can compare either outcome with one EXPECT_EQ.
    if (!HttpQueryInfoW(request, level, text, &size, nullptr)) return L"error " + std::to_wstring(GetLastError());
    return text;
  }

  static std::string s_root;
  static std::string s_data;
  static TestHttpServer* s_server;
  HINTERNET m_session = nullptr;
};

std::string DownloadTest::s_root;
std::string DownloadTest::s_data;
TestHttpServer* DownloadTest::s_server = nullptr;

TEST_F(DownloadTest, ReadsWholeBodyWithStatusAndLength) {
  HINTERNET request = InternetOpenUrlW(m_session, s_server->Url(L"/big.bin").c_str(), nullptr, (DWORD)-1,
                                       INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), L"200");
  EXPECT_EQ(Query(request, HTTP_QUERY_CONTENT_LENGTH), std::to_wstring(s_data.size()));
  DWORD number = 0, size = sizeof(number);
  // With the number flag the value arrives as a DWORD instead of text, hence the different buffer.
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &size, nullptr));
  EXPECT_EQ(number, 200u);
  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(request, body, error));
  // Compared inside EXPECT_TRUE, so a mismatch does not print two bodies of 3 MiB.
  EXPECT_TRUE(body == s_data);
  InternetCloseHandle(request);
}

TEST_F(DownloadTest, ErrorPagesShortBodiesAndMissingLength) {
  // An error status still yields a handle; only the status query tells it from a success.
  HINTERNET missing = InternetOpenUrlW(m_session, s_server->Url(L"/404/big.bin").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(Query(missing, HTTP_QUERY_STATUS_CODE), L"404");
  InternetCloseHandle(missing);

  HINTERNET cut = InternetOpenUrlW(m_session, s_server->Url(L"/short/big.bin").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(cut, nullptr);
  std::string body;
  DWORD error = 0;
  // The bytes that did arrive are handed out first and the error comes with a later read, so body
  // is shorter than the file but usable for the comparison below.
  EXPECT_FALSE(ReadAll(cut, body, error));
  EXPECT_EQ(error, (DWORD)ERROR_INTERNET_CONNECTION_ABORTED);
  EXPECT_LT(body.size(), s_data.size());
  InternetCloseHandle(cut);

  HINTERNET open = InternetOpenUrlW(m_session, s_server->Url(L"/nolength/big.bin").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(open, nullptr);
  // The missing field fails the query only; the body still has to be read to its end without an
  // error.
  EXPECT_EQ(Query(open, HTTP_QUERY_CONTENT_LENGTH), L"error " + std::to_wstring(ERROR_HTTP_HEADER_NOT_FOUND));
  body.clear();
  ASSERT_TRUE(ReadAll(open, body, error));
  EXPECT_TRUE(body == s_data);
  InternetCloseHandle(open);
}

TEST_F(DownloadTest, ConnectionCheckAndRefusedHost) {
  // The fixture writes no such file: the check is about reaching the server, not about the
  // document.
  EXPECT_TRUE(InternetCheckConnectionW(s_server->Url(L"/dl/content.xml").c_str(), FLAG_ICC_FORCE_CONNECTION, 0));
  // A port that was free a moment ago: nothing listens there.
  int port = 0;
  close(LoopbackSocket(&port));
  std::wstring dead = L"http://127.0.0.1:" + std::to_wstring(port) + L"/x";
  // Cleared so that an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_FALSE(InternetCheckConnectionW(dead.c_str(), FLAG_ICC_FORCE_CONNECTION, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_CANNOT_CONNECT);
  EXPECT_EQ(InternetOpenUrlW(m_session, dead.c_str(), nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(DownloadTest, ServerThatNeverAnswersIsGivenUpAfterTheUsersReceiveTimeout) {
  // A listener that takes connections into its backlog and never answers.
  int port = 0;
  int silent = LoopbackSocket(&port);
  // The system completes connections to a listening socket without an accept, so connecting works
  // and only the answer is missing. That makes the receive timeout, not the connect timeout, the
  // one under test.
  ASSERT_EQ(listen(silent, 8), 0);
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/content.xml";

  const std::string registry = s_root + "/registry";
  const char* previous = std::getenv("MC_REGISTRY_DIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = previous ? previous : "";
  setenv("MC_REGISTRY_DIR", registry.c_str(), 1);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                                           0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // Milliseconds, far below the 30000 that an InternetObject starts with, so the test ends
  // quickly.
  const DWORD limit = 400;
  RegSetValueExW(key, L"ReceiveTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&limit), sizeof(limit));
  RegCloseKey(key);
  // The session takes over the user's settings when it is opened, so the variable is needed only
  // up to here. It is put back before the next assertion, which may leave the test.
  HINTERNET session = InternetOpenW(L"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (previous) setenv("MC_REGISTRY_DIR", saved.c_str(), 1);
  else unsetenv("MC_REGISTRY_DIR");
  ASSERT_NE(session, nullptr);

  EXPECT_TRUE(InternetCheckConnectionW(url.c_str(), FLAG_ICC_FORCE_CONNECTION, 0));  // it does connect
  SetLastError(0);
  // Uses the session opened above; m_session dates from before the setting and would wait longer.
  EXPECT_EQ(InternetOpenUrlW(session, url.c_str(), nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_TIMEOUT);
  InternetCloseHandle(session);
  close(silent);
}

// The first two rows crack the same URL with and without ICU_DECODE; decoded, the bytes C3 A9 join
// into one character. The last row shows that %2f becomes a slash only after host and path have
// been split.
TEST(UrlCrackTest, DecodeFlagDecodesThePath) {
  // %00 is kept: a character 0 would cut the component short for whoever reads it as a text, so that
  // ".../evil.scene%00.xml" would read as a file named "evil.scene" and a host could lose its tail.
  struct Case {
    const wchar_t* url;
    DWORD flags;
    const wchar_t* host;
    const wchar_t* path;
  } cases[] = {
      {L"http://host/dl/My%20Set%20%C3%A9.zip?x=1", ICU_DECODE | ICU_ESCAPE, L"host", L"/dl/My Set \u00e9.zip"},
      {L"http://host/dl/My%20Set%20%C3%A9.zip?x=1", 0, L"host", L"/dl/My%20Set%20%C3%A9.zip"},
      {L"http://host/dl/evil.scene%00.xml", ICU_DECODE | ICU_ESCAPE, L"host", L"/dl/evil.scene%00.xml"},
      {L"http://evil.test%00.good.test/a%2fb%00", ICU_DECODE, L"evil.test%00.good.test", L"/a/b%00"},
  };
  // The structure is built anew for each row because the call overwrites the buffer sizes with the
  // lengths found.
  for (const Case& c : cases) {
    WCHAR host[256], path[2048];
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    ASSERT_TRUE(InternetCrackUrlW(c.url, 0, c.flags, &parts)) << c.url;
    EXPECT_STREQ(host, c.host);
    EXPECT_STREQ(path, c.path);
    // The reported length leaves out the final 0. Its equality with wcslen also shows that no
    // character 0 got inside the component.
    EXPECT_EQ(parts.dwHostNameLength, wcslen(host)) << c.url;
    EXPECT_EQ(parts.dwUrlPathLength, wcslen(path)) << c.url;
  }
}

// The functions are fetched by module and name instead of being called directly, so the lookup
// through LoadLibraryW and GetProcAddress is tested along with them.
TEST(UrlCombineTest, UrlmonAndShlwapiResolveReferences) {
  HMODULE urlmon = LoadLibraryW(L"urlmon.dll");
  HMODULE shlwapi = LoadLibraryW(L"shlwapi.dll");
  ASSERT_NE(urlmon, nullptr);
  ASSERT_NE(shlwapi, nullptr);
  auto isValid = reinterpret_cast<PFN_IsValidURL>(GetProcAddress(urlmon, "IsValidURL"));
  auto combine = reinterpret_cast<PFN_CoInternetCombineUrl>(GetProcAddress(urlmon, "CoInternetCombineUrl"));
  auto urlCombine = reinterpret_cast<PFN_UrlCombineW>(GetProcAddress(shlwapi, "UrlCombineW"));
  ASSERT_TRUE(isValid && combine && urlCombine);
  EXPECT_EQ(isValid(nullptr, L"http://host/a.zip", 0), S_OK);
  // Schemes are compared without regard to case.
  EXPECT_EQ(isValid(nullptr, L"HTTPS://host/a.zip", 0), S_OK);
  EXPECT_EQ(isValid(nullptr, L"samples/a.zip", 0), S_FALSE);
  // A single letter before the colon is a drive, not a scheme.
  EXPECT_EQ(isValid(nullptr, L"c:\\samples\\a.zip", 0), S_FALSE);
  struct Case {
    const wchar_t* relative;
    const wchar_t* combined;
  } cases[] = {
      {L"sets/studio.zip", L"http://h:8080/dl/sets/studio.zip"},
      {L"sets\\studio.zip", L"http://h:8080/dl/sets/studio.zip"},
      {L"../img/a.png", L"http://h:8080/img/a.png"},
      {L"/top.zip", L"http://h:8080/top.zip"},
      {L"//other/x", L"http://other/x"},
      {L"http://else/y.zip", L"http://else/y.zip"},
  };
  // Both functions must give the same text for each reference, since they share ResolveUrl.
  for (const Case& c : cases) {
    WCHAR out[260];
    DWORD length = 0;
    ASSERT_EQ(combine(L"http://h:8080/dl/content.xml", c.relative, 0, out, 260, &length, 0), S_OK) << c.relative;
    EXPECT_STREQ(out, c.combined);
    // Set again for each row: the call takes the room of the buffer here and returns the length in
    // the same variable.
    DWORD size = 260;
    ASSERT_EQ(urlCombine(L"http://h:8080/dl/content.xml", c.relative, out, &size, 0), S_OK);
    EXPECT_STREQ(out, c.combined);
  }
  WCHAR tiny[8];
  EXPECT_EQ(combine(L"http://h/dl/c.xml", L"long/name.zip", 0, tiny, 8, nullptr, 0), E_POINTER);
  // Neither text has a scheme, so nothing can be resolved and the buffer size is not even looked
  // at.
  EXPECT_EQ(combine(L"relative/base", L"x", 0, tiny, 8, nullptr, 0), INET_E_INVALID_URL);
}

}  // namespace
