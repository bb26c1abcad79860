/*
 * Compresses rectangles of pixel maps into Motion JPEG, Animation or ProRes frames with
 * libavcodec. Open checks the source and prepares the codec and a colour converter, Encode
 * converts and compresses one picture, and Describe fills the image description. A sequence keeps
 * its Encoder in g_sequences from CompressSequenceBegin to CDSequenceEnd, whereas FCompressImage
 * uses a local one for a single picture. The lock covers the map and the id counter but not an
 * Encoder in use, so calls on one sequence must not overlap.
 */
#include "Internal.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Owns its libav objects and frees them in the destructor, which also copes with the nulls left by
// an Open that stopped early. Copying one would free them twice.
struct Encoder {
  const ComponentRecord* record = nullptr;
  AVCodecContext* context = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int width = 0, height = 0;
  // The converter is built for this format and size, so Encode refuses a picture that differs.
  OSType sourceFormat = 0;
  // Supplies the timestamp of the next picture, which must keep rising for the codec.
  int64_t frames = 0;

  ~Encoder() {
    avcodec_free_context(&context);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

std::mutex g_lock;
std::map<ImageSequence, Encoder*> g_sequences;
// Ids start at 1 because CompressSequenceBegin stores 0 when it fails.
ImageSequence g_nextSequence = 1;

AVPixelFormat SourcePixelFormat(OSType format) {
  switch (format) {
    case k32BGRAPixelFormat: return AV_PIX_FMT_BGRA;
    case k24BGRPixelFormat: return AV_PIX_FMT_BGR24;
    case k16LE565PixelFormat: return AV_PIX_FMT_RGB565LE;
    case k16LE555PixelFormat: return AV_PIX_FMT_RGB555LE;
    case kYUVSPixelFormat: return AV_PIX_FMT_YUYV422;
    default: return AV_PIX_FMT_NONE;
  }
}

// JPEG quantiser of a quality.
int Quantiser(CodecQ quality) {
  // A smaller quantiser means finer detail. Tests run from the top down, so a quality between two
  // levels gets the lower one: just under high still gives 5.
  if (quality >= codecMaxQuality) return 2;
  if (quality >= codecHighQuality) return 3;
  if (quality >= codecNormalQuality) return 5;
  if (quality >= codecLowQuality) return 10;
  return 20;
}

// The rectangle within the pixel map, or false.
bool Frame(PixMapHandle src, const Rect* rect, int* width, int* height) {
  if (!src || !*src || !(*src)->baseAddr || !rect) return false;
  const PixMap& map = **src;
  *width = rect->right - rect->left;
  *height = rect->bottom - rect->top;
  // The rectangle uses the coordinates of the map's bounds, which need not start at zero. The
  // width and height may already be written when this returns false.
  return *width > 0 && *height > 0 && rect->left >= map.bounds.left && rect->top >= map.bounds.top &&
         rect->right <= map.bounds.right && rect->bottom <= map.bounds.bottom;
}

// The ranges are set before the converter is chosen: a direct YUV to YUV copy would keep the levels.
SwsContext* Scaler(int width, int height, AVPixelFormat input, AVPixelFormat output, bool fullInput,
                   bool fullOutput) {
  // Source and destination sizes are equal, so only the pixel format and levels change. The
  // options take effect in sws_init_context and have to be set before it.
  SwsContext* scaler = sws_alloc_context();
  if (!scaler) return nullptr;
  av_opt_set_int(scaler, "srcw", width, 0);
  av_opt_set_int(scaler, "srch", height, 0);
  av_opt_set_int(scaler, "src_format", input, 0);
  av_opt_set_int(scaler, "dstw", width, 0);
  av_opt_set_int(scaler, "dsth", height, 0);
  av_opt_set_int(scaler, "dst_format", output, 0);
  av_opt_set_int(scaler, "sws_flags", SWS_POINT | SWS_ACCURATE_RND, 0);
  av_opt_set_int(scaler, "src_range", fullInput ? 1 : 0, 0);
  av_opt_set_int(scaler, "dst_range", fullOutput ? 1 : 0, 0);
  if (sws_init_context(scaler, nullptr, nullptr) < 0) {
    sws_freeContext(scaler);
    return nullptr;
  }
  return scaler;
}

// A scan without a single 0xFF byte gets one more byte of padding bits (FF, stuffed as FF 00) before
// its end marker. Readers that skip a scan by its unstuffed length (ffmpeg probing a stream) land
// inside the end marker of a scan with nothing stuffed, and report it missing. Returns the size.
long PadScan(uint8_t* data, long size, long capacity) {
  // Only data that starts with the JPEG start marker and finishes with the end marker is touched.
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[size - 2] != 0xFF || data[size - 1] != 0xD9) return size;
  // Steps over the header segments until the scan header (FF DA). A segment length counts its own
  // two bytes but not the marker, so one of length 16 at offset 2 leads to offset 20.
  long at = 2;
  while (at + 4 <= size && data[at] == 0xFF && data[at + 1] != 0xDA) at += 2 + ((data[at + 2] << 8) | data[at + 3]);
  if (at + 4 > size || data[at] != 0xFF) return size;
  // Looks only at the scan data, from behind the scan header up to the end marker.
  for (long i = at + 2 + ((data[at + 2] << 8) | data[at + 3]); i < size - 2; ++i)
    if (data[i] == 0xFF) return size;
  if (size + 2 > capacity) return size;
  // Overwrites the old end marker and adds two bytes: a 1000-byte picture gets FF 00 at 998 and
  // its end marker at 1000, for a new size of 1002.
  const uint8_t tail[4] = {0xFF, 0x00, 0xFF, 0xD9};
  std::memcpy(data + size - 2, tail, sizeof(tail));
  return size + 2;
}

// Fills the encoder step by step and cleans up nothing on failure; the caller destroys it, and the
// destructor frees what was made.
OSErr Open(const ComponentRecord* record, PixMapHandle src, const Rect* rect, CodecQ quality, long keyFrameRate,
           Encoder* encoder) {
  int width = 0, height = 0;
  if (!Frame(src, rect, &width, &height)) return paramErr;
  const AVPixelFormat input = SourcePixelFormat((*src)->pixelFormat);
  if (input == AV_PIX_FMT_NONE) return codecErr;
  // Libavcodec has more than one ProRes encoder, so this one is picked by name; the profile option
  // set below is meant for it.
  const AVCodec* codec = record->codec == AV_CODEC_ID_PRORES ? avcodec_find_encoder_by_name("prores_ks")
                                                             : avcodec_find_encoder(record->codec);
  if (!codec) return noCodecErr;
  encoder->record = record;
  encoder->width = width;
  encoder->height = height;
  encoder->sourceFormat = (*src)->pixelFormat;
  encoder->context = avcodec_alloc_context3(codec);
  encoder->frame = av_frame_alloc();
  encoder->packet = av_packet_alloc();
  if (!encoder->context || !encoder->frame || !encoder->packet) return memFullErr;
  AVCodecContext* c = encoder->context;
  c->width = width;
  c->height = height;
  c->time_base = AVRational{1, 600};
  // Without a positive key frame rate every frame is a key frame.
  c->gop_size = keyFrameRate > 0 ? int(keyFrameRate) : 1;
  switch (record->codec) {
    case AV_CODEC_ID_MJPEG:
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      // With this flag the codec takes a fixed quantiser from global_quality, in lambda units:
      // normal quality gives 5 times 118, or 590.
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = FF_QP2LAMBDA * Quantiser(quality);
      // Has to agree with the full-range output requested from the converter below.
      c->color_range = AVCOL_RANGE_JPEG;
      break;
    case AV_CODEC_ID_QTRLE:
      c->pix_fmt = AV_PIX_FMT_RGB24;
      break;
    case AV_CODEC_ID_PRORES:
      c->pix_fmt = AV_PIX_FMT_YUV422P10LE;
      av_opt_set(c->priv_data, "profile", "standard", 0);  // 'apcn'
      break;
    default:
      return noCodecErr;
  }
  if (avcodec_open2(c, codec, nullptr) < 0) return codecErr;
  // This one picture buffer is reused for every frame of a sequence, so it takes the codec's
  // format and size once.
  encoder->frame->format = c->pix_fmt;
  encoder->frame->width = width;
  encoder->frame->height = height;
  if (av_frame_get_buffer(encoder->frame, 0) < 0) return memFullErr;
  // YUY2 carries studio levels; JPEG pictures use the full range.
  encoder->scaler = Scaler(width, height, input, c->pix_fmt, input != AV_PIX_FMT_YUYV422,
                           record->codec == AV_CODEC_ID_MJPEG);
  if (!encoder->scaler) return codecErr;
  return noErr;
}

OSErr Encode(Encoder* encoder, PixMapHandle src, const Rect* rect, bool forceKey, Ptr data, long capacity,
             long* size, bool* key) {
  int width = 0, height = 0;
  // The rectangle may move within the map from frame to frame, but its size and pixel format must
  // stay as they were at Open.
  if (!Frame(src, rect, &width, &height) || width != encoder->width || height != encoder->height ||
      (*src)->pixelFormat != encoder->sourceFormat)
    return paramErr;
  if (!data) return paramErr;
  const PixMap& map = **src;
  const int bytesPerPixel = map.pixelSize / 8;
  // Address of the rectangle's top left pixel. At 32 bits with 2560 bytes per row and bounds from
  // zero, top 2 and left 10 give 2 * 2560 + 10 * 4 = 5160 bytes.
  const uint8_t* planes[4] = {reinterpret_cast<const uint8_t*>(map.baseAddr) +
                                  size_t(rect->top - map.bounds.top) * size_t(map.rowBytes) +
                                  size_t(rect->left - map.bounds.left) * size_t(bytesPerPixel),
                              nullptr, nullptr, nullptr};
  const int strides[4] = {map.rowBytes, 0, 0, 0};
  // The codec may still hold a reference to the previous picture; this gives the frame its own
  // buffer before it is overwritten.
  if (av_frame_make_writable(encoder->frame) < 0) return memFullErr;
  sws_scale(encoder->scaler, planes, strides, 0, height, encoder->frame->data, encoder->frame->linesize);
  encoder->frame->pts = encoder->frames++;
  encoder->frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(encoder->context, encoder->frame) < 0) return codecErr;
  // Expects the packet for a picture straight after it is sent, so a codec that delays its output
  // would fail here.
  if (avcodec_receive_packet(encoder->context, encoder->packet) < 0) return codecErr;
  OSErr err = noErr;
  // A packet that is too large leaves the caller's buffer untouched. The error is kept rather than
  // returned so that the packet is still released below.
  if (encoder->packet->size > capacity) {
    err = codecErr;
  } else {
    std::memcpy(data, encoder->packet->data, size_t(encoder->packet->size));
    *size = encoder->packet->size;
    if (encoder->record->codec == AV_CODEC_ID_MJPEG)
      *size = PadScan(reinterpret_cast<uint8_t*>(data), *size, capacity);
    *key = (encoder->packet->flags & AV_PKT_FLAG_KEY) != 0;
  }
  av_packet_unref(encoder->packet);
  return err;
}

