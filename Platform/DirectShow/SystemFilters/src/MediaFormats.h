// Media types of the system filters built from and read into the media engine's descriptions.
#pragma once

#include <DirectShow/BaseClasses/CMediaType.h>
#include <Media/AviFormats.h>
#include <Media/MediaStatus.h>
#include <Media/PixelLayout.h>

#include <string>

namespace sysfilters {

// The subtype of an uncompressed layout, and back (false for other subtypes).
GUID SubtypeOfLayout(mcmedia::PixelLayout layout);
bool LayoutOfSubtype(const GUID& subtype, mcmedia::PixelLayout* layout);
// The subtype GUID of a FOURCC or a wave format tag.
GUID FourccSubtype(uint32_t fourcc);

// The Make* functions release what the type held before they fill it.
// Video of an uncompressed layout: FORMAT_VideoInfo, bottom-up RGB, fixed-size samples.
void MakeVideoType(CMediaType* mt, mcmedia::PixelLayout layout, int width, int height, REFERENCE_TIME avgTimePerFrame);
// Compressed video from a bitmap header (its extra bytes follow the header).
void MakeCompressedVideoType(CMediaType* mt, const mcmedia::BitmapInfo& info, REFERENCE_TIME avgTimePerFrame);
// MPEG-2 video (FORMAT_MPEG2Video, main profile at main level) of the picture size; no sequence header
// in the format: the stream carries its own.
void MakeMpeg2VideoType(CMediaType* mt, int width, int height, REFERENCE_TIME avgTimePerFrame, uint32_t bitRate);
// Audio from a wave format (FORMAT_WaveFormatEx).
void MakeAudioType(CMediaType* mt, const mcmedia::WaveFormat& format);

// The bitmap header of a VideoInfo or VideoInfo2 type with the frame time; false for other types.
bool BitmapInfoOfType(const AM_MEDIA_TYPE& mt, mcmedia::BitmapInfo* info, REFERENCE_TIME* avgTimePerFrame);
// The picture size of a VideoInfo, VideoInfo2 or MPEG-2 video type (height as stored).
bool PictureSizeOfType(const AM_MEDIA_TYPE& mt, int* width, int* height);
// The wave format of a FORMAT_WaveFormatEx type; false for other types.
bool WaveFormatOfType(const AM_MEDIA_TYPE& mt, mcmedia::WaveFormat* format);
// An uncompressed video type of a known layout, with its size (height positive: bottom-up only).
bool UncompressedVideoOfType(const AM_MEDIA_TYPE& mt, mcmedia::PixelLayout* layout, int* width, int* height,
                             REFERENCE_TIME* avgTimePerFrame);
// Interleaved 16-bit PCM.
bool IsPcm16(const AM_MEDIA_TYPE& mt, int* rate = nullptr, int* channels = nullptr);

// Frames per second as a fraction from a frame time (25/1 when unknown).
void RateOfFrameTime(REFERENCE_TIME avgTimePerFrame, int* num, int* den);

HRESULT HresultOfStatus(const mcmedia::MediaStatus& status);
std::string Utf8OfWide(const WCHAR* text);
std::wstring WideOfUtf8(const std::string& text);
// A file name a writer takes: E_POINTER, E_INVALIDARG when empty, or too long for a path (260).
HRESULT CheckFileName(const WCHAR* name);
// A copy of the text in task memory for the caller to free; null for an empty text.
HRESULT TaskMemoryCopy(const std::wstring& text, LPOLESTR* copy);

}  // namespace sysfilters
