/*
 * Writes the visual sample entry common to the video handlers, taking its type, picture size,
 * name, depth and child boxes from virtual methods.
 */
#include "VideoHandler.h"

#include <cstring>

namespace MP4Writer {

HRESULT VideoHandler::WriteSampleEntry(AtomWriter& stsd, uint32_t trackId, uint16_t dataReference, uint32_t) {
  std::shared_ptr<Atom> entry = stsd.CreateAtom(EntryType());
  Bytes b;
  b.Zero(6).U16(dataReference).Zero(16);
  b.U16(uint16_t(PictureWidth())).U16(uint16_t(PictureHeight()));
  b.U32(0x00480000).U32(0x00480000).U32(0).U16(1);
  uint8_t name[32] = {};
  const size_t n = std::strlen(CompressorName());
  // The field is a length byte followed by up to 31 characters, padded with zeros: "YUV Video"
  // stores 9 first.
  name[0] = uint8_t(n);
  std::memcpy(name + 1, CompressorName(), n < 31 ? n : 31);
  b.Raw(name, 32).U16(Depth()).U16(0xFFFF);
  entry->Append(b.Data());
  WriteEntryChildren(*entry, trackId);
  return entry->Close();
}

}  // namespace MP4Writer
