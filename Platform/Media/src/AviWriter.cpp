/*
 * Writes an AVI file to a byte sink: headers first, then the streams' chunks, then an index. The
 * first Write places a provisional header with spare room after it; Close adds the index and goes
 * back to offset 0 to fill in sizes and counts. Write hands a chunk straight to the sink or, with
 * interleaving on, queues a copy that Drain releases in time order. A write failure or a reached
 * size limit is remembered and returned by later writes, while Close still tries to finish the
 * file.
 */
#include <Media/AviWriter.h>

#include <Media/FileSink.h>

#include <algorithm>
#include <deque>

namespace mcmedia {

namespace {

// The first character lands in the lowest byte, so Put32 writes the four in reading order.
constexpr uint32_t Fcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
           (uint32_t(uint8_t(s[3])) << 24);
}

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAvifIsInterleaved = 0x100;
constexpr uint32_t kAviifKeyFrame = 0x10;
constexpr size_t kMaxStreams = 100;          // chunk ids carry two decimal digits
constexpr size_t kMaxPendingBytes = 64u << 20;  // interleaving never holds more than this

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The size field leaves out the 8-byte header and the pad byte: a 5-byte body takes 14 bytes and
// says 5. Padding keeps the next chunk on an even offset.
void PutChunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& body)
{
    Put32(out, id);
    Put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

struct Pending {
    int64_t time = 0;
    std::vector<uint8_t> data;
    bool key = false;
    uint32_t samples = 0;
};

struct Stream {
    AviStreamHeader header;
    std::vector<uint8_t> format;
    uint32_t chunkId = 0;
    uint32_t written = 0;  // samples in the file
    // Runs ahead of written while chunks wait in pending.
    uint64_t queued = 0;   // samples handed in, for chunk times
    uint32_t maxChunk = 0;
    uint64_t bytes = 0;
    bool ended = false;
    std::deque<Pending> pending;

    // At rate 25 and scale 1, 50 samples give 50 * 1 * 10000000 / 25 = 20000000, two seconds.
    // AddStream refuses a zero rate, which would break the division.
    int64_t TimeOf(uint64_t samples) const
    {
        return int64_t((__int128)samples * header.scale * 10000000 / header.rate);
    }
};

struct IndexEntry {
    // The offset counts from the movi tag, so the first chunk has offset 4.
    uint32_t id, flags, offset, size;
};

// Stream 0 becomes 00dc with compressed video and 00db with an uncompressed picture; stream 1 with
// sound becomes 01wb. The stream's header and format must be set before, and number must be below
// 100.
uint32_t ChunkId(size_t number, const Stream& s)
{
    const char d0 = char('0' + number / 10);
    const char d1 = char('0' + number % 10);
    char tail[2] = {'d', 'c'};
    if (s.header.type == kAviStreamAudio) {
        tail[0] = 'w';
        tail[1] = 'b';
    } else if (s.header.type == kAviStreamVideo && s.format.size() >= 20) {
        const uint32_t compression = uint32_t(s.format[16]) | (uint32_t(s.format[17]) << 8) |
                                     (uint32_t(s.format[18]) << 16) | (uint32_t(s.format[19]) << 24);
        if (compression == 0 || compression == 3)
            tail[1] = 'b';  // uncompressed picture
    }
    return uint32_t(uint8_t(d0)) | (uint32_t(uint8_t(d1)) << 8) | (uint32_t(uint8_t(tail[0])) << 16) |
           (uint32_t(uint8_t(tail[1])) << 24);
}

} // namespace

class AviWriter::Impl {
public:
    MediaStatus Begin();
    std::vector<uint8_t> BuildHdrl() const;
    MediaStatus WriteChunk(Stream& s, const void* data, uint32_t size, bool key, uint32_t samples);
    MediaStatus Drain(bool all);
    MediaStatus Finish();
    void Reset();

    std::unique_ptr<ByteSink> sink;
    std::vector<Stream> streams;
    std::vector<IndexEntry> index;
    uint64_t maxFileSize = kDefaultMaxFileSize;
    uint32_t reserve = 4096;
    bool interleave = false;
    int64_t window = 10000000;
    bool started = false;
    // Position of the LIST tag that opens the movi list; set by Begin and fixed for the rest of
    // the file.
    uint64_t moviListPos = 0;
    size_t pendingBytes = 0;
    MediaStatus failure;  // first write failure; the file can't be trusted past it
    MediaStatus full;     // size limit reached; the file is complete but takes no more
};

