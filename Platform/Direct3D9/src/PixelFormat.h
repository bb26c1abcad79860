// What each pixel format of the software device needs in memory.
#pragma once

#include <Direct3D9/d3d9types.h>

namespace mcd3d {

struct FormatLayout {
  UINT bitsPerPixel;  // average over the whole surface (12 for the 4:2:0 formats)
  UINT xAlign;        // rectangles and widths are multiples of these
  UINT yAlign;
  bool yuv;
  bool planar;
  bool alpha;
};

// False for formats the software device does not hold.
bool GetFormatLayout(D3DFORMAT format, FormatLayout* layout);
// Bytes of one row (the luma row for planar formats); 0 for an unknown format.
UINT RowPitch(D3DFORMAT format, UINT width);
// Bytes of a whole surface, packed without padding; 0 for an unknown format or a misaligned size.
size_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height);
// Whether a rectangle lies inside width x height and respects the format's alignment.
bool IsValidRect(D3DFORMAT format, UINT width, UINT height, const RECT& rect);

}  // namespace mcd3d
