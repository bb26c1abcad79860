// Opens any file FFmpeg reads and hands out decoded pictures and 16-bit PCM on demand.
// One thread may pull pictures while another pulls sound; calls are serialised inside.
#pragma once

#include <Media/MediaStatus.h>
#include <Media/MediaTypes.h>

#include <memory>
#include <string>
#include <vector>

namespace mcmedia {

class MediaReader {
public:
    MediaReader();
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // Opens the file and selects its best video and audio streams.
    MediaStatus Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    // Fixed from Open to Close.
    const std::vector<StreamInfo>& Streams() const;
    // Longest known duration of the file, 0 when unknown.
    int64_t Duration() const;

    // Selected streams (-1: none). Selecting -1 stops that stream's packets from piling up
    // when the caller pulls only the other one.
    int VideoStream() const;
    int AudioStream() const;
    MediaStatus SelectVideoStream(int index);
    MediaStatus SelectAudioStream(int index);

    // Layout of the pictures NextVideoFrame delivers (RGB32 by default).
    void SetVideoLayout(PixelLayout layout);
    PixelLayout VideoLayout() const;

    // Next picture or block; EndOfStream once the stream is exhausted.
    MediaStatus NextVideoFrame(VideoFrame& frame);
    MediaStatus NextAudioBlock(AudioBlock& block);

    // Positions both streams so that the first picture delivered is the one shown at the
    // target time (or the first after it) and the first audio sample is the one at the target.
    MediaStatus Seek(int64_t time);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mcmedia
