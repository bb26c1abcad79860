/*
 * Checks AviWriter and FileSink by writing small files and reading them back through FFmpeg's
 * tools, MediaReader and a look at the raw bytes. Numbered pictures and counting PCM make a lost,
 * swapped, flipped or reordered chunk show as a mismatch. Special sinks play a full disk and a
 * huge file without needing either. The usual order of calls is open, add streams, write, close,
 * and each FFmpeg probe of a file follows a Close, when its index and sizes are in place.
 */
#include "TestFiles.h"

#include <Media/AviWriter.h>
#include <Media/FileSink.h>
#include <Media/MediaReader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace mcmedia;
using mctest::Quote;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Bottom-up RGB32 picture: the top rows are red, the bottom rows blue, and the frame number
// is written into the top-left pixel's green channel, so a flip or a swap shows.
std::vector<uint8_t> NumberedPicture(int number, int width = kWidth, int height = kHeight, int bytesPerPixel = 4)
{
    // Rows are padded to 4 bytes: 33 pixels of 3 bytes are 99 and take 100.
    const size_t stride = (size_t(width) * bytesPerPixel + 3) & ~size_t(3);
    std::vector<uint8_t> pic(stride * size_t(height), 0);
    for (int row = 0; row < height; ++row) {
        const bool top = row >= height / 2;  // bottom-up: the last rows are the top of the picture
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pic[size_t(row) * stride + size_t(x) * bytesPerPixel];
            p[0] = top ? 0 : 200;                   // blue
            // The mask keeps green below 128, and the number shifts the whole ramp, so
            // neighbouring pictures differ in nearly every pixel, not just in the corner.
            p[1] = uint8_t((x * 3 + number) & 0x7F);  // green ramp
            p[2] = top ? 220 : 0;                   // red
            if (bytesPerPixel == 4)
                p[3] = 255;
        }
    }
    // The last stored row is the top one, so its first pixel is the top left. One byte holds the
    // number, which tells pictures 0 to 255 apart.
    uint8_t* topLeft = &pic[size_t(height - 1) * stride];
    topLeft[1] = uint8_t(number);
    return pic;
}

// Bottom-up buffer as the top-down rows ffmpeg prints, without row padding.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& pic, int width, int height, int bytesPerPixel)
{
    const size_t stride = (size_t(width) * bytesPerPixel + 3) & ~size_t(3);
    const size_t row = size_t(width) * bytesPerPixel;
    std::vector<uint8_t> out;
    // Copies the stored rows from last to first and leaves out the padding: of each 100-byte RGB24
    // row of 33 pixels, 99 bytes go out.
    for (int y = height - 1; y >= 0; --y)
        out.insert(out.end(), pic.begin() + long(size_t(y) * stride), pic.begin() + long(size_t(y) * stride + row));
    return out;
}

// Stereo 16-bit counter: left counts up from start, right counts down.
std::vector<uint8_t> CounterPcm(uint32_t start, uint32_t frames)
{
    std::vector<uint8_t> pcm(size_t(frames) * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        // Frame 0 is 0 on the left and 65,535 on the right, so swapped channels can't match. The
        // counter wraps after 65,536 frames.
        const uint16_t l = uint16_t(start + i);
        const uint16_t r = uint16_t(~(start + i));
        std::memcpy(&pcm[size_t(i) * 4], &l, 2);
        std::memcpy(&pcm[size_t(i) * 4 + 2], &r, 2);
    }
    return pcm;
}

// Copies the bytes in the machine's own order, which fits the file's on a little-endian host. The
// caller makes sure that four bytes exist at this offset.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Offset of the first chunk with this id after 'from', or 0.
size_t FindChunk(const std::vector<uint8_t>& file, const char* id, size_t from = 0)
{
    // Compares at every byte instead of stepping from chunk to chunk, so it needs no valid sizes
    // but could also match inside sample data. A match at 'from' itself counts, so a search for
    // the next one must start past the last. Zero can mean "not found" because a RIFF file begins
    // with another id.
    for (size_t i = from; i + 4 <= file.size(); ++i)
        if (std::memcmp(&file[i], id, 4) == 0)
            return i;
    return 0;
}

