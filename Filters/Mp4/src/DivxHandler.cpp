/*
 * Describes an MPEG-4 Part 2 track and finds its decoder configuration, either behind the
 * VIDEOINFOHEADER or, when that gave none, in the sample bytes on their way to the box. In the
 * second case samples must be appended before the sample entry is written.
 */
#include "DivxHandler.h"

#include <DirectShow/Uuids.h>

#include <cstdlib>

#include "EsdsWriter.h"
#include "VideoFormat.h"

namespace MP4Writer {

DivxHandler::DivxHandler(const AM_MEDIA_TYPE& mt) : VideoHandler(mt) {
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat > sizeof(VIDEOINFOHEADER))
    m_config.assign(mt.pbFormat + sizeof(VIDEOINFOHEADER), mt.pbFormat + mt.cbFormat);
}

int DivxHandler::PictureWidth() const {
  const BITMAPINFOHEADER* b = BitmapHeaderOf(m_mt);
  return b ? b->biWidth : 0;
}

int DivxHandler::PictureHeight() const {
  const BITMAPINFOHEADER* b = BitmapHeaderOf(m_mt);
  return b ? std::abs(b->biHeight) : 0;
}

HRESULT DivxHandler::AppendSampleData(AtomWriter& box, const BYTE* data, size_t size, size_t* written) {
  if (m_config.empty() && data) {
    // While start equals size no header has been found. The configuration runs from 00 00 01 20 up
    // to the next start code.
    size_t start = size, end = size;
    for (size_t i = 0; i + 4 <= size; ++i) {
      if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
      if (start == size) {
        if (data[i + 3] == 0x20) start = i;
      } else if (i > start) {
        end = i;
        break;
      }
    }
    // A header whose end is not in this sample is not taken; the next sample is searched instead.
    if (start < size && end < size) m_config.assign(data + start, data + end);
  }
  return TypeHandler::AppendSampleData(box, data, size, written);
}

void DivxHandler::WriteEntryChildren(AtomWriter& entry, uint32_t trackId) {
  WriteEsds(entry, trackId, 0x20, 0x11, m_config.data(), m_config.size());
}

}  // namespace MP4Writer
