/*
 * Builds a movie from samples kept on disk, so that memory holds little more than their offsets,
 * sizes and times. CreateMovieFile opens a nameless spool file, NewMovieTrack and NewTrackMedia
 * add the records, and AddMediaSample, between BeginMediaEdits and EndMediaEdits, appends the
 * bytes to the spool. AddMovieResource then merges the samples by time through libavformat into a
 * temporary file, which is renamed to the final path. It must come before CloseMovieFile, which
 * closes the spool; DisposeMovie frees the movie with its tracks and media.
 */
#include "Internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

// One call of AddMediaSample, which may cover many samples. The offset counts from the start of
// the spool, and both times are in units of the media's own scale.
struct SampleEntry {
  int64_t offset;
  uint32_t size;
  int64_t time;      // media time of the first sample
  int64_t duration;  // of all the samples of the entry
  int16_t flags;
};

// Reads through unsigned bytes, since a plain char of 0x80 or more could be sign-extended and
// spoil the higher bits.
uint32_t Be32(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
uint16_t Be16(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return uint16_t((b[0] << 8) | b[1]);
}

// Turns an errno into a toolbox error. Codes without a counterpart here become ioErr.
OSErr ErrnoError(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return dskFulErr;
    case ENOENT:
    case ENOTDIR: return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS: return wrPermErr;
    case EEXIST: return dupFNErr;
    case ENAMETOOLONG: return bdNamErr;
    default: return ioErr;
  }
}

// The spool goes into this folder. "a.mov" gives "." and "/tmp/a.mov" gives "/tmp"; "/a.mov" needs
// its own case, because cutting at slash 0 would leave an empty path.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

struct MediaRecord {
  TrackRecord* track = nullptr;
  OSType type = 0;
  TimeScale scale = 0;
  bool editing = false;
  std::vector<SampleEntry> samples;
  // Copied from the first sample's description; descriptions passed with later samples are not
  // kept.
  std::vector<char> description;
  // The sum of the entries' durations, and so also the start time of the next entry.
  int64_t duration = 0;
};

// Owned by its movie. The movie holds tracks by pointer, so a Track given to the caller stays
// valid while more tracks are added.
struct TrackRecord {
  MovieRecord* movie = nullptr;
  Fixed width = 0, height = 0;
  int16_t volume = 0;
  std::unique_ptr<MediaRecord> media;
  bool inserted = false;
  int64_t editDuration = 0;
};

// The spool descriptor doubles as the open state: at -1 the movie takes no more samples and can't
// be written.
struct MovieRecord {
  std::string path;
  bool overwrite = false;
  int spool = -1;  // the samples' bytes, in a nameless file beside the movie
  // Where the next sample's bytes go. It moves on after the sample is recorded, so bytes of a
  // failed add are overwritten by the next one.
  int64_t spoolSize = 0;
  std::vector<std::unique_ptr<TrackRecord>> tracks;
  int16_t refNum = 0;
  bool written = false;

  ~MovieRecord() {
    if (spool >= 0) close(spool);
  }
  OSErr Write();
};

