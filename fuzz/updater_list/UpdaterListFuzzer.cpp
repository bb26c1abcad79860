// Content lists from outside as the updater reads them: the list ("dl/content.xml") comes from a local
// HTTP server that serves the input; the offered version and the installer package's link (probed on
// the same server) are read, the version handed out in the sizes the entries ask for and compared with
// an installed one. Nothing is downloaded or installed. Links to other hosts go to a closed proxy port.
#include "ComFuzzSupport.h"
#include "FuzzSupport.h"

#include "TestHttpServer.h"

#include <Win32/ModuleApi.h>

#include "CMCUpdater.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

TestHttpServer* server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("all_proxy", "http://127.0.0.1:9", 1);
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  setenv("https_proxy", "http://127.0.0.1:9", 1);
  setenv("no_proxy", "127.0.0.1", 1);
  fuzz::StartComWithOwnRegistry(fuzz::ScratchFolder());
  // Held for the whole run (see the content list harness).
  for (const wchar_t* module : {L"urlmon.dll", L"wininet.dll", L"quartz.dll", L"shlwapi.dll", L"Crypt32.dll"}) LoadLibraryW(module);
  const std::string root = fuzz::ScratchFolder() + "/web";
  for (const char* dir : {"", "/dl", "/dl/setup"}) mkdir((root + dir).c_str(), 0700);
  static const char zip[] = "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
  fuzz::WriteFile(root + "/dl/setup/package.zip", zip, sizeof(zip) - 1);
  server = new TestHttpServer(root);
  if (server->Port() == 0) fuzz::Fail("local HTTP server", __FILE__, __LINE__);
  setenv("MC_CONTENT_HOST", ("http://127.0.0.1:" + std::to_string(server->Port())).c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(fuzz::ScratchFolder() + "/web/dl/content.xml", data, size);
  CMCUpdater updater;
  int length = 0;
  if (FAILED(updater.GetSoftwareVersion(nullptr, &length))) return 0;
  FUZZ_CHECK(length >= 0 && length < 50);
  std::vector<wchar_t> version(size_t(length) + 1, L'\xFFFF');
  int room = length + 1;
  FUZZ_CHECK(updater.GetSoftwareVersion(version.data(), &room) == S_OK && room == length);
  FUZZ_CHECK(wcsnlen(version.data(), version.size()) == size_t(length));
  if (length > 0) {
    int tooSmall = length;
    FUZZ_CHECK(FAILED(updater.GetSoftwareVersion(version.data(), &tooSmall)));
  }
  FUZZ_CHECK(wmemchr(updater.PackageUrl(), 0, 1024) != nullptr);
  // The comparison an update check makes.
  const CMCUpdater::Version offered = CMCUpdater::ParseVersion(version.data());
  const CMCUpdater::Version installed = CMCUpdater::ParseVersion(L"1.0.0.0");
  (void)(offered.Value() >= installed.Value());
  return 0;
}
