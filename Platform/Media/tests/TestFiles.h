// Temporary folders, fixture clips made with ffmpeg, and reading tool output for the media tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mctest {

// A folder under the system temp folder, removed with its files at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a shell command; true when it exits with 0.
bool Run(const std::string& command);
// Runs a shell command and returns what it printed on stdout.
std::vector<uint8_t> Capture(const std::string& command);
std::string CaptureText(const std::string& command);
std::vector<uint8_t> ReadFile(const std::string& path);
std::string Quote(const std::string& path);

// Clips shared by the tests of one run, made on first use:
// clip.mp4 (H.264 160x120 25 fps + AAC 44.1 kHz stereo, 2 s), clip.mkv (MPEG-4 176x144 25 fps
// + FLAC 48 kHz mono, 2 s), clip.avi (MJPEG 128x96 25 fps + PCM 22.05 kHz stereo, 2 s),
// odd.mkv (FFV1 75x45, 5 pictures), still.png and still.jpg (64x48), tone.wav (16 kHz mono, 1.5 s).
const std::string& Fixture(const std::string& name);

// ffprobe's value of one stream entry (for example "nb_frames"), or "" when missing.
std::string ProbeStream(const std::string& file, const std::string& selector, const std::string& entry,
                        bool countFrames = false);

} // namespace mctest
