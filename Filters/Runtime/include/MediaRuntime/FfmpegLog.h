// FFmpeg's own messages into the system's log call.
#pragma once

namespace MediaRuntime {

// From the first call on, FFmpeg's errors and warnings go to the system's log and its other
// messages are dropped; nothing is printed on stderr. Process-wide; later calls do nothing.
void SendFfmpegLogToSystemLog();

}  // namespace MediaRuntime