// The size limit, header reserve and interleaving settings aren't touched, so they carry over to
// the next file.
void AviWriter::Impl::Reset()
{
    sink.reset();
    streams.clear();
    index.clear();
    started = false;
    moviListPos = 0;
    pendingBytes = 0;
    failure = MediaStatus::Ok();
    full = MediaStatus::Ok();
}

// Serves the provisional header, the fit check for a late stream and the final header. Its length
// depends on the streams' formats and names, not on the counts, which is why the final one fits
// where the first one was.
std::vector<uint8_t> AviWriter::Impl::BuildHdrl() const
{
    const Stream* video = nullptr;
    for (const Stream& s : streams)
        if (!video && s.header.type == kAviStreamVideo)
            video = &s;
    uint32_t suggested = 0;
    uint64_t bytes = 0;
    int64_t longest = 0;
    for (const Stream& s : streams) {
        suggested = std::max(suggested, std::max(s.header.suggestedBufferSize, s.maxChunk));
        bytes += s.bytes;
        longest = std::max(longest, s.TimeOf(s.written));
    }
    std::vector<uint8_t> avih;
    Put32(avih, video ? uint32_t(uint64_t(video->header.scale) * 1000000 / video->header.rate) : 0);
    // Average bytes a second over the longest stream: 5000000 bytes in 20000000 units give
    // 2500000. It is 0 while nothing is written.
    Put32(avih, longest > 0 ? uint32_t(std::min<uint64_t>(0xFFFFFFFFu, bytes * 10000000 / uint64_t(longest))) : 0);
    Put32(avih, 0);  // padding granularity
    Put32(avih, kAvifHasIndex | (interleave || streams.size() < 2 ? kAvifIsInterleaved : 0));
    Put32(avih, video ? video->written : 0);
    Put32(avih, 0);  // initial frames
    Put32(avih, uint32_t(streams.size()));
    Put32(avih, suggested);
    BitmapInfo bmi;
    const bool picture = video && BitmapInfo::FromBytes(video->format, bmi);
    Put32(avih, picture ? uint32_t(std::abs(bmi.width)) : 0);
    Put32(avih, picture ? uint32_t(std::abs(bmi.height)) : 0);
    for (int i = 0; i < 4; ++i)
        Put32(avih, 0);

    std::vector<uint8_t> body;
    Put32(body, Fcc("hdrl"));
    PutChunk(body, Fcc("avih"), avih);
    for (const Stream& s : streams) {
        const AviStreamHeader& h = s.header;
        std::vector<uint8_t> strh;
        Put32(strh, h.type);
        Put32(strh, h.handler);
        Put32(strh, h.flags);
        Put16(strh, h.priority);
        Put16(strh, h.language);
        Put32(strh, h.initialFrames);
        Put32(strh, h.scale);
        Put32(strh, h.rate);
        Put32(strh, h.start);
        Put32(strh, s.written);
        Put32(strh, std::max(h.suggestedBufferSize, s.maxChunk));
        Put32(strh, uint32_t(h.quality));
        Put32(strh, h.sampleSize);
        Put16(strh, uint16_t(h.frameLeft));
        Put16(strh, uint16_t(h.frameTop));
        Put16(strh, uint16_t(h.frameRight));
        Put16(strh, uint16_t(h.frameBottom));
        std::vector<uint8_t> strl;
        Put32(strl, Fcc("strl"));
        PutChunk(strl, Fcc("strh"), strh);
        PutChunk(strl, Fcc("strf"), s.format);
        if (!h.name.empty()) {
            std::vector<uint8_t> name(h.name.begin(), h.name.end());
            name.push_back(0);
            PutChunk(strl, Fcc("strn"), name);
        }
        PutChunk(body, Fcc("LIST"), strl);
    }
    std::vector<uint8_t> out;
    PutChunk(out, Fcc("LIST"), body);
    return out;
}

// Called by each Write but acts only until the header is placed. Finish calls it too, so a file
// without chunks still gets its headers.
MediaStatus AviWriter::Impl::Begin()
{
    if (started)
        return MediaStatus::Ok();
    std::vector<uint8_t> head;
    Put32(head, Fcc("RIFF"));
    Put32(head, 0);  // patched at close
    Put32(head, Fcc("AVI "));
    const std::vector<uint8_t> hdrl = BuildHdrl();
    head.insert(head.end(), hdrl.begin(), hdrl.end());
    // The junk chunk takes reserve bytes in all, 8 of them its own header: 4096 leaves 4088 zero
    // bytes. Streams added later eat into this room.
    if (reserve >= 8) {
        Put32(head, Fcc("JUNK"));
        Put32(head, reserve - 8);
        head.resize(head.size() + reserve - 8, 0);
    }
    Put32(head, Fcc("LIST"));
    Put32(head, 0);  // patched at close
    Put32(head, Fcc("movi"));
    MediaStatus st = sink->Write(head.data(), head.size());
    if (!st) {
        failure = st;
        return st;
    }
    moviListPos = head.size() - 12;
    started = true;
    return MediaStatus::Ok();
}