namespace {

// Guards the table and the counter below. Tracks and samples are used without it, so calls that
// work on the same movie must not overlap.
std::mutex g_lock;
// Open movies by reference number. The pointers don't own, so DisposeMovie removes the entry
// before it deletes the movie.
std::map<int16_t, MovieRecord*> g_files;
int16_t g_nextRefNum = 1;

int OpenSpool(const std::string& folder) {
#ifdef O_TMPFILE
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These three errors mean that the file system or kernel has no nameless files, and lead to the
  // fallback below. Others, such as a missing folder, go back to the caller with errno intact.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
  std::string name = folder + "/.movie-spool-XXXXXX";
  // mkstemp writes the chosen name into its argument, so it needs a writable, terminated copy.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back(0);
  const int fd2 = mkstemp(buffer.data());
  // The open descriptor keeps the unlinked file alive; its space is freed when the descriptor
  // closes, even after a crash.
  if (fd2 >= 0) unlink(buffer.data());
  return fd2;
}

bool DescribeVideo(const std::vector<char>& bytes, AVCodecParameters* par) {
  if (bytes.size() < sizeof(ImageDescription)) return false;
  // Copied out because the byte vector promises no alignment for the struct.
  ImageDescription d;
  std::memcpy(&d, bytes.data(), sizeof(d));
  const ComponentRecord* record = qtlayer::FindImageCompressor(d.cType, nullptr);
  if (!record) return false;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = record->codec;
  // Reverses the bytes, as libav tags hold the first character in the lowest byte: 'jpeg' is
  // 0x6A706567 here and becomes 0x6765706A.
  par->codec_tag = ((d.cType & 0xFF) << 24) | ((d.cType & 0xFF00) << 8) | ((d.cType >> 8) & 0xFF00) | (d.cType >> 24);
  par->width = d.width;
  par->height = d.height;
  if (record->codec == AV_CODEC_ID_QTRLE) par->bits_per_coded_sample = 24;
  // Marks JPEG pictures as full range, so that black and white are 0 and 255 rather than the
  // studio levels.
  if (record->codec == AV_CODEC_ID_MJPEG) par->color_range = AVCOL_RANGE_JPEG;
  return par->width > 0 && par->height > 0;
}

bool DescribeSound(const std::vector<char>& bytes, AVCodecParameters* par) {
  // The last field read is four bytes at offset 32, which ends at 36. Extensions behind that are
  // not looked at.
  if (bytes.size() < 36) return false;
  const char* p = bytes.data();
  const OSType format = Be32(p + 4);
  const int channels = Be16(p + 24);
  const int bits = Be16(p + 26);
  // The rate is 16.16 fixed point and its fraction is dropped: 0xAC440000 gives 44100.
  const int rate = int(Be32(p + 32) >> 16);
  if (channels < 1 || rate < 1) return false;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->sample_rate = rate;
  av_channel_layout_default(&par->ch_layout, channels);
  switch (format) {
    // The bit size matters for this format and the next; anything but 8 is taken as 16.
    case FourCC('s', 'o', 'w', 't'): par->codec_id = bits == 8 ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_S16LE; break;
    case FourCC('t', 'w', 'o', 's'): par->codec_id = bits == 8 ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_S16BE; break;
    case FourCC('r', 'a', 'w', ' '): par->codec_id = AV_CODEC_ID_PCM_U8; break;
    case FourCC('u', 'l', 'a', 'w'): par->codec_id = AV_CODEC_ID_PCM_MULAW; break;
    case FourCC('i', 'm', 'a', '4'):
      par->codec_id = AV_CODEC_ID_ADPCM_IMA_QT;
      // A block holds 34 bytes per channel for 64 frames, so stereo has blocks of 68 bytes.
      par->block_align = 34 * channels;
      par->frame_size = 64;
      break;
    case FourCC('.', 'm', 'p', '3'):
      par->codec_id = AV_CODEC_ID_MP3;
      // An MP3 frame holds 1152 samples per channel at MPEG-1 rates, from 32 kHz up, and 576 at
      // the lower rates.
      par->frame_size = rate >= 32000 ? 1152 : 576;
      break;
    default: return false;
  }
  // Here each frame has a fixed size: 16-bit stereo gives 2 * 16 / 8 = 4 bytes. IMA has its block
  // size already, and MP3 packets vary in length.
  if (par->codec_id != AV_CODEC_ID_ADPCM_IMA_QT && par->codec_id != AV_CODEC_ID_MP3) {
    par->bits_per_coded_sample = av_get_bits_per_sample(par->codec_id);
    par->block_align = channels * par->bits_per_coded_sample / 8;
  }
  return true;
}

}  // namespace

