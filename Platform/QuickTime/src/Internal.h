// What the parts of the movie toolbox share: the component records and the error of the last call.
#pragma once

#include <QuickTime/MovieToolbox.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct ComponentRecord {
  OSType type;
  OSType subType;
  const char* name;
  AVCodecID codec;
};

enum class InstanceKind { Image, Audio };

struct ComponentInstanceRecord {
  explicit ComponentInstanceRecord(Component c) : component(c) {}
  virtual ~ComponentInstanceRecord() = default;
  Component component;
};

namespace qtlayer {

// The fixed table, in registry order.
const ComponentRecord* Components(int* count);
// A component of the table, or null (a pointer the table does not hold is not a component).
const ComponentRecord* Lookup(Component c);
const ComponentRecord* FindImageCompressor(CodecType type, Component preferred);
void SetMoviesError(OSErr err);
// The audio encoder of an instance, or null (see AudioEncoders.cpp).
ComponentInstanceRecord* OpenAudioEncoder(Component c);
bool ToolboxEntered();

}  // namespace qtlayer