// A sink that takes a number of bytes and then fails like a full disk.
class FailingSink : public ByteSink {
public:
    explicit FailingSink(uint64_t room) : m_room(room) {}
    MediaStatus Write(const void*, size_t size) override
    {
        // A write that doesn't fit fails as a whole and leaves the count unchanged.
        if (m_size + size > m_room)
            return MediaStatus(MediaErrc::Io, "no space left on device");
        m_size += size;
        return MediaStatus::Ok();
    }
    // Changes in place always succeed, so an error that Close reports must stem from an appending
    // write.
    MediaStatus WriteAt(uint64_t, const void*, size_t) override { return MediaStatus::Ok(); }
    uint64_t Size() const override { return m_size; }
    MediaStatus Close() override { return MediaStatus::Ok(); }

private:
    uint64_t m_room;
    uint64_t m_size = 0;
};

// A sink that keeps nothing but the count, standing in for a very large file.
class CountingSink : public ByteSink {
public:
    // The writer takes over the sink, so the final count leaves through a reference. The variable
    // behind it has to outlive the writer.
    explicit CountingSink(uint64_t& closedAt) : m_closedAt(closedAt) {}
    MediaStatus Write(const void*, size_t size) override
    {
        m_size += size;
        return MediaStatus::Ok();
    }
    MediaStatus WriteAt(uint64_t offset, const void*, size_t size) override
    {
        // Rewriting a header inside the file leaves the size alone; only a write past the end
        // raises it.
        m_size = std::max(m_size, offset + size);
        return MediaStatus::Ok();
    }
    uint64_t Size() const override { return m_size; }
    MediaStatus Close() override
    {
        m_closedAt = m_size;
        return MediaStatus::Ok();
    }

private:
    uint64_t& m_closedAt;
    uint64_t m_size = 0;
};

int AddPcm(AviWriter& w)
{
    const WaveFormat wf = WaveFormat::Pcm16(44100, 2);
    int index = -1;
    // EXPECT is used because ASSERT can't leave a function that returns a value. After a failure
    // the caller gets the index as AddStream left it.
    EXPECT_TRUE(w.AddStream(AviAudioHeader(wf), wf.ToBytes(), index));
    return index;
}

// A positive height means bottom-up rows, as NumberedPicture makes them; the rate is 25 pictures a
// second.
int AddRgb(AviWriter& w, int width = kWidth, int height = kHeight, uint16_t bits = 32)
{
    BitmapInfo bmi;
    bmi.width = width;
    bmi.height = height;
    bmi.bitCount = bits;
    int index = -1;
    EXPECT_TRUE(w.AddStream(AviVideoHeader(bmi, 25, 1), bmi.ToBytes(), index));
    return index;
}

} // namespace

