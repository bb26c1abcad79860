// Plays 16-bit PCM through PulseAudio when a server answers, else through a sink that
// consumes the sound at the pace it would play.
#pragma once

#include <Media/MediaStatus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace mcmedia {

enum class AudioOutputKind { None, PulseAudio, Null };

class AudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Opens a playback stream; with tryPulse false the paced null sink is used directly.
    MediaStatus Open(int sampleRate, int channels, const std::string& name = "Mattecraft", bool tryPulse = true);
    AudioOutputKind Kind() const;
    // Queues the samples, waiting while the device buffer is full.
    MediaStatus Write(const void* pcm, size_t bytes);
    // Waits until everything written has played.
    MediaStatus Drain();
    // Drops what has not played yet.
    MediaStatus Flush();
    // Sound handed over so far, in 100 ns units.
    int64_t Written() const;
    void Close();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mcmedia
