#include <Com/Com.h>
#include <Net/UrlMon.h>
#include <Net/WinInet.h>
#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Cracked {
  bool ok;
  std::wstring scheme, host, user, password, path, extra;
  INTERNET_PORT port;
};

Cracked Crack(const wchar_t* url) {
  WCHAR scheme[32], host[256], user[128], password[128], path[2048], extra[260];
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszScheme = scheme;
  parts.dwSchemeLength = 32;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUserName = user;
  parts.dwUserNameLength = 128;
  parts.lpszPassword = password;
  parts.dwPasswordLength = 128;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2048;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = 260;
  Cracked c{InternetCrackUrlW(url, 0, 0, &parts) != FALSE, L"", L"", L"", L"", L"", L"", 0};
  if (c.ok) c = {true, scheme, host, user, password, path, extra, parts.nPort};
  return c;
}

}  // namespace

TEST(WinInet, CrackUrlSplitsEveryPartAndDefaultsThePort) {
  struct {
    const wchar_t* url;
    const wchar_t* host;
    INTERNET_PORT port;
    const wchar_t* path;
    const wchar_t* extra;
    const wchar_t* user;
  } cases[] = {
      {L"http://reports.example.org/ul/log.aspx", L"reports.example.org", 80, L"/ul/log.aspx", L"", L""},
      {L"https://h/ul/log.aspx?x=1", L"h", 443, L"/ul/log.aspx", L"?x=1", L""},
      {L"http://me:secret@127.0.0.1:8080/p", L"127.0.0.1", 8080, L"/p", L"", L"me"},
      {L"ftp://files.example.org", L"files.example.org", 21, L"", L"", L""},
  };
  for (const auto& c : cases) {
    Cracked got = Crack(c.url);
    ASSERT_TRUE(got.ok) << std::string(c.url, c.url + wcslen(c.url));
    EXPECT_EQ(got.host, c.host);
    EXPECT_EQ(got.port, c.port);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.extra, c.extra);
    EXPECT_EQ(got.user, c.user);
  }
  EXPECT_FALSE(Crack(L"no scheme").ok);
  EXPECT_FALSE(Crack(L"http://host:99999/").ok);
  EXPECT_FALSE(Crack(L"http:///path").ok);
}

TEST(WinInet, CanonicalizeEscapesBlanksAndNonAscii) {
  WCHAR buffer[128];
  DWORD length = 128;
  ASSERT_TRUE(InternetCanonicalizeUrlW(L"http://h/a b/\u00e9", buffer, &length, ICU_ESCAPE));
  EXPECT_EQ(std::wstring(buffer), L"http://h/a%20b/%C3%A9");
  length = 4;
  EXPECT_FALSE(InternetCanonicalizeUrlW(L"http://h/", buffer, &length, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(WinInet, ClosedOrWrongHandlesFail) {
  HINTERNET session = InternetOpenW(L"test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(HttpOpenRequestW(session, L"POST", L"/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
  EXPECT_TRUE(InternetCloseHandle(session));
  EXPECT_FALSE(InternetCloseHandle(session));
}

TEST(UrlMon, FindMimeFromDataByName) {
  HMODULE urlmon = LoadLibraryW(L"urlmon.dll");
  ASSERT_NE(urlmon, nullptr);
  auto find = reinterpret_cast<PFN_FindMimeFromData>(GetProcAddress(urlmon, "FindMimeFromData"));
  ASSERT_NE(find, nullptr);
  struct {
    std::string bytes;
    const wchar_t* type;
  } cases[] = {{std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), L"image/png"},
               {"<?xml version=\"1.0\"?><Log/>", L"text/xml"},
               {std::string("\x01\x02\x03\xff\xfe\x00\x10", 7), L"application/octet-stream"}};
  for (auto& c : cases) {
    LPWSTR mime = nullptr;
    ASSERT_EQ(find(nullptr, nullptr, &c.bytes[0], static_cast<DWORD>(c.bytes.size()), nullptr, 0, &mime, 0), S_OK);
    EXPECT_EQ(std::wstring(mime), c.type);
    CoTaskMemFree(mime);
  }
  FreeLibrary(urlmon);
}