TEST(AviWriter, UncompressedVideoAndPcmReadBackByFfmpeg)
{
    mctest::TempDir dir;
    const std::string path = dir.File("out.avi");
    constexpr int kFrames = 30;
    std::vector<uint8_t> pictures;
    std::vector<uint8_t> sound;
    {
        AviWriter w;
        ASSERT_TRUE(w.Open(path));
        // In units of 100 ns, 5,000,000 is half a second.
        w.SetInterleaving(true, 5000000);
        const int video = AddRgb(w);
        const int audio = AddPcm(w);
        // All video first, then all audio: the interleaver must still mix them by time.
        for (int i = 0; i < kFrames; ++i) {
            const std::vector<uint8_t> pic = NumberedPicture(i);
            const std::vector<uint8_t> top = TopDown(pic, kWidth, kHeight, 4);
            pictures.insert(pictures.end(), top.begin(), top.end());
            ASSERT_TRUE(w.Write(video, pic.data(), pic.size(), true));
        }
        // Tells the interleaver that no more pictures will come, so the sound need not wait for
        // them. Both streams last 1.2 s: 30 pictures at 25 a second and 12 blocks of 0.1 s.
        ASSERT_TRUE(w.EndStream(video));
        for (uint32_t block = 0; block < 12; ++block) {
            const std::vector<uint8_t> pcm = CounterPcm(block * 4410, 4410);  // 0.1 s, 17,640 bytes
            sound.insert(sound.end(), pcm.begin(), pcm.end());
            ASSERT_TRUE(w.Write(audio, pcm.data(), pcm.size(), true));
        }
        ASSERT_TRUE(w.Close());
        // Lengths count pictures for video and 4-byte blocks for PCM, not calls to Write: twelve
        // writes of sound make 52,920.
        EXPECT_EQ(w.StreamLength(video), uint32_t(kFrames));
        EXPECT_EQ(w.StreamLength(audio), 12u * 4410u);
    }

    // nb_read_frames is found by reading the stream to its end, so it checks the chunks themselves
    // and not a count in the header.
    EXPECT_EQ(mctest::ProbeStream(path, "v:0", "codec_name,width,height,r_frame_rate,nb_read_frames", true),
              "rawvideo\n64\n48\n25/1\n30");
    EXPECT_EQ(mctest::ProbeStream(path, "a:0", "codec_name,sample_rate,channels"), "pcm_s16le\n44100\n2");
    // In memory an RGB32 pixel is blue, green, red and a fourth byte, which FFmpeg calls bgra. It
    // prints the top row first, hence the comparison with TopDown's output.
    const std::vector<uint8_t> decoded =
        mctest::Capture("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:v -f rawvideo -pix_fmt bgra -");
    EXPECT_TRUE(decoded == pictures) << "pictures differ or are upside down";
    const std::vector<uint8_t> pcm =
        mctest::Capture("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a -f s16le -");
    EXPECT_TRUE(pcm == sound) << "decoded " << pcm.size() << " PCM bytes of " << sound.size();

    // Our own reader gets back the very buffers that were written.
    MediaReader reader;
    ASSERT_TRUE(reader.Open(path));
    VideoFrame frame;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(reader.NextVideoFrame(frame));
        EXPECT_TRUE(frame.data == NumberedPicture(i)) << "frame " << i;
        // At 25 pictures a second the starts lie 400,000 units of 100 ns apart.
        EXPECT_EQ(frame.start, int64_t(i) * 400000);
    }
    EXPECT_TRUE(reader.NextVideoFrame(frame).endOfStream());
    std::vector<uint8_t> readBack;
    AudioBlock block;
    while (reader.NextAudioBlock(block))
        readBack.insert(readBack.end(), block.pcm.begin(), block.pcm.end());
    EXPECT_TRUE(readBack == sound);

    // Stream headers: PCM counts 4-byte blocks at 176,400 bytes a second.
    const std::vector<uint8_t> file = mctest::ReadFile(path);
    // The first match belongs to the video stream, which was added first.
    size_t strh = FindChunk(file, "strh");
    strh = FindChunk(file, "strh", strh + 4);  // second stream: audio
    ASSERT_NE(strh, 0u);
    // Eight bytes of chunk id and size come before the header's fields, so the offsets below count
    // from strh + 8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[strh + 8]), 4), "auds");
    // Rate divided by scale gives the blocks per second: 176,400 / 4 = 44,100. At that rate 52,920
    // blocks last 1.2 s.
    EXPECT_EQ(Le32(file, strh + 8 + 20), 4u);       // dwScale
    EXPECT_EQ(Le32(file, strh + 8 + 24), 176400u);  // dwRate
    EXPECT_EQ(Le32(file, strh + 8 + 32), 52920u);   // dwLength
    EXPECT_EQ(Le32(file, strh + 8 + 44), 4u);       // dwSampleSize
    // The RIFF size leaves out the 8 bytes of its own id and size field.
    EXPECT_EQ(Le32(file, 4), file.size() - 8);      // RIFF size

    // Interleaved: audio of the first half second comes before the last video frame.
    const size_t firstAudio = FindChunk(file, "01wb", FindChunk(file, "movi"));
    // One chunk header and one picture of 12,288 bytes before the index is the latest place where
    // the last picture can start.
    const size_t lastVideo = FindChunk(file, "idx1") - 8 - size_t(kWidth * kHeight * 4);
    ASSERT_NE(firstAudio, 0u);
    EXPECT_LT(firstAudio, lastVideo);
}

