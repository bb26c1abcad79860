/*
 * Builds the media the tests read and runs the tools that check it. Shell commands go through Run
 * when only success matters and through Capture when their output does; Quote makes paths fit for
 * both. Fixture keeps one temporary folder and a map of finished files behind a mutex, and runs
 * ffmpeg for a name not yet in the map. ProbeStream then asks ffprobe about such a file and
 * returns the trimmed text.
 */
#include "TestFiles.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>

namespace mctest {

TempDir::TempDir()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/mc_media_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy of
    // the template.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = buf.data();
}

TempDir::~TempDir()
{
    // With an error code, a file that cannot be removed is left behind instead of throwing a
    // filesystem error out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// Single quotes switch off all shell expansion but cannot hold a quote themselves, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& path)
{
    std::string out = "'";
    for (char c : path) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool Run(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    // The value is a wait status, not an exit code: -1 means no child was started, and a shell
    // killed by a signal fails WIFEXITED.
    return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

// The exit status is dropped, so a failing command yields whatever it printed first, and an empty
// result can also mean the pipe never opened.
std::vector<uint8_t> Capture(const std::string& command)
{
    std::vector<uint8_t> out;
    FILE* pipe = popen((command + " 2>/dev/null </dev/null").c_str(), "r");
    if (!pipe)
        return out;
    std::array<uint8_t, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + long(n));
    pclose(pipe);
    return out;
}

std::string CaptureText(const std::string& command)
{
    std::vector<uint8_t> bytes = Capture(command);
    std::string text(bytes.begin(), bytes.end());
    // Tools end their output with a newline; trimming lets callers compare "50\n" with "50".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string& Fixture(const std::string& name)
{
    static std::mutex lock;
    static std::unique_ptr<TempDir> dir;
    static std::map<std::string, std::string> made;
    // Held while ffmpeg runs, so two threads asking for the same name make it once.
    std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    if (!dir)
        dir = std::make_unique<TempDir>();
    const std::string path = dir->File(name);
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    std::string cmd;
    if (name == "clip.mp4")
        cmd = ff + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                   "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 "
                   "-c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac -b:a 96k " + Quote(path);
    else if (name == "clip.mkv")
        cmd = ff + "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 "
                   "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 "
                   "-c:v mpeg4 -q:v 3 -g 12 -c:a flac " + Quote(path);
    else if (name == "clip.avi")
        cmd = ff + "-f lavfi -i testsrc2=size=128x96:rate=25:duration=2 "
                   "-f lavfi -i sine=frequency=300:sample_rate=22050:duration=2 -ac 2 "
                   "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le " + Quote(path);
    else if (name == "odd.mkv")
        cmd = ff + "-f lavfi -i testsrc=size=75x45:rate=25:duration=0.2 -c:v ffv1 -pix_fmt yuv420p " + Quote(path);
    else if (name == "still.jpg")
        cmd = ff + "-f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1 -q:v 2 " + Quote(path);
    else if (name == "tone.wav")
        cmd = ff + "-f lavfi -i sine=frequency=500:sample_rate=16000:duration=1.5 -c:a pcm_s16le " + Quote(path);
    else if (name == "still.png")
        cmd = ff + "-f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1 " + Quote(path);
    else
        throw std::runtime_error("no fixture " + name);
    // The name enters the map only after success, so a failed clip is tried again on the next
    // call, and -y overwrites any partial file.
    if (!Run(cmd))
        throw std::runtime_error("ffmpeg could not make " + name);
    // Map nodes stay put on later inserts, so the returned reference remains valid.
    return made.emplace(name, path).first->second;
}

std::string ProbeStream(const std::string& file, const std::string& selector, const std::string& entry,
                        bool countFrames)
{
    return CaptureText(std::string("ffprobe -v error ") + (countFrames ? "-count_frames " : "") +
                       "-select_streams " + selector + " -show_entries stream=" + entry +
                       " -of default=noprint_wrappers=1:nokey=1 " + Quote(file));
}

} // namespace mctest
