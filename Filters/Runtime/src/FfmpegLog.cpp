/*
 * Routes FFmpeg's log messages into the runtime's log: once the callback is installed, Forward
 * formats each message, strips its line ends and passes it on as an error or a warning.
 */
#include <MediaRuntime/FfmpegLog.h>

#include <MediaRuntime/RuntimeLog.h>

#include <cstdarg>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace MediaRuntime {

namespace {

void Forward(void* avcl, int level, const char* format, va_list args) {
  // FFmpeg's levels grow as severity falls, so this drops info and debug messages.
  if (level > AV_LOG_WARNING) return;
  char line[1024];
  int printPrefix = 1;
  av_log_format_line2(avcl, level, format, args, line, sizeof(line), &printPrefix);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return;
  if (level <= AV_LOG_ERROR) LogError("FFmpeg", 0, "", text.c_str(), E_FAIL);
  else LogWarning("FFmpeg", 0, "", text.c_str(), S_OK);
}

}  // namespace

void SendFfmpegLogToSystemLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(Forward); });
}

}  // namespace MediaRuntime