TEST(AviWriter, Rgb24RowsArePaddedAndUpright)
{
    mctest::TempDir dir;
    const std::string path = dir.File("rgb24.avi");
    const int w = 33, h = 10;  // 99-byte rows stored as 100
    std::vector<uint8_t> pictures;
    AviWriter writer;
    ASSERT_TRUE(writer.Open(path));
    const int video = AddRgb(writer, w, h, 24);
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> pic = NumberedPicture(i, w, h, 3);
        // Ten rows of 100 bytes, so the padding is part of what the writer receives.
        ASSERT_EQ(pic.size(), 100u * h);
        const std::vector<uint8_t> top = TopDown(pic, w, h, 3);
        pictures.insert(pictures.end(), top.begin(), top.end());
        ASSERT_TRUE(writer.Write(video, pic.data(), pic.size(), true));
    }
    ASSERT_TRUE(writer.Close());
    // FFmpeg's raw bgr24 rows carry no padding, so the decoded bytes are compared with rows cut to
    // 99 bytes.
    const std::vector<uint8_t> decoded =
        mctest::Capture("ffmpeg -nostdin -v error -i " + Quote(path) + " -f rawvideo -pix_fmt bgr24 -");
    EXPECT_TRUE(decoded == pictures);
}

TEST(AviWriter, WriteFailuresAreReported)
{
    // A full disk (the /dev/full device), a descriptor closed under the writer, and a sink
    // that runs out of room in the middle of a chunk.
    const std::vector<uint8_t> pic = NumberedPicture(1);
    {
        AviWriter w;
        ASSERT_TRUE(w.Open("/dev/full"));
        // Adding a stream still succeeds on the full device; the error first shows in Write.
        const int video = AddRgb(w);
        const MediaStatus st = w.Write(video, pic.data(), pic.size(), true);
        EXPECT_EQ(st.code(), MediaErrc::Io);
        EXPECT_NE(st.message().find("No space"), std::string::npos) << st.message();
        // The failure sticks: later writes and Close report it again, so a caller who checks only
        // Close learns of it too.
        EXPECT_EQ(w.Write(video, pic.data(), pic.size(), true).code(), MediaErrc::Io);
        EXPECT_EQ(w.Close().code(), MediaErrc::Io);
    }
    {
        mctest::TempDir dir;
        const int fd = ::open(dir.File("closed.avi").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // The test remembers the number of the descriptor it gives away, so that it can change the
        // file behind it later.
        const int owned = ::dup(fd);
        ::close(fd);
        auto sink = std::make_unique<FileSink>();
        ASSERT_TRUE(sink->Adopt(owned));
        AviWriter w;
        ASSERT_TRUE(w.Open(std::move(sink)));
        const int video = AddRgb(w);
        ASSERT_TRUE(w.Write(video, pic.data(), pic.size(), true));
        // The descriptor under the sink now refuses writes.
        const int ro = ::open("/dev/null", O_RDONLY);
        ASSERT_GE(ro, 0);
        // dup2 puts the read-only file behind the same descriptor number, and the sink's next
        // write fails there without the sink having changed.
        ASSERT_EQ(::dup2(ro, owned), owned);
        ::close(ro);
        EXPECT_EQ(w.Write(video, pic.data(), pic.size(), true).code(), MediaErrc::Io);
        EXPECT_FALSE(w.Close().ok());
    }
    // With pictures of 12,288 bytes, 100 bytes can't hold even one, 20,000 hold at most one and
    // 40,000 at most three.
    for (uint64_t room : {uint64_t(100), uint64_t(20000), uint64_t(40000)}) {
        AviWriter w;
        ASSERT_TRUE(w.Open(std::make_unique<FailingSink>(room)));
        const int video = AddRgb(w);
        MediaStatus st;
        int written = 0;
        // Ten pictures need 122,880 bytes, more than the largest room, so the loop has to end with
        // an error and not by its count.
        for (; written < 10 && (st = w.Write(video, pic.data(), pic.size(), true)).ok(); ++written) {
        }
        EXPECT_EQ(st.code(), MediaErrc::Io) << "room " << room;
        // The picture that failed must not be counted in the stream's length.
        EXPECT_EQ(w.StreamLength(video), uint32_t(written));
        EXPECT_EQ(w.Close().code(), MediaErrc::Io) << "room " << room;
    }
}

TEST(AviWriter, SizeLimitStopsCleanlyWithAReadableFile)
{
    mctest::TempDir dir;
    const std::string path = dir.File("limited.avi");
    const uint64_t limit = 100000;  // room for about eight 12 KiB pictures
    const std::vector<uint8_t> pic = NumberedPicture(7);
    AviWriter w;
    // The limit is set before Open, so it covers the file from its first byte.
    w.SetMaxFileSize(limit);
    ASSERT_TRUE(w.Open(path));
    const int video = AddRgb(w);
    MediaStatus st;
    int written = 0;
    while ((st = w.Write(video, pic.data(), pic.size(), true)).ok())
        ++written;
    EXPECT_EQ(st.code(), MediaErrc::TooLarge);
    EXPECT_GT(written, 3);
    // After one refusal even 8 bytes are refused, so no small chunk can follow a picture that was
    // left out.
    EXPECT_EQ(w.Write(video, pic.data(), 8, true).code(), MediaErrc::TooLarge);
    // Reaching the limit is not a write failure: Close still succeeds, and the index it adds stays
    // within the limit. The file must hold just the pictures that Write accepted.
    ASSERT_TRUE(w.Close());
    EXPECT_LE(std::filesystem::file_size(path), limit);
    EXPECT_EQ(mctest::ProbeStream(path, "v:0", "nb_read_frames", true), std::to_string(written));
}

TEST(AviWriter, FilesStopBeforeOneGibibyte)
{
    // The RIFF sizes are 32-bit and no AVIX extension is written: the default limit holds
    // the file, index included, to 1 GiB.
    uint64_t closedAt = 0;
    AviWriter w;
    // Only a count is kept, so almost 1 GiB passes through without using a disk.
    ASSERT_TRUE(w.Open(std::make_unique<CountingSink>(closedAt)));
    BitmapInfo bmi;
    bmi.width = 1024;
    bmi.height = 1024;
    int video = -1;
    ASSERT_TRUE(w.AddStream(AviVideoHeader(bmi, 25, 1), bmi.ToBytes(), video));
    // 4 << 20 is 4,194,304 bytes, the same as 1024 * 1024 * 4.
    const std::vector<uint8_t> frame(size_t(4) << 20);  // one 1024x1024 RGB32 picture
    MediaStatus st;
    uint32_t frames = 0;
    while ((st = w.Write(video, frame.data(), frame.size(), true)).ok())
        ++frames;
    EXPECT_EQ(st.code(), MediaErrc::TooLarge);
    EXPECT_EQ(frames, 255u);  // 256 pictures would pass 1 GiB with their headers
    ASSERT_TRUE(w.Close());
    EXPECT_LE(closedAt, AviWriter::kDefaultMaxFileSize);
    // The lower bound shows that the writer doesn't give up early: the file ends less than one
    // picture and 8 KiB short of the limit.
    EXPECT_GT(closedAt, AviWriter::kDefaultMaxFileSize - frame.size() - 8192);
    EXPECT_EQ(w.StreamLength(video), frames);
}

TEST(AviWriter, StreamsAddedLateUseTheReservedRoom)
{
    mctest::TempDir dir;
    const std::vector<uint8_t> pic = NumberedPicture(3);
    const std::vector<uint8_t> pcm = CounterPcm(0, 441);
    {
        AviWriter w;
        ASSERT_TRUE(w.Open(dir.File("late.avi")));
        const int video = AddRgb(w);
        // Once sample data is in the file, the headers before it can grow only into the room held
        // back for them.
        ASSERT_TRUE(w.Write(video, pic.data(), pic.size(), true));
        const int audio = AddPcm(w);  // the first audio sample came after the first picture
        ASSERT_TRUE(w.Write(audio, pcm.data(), pcm.size(), true));
        ASSERT_TRUE(w.Write(video, pic.data(), pic.size(), true));
        ASSERT_TRUE(w.Close());
        EXPECT_EQ(mctest::ProbeStream(dir.File("late.avi"), "v:0", "nb_read_frames", true), "2");
        EXPECT_EQ(mctest::ProbeStream(dir.File("late.avi"), "a:0", "sample_rate"), "44100");
    }
    {
        AviWriter w;
        // Without a reserve the late stream has no room for its headers. It must be refused while
        // the recording goes on and still closes properly.
        w.SetHeaderReserve(0);
        ASSERT_TRUE(w.Open(dir.File("full.avi")));
        const int video = AddRgb(w);
        ASSERT_TRUE(w.Write(video, pic.data(), pic.size(), true));
        const WaveFormat wf = WaveFormat::Pcm16(44100, 2);
        int audio = 0;
        EXPECT_EQ(w.AddStream(AviAudioHeader(wf), wf.ToBytes(), audio).code(), MediaErrc::Unsupported);
        // The index starts at 0 here to show that a refusal sets it to -1, which can't be mistaken
        // for the first stream.
        EXPECT_EQ(audio, -1);
        ASSERT_TRUE(w.Close());
        EXPECT_EQ(mctest::ProbeStream(dir.File("full.avi"), "v:0", "nb_read_frames", true), "1");
    }
}

TEST(AviWriter, ReplacesAnExistingFileOnlyOnceComplete)
{
    mctest::TempDir dir;
    const std::string path = dir.File("take.avi");
    const std::vector<uint8_t> pic = NumberedPicture(2);
    // Lists the folder in sorted order, so a leftover temporary file shows and the results can be
    // compared.
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::ofstream(path) << "the previous take";
    {
        AviWriter w;
        ASSERT_TRUE(w.Open(path));
        const int video = AddRgb(w);
        ASSERT_TRUE(w.Write(video, pic.data(), pic.size(), true));
        ASSERT_TRUE(w.Write(video, pic.data(), pic.size(), true));
        // Until Close the new recording lives under another name, and the path still gives the old
        // content.
        const std::vector<uint8_t> during = mctest::ReadFile(path);
        EXPECT_EQ(std::string(during.begin(), during.end()), "the previous take");
        ASSERT_TRUE(w.Close());
    }
    EXPECT_EQ(mctest::ProbeStream(path, "v:0", "nb_read_frames", true), "2");
    // After a successful Close no temporary file may remain beside the recording.
    EXPECT_EQ(listing(), std::vector<std::string>{"take.avi"});

    // The name can't be taken over at the end (here a folder took it): the error says where
    // the new recording is, and that recording is complete.
    std::string message;
    {
        AviWriter w;
        ASSERT_TRUE(w.Open(path));
        const int video = AddRgb(w);
        ASSERT_TRUE(w.Write(video, pic.data(), pic.size(), true));
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        // A file can't be renamed onto a folder, and the entry inside also keeps this folder from
        // being removed as an empty one.
        std::filesystem::create_directory(path + "/inside");
        const MediaStatus st = w.Close();
        EXPECT_EQ(st.code(), MediaErrc::Io);
        message = st.message();
    }
    const std::vector<std::string> names = listing();
    // The two names are the folder that took the path and the recording that could not be moved
    // there.
    ASSERT_EQ(names.size(), 2u);
    const std::string partial = dir.File(names[0] == "take.avi" ? names[1] : names[0]);
    EXPECT_NE(message.find(partial), std::string::npos) << message;
    EXPECT_EQ(mctest::ProbeStream(partial, "v:0", "nb_read_frames", true), "1");
}

TEST(AviWriter, KeepsChunkOrderWhenInterleavingIsSwitchedOff)
{
    mctest::TempDir dir;
    const std::string path = dir.File("switch.avi");
    AviWriter w;
    ASSERT_TRUE(w.Open(path));
    w.SetInterleaving(true);
    const int video = AddRgb(w);
    AddPcm(w);  // never delivers: the pictures wait for it
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(w.Write(video, NumberedPicture(i).data(), NumberedPicture(i).size(), true));
    // The three waiting pictures have to reach the file before the next one is written directly,
    // or picture 3 would come first.
    w.SetInterleaving(false);
    ASSERT_TRUE(w.Write(video, NumberedPicture(3).data(), NumberedPicture(3).size(), true));
    ASSERT_TRUE(w.Close());
    MediaReader r;
    ASSERT_TRUE(r.Open(path));
    VideoFrame f;
    // The number within each picture proves the order; a count alone would not.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(r.NextVideoFrame(f));
        EXPECT_TRUE(f.data == NumberedPicture(i)) << "picture " << i;
    }
}

