// RIFF AVI 1.0 writer: stream headers, a 'movi' list, an 'idx1' index; headers patched at close.
// Not thread-safe: one caller at a time (the muxer's writer lock).
#pragma once

#include <Media/AviFormats.h>
#include <Media/ByteSink.h>
#include <Media/MediaStatus.h>

#include <memory>
#include <string>
#include <vector>

namespace mcmedia {

class AviWriter {
public:
    static constexpr uint64_t kDefaultMaxFileSize = uint64_t(1) << 30;  // 1 GiB

    AviWriter();
    ~AviWriter();  // completes an open file; use Close to learn whether that worked
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Creates the file, or writes into the given sink. An existing file is replaced only
    // when Close succeeds; until then (and after a failure) it stays as it was.
    MediaStatus Open(const std::string& path);
    MediaStatus Open(std::unique_ptr<ByteSink> sink);
    bool IsOpen() const;

    // Limit of the whole file; a write that would pass it fails with TooLarge and the file
    // stays complete up to the last chunk written.
    void SetMaxFileSize(uint64_t bytes);
    // Room kept in the header for streams added after the first write (default 4 KiB).
    void SetHeaderReserve(uint32_t bytes);
    // Interleaving: chunks are held and written in time order across the streams, never
    // holding more than the window (100 ns units). Off writes chunks as they come.
    void SetInterleaving(bool on, int64_t window = 10000000);

    MediaStatus AddStream(const AviStreamHeader& header, const std::vector<uint8_t>& format, int& index);
    // Writes one chunk. samples 0 counts 1 for video and for chunk-per-frame audio, and
    // size / sampleSize for block audio (the size must then be a whole number of blocks).
    MediaStatus Write(int stream, const void* data, size_t size, bool keyFrame, uint32_t samples = 0);
    // The stream will send no more chunks (interleaving stops waiting for it).
    MediaStatus EndStream(int stream);
    // Writes what is held, the index and the headers, and closes the sink.
    MediaStatus Close();

    // Samples written to the file so far.
    uint32_t StreamLength(int stream) const;
    int StreamCount() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mcmedia
