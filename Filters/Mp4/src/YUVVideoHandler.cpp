/*
 * Describes uncompressed video from its bitmap header, with fallbacks for when no header is found.
 */
#include "YUVVideoHandler.h"

#include <cstdlib>

#include "VideoFormat.h"

namespace MP4Writer {

int YUVVideoHandler::PictureWidth() const {
  const BITMAPINFOHEADER* b = BitmapHeaderOf(m_mt);
  return b ? b->biWidth : 0;
}

int YUVVideoHandler::PictureHeight() const {
  const BITMAPINFOHEADER* b = BitmapHeaderOf(m_mt);
  // A negative height marks a top-down picture; the entry needs the plain size.
  return b ? std::abs(b->biHeight) : 0;
}

uint32_t YUVVideoHandler::EntryType() const {
  // The subtype's FOURCC, read as characters.
  const uint32_t f = m_mt.subtype.Data1;
  // Reverses the byte order, since Data1 holds the first character lowest: YUY2 is 0x32595559
  // there and becomes 0x59555932.
  return ((f & 0xFF) << 24) | (((f >> 8) & 0xFF) << 16) | (((f >> 16) & 0xFF) << 8) | (f >> 24);
}

uint16_t YUVVideoHandler::Depth() const {
  const BITMAPINFOHEADER* b = BitmapHeaderOf(m_mt);
  return b ? b->biBitCount : 24;
}

}  // namespace MP4Writer