// Updates the index and the stream's counts only once the sink has taken the chunk, so they don't
// describe data that failed to arrive.
MediaStatus AviWriter::Impl::WriteChunk(Stream& s, const void* data, uint32_t size, bool key, uint32_t samples)
{
    if (!full.ok())
        return full;
    const uint64_t padded = uint64_t(size) + (size & 1);
    // Adds the chunk with its header and pad byte, and the whole index with its new entry and
    // header, so an accepted chunk leaves room for the index. A 5-byte first chunk adds 8 + 6 + 16
    // + 8 = 38 bytes.
    const uint64_t projected = sink->Size() + 8 + padded + (index.size() + 1) * 16 + 8;
    if (projected > maxFileSize) {
        full = MediaStatus(MediaErrc::TooLarge, "the AVI file would pass its limit of " +
                                                    std::to_string(maxFileSize) + " bytes");
        return full;
    }
    const uint32_t offset = uint32_t(sink->Size() - (moviListPos + 8));
    uint8_t header[8];
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(s.chunkId >> (8 * i));
        header[4 + i] = uint8_t(size >> (8 * i));
    }
    static const uint8_t zero = 0;
    const ConstBuffer parts[3] = {{header, 8}, {data, size}, {&zero, size_t(size & 1)}};
    MediaStatus st = sink->WriteV(parts, 3);
    if (!st) {
        failure = st;
        return st;
    }
    index.push_back(IndexEntry{s.chunkId, key ? kAviifKeyFrame : 0, offset, size});
    s.written += samples;
    s.maxChunk = std::max(s.maxChunk, size);
    s.bytes += size;
    return MediaStatus::Ok();
}

// Keeps writing the queued chunk with the earliest start until a stream that hasn't ended has an
// empty queue, as that stream could still deliver an earlier chunk. On equal times the stream
// added first wins. With all set, it waits for no stream.
MediaStatus AviWriter::Impl::Drain(bool all)
{
    for (;;) {
        Stream* next = nullptr;
        int64_t latest = INT64_MIN;
        bool waiting = false;
        for (Stream& s : streams) {
            if (s.pending.empty()) {
                waiting = waiting || !s.ended;
                continue;
            }
            latest = std::max(latest, s.pending.back().time);
            if (!next || s.pending.front().time < next->pending.front().time)
                next = &s;
        }
        if (!next)
            return MediaStatus::Ok();
        // Stops one silent stream from holding up the others without end. With a window of
        // 10000000, starts at 0, 4000000, 8000000 and 12000000 release the chunk at 0; then
        // 12000000 - 4000000 is within the window and the wait goes on.
        const bool overdue = latest - next->pending.front().time > window || pendingBytes > kMaxPendingBytes;
        if (!all && waiting && !overdue)
            return MediaStatus::Ok();
        Pending p = std::move(next->pending.front());
        next->pending.pop_front();
        pendingBytes -= p.data.size();
        MediaStatus st = WriteChunk(*next, p.data.data(), uint32_t(p.data.size()), p.key, p.samples);
        if (!st)
            return st;
    }
}

