// Vector forms of the RGB32 to YUV rows: the same double-precision operations in the same order as
// the scalar formulas, four pixels at a time, so the bytes are identical. Each returns how much of
// the row it converted (0 on processors without AVX2); the caller converts the rest.
#pragma once

#include <Win32/WinTypes.h>

#include <cstddef>

namespace rgbrows {

// Y of the first pixels of a row of W pixels.
LONG LumaRow32(const BYTE* rgb, BYTE* y, LONG width);
// Averaged U and V of the first pixel pairs of a row; samples 'step' bytes apart. With 'y' the luma
// of the same pixels is written there too.
LONG ChromaRow32(const BYTE* rgb, BYTE* y, BYTE* u, BYTE* v, size_t step, LONG pairs);
// Y0 U Y1 V of the first pixel pairs, chroma of each pair's first pixel.
LONG Yuy2Row32(const BYTE* rgb, BYTE* yuy2, LONG width);

}  // namespace rgbrows