void Describe(const Encoder& encoder, CodecQ spatial, CodecQ temporal, long dataSize, ImageDescriptionHandle desc) {
  // The description is optional here, and a failed resize is not reported; FCompressImage checks
  // the handle's size itself.
  if (!desc) return;
  SetHandleSize(reinterpret_cast<Handle>(desc), sizeof(ImageDescription));
  if (MemError() != noErr) return;
  ImageDescription& d = **desc;
  std::memset(&d, 0, sizeof(d));
  d.idSize = sizeof(ImageDescription);
  d.cType = encoder.record->subType;
  d.temporalQuality = temporal;
  d.spatialQuality = spatial;
  d.width = int16_t(encoder.width);
  d.height = int16_t(encoder.height);
  // Resolutions are 16.16 fixed point, so this is 72 dpi.
  d.hRes = d.vRes = 72 << 16;
  d.dataSize = int32_t(dataSize);
  d.frameCount = 1;
  // The name is a Pascal string in a 32-byte field: one length byte and at most 31 characters.
  const size_t length = std::min<size_t>(std::strlen(encoder.record->name), 31);
  d.name[0] = uint8_t(length);
  std::memcpy(d.name + 1, encoder.record->name, length);
  d.depth = 24;
  d.clutID = -1;
}

// Room enough for one frame of any of the compressors.
long MaxSize(int width, int height) { return long(width) * long(height) * 8 + (1 << 20); }

}  // namespace

