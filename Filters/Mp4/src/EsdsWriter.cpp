/*
 * Builds the esds box from the inside out: a descriptor is serialised into its parent when
 * appended, so the decoder-specific bytes go into the configuration before that goes into the ES
 * descriptor.
 */
#include "EsdsWriter.h"

#include <Mp4/DescriptorBuilder.h>

namespace MP4Writer {

HRESULT WriteEsds(AtomWriter& entry, uint32_t trackId, uint8_t objectType, uint8_t streamType,
                  const uint8_t* specific, size_t specificSize) {
  std::shared_ptr<Atom> esds = entry.CreateAtom(FourCC("esds"));
  Bytes head;
  head.U32(0);
  esds->Append(head.Data());
  DescriptorBuilder es(0x03);
  Bytes esBody;
  esBody.U16(trackId).U8(0);
  es.Append(esBody.Data().data(), esBody.Size());
  DescriptorBuilder config(0x04);
  Bytes configBody;
  // The buffer size and bit rates are fixed values, not measured from the stream.
  configBody.U8(objectType).U8(streamType).U24(15000).U32(1500000).U32(0);
  config.Append(configBody.Data().data(), configBody.Size());
  DescriptorBuilder decoderSpecific(0x05);
  // Without specific bytes an empty descriptor is still written.
  if (specificSize) decoderSpecific.Append(specific, specificSize);
  config.AppendDescriptor(decoderSpecific);
  es.AppendDescriptor(config);
  DescriptorBuilder sl(0x06);
  const uint8_t predefined = 2;
  sl.Append(&predefined, 1);
  es.AppendDescriptor(sl);
  es.WriteTo(*esds);
  return esds->Close();
}

}  // namespace MP4Writer