TEST(AviWriter, RefusesBadCalls)
{
    mctest::TempDir dir;
    AviWriter w;
    int index = 0;
    const std::vector<uint8_t> pcm = CounterPcm(0, 10);
    EXPECT_EQ(w.Write(0, pcm.data(), pcm.size(), true).code(), MediaErrc::WrongState);
    // A failed Open leaves the writer closed, so the next Open on the same object works.
    EXPECT_EQ(w.Open(dir.File("missing/dir/x.avi")).code(), MediaErrc::NotFound);
    ASSERT_TRUE(w.Open(dir.File("bad.avi")));
    EXPECT_EQ(w.Open(dir.File("again.avi")).code(), MediaErrc::WrongState);
    AviStreamHeader h = AviAudioHeader(WaveFormat::Pcm16(44100, 2));
    // Without a rate the stream's samples would have no time.
    h.rate = 0;
    EXPECT_EQ(w.AddStream(h, WaveFormat::Pcm16(44100, 2).ToBytes(), index).code(), MediaErrc::InvalidArgument);
    // Twelve bytes are too few for a bitmap header, which has 40.
    EXPECT_EQ(w.AddStream(AviVideoHeader(BitmapInfo(), 25, 1), std::vector<uint8_t>(12), index).code(),
              MediaErrc::InvalidArgument);
    const int audio = AddPcm(w);
    EXPECT_EQ(w.Write(audio, pcm.data(), 6, true).code(), MediaErrc::InvalidArgument);  // 1.5 blocks
    // Only one stream exists, so index 5 belongs to none.
    EXPECT_EQ(w.Write(5, pcm.data(), 4, true).code(), MediaErrc::InvalidArgument);
    ASSERT_TRUE(w.Write(audio, pcm.data(), pcm.size(), true));
    ASSERT_TRUE(w.EndStream(audio));
    EXPECT_EQ(w.Write(audio, pcm.data(), pcm.size(), true).code(), MediaErrc::WrongState);
    // Unlike a failed write, a refused call leaves no lasting error, and Close succeeds.
    EXPECT_TRUE(w.Close());
}

