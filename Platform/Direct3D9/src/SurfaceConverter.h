// Format conversion and scaling between images of the software device (the work behind D3DX and StretchRect).
#pragma once

#include "SurfaceMemory.h"

namespace mcd3d {

// None copies without scaling; Point takes the nearest pixel; Linear interpolates bilinearly; Box
// averages the covered area when shrinking and interpolates bilinearly when enlarging.
enum class ScaleFilter { None, Point, Linear, Box };

// Copies srcRect of src into dstRect of dst. Both rectangles must be valid for their images.
// colorKey: source pixels equal to it (as A8R8G8B8) become transparent black; 0 turns keying off.
HRESULT ConvertImage(const SurfaceImage& src, const RECT& srcRect, const SurfaceImage& dst, const RECT& dstRect,
                     ScaleFilter filter, D3DCOLOR colorKey);

// Fills a rectangle with one A8R8G8B8 colour, converted to the image's format.
HRESULT FillImage(const SurfaceImage& dst, const RECT& rect, D3DCOLOR color);

// Start of the image's chroma planes (V then U for YV12, interleaved U/V for NV12).
BYTE* ChromaPlane(const SurfaceImage& image);

}  // namespace mcd3d
