// Result of a media operation: a code the caller can map and a message for the log.
#pragma once

#include <string>

namespace mcmedia {

enum class MediaErrc {
    Ok = 0,
    EndOfStream,      // no more data in this direction; not a failure
    InvalidArgument,  // the caller passed something unusable
    NotFound,         // file or stream missing
    Unsupported,      // format or codec not handled
    WrongState,       // call not allowed in the object's current state
    TooLarge,         // the file would pass its size limit
    Io,               // read, write, seek or close failed
    Codec,            // the decoder or encoder failed
    Device            // audio device failure
};

class [[nodiscard]] MediaStatus {
public:
    MediaStatus() = default;
    MediaStatus(MediaErrc code, std::string message) : m_code(code), m_message(std::move(message)) {}

    static MediaStatus Ok() { return MediaStatus(); }
    // Message built from an FFmpeg error number.
    static MediaStatus FromAv(MediaErrc code, const std::string& what, int averror);
    // Message built from errno.
    static MediaStatus FromErrno(MediaErrc code, const std::string& what, int err);

    bool ok() const { return m_code == MediaErrc::Ok; }
    bool endOfStream() const { return m_code == MediaErrc::EndOfStream; }
    explicit operator bool() const { return ok(); }
    MediaErrc code() const { return m_code; }
    const std::string& message() const { return m_message; }

private:
    MediaErrc m_code = MediaErrc::Ok;
    std::string m_message;
};

} // namespace mcmedia