// Once the temporary file exists, failures are kept in err instead of returned at once, so that
// every path reaches the cleanup at the end. The first error is the one reported.
OSErr MovieRecord::Write() {
  struct Output {
    MediaRecord* media;
    AVStream* stream;
    // Index of the first sample of this media that has not been sent to the muxer.
    size_t next;
  };
  const std::string folder = Folder(path);
  // Placed beside the target, because rename can't cross file systems.
  std::string temporary = path + ".partial-XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back(0);
  const int fd = mkstemp(name.data());
  if (fd < 0) return ErrnoError(errno);
  // mkstemp was needed for a unique name; avio_open opens the file again by that name.
  close(fd);
  temporary = name.data();

  AVFormatContext* oc = nullptr;
  OSErr err = noErr;
  std::vector<Output> outputs;
  if (avformat_alloc_output_context2(&oc, nullptr, "mov", temporary.c_str()) < 0 || !oc) err = memFullErr;
  TimeScale videoScale = 0;
  for (size_t i = 0; err == noErr && i < tracks.size(); ++i) {
    MediaRecord* media = tracks[i]->media.get();
    // Tracks without samples are left out. If no track is left, the write fails with invalidMovie.
    if (!media || media->samples.empty()) continue;
    AVStream* stream = avformat_new_stream(oc, nullptr);
    if (!stream) {
      err = memFullErr;
      break;
    }
    const bool described = media->type == VideoMediaType ? DescribeVideo(media->description, stream->codecpar)
                                                          : DescribeSound(media->description, stream->codecpar);
    if (!described) {
      err = invalidMedia;
      break;
    }
    if (media->type == VideoMediaType) videoScale = media->scale;
    // A wish rather than a setting: avformat_write_header may choose another time base, which is
    // why packet times are rescaled below.
    stream->time_base = AVRational{1, media->scale};
    outputs.push_back(Output{media, stream, 0});
  }
  if (err == noErr && outputs.empty()) err = invalidMovie;
  if (err == noErr && !(oc->oformat->flags & AVFMT_NOFILE) && avio_open(&oc->pb, temporary.c_str(), AVIO_FLAG_WRITE) < 0)
    err = ErrnoError(errno ? errno : EIO);
  AVDictionary* options = nullptr;
  // Asks the muxer to keep the video's own scale, so that its sample times stay exact. With
  // several video tracks the last one decides.
  if (videoScale > 0) av_dict_set_int(&options, "video_track_timescale", videoScale, 0);
  if (err == noErr && avformat_write_header(oc, &options) < 0) err = ioErr;
  // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
  // success and failure alike.
  av_dict_free(&options);

  AVPacket* packet = err == noErr ? av_packet_alloc() : nullptr;
  if (err == noErr && !packet) err = memFullErr;
  while (err == noErr) {
    // The next sample in time over all the media.
    Output* earliest = nullptr;
    // A finished media is passed over, and when all are finished earliest stays null and ends the
    // loop. On equal times the earlier track wins, as a later one must be strictly earlier in time
    // to replace it.
    for (Output& output : outputs) {
      if (output.next >= output.media->samples.size()) continue;
      if (!earliest ||
          av_compare_ts(output.media->samples[output.next].time, output.stream->time_base,
                        earliest->media->samples[earliest->next].time, earliest->stream->time_base) < 0)
        earliest = &output;
    }
    if (!earliest) break;
    const SampleEntry& sample = earliest->media->samples[earliest->next++];
    const AVCodecParameters* par = earliest->stream->codecpar;
    // IMA packets go to the muxer one block at a time; other samples as they were added.
    const bool blocks = par->codec_id == AV_CODEC_ID_ADPCM_IMA_QT && par->block_align > 0 &&
                        sample.size % uint32_t(par->block_align) == 0;
    const uint32_t step = blocks ? uint32_t(par->block_align) : sample.size;
    // A stereo IMA entry of 680 bytes lasting 640 units has a step of 68, so it becomes 10 packets
    // of 64 units each. The size can't be zero, since AddMediaSample refuses that.
    const int64_t stepDuration = blocks ? sample.duration / (sample.size / step) : sample.duration;
    for (uint32_t at = 0; err == noErr && at < sample.size; at += step) {
      // One packet serves the whole loop: av_interleaved_write_frame takes over the data and
      // leaves the packet blank for the next round.
      if (av_new_packet(packet, int(step)) < 0) {
        err = memFullErr;
        break;
      }
      // A short read counts as a failure, as the muxer would otherwise get a partly filled packet.
      if (pread(spool, packet->data, step, sample.offset + at) != ssize_t(step)) {
        err = ioErr;
        break;
      }
      // With a step of 68 and 64 units per block, the block at byte 136 starts 2 * 64 = 128 units
      // into the entry.
      const int64_t time = sample.time + int64_t(at / step) * stepDuration;
      packet->stream_index = earliest->stream->index;
      // Both stamps are equal because samples are stored in decoding order and carry no separate
      // display time.
      packet->pts = packet->dts = av_rescale_q(time, AVRational{1, earliest->media->scale}, earliest->stream->time_base);
      packet->duration = av_rescale_q(stepDuration, AVRational{1, earliest->media->scale}, earliest->stream->time_base);
      packet->flags = (sample.flags & mediaSampleNotSync) ? 0 : AV_PKT_FLAG_KEY;
      // The I/O context keeps a negated errno, so the sign is turned back to tell a full disk from
      // other failures.
      if (av_interleaved_write_frame(oc, packet) < 0) err = oc->pb && oc->pb->error ? ErrnoError(-oc->pb->error) : ioErr;
    }
  }
  av_packet_free(&packet);
  if (err == noErr) {
    // The trailer completes the movie's index, without which the samples can't be found.
    if (av_write_trailer(oc) < 0) err = ioErr;
    if (err == noErr && oc->pb && oc->pb->error) err = ErrnoError(-oc->pb->error);
  }
  if (oc && oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) {
    // Buffered bytes may meet a full disk only now, so the error is checked once more after the
    // flush.
    avio_flush(oc->pb);
    if (err == noErr && oc->pb->error) err = ErrnoError(-oc->pb->error);
    if (avio_closep(&oc->pb) < 0 && err == noErr) err = ioErr;
  }
  avformat_free_context(oc);

  // The final name is given to a complete file only, so an existing movie survives a failed write.
  if (err == noErr) {
    // Without leave to overwrite, a file that appeared in the meantime stays.
    struct stat info;
    if (!overwrite && stat(path.c_str(), &info) == 0) err = dupFNErr;
    else if (rename(temporary.c_str(), path.c_str()) != 0) err = ErrnoError(errno);
  }
  if (err != noErr) unlink(temporary.c_str());
  else written = true;
  return err;
}

