/*
 * Passes FFmpeg's log lines to a handler the program supplies. SetMediaLogHandler() stores the
 * handler and threshold under g_lock and installs Forward() as the libavutil callback; an empty
 * handler brings back FFmpeg's default output.
 */
#include <Media/MediaLog.h>

#include <cstdarg>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace mcmedia {

namespace {

std::mutex g_lock;
std::shared_ptr<MediaLogHandler> g_handler;
int g_threshold = AV_LOG_WARNING;

int ToAvLevel(MediaLogLevel level)
{
    switch (level) {
    case MediaLogLevel::Error: return AV_LOG_ERROR;
    case MediaLogLevel::Warning: return AV_LOG_WARNING;
    default: return AV_LOG_INFO;
    }
}

void Forward(void* avcl, int level, const char* format, va_list args)
{
    // The copy keeps the handler alive if another thread replaces it meanwhile. It is called after
    // the lock is released, so it may itself log or set a new handler without a deadlock.
    std::shared_ptr<MediaLogHandler> handler;
    int threshold;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        handler = g_handler;
        threshold = g_threshold;
    }
    // FFmpeg's levels grow with verbosity, so a larger number is less severe.
    if (!handler || level > threshold)
        return;
    // Longer messages are cut to fit.
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof(line), &printPrefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty())
        return;
    const MediaLogLevel mapped = level <= AV_LOG_ERROR     ? MediaLogLevel::Error
                                 : level <= AV_LOG_WARNING ? MediaLogLevel::Warning
                                                           : MediaLogLevel::Info;
    (*handler)(mapped, text);
}

} // namespace

void SetMediaLogHandler(MediaLogHandler handler, MediaLogLevel threshold)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!handler) {
        g_handler.reset();
        av_log_set_callback(av_log_default_callback);
        return;
    }
    g_handler = std::make_shared<MediaLogHandler>(std::move(handler));
    g_threshold = ToAvLevel(threshold);
    av_log_set_callback(Forward);
}

} // namespace mcmedia
