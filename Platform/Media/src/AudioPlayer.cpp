/*
 * Plays 16-bit PCM through a PulseAudio stream or, when that isn't wanted or can't be had, through
 * a null sink that only keeps time. Open picks the output and resets the counters, Write feeds it,
 * and Drain or Flush ends a run of sound. The null sink has no thread: it compares the bytes taken
 * with a steady clock and puts the caller of Write or Drain to sleep, which paces callers much as
 * a device would. Times are in units of 100 ns.
 */
#include <Media/AudioPlayer.h>

#include <chrono>
#include <thread>

#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/simple.h>

namespace mcmedia {

namespace {
using Clock = std::chrono::steady_clock;
constexpr int64_t kNullBuffer = 2000000;  // the null sink holds 0.2 s ahead of the clock
} // namespace

class AudioPlayer::Impl {
public:
    // At 48000 Hz stereo, 192000 bytes give 10000000 units, one second. The 128-bit product keeps
    // long runs from overflowing; rate and channels must be set, or this divides by zero.
    int64_t ToUnits(uint64_t bytes) const
    {
        return int64_t((__int128)bytes * 10000000 / (uint64_t(rate) * uint64_t(channels) * 2));
    }
    // Time the null sink has consumed since its clock started.
    int64_t NullPlayed() const
    {
        return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(Clock::now() - clockStart)
            .count();
    }

    AudioOutputKind kind = AudioOutputKind::None;
    // Non-null exactly while kind is PulseAudio.
    pa_simple* pulse = nullptr;
    int rate = 0;
    int channels = 0;
    uint64_t written = 0;  // bytes since open
    uint64_t base = 0;     // bytes written before the null sink's clock started
    bool clockRunning = false;
    Clock::time_point clockStart;
};

AudioPlayer::AudioPlayer() : m_impl(std::make_unique<Impl>()) {}
AudioPlayer::~AudioPlayer() { Close(); }

// An earlier output is closed first, even if the new format is then refused. A failed PulseAudio
// connection is no error: the null sink takes over, and Kind tells which one is in use.
MediaStatus AudioPlayer::Open(int sampleRate, int channels, const std::string& name, bool tryPulse)
{
    Close();
    if (sampleRate <= 0 || channels <= 0 || channels > 8)
        return MediaStatus(MediaErrc::InvalidArgument, "bad audio format");
    Impl& d = *m_impl;
    d.rate = sampleRate;
    d.channels = channels;
    d.written = 0;
    d.base = 0;
    d.clockRunning = false;
    if (tryPulse) {
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = uint32_t(sampleRate);
        spec.channels = uint8_t(channels);
        // A short device buffer, like the null sink's, keeps the sound close to the pictures.
        pa_buffer_attr attr;
        // The value -1 leaves a field to the server. Only tlength is chosen: 200000 µs, or 38400
        // bytes at 48000 Hz stereo.
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(uint64_t(kNullBuffer / 10), &spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        int error = 0;
        d.pulse = pa_simple_new(nullptr, name.c_str(), PA_STREAM_PLAYBACK, nullptr, "playback", &spec, nullptr,
                                &attr, &error);
        if (d.pulse) {
            d.kind = AudioOutputKind::PulseAudio;
            return MediaStatus::Ok();
        }
    }
    d.kind = AudioOutputKind::Null;
    return MediaStatus::Ok();
}

AudioOutputKind AudioPlayer::Kind() const { return m_impl->kind; }

MediaStatus AudioPlayer::Write(const void* pcm, size_t bytes)
{
    Impl& d = *m_impl;
    if (d.kind == AudioOutputKind::None)
        return MediaStatus(MediaErrc::WrongState, "no audio output is open");
    const size_t block = size_t(d.channels) * 2;
    if (bytes % block)
        return MediaStatus(MediaErrc::InvalidArgument, "PCM data is not a whole number of sample frames");
    if (!bytes)
        return MediaStatus::Ok();
    if (!pcm)
        return MediaStatus(MediaErrc::InvalidArgument, "no data");
    if (d.pulse) {
        int error = 0;
        if (pa_simple_write(d.pulse, pcm, bytes, &error) < 0)
            return MediaStatus(MediaErrc::Device, std::string("audio output failed: ") + pa_strerror(error));
        d.written += bytes;
        return MediaStatus::Ok();
    }
    // The first data after Open, Drain or Flush starts the clock and moves base up, so sound from
    // before the pause doesn't count as still queued.
    if (!d.clockRunning) {
        d.clockRunning = true;
        d.clockStart = Clock::now();
        d.base = d.written;
    }
    d.written += bytes;
    // Like a device, take the data once its buffer has room for it.
    const int64_t ahead = d.ToUnits(d.written - d.base) - d.NullPlayed() - kNullBuffer;
    // Writing 0.5 s at once to a fresh clock gives 5000000 - 0 - 2000000 = 3000000 units, a sleep
    // of 300000 µs. A caller running late gets a negative value and no sleep.
    if (ahead > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(ahead / 10));
    return MediaStatus::Ok();
}

MediaStatus AudioPlayer::Drain()
{
    Impl& d = *m_impl;
    if (d.kind == AudioOutputKind::None)
        return MediaStatus(MediaErrc::WrongState, "no audio output is open");
    if (d.pulse) {
        int error = 0;
        if (pa_simple_drain(d.pulse, &error) < 0)
            return MediaStatus(MediaErrc::Device, std::string("audio output failed: ") + pa_strerror(error));
        return MediaStatus::Ok();
    }
    if (d.clockRunning) {
        const int64_t left = d.ToUnits(d.written - d.base) - d.NullPlayed();
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(left / 10));
        // Stopped so that silence before the next Write isn't counted as played time.
        d.clockRunning = false;
    }
    return MediaStatus::Ok();
}

MediaStatus AudioPlayer::Flush()
{
    Impl& d = *m_impl;
    if (d.kind == AudioOutputKind::None)
        return MediaStatus(MediaErrc::WrongState, "no audio output is open");
    if (d.pulse) {
        int error = 0;
        if (pa_simple_flush(d.pulse, &error) < 0)
            return MediaStatus(MediaErrc::Device, std::string("audio output failed: ") + pa_strerror(error));
    }
    d.clockRunning = false;
    return MediaStatus::Ok();
}

// Counts since Open, so flushed sound stays included.
int64_t AudioPlayer::Written() const
{
    const Impl& d = *m_impl;
    return d.kind == AudioOutputKind::None ? 0 : d.ToUnits(d.written);
}

// Doesn't wait for queued sound; call Drain first if it must be heard. A second call does nothing.
void AudioPlayer::Close()
{
    Impl& d = *m_impl;
    if (d.pulse) {
        pa_simple_free(d.pulse);
        d.pulse = nullptr;
    }
    d.kind = AudioOutputKind::None;
}

} // namespace mcmedia