// Only fills in the spec; the disk is not looked at. The name is a Pascal string, a length byte
// followed by up to 255 characters, so length + 1 bytes are copied.
OSErr FSMakeFSSpec(int16_t vRefNum, long dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (!fileName || !spec) return paramErr;
  if (fileName[0] == 0) return bdNamErr;
  spec->vRefNum = vRefNum;
  spec->parID = int32_t(dirID);
  std::memcpy(spec->name, fileName, size_t(fileName[0]) + 1);
  return noErr;
}

OSErr CreateMovieFile(const FSSpec* fileSpec, OSType, int16_t, long createMovieFileFlags, int16_t* resRefNum,
                      Movie* newmovie) {
  // Cleared first, so that a failed call leaves no stale number or movie with the caller.
  if (resRefNum) *resRefNum = 0;
  if (newmovie) *newmovie = nullptr;
  if (!fileSpec || !resRefNum) return paramErr;
  if (!qtlayer::ToolboxEntered()) return qtmlUninitialized;
  // The name alone is used as the path; the volume and folder numbers of the spec play no part.
  const std::string path(reinterpret_cast<const char*>(fileSpec->name + 1), fileSpec->name[0]);
  const bool overwrite = (createMovieFileFlags & createMovieFileDeleteCurFile) != 0;
  struct stat info;
  // An existing file is checked but not touched: it is replaced when Write succeeds.
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return bdNamErr;
    if (!overwrite) return dupFNErr;
    // rename asks for rights on the folder, not on the file, so without this check a read-only
    // movie would be replaced.
    if (access(path.c_str(), W_OK) != 0) return wrPermErr;
  }
  auto movie = std::unique_ptr<MovieRecord>(new (std::nothrow) MovieRecord);
  if (!movie) return memFullErr;
  movie->path = path;
  movie->overwrite = overwrite;
  // Opening the spool beside the target also reports a missing or read-only folder now, before
  // samples are collected.
  movie->spool = OpenSpool(Folder(path));
  if (movie->spool < 0) return ErrnoError(errno);
  std::lock_guard<std::mutex> lock(g_lock);
  movie->refNum = g_nextRefNum++;
  // Past 32767 the counter turns negative and restarts at 1, so 0 stays free to mean no file.
  if (g_nextRefNum <= 0) g_nextRefNum = 1;
  *resRefNum = movie->refNum;
  g_files[movie->refNum] = movie.get();
  if (newmovie) *newmovie = movie.release();
  else movie.release();  // owned through the reference number until the file is closed
  return noErr;
}