// The order matters: queued chunks go out first, then the index, then the header that needs the
// final sizes. The first problem met is the one returned, and the sink is closed in any case.
MediaStatus AviWriter::Impl::Finish()
{
    MediaStatus result = failure;
    MediaStatus st = Begin();
    // After a failure the queued chunks are dropped, not written behind a possibly broken one.
    if (st.ok() && result.ok())
        st = Drain(true);
    if (!st.ok() && result.ok())
        result = st;
    for (Stream& s : streams)
        s.pending.clear();
    pendingBytes = 0;
    if (started) {
        // Index and headers are written even after a failure, so that as much as possible stays readable.
        const uint64_t indexPos = sink->Size();
        std::vector<uint8_t> idx;
        idx.reserve(8 + index.size() * 16);
        Put32(idx, Fcc("idx1"));
        Put32(idx, uint32_t(index.size() * 16));
        for (const IndexEntry& e : index) {
            Put32(idx, e.id);
            Put32(idx, e.flags);
            Put32(idx, e.offset);
            Put32(idx, e.size);
        }
        st = sink->Write(idx.data(), idx.size());
        if (st.ok()) {
            std::vector<uint8_t> head;
            Put32(head, Fcc("RIFF"));
            Put32(head, uint32_t(sink->Size() - 8));
            Put32(head, Fcc("AVI "));
            const std::vector<uint8_t> hdrl = BuildHdrl();
            head.insert(head.end(), hdrl.begin(), hdrl.end());
            // The room left before the movi list becomes one junk chunk, which needs 8 bytes for
            // its own header. A gap of 0 needs none; 1 to 7 bytes can't be filled and would end in
            // the error below, so AddStream refuses streams that leave such a gap.
            const uint64_t gap = moviListPos - head.size();
            if (gap >= 8) {
                Put32(head, Fcc("JUNK"));
                Put32(head, uint32_t(gap - 8));
                head.resize(size_t(moviListPos), 0);
            }
            Put32(head, Fcc("LIST"));
            // Covers the movi tag and the chunks, so an empty list has size 4.
            Put32(head, uint32_t(indexPos - moviListPos - 8));
            st = head.size() == moviListPos + 8 ? sink->WriteAt(0, head.data(), head.size())
                                                : MediaStatus(MediaErrc::Unsupported, "AVI header outgrew its room");
        }
        if (!st.ok() && result.ok())
            result = st;
    }
    st = sink->Close();
    if (!st.ok() && result.ok())
        result = st;
    return result;
}

AviWriter::AviWriter() : m_impl(std::make_unique<Impl>()) {}

AviWriter::~AviWriter()
{
    // Best effort for a caller that never closed; Close is where failures are reported.
    if (m_impl->sink)
        (void)Close();
}

MediaStatus AviWriter::Open(const std::string& path)
{
    // Checked before the file is opened, so a call at the wrong time doesn't replace anything.
    if (m_impl->sink)
        return MediaStatus(MediaErrc::WrongState, "an AVI file is already open");
    auto file = std::make_unique<FileSink>();
    MediaStatus st = file->Open(path, FileSink::Mode::Replace);
    if (!st)
        return st;
    return Open(std::move(file));
}

// Takes ownership. The sink should be empty, as the header is rewritten at offset 0 and positions
// come from the sink's size.
MediaStatus AviWriter::Open(std::unique_ptr<ByteSink> sink)
{
    if (m_impl->sink)
        return MediaStatus(MediaErrc::WrongState, "an AVI file is already open");
    if (!sink)
        return MediaStatus(MediaErrc::InvalidArgument, "no sink");
    m_impl->Reset();
    m_impl->sink = std::move(sink);
    return MediaStatus::Ok();
}

bool AviWriter::IsOpen() const { return m_impl->sink != nullptr; }

void AviWriter::SetMaxFileSize(uint64_t bytes)
{
    m_impl->maxFileSize = std::min<uint64_t>(bytes, 0xFFFFFFFFu);
}

// Rounds up to even and turns anything below a junk header's 8 bytes into 0: 9 becomes 10, while 5
// becomes 6 and then 0. Matters only if set before the first Write.
void AviWriter::SetHeaderReserve(uint32_t bytes)
{
    bytes = (bytes + 1) & ~1u;
    m_impl->reserve = bytes < 8 ? 0 : bytes;
}

// The window is in 100 ns units, and a negative one becomes 0. The setting may change in mid-file.
void AviWriter::SetInterleaving(bool on, int64_t window)
{
    m_impl->interleave = on;
    m_impl->window = window > 0 ? window : 0;
}

MediaStatus AviWriter::AddStream(const AviStreamHeader& header, const std::vector<uint8_t>& format, int& index)
{
    index = -1;
    Impl& d = *m_impl;
    if (!d.sink)
        return MediaStatus(MediaErrc::WrongState, "no AVI file is open");
    if (d.streams.size() >= kMaxStreams)
        return MediaStatus(MediaErrc::Unsupported, "an AVI file holds at most 100 streams");
    if (header.scale == 0 || header.rate == 0)
        return MediaStatus(MediaErrc::InvalidArgument, "a stream needs a rate and a scale above 0");
    if (header.type == kAviStreamVideo && format.size() < 40)
        return MediaStatus(MediaErrc::InvalidArgument, "a video format needs a 40-byte bitmap header");
    if (header.type == kAviStreamAudio && format.size() < 16)
        return MediaStatus(MediaErrc::InvalidArgument, "an audio format needs a wave format header");
    if (format.empty() || format.size() > 0xFFFFFF)
        return MediaStatus(MediaErrc::InvalidArgument, "bad stream format size");
    Stream s;
    s.header = header;
    s.format = format;
    s.chunkId = ChunkId(d.streams.size(), s);
    d.streams.push_back(std::move(s));
    if (d.started) {
        // The header was placed already: the new stream must fit in the room kept for it.
        const uint64_t need = 12 + d.BuildHdrl().size();
        const uint64_t gap = d.moviListPos >= need ? d.moviListPos - need : 0;
        // The stream was added first so that BuildHdrl measures it, and is taken out again if it
        // doesn't fit. With the movi list at 4400, a need of 4392 leaves a gap of 8 and passes,
        // while 4396 leaves 4 and is refused.
        if (d.moviListPos < need || (gap > 0 && gap < 8)) {
            d.streams.pop_back();
            return MediaStatus(MediaErrc::Unsupported, "no room left in the AVI header for another stream");
        }
    }
    index = int(d.streams.size() - 1);
    return MediaStatus::Ok();
}

