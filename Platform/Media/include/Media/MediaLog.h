// Where the messages of the FFmpeg libraries go. By default FFmpeg prints them to stderr.
#pragma once

#include <functional>
#include <string>

namespace mcmedia {

enum class MediaLogLevel { Error, Warning, Info };

// Receives one message line (without the trailing newline). Called on any thread.
using MediaLogHandler = std::function<void(MediaLogLevel level, const std::string& text)>;

// Routes FFmpeg's messages of the given level and worse to the handler; an empty handler
// gives FFmpeg its own printing back. Process-wide.
void SetMediaLogHandler(MediaLogHandler handler, MediaLogLevel threshold = MediaLogLevel::Warning);

} // namespace mcmedia
