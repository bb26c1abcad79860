// Messages per second through the XML logger at the start and at the end of a long log: the logger's own
// saving (new Events added before the closing tag) against a full rewrite of the file per message.
// Usage: bench_xml_log [messages, default 10000] [messages for the full rewrite, default 1000]
#include <Log/GlobalLog.h>
#include <Log/XmlLog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

IFileLog* NewXmlLog() {
  CComObject<CXmlLog>* object = nullptr;
  if (FAILED(CComObject<CXmlLog>::CreateInstance(&object))) return nullptr;
  IFileLog* log = nullptr;
  object->AddRef();
  object->QueryInterface(__uuidof(IFileLog), reinterpret_cast<void**>(&log));
  object->Release();
  return log;
}

// Logs count messages and returns the seconds each one took.
std::vector<double> Run(IFileLog* log, int count, const std::wstring& path, const std::wstring& otherPath,
                        bool rewriteEach) {
  std::vector<double> seconds;
  seconds.reserve(static_cast<size_t>(count));
  log->SetFile(path.c_str());
  for (int i = 0; i < count; ++i) {
    const std::string text = "Frame " + std::to_string(i) + " dropped while recording";
    ILogMessage* message = CreateLogMessage(LOGTYPE_WARNING, "CRendering::Render", 100 + i, "Rendering\\Rendering.cpp",
                                            text.c_str(), E_FAIL);
    const Clock::time_point start = Clock::now();
    // A change of file makes the next save write the whole document: one full rewrite per message.
    if (rewriteEach) log->SetFile((i % 2 ? path : otherPath).c_str());
    log->Log(message);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    message->Release();
  }
  return seconds;
}

double Rate(const std::vector<double>& seconds, size_t from, size_t count) {
  double total = 0;
  for (size_t i = from; i < from + count && i < seconds.size(); ++i) total += seconds[i];
  return total > 0 ? static_cast<double>(count) / total : 0;
}

void Report(const char* name, const std::vector<double>& seconds, size_t block) {
  const double first = Rate(seconds, 0, block);
  const double last = Rate(seconds, seconds.size() - block, block);
  std::printf("%-18s %6zu messages: first %zu %8.0f msg/s, last %zu %8.0f msg/s, last/first %.2f\n", name,
              seconds.size(), block, first, block, last, first > 0 ? last / first : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  // The full rewrite slows down with every message: a shorter run shows the trend.
  const int naiveCount = argc > 2 ? std::atoi(argv[2]) : 1000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mc-bench-xml-log";
  std::filesystem::create_directories(folder);
  const std::wstring a = (folder / "append.xml").wstring();
  const std::wstring b = (folder / "rewrite-a.xml").wstring();
  const std::wstring c = (folder / "rewrite-b.xml").wstring();

  IFileLog* appending = NewXmlLog();
  IFileLog* rewriting = NewXmlLog();
  if (!appending || !rewriting) {
    std::fprintf(stderr, "cannot create the XML logger\n");
    return 1;
  }
  Report("appended Events", Run(appending, count, a, a, false), 1000);
  Report("full rewrite each", Run(rewriting, naiveCount, b, c, true), 200);
  appending->Release();
  rewriting->Release();
  std::filesystem::remove_all(folder);
  return 0;
}