TEST(FileSink, OpeningTruncatesAndWritesLandWhereAsked)
{
    mctest::TempDir dir;
    const std::string path = dir.File("data.bin");
    // The old content is longer than the new, so any of it that survived Open would show at the
    // end.
    std::ofstream(path) << std::string(1000, 'x');
    FileSink sink;
    ASSERT_TRUE(sink.Open(path));
    ASSERT_TRUE(sink.Write("abcdef", 6));
    // Writing in place leaves both the size and the end, where Write appends, as they were.
    ASSERT_TRUE(sink.WriteAt(2, "ZZ", 2));
    EXPECT_EQ(sink.Size(), 6u);
    ASSERT_TRUE(sink.WriteAt(8, "YY", 2));  // past the end: a gap of zeros
    EXPECT_EQ(sink.Size(), 10u);
    // Lands at offset 10, the new end, and makes the file 11 bytes long.
    ASSERT_TRUE(sink.Write("!", 1));
    ASSERT_TRUE(sink.Close());
    const std::vector<uint8_t> bytes = mctest::ReadFile(path);
    // The explicit length keeps the two zero bytes; a plain literal would end at the first.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("abZZef\0\0YY!", 11));

    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    FileSink append;
    // On Linux a descriptor opened with O_APPEND writes at the end whatever offset is asked for,
    // so WriteAt could not work on it. After the refusal the descriptor still belongs to the test,
    // which closes it.
    EXPECT_EQ(append.Adopt(fd).code(), MediaErrc::InvalidArgument);
    ::close(fd);
}