// Makes the movie file. The number must belong to this movie and the spool must still be open.
// Refused arguments return without changing what GetMoviesError reports.
OSErr AddMovieResource(Movie theMovie, int16_t resRefNum, int16_t* resId, ConstStr255Param) {
  if (!theMovie) return invalidMovie;
  if (theMovie->refNum != resRefNum || theMovie->spool < 0) return paramErr;
  if (resId) *resId = 128;
  const OSErr err = theMovie->Write();
  qtlayer::SetMoviesError(err);
  return err;
}

// Ends access through the number; the movie's records remain until DisposeMovie. Closing the same
// number twice gives paramErr.
OSErr CloseMovieFile(int16_t resRefNum) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto found = g_files.find(resRefNum);
  if (found == g_files.end()) return paramErr;
  MovieRecord* movie = found->second;
  if (movie->spool >= 0) close(movie->spool);
  movie->spool = -1;
  g_files.erase(found);
  return noErr;
}

void DisposeMovie(Movie theMovie) {
  if (!theMovie) return;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto found = g_files.find(theMovie->refNum);
    // The number may have been given out again after the counter restarted, so the entry goes only
    // if it is this movie's.
    if (found != g_files.end() && found->second == theMovie) g_files.erase(found);
  }
  // The tracks and media go with it, so every Track and Media of this movie becomes invalid.
  delete theMovie;
}

// The size is 16.16 fixed point and is only recorded: Write takes the picture size from the sample
// description.
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume) {
  if (!theMovie) {
    qtlayer::SetMoviesError(invalidMovie);
    return nullptr;
  }
  auto* track = new (std::nothrow) TrackRecord;
  if (!track) {
    qtlayer::SetMoviesError(memFullErr);
    return nullptr;
  }
  track->movie = theMovie;
  track->width = width;
  track->height = height;
  track->volume = trackVolume;
  theMovie->tracks.emplace_back(track);
  qtlayer::SetMoviesError(noErr);
  return track;
}

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle, OSType) {
  // A track gets one media at most. The scale must be positive because it becomes the denominator
  // of the stream's time base.
  if (!theTrack || theTrack->media || timeScale <= 0 || (mediaType != VideoMediaType && mediaType != SoundMediaType)) {
    qtlayer::SetMoviesError(theTrack ? paramErr : invalidTrack);
    return nullptr;
  }
  theTrack->media.reset(new (std::nothrow) MediaRecord);
  if (!theTrack->media) {
    qtlayer::SetMoviesError(memFullErr);
    return nullptr;
  }
  theTrack->media->track = theTrack;
  theTrack->media->type = mediaType;
  theTrack->media->scale = timeScale;
  qtlayer::SetMoviesError(noErr);
  return theTrack->media.get();
}

// Opens the media for AddMediaSample, which refuses samples outside an edit. Earlier samples are
// kept.
OSErr BeginMediaEdits(Media theMedia) {
  if (!theMedia) return invalidMedia;
  theMedia->editing = true;
  return noErr;
}

