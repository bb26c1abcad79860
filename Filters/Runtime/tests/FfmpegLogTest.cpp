// FFmpeg's messages once routed: errors and warnings reach the system's log, the rest is dropped and
// nothing goes to stderr.
#include <Log/GlobalLog.h>
#include <MediaRuntime/FfmpegLog.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

TEST(FfmpegLog, ErrorsAndWarningsGoToTheLogAndNothingToStderr) {
  char pattern[] = "/tmp/mc_ffmpeg_log_XXXXXX";
  // mkdtemp writes the final name into pattern, so the paths are built after it.
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  const std::string path = dir + "/Session.log";
  // The logger, its level mask and its file are set before any message is sent.
  CGlobalLog::SelectXmlLogger();
  CGlobalLog::SetLevelMask();
  const std::wstring widePath(path.begin(), path.end());
  CGlobalLog::SetLogFile(widePath.c_str());

  // Replaces FFmpeg's default callback, which prints to stderr; the capture below would otherwise
  // pick up the messages.
  MediaRuntime::SendFfmpegLogToSystemLog();
  testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_ERROR, "an error %d\n", 1);
  av_log(nullptr, AV_LOG_WARNING, "a warning %d\n", 2);
  av_log(nullptr, AV_LOG_INFO, "Qavg: %d\n", 3);
  av_log(nullptr, AV_LOG_DEBUG, "a debug line\n");
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  // Has to come before the file is read back, so that the log is finished.
  CGlobalLog::SelectLogger(LOGGER_TRACE);  // the XML logger lets go of its file

  std::ifstream file(path);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The number in the text shows that the arguments were formatted before the message reached the
  // log.
  EXPECT_NE(std::string::npos, text.find("an error 1")) << text;
  EXPECT_NE(std::string::npos, text.find("a warning 2")) << text;
  EXPECT_EQ(std::string::npos, text.find("Qavg")) << text;
  EXPECT_EQ(std::string::npos, text.find("a debug line")) << text;
  std::error_code ec;
  // The error_code form does not throw, so a failed clean-up cannot fail the test.
  std::filesystem::remove_all(dir, ec);
}