MediaStatus AviWriter::Write(int stream, const void* data, size_t size, bool keyFrame, uint32_t samples)
{
    Impl& d = *m_impl;
    if (!d.sink)
        return MediaStatus(MediaErrc::WrongState, "no AVI file is open");
    if (!d.failure.ok())
        return d.failure;
    if (!d.full.ok())
        return d.full;
    if (stream < 0 || size_t(stream) >= d.streams.size())
        return MediaStatus(MediaErrc::InvalidArgument, "no stream " + std::to_string(stream));
    if (size && !data)
        return MediaStatus(MediaErrc::InvalidArgument, "no data");
    if (size > 0xFFFFFFF0u)
        return MediaStatus(MediaErrc::TooLarge, "chunk too large for an AVI file");
    Stream& s = d.streams[size_t(stream)];
    if (s.ended)
        return MediaStatus(MediaErrc::WrongState, "stream " + std::to_string(stream) + " has ended");
    // Zero asks for the count to be derived: 4096 bytes of sound with a sampleSize of 4 are 1024
    // samples, while a frame or compressed chunk counts as one.
    if (samples == 0) {
        if (s.header.type == kAviStreamAudio && s.header.sampleSize > 0) {
            if (size % s.header.sampleSize != 0)
                return MediaStatus(MediaErrc::InvalidArgument, "audio data is not a whole number of blocks");
            samples = uint32_t(size / s.header.sampleSize);
        } else {
            samples = 1;
        }
    }
    MediaStatus st = d.Begin();
    if (!st)
        return st;
    // Taken before queued grows, so it's the chunk's start. It is counted without interleaving
    // too, which keeps times right if that is switched on later.
    const int64_t time = s.TimeOf(s.queued);
    s.queued += samples;
    if (!d.interleave) {
        // Interleaving was switched off: what it still holds goes first, in order.
        st = d.Drain(true);
        if (!st)
            return st;
        return d.WriteChunk(s, data, uint32_t(size), keyFrame, samples);
    }
    Pending p;
    p.time = time;
    // Copied because the chunk can outlive this call, and with it the caller's buffer.
    p.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    p.key = keyFrame;
    p.samples = samples;
    s.pending.push_back(std::move(p));
    d.pendingBytes += size;
    return d.Drain(false);
}

// Tells Drain not to wait for this stream any more, which can release chunks of the others. Chunks
// it has already queued stay in line to be written.
MediaStatus AviWriter::EndStream(int stream)
{
    Impl& d = *m_impl;
    if (!d.sink)
        return MediaStatus(MediaErrc::WrongState, "no AVI file is open");
    if (stream < 0 || size_t(stream) >= d.streams.size())
        return MediaStatus(MediaErrc::InvalidArgument, "no stream " + std::to_string(stream));
    d.streams[size_t(stream)].ended = true;
    if (!d.failure.ok())
        return d.failure;
    return d.started ? d.Drain(false) : MediaStatus::Ok();
}

// Lets go of the sink even if finishing fails, so a second call gets WrongState.
MediaStatus AviWriter::Close()
{
    if (!m_impl->sink)
        return MediaStatus(MediaErrc::WrongState, "no AVI file is open");
    MediaStatus st = m_impl->Finish();
    m_impl->sink.reset();  // the stream counts stay readable until the next Open
    return st;
}

// Counts samples that reached the sink, not those still queued.
uint32_t AviWriter::StreamLength(int stream) const
{
    if (stream < 0 || size_t(stream) >= m_impl->streams.size())
        return 0;
    return m_impl->streams[size_t(stream)].written;
}

int AviWriter::StreamCount() const { return int(m_impl->streams.size()); }

} // namespace mcmedia