OSErr GetMaxCompressionSize(PixMapHandle src, const Rect* srcRect, int16_t, CodecQ, CodecType cType,
                            CompressorComponent codec, long* size) {
  if (!size) return paramErr;
  if (!qtlayer::FindImageCompressor(cType, codec)) return noCodecErr;
  int width = 0, height = 0;
  if (!Frame(src, srcRect, &width, &height)) return paramErr;
  *size = MaxSize(width, height);
  return noErr;
}

OSErr CompressSequenceBegin(ImageSequence* seqID, PixMapHandle src, PixMapHandle, const Rect* srcRect, const Rect*,
                            int16_t, CodecType cType, CompressorComponent codec, CodecQ spatialQuality,
                            CodecQ temporalQuality, long keyFrameRate, CTabHandle, CodecFlags,
                            ImageDescriptionHandle desc) {
  if (!seqID) return paramErr;
  *seqID = 0;
  const ComponentRecord* record = qtlayer::FindImageCompressor(cType, codec);
  if (!record) return noCodecErr;
  auto* encoder = new (std::nothrow) Encoder;
  if (!encoder) return memFullErr;
  const OSErr err = Open(record, src, srcRect, spatialQuality, keyFrameRate, encoder);
  if (err != noErr) {
    delete encoder;
    return err;
  }
  // No frame exists yet, so the data size is 0. The sequence is published only after this, once
  // nothing can fail with an error code.
  Describe(*encoder, spatialQuality, temporalQuality, 0, desc);
  std::lock_guard<std::mutex> lock(g_lock);
  *seqID = g_nextSequence++;
  g_sequences[*seqID] = encoder;
  return noErr;
}

