/*
 * Sends debug text to an optional hook and, independently, to the target named by an environment
 * variable. Wide text is converted to UTF-8 first, and both entry points meet in Emit, which holds
 * the sink's lock throughout so that messages from different threads do not mix.
 */
#include <Win32/DebugApi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include "ProcessWide.h"
#include "Utf.h"

namespace {

struct DebugSink {
  std::mutex lock;
  McDebugOutputHook hook = nullptr;
  void* context = nullptr;
};

DebugSink& Sink() { return mc::win32::ProcessWide<DebugSink>(); }

void Emit(const std::string& text) {
  auto& sink = Sink();
  std::lock_guard<std::mutex> guard(sink.lock);
  // The hook runs under a non-recursive lock, so it must not output debug text or replace the hook
  // itself.
  if (sink.hook) sink.hook(text.c_str(), sink.context);
  const char* target = getenv("MC_DEBUG_OUTPUT");
  if (!target || !*target) return;
  if (strcmp(target, "stderr") == 0) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
    return;
  }
  // Opening in append mode for each message keeps earlier text.
  if (FILE* file = fopen(target, "ae")) {
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (text) Emit(text);
}

void OutputDebugStringW(LPCWSTR text) {
  if (text) Emit(mc::win32::WideToUtf8(text, wcslen(text)));
}

BOOL IsDebuggerPresent() { return FALSE; }

McDebugOutputHook McSetDebugOutputHook(McDebugOutputHook hook, void* context) {
  auto& sink = Sink();
  std::lock_guard<std::mutex> guard(sink.lock);
  McDebugOutputHook previous = sink.hook;
  sink.hook = hook;
  sink.context = context;
  return previous;
}
