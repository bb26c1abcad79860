// The codecs the runtime encodes, each with its formats: Windows Media Video 7 and 8 and Windows
// Media Audio 1 and 2, as far as libavcodec has their encoders. Every listed format was opened once
// with its encoder, so the table holds exactly what can be written.
#pragma once

#include "StreamSettings.h"

#include <string>
#include <vector>

namespace wmrt {

struct CodecFormat {
  StreamSettings stream;  // a complete configuration of the format (stream number 0)
  std::wstring description;
};

struct CodecEntry {
  GUID majorType;
  GUID subtype;
  int avCodecId;  // AVCodecID
  std::wstring name;
  bool vbrSupported;
  DWORD complexityMax;
  std::vector<CodecFormat> formats;
};

// The codecs of the major type, in the runtime's order; built once per process.
const std::vector<CodecEntry>& Codecs(REFGUID majorType);
// The codec whose subtype (FourCC or format tag) is given, or null.
const CodecEntry* CodecOfSubtype(REFGUID majorType, REFGUID subtype);
// S_OK when the writer can encode the stream as configured, else E_INVALIDARG.
HRESULT CheckEncodable(const StreamSettings& stream);

// Default stream geometry of a video format.
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;
constexpr REFERENCE_TIME kDefaultFrameTime = 400000;
constexpr DWORD kDefaultVideoBitrate = 500000;

}  // namespace wmrt
