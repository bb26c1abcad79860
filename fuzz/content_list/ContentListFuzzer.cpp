// Content lists from outside: the sample library downloads the list ("dl/content.xml") from a local
// HTTP server that serves the input, reads every sample record (probing their links on the same
// server), hands out copies of the records, finds them by name and id and saves their pictures.
// Links to other hosts go to a closed proxy port, so no run leaves the machine.
#include "ComFuzzSupport.h"
#include "FuzzSupport.h"

#include "TestHttpServer.h"

#include <Com/Com.h>
#include <Com/Stream.h>
#include <Content/ContentTypes.h>
#include <Win32/ModuleApi.h>

#include "CSamplesDownloader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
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
  // Held for the whole run: the engine loads and frees these by name, and the fuzzer's coverage
  // counters of an unloaded module would be read after they are gone.
  for (const wchar_t* module : {L"urlmon.dll", L"quartz.dll", L"shlwapi.dll", L"Crypt32.dll"}) LoadLibraryW(module);
  const std::string root = fuzz::ScratchFolder() + "/web";
  for (const char* dir : {"", "/dl", "/dl/img", "/dl/sets"}) mkdir((root + dir).c_str(), 0700);
  // A picture and an archive the seed lists link to.
  static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  fuzz::WriteFile(root + "/dl/img/thumb.png", png, sizeof(png));
  static const char zip[] = "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
  fuzz::WriteFile(root + "/dl/sets/studio.zip", zip, sizeof(zip) - 1);
  server = new TestHttpServer(root);
  if (server->Port() == 0) fuzz::Fail("local HTTP server", __FILE__, __LINE__);
  setenv("MC_CONTENT_HOST", ("http://127.0.0.1:" + std::to_string(server->Port())).c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(fuzz::ScratchFolder() + "/web/dl/content.xml", data, size);
  CSamplesDownloader engine;
  int count = 0;
  if (FAILED(engine.GetSamplesList(nullptr, &count, nullptr)) || count <= 0) return 0;

  std::vector<SAMPLE_INFO> records(static_cast<size_t>(count));
  std::memset(records.data(), 0, sizeof(SAMPLE_INFO) * records.size());
  int got = count;
  FUZZ_CHECK(SUCCEEDED(engine.GetSamplesList(records.data(), &got, nullptr)) && got == count);
  for (SAMPLE_INFO& record : records) {
    FUZZ_CHECK(engine.IsOwnRecord(&record));
    // Every text field is terminated inside its buffer.
    FUZZ_CHECK(wmemchr(record.szName, 0, 200) && wmemchr(record.szID, 0, 20) && wmemchr(record.szType, 0, 50) &&
               wmemchr(record.szVersion, 0, 10) && wmemchr(record.szLink, 0, 1024));
    SAMPLE_INFO found;
    std::memset(&found, 0, sizeof(found));
    if (engine.FindSample(record.szName, false, &found) == S_OK) FUZZ_CHECK(engine.FreeSample(&found) == S_OK);
    std::memset(&found, 0, sizeof(found));
    if (engine.FindSample(record.szID, true, &found) == S_OK) FUZZ_CHECK(engine.FreeSample(&found) == S_OK);
    if (record.pImage) {
      IStream* stream = nullptr;
      if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        engine.SaveSampleImageToStream(&record, stream);
        stream->Release();
      }
    }
    engine.CanInstall(&record);
    FUZZ_CHECK(engine.FreeSample(&record) == S_OK);
  }
  return 0;
}
