/*
 * Holds the fixed table of encoders and answers the component calls from it. A Component is simply
 * the address of a table row, so nothing is registered or released, and Lookup checks each handle
 * before its row is read. OpenComponent turns a row into an instance that CloseComponent deletes.
 */
#include "Internal.h"

#include <cstring>
#include <new>

namespace {

// What encodes here, in registry order.
const ComponentRecord kComponents[] = {
    {kImageCompressorComponentType, FourCC('j', 'p', 'e', 'g'), "Motion JPEG", AV_CODEC_ID_MJPEG},
    {kImageCompressorComponentType, FourCC('r', 'l', 'e', ' '), "Animation (RLE)", AV_CODEC_ID_QTRLE},
    {kImageCompressorComponentType, FourCC('a', 'p', 'c', 'n'), "ProRes 422", AV_CODEC_ID_PRORES},
    {kAudioEncoderComponentType, FourCC('i', 'm', 'a', '4'), "IMA 4:1", AV_CODEC_ID_ADPCM_IMA_QT},
    {kAudioEncoderComponentType, FourCC('t', 'w', 'o', 's'), "16-bit Big Endian", AV_CODEC_ID_PCM_S16BE},
    {kAudioEncoderComponentType, FourCC('s', 'o', 'w', 't'), "16-bit Little Endian", AV_CODEC_ID_PCM_S16LE},
    {kAudioEncoderComponentType, FourCC('u', 'l', 'a', 'w'), "mu-Law 2:1", AV_CODEC_ID_PCM_MULAW},
};
const int kCount = int(sizeof(kComponents) / sizeof(kComponents[0]));

// A zero type or subtype matches anything. The rows carry no manufacturer, so asking for one finds
// nothing.
bool Matches(const ComponentRecord& record, const ComponentDescription& looking) {
  return (!looking.componentType || looking.componentType == record.type) &&
         (!looking.componentSubType || looking.componentSubType == record.subType) &&
         !looking.componentManufacturer;
}

// The cast drops const only to fit the handle type; the row must not be written through it.
Component AsComponent(const ComponentRecord* record) {
  return reinterpret_cast<Component>(const_cast<ComponentRecord*>(record));
}

}  // namespace

namespace qtlayer {

const ComponentRecord* Components(int* count) {
  if (count) *count = kCount;
  return kComponents;
}

const ComponentRecord* Lookup(Component c) {
  // Compares addresses without dereferencing the handle, so null or a foreign value just yields
  // null.
  for (const ComponentRecord& record : kComponents)
    if (reinterpret_cast<const void*>(&record) == reinterpret_cast<const void*>(c)) return &record;
  return nullptr;
}

// The preferred component wins if it is an image compressor of the wanted type, or of any type
// when none is given. Otherwise the first row of that type is used, so an audio handle passed with
// 'jpeg' still finds Motion JPEG.
const ComponentRecord* FindImageCompressor(CodecType type, Component preferred) {
  const ComponentRecord* record = Lookup(preferred);
  if (record && record->type == kImageCompressorComponentType && (!type || record->subType == type)) return record;
  for (const ComponentRecord& candidate : kComponents)
    if (candidate.type == kImageCompressorComponentType && candidate.subType == type) return &candidate;
  return nullptr;
}

}  // namespace qtlayer

Component FindNextComponent(Component aComponent, ComponentDescription* looking) {
  if (!looking) return nullptr;
  int from = 0;
  if (aComponent) {
    const ComponentRecord* previous = qtlayer::Lookup(aComponent);
    if (!previous) return nullptr;
    // The search resumes just after the previous row, so passing each result back in visits every
    // match once and then returns null.
    from = int(previous - kComponents) + 1;
  }
  for (int i = from; i < kCount; ++i)
    if (Matches(kComponents[i], *looking)) return AsComponent(&kComponents[i]);
  return nullptr;
}

long CountComponents(ComponentDescription* looking) {
  if (!looking) return 0;
  long count = 0;
  for (const ComponentRecord& record : kComponents)
    if (Matches(record, *looking)) ++count;
  return count;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle, Handle) {
  const ComponentRecord* record = qtlayer::Lookup(aComponent);
  if (!record) return badComponentType;
  if (cd) *cd = ComponentDescription{record->type, record->subType, 0, 0, 0};
  // The name is written as a Pascal string, a length byte and then the characters without a
  // terminator: "ProRes 422" fills 11 bytes.
  if (componentName) {
    const size_t length = std::strlen(record->name);
    SetHandleSize(componentName, long(length + 1));
    if (MemError() != noErr) return MemError();
    (*componentName)[0] = char(length);
    std::memcpy(*componentName + 1, record->name, length);
  }
  return noErr;
}

ComponentInstance OpenComponent(Component aComponent) {
  const ComponentRecord* record = qtlayer::Lookup(aComponent);
  if (!record) return nullptr;
  if (record->type == kAudioEncoderComponentType)
    return static_cast<ComponentInstance>(qtlayer::OpenAudioEncoder(aComponent));
  // The avcodec encoder must be there for the compressor to open.
  if (!avcodec_find_encoder(record->codec)) return nullptr;
  // This instance carries no codec state, since the image calls build their own encoder from the
  // Component.
  return new (std::nothrow) ComponentInstanceRecord(aComponent);
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
  if (!aComponentInstance) return badComponentInstance;
  delete aComponentInstance;
  return noErr;
}