OSErr EndMediaEdits(Media theMedia) {
  if (!theMedia) return invalidMedia;
  theMedia->editing = false;
  return noErr;
}

OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     Handle sampleDescriptionH, long numberOfSamples, int16_t sampleFlags, TimeValue* sampleTime) {
  OSErr err = noErr;
  MovieRecord* movie = theMedia ? theMedia->track->movie : nullptr;
  if (!theMedia) err = invalidMedia;
  else if (!dataIn || !sampleDescriptionH || inOffset < 0 || size == 0 || numberOfSamples <= 0 || durationPerSample < 0 ||
           size_t(inOffset) + size > size_t(GetHandleSize(dataIn)))
    err = paramErr;
  else if (!theMedia->editing || movie->spool < 0) err = invalidMedia;
  if (err == noErr) {
    const char* bytes = *dataIn + inOffset;
    size_t done = 0;
    // pwrite may take a part of the bytes, so the rest is offered again. An interrupted call is
    // repeated, and one that writes nothing counts as a full disk.
    while (done < size) {
      const ssize_t n = pwrite(movie->spool, bytes + done, size - done, movie->spoolSize + int64_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = ErrnoError(n < 0 ? errno : ENOSPC);
        break;
      }
      done += size_t(n);
    }
  }
  if (err == noErr) {
    if (theMedia->description.empty())
      theMedia->description.assign(*sampleDescriptionH, *sampleDescriptionH + GetHandleSize(sampleDescriptionH));
    // Widened before the product, which could overflow 32 bits.
    const int64_t duration = int64_t(durationPerSample) * numberOfSamples;
    try {
      theMedia->samples.push_back(SampleEntry{movie->spoolSize, uint32_t(size), theMedia->duration, duration, sampleFlags});
    } catch (...) {
      err = memFullErr;
    }
    if (err == noErr) {
      // Reports the start of this entry, so it must be read before the sum moves on: entries of 24
      // units start at 0, 24 and 48.
      if (sampleTime) *sampleTime = TimeValue(theMedia->duration);
      movie->spoolSize += int64_t(size);
      theMedia->duration += duration;
    }
  }
  qtlayer::SetMoviesError(err);
  return err;
}

TimeValue GetMediaDuration(Media theMedia) { return theMedia ? TimeValue(theMedia->duration) : 0; }
TimeScale GetMediaTimeScale(Media theMedia) { return theMedia ? theMedia->scale : 0; }

// Call it after the samples are added, as mediaDuration is checked against their sum: four samples
// of 24 units allow up to 96.
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate) {
  if (!theTrack || !theTrack->media) return invalidTrack;
  // The movie is written with each media from its start, at its own rate.
  if (trackStart != 0 || mediaTime != 0 || mediaRate != fixed1 || mediaDuration < 0 ||
      mediaDuration > theTrack->media->duration)
    return paramErr;
  theTrack->inserted = true;
  theTrack->editDuration = mediaDuration;
  return noErr;
}

// Appends the extension as an atom: a big-endian size that counts its own 8-byte header, the type,
// then the data. Ten bytes of data give a size of 18.
OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension, OSType idType) {
  if (!desc || !extension) return paramErr;
  const long size = GetHandleSize(desc), extra = GetHandleSize(extension);
  SetHandleSize(desc, size + 8 + extra);
  if (MemError() != noErr) return MemError();
  // Taken after SetHandleSize, because growing may move the block.
  auto* p = reinterpret_cast<uint8_t*>(*desc + size);
  const uint32_t atom = uint32_t(8 + extra);
  const uint8_t header[8] = {uint8_t(atom >> 24), uint8_t(atom >> 16), uint8_t(atom >> 8), uint8_t(atom),
                             uint8_t(idType >> 24), uint8_t(idType >> 16), uint8_t(idType >> 8), uint8_t(idType)};
  std::memcpy(p, header, 8);
  std::memcpy(p + 8, *extension, size_t(extra));
  return noErr;
}