OSErr CompressSequenceFrame(ImageSequence seqID, PixMapHandle src, const Rect* srcRect, CodecFlags, Ptr data,
                            long* dataSize, uint8_t* similarity, void*) {
  Encoder* encoder = nullptr;
  {
    // Held only for the lookup, so different sequences can compress at the same time.
    std::lock_guard<std::mutex> lock(g_lock);
    auto found = g_sequences.find(seqID);
    if (found != g_sequences.end()) encoder = found->second;
  }
  if (!encoder || !dataSize) return paramErr;
  bool key = true;
  long size = 0;
  // The call has no buffer size, so the caller's buffer must hold what GetMaxCompressionSize
  // reports.
  const OSErr err = Encode(encoder, src, srcRect, false, data, MaxSize(encoder->width, encoder->height), &size, &key);
  if (err != noErr) return err;
  *dataSize = size;
  // Zero marks a key frame; 128 stands for any frame that depends on earlier ones.
  if (similarity) *similarity = key ? 0 : 128;
  return noErr;
}

OSErr CDSequenceEnd(ImageSequence seqID) {
  Encoder* encoder = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto found = g_sequences.find(seqID);
    if (found == g_sequences.end()) return paramErr;
    encoder = found->second;
    // Removed from the map under the lock and deleted outside it, so later lookups no longer find
    // the sequence and others do not wait for the codec to close.
    g_sequences.erase(found);
  }
  delete encoder;
  return noErr;
}

OSErr FCompressImage(PixMapHandle src, const Rect* srcRect, int16_t, CodecQ quality, CodecType cType,
                     CompressorComponent codec, CTabHandle, CodecFlags, long bufferSize, void*, void*,
                     ImageDescriptionHandle desc, Ptr data) {
  const ComponentRecord* record = qtlayer::FindImageCompressor(cType, codec);
  if (!record) return noCodecErr;
  Encoder encoder;
  OSErr err = Open(record, src, srcRect, quality, 1, &encoder);
  if (err != noErr) return err;
  bool key = true;
  long size = 0;
  // A buffer size of zero or less means unknown, and the buffer is then taken to hold MaxSize
  // bytes. The picture is forced to be a key frame because it has to stand alone.
  err = Encode(&encoder, src, srcRect, true, data, bufferSize > 0 ? bufferSize : MaxSize(encoder.width, encoder.height),
               &size, &key);
  if (err != noErr) return err;
  Describe(encoder, quality, 0, size, desc);
  // Unlike in a sequence, the description is required here. When it is missing or could not be
  // resized the call fails, although data has already been written.
  return desc && GetHandleSize(reinterpret_cast<Handle>(desc)) >= long(sizeof(ImageDescription)) ? noErr : memFullErr;
}

OSErr CompressImage(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data) {
  // Passes a buffer size of 0, so data must have room for MaxSize bytes.
  return FCompressImage(src, srcRect, 0, quality, cType, nullptr, nullptr, 0, 0, nullptr, nullptr, desc, data);
}
