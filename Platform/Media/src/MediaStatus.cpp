/*
 * Builds statuses whose message joins the caller's text, a colon and the readable description of a
 * numeric error, taken from FFmpeg or from the C library's errno texts.
 */
#include <Media/MediaStatus.h>

#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace mcmedia {

MediaStatus MediaStatus::FromAv(MediaErrc code, const std::string& what, int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof(text));
    return MediaStatus(code, what + ": " + text);
}

MediaStatus MediaStatus::FromErrno(MediaErrc code, const std::string& what, int err)
{
    return MediaStatus(code, what + ": " + std::strerror(err));
}

} // namespace mcmedia
