// The picture conversions of the colour-space converter: geometry, the choice of routine for a
// pair of layouts, and the routines themselves (BT.601 studio range, double precision, truncation).
#pragma once

#include <Win32/WinTypes.h>

#include <cstddef>
#include <cstdint>

enum class PixelLayout { None, NV12, YV12, I420, YUY2, RGB24, RGB32 };

struct ConversionGeometry {
  LONG outputWidth = 0;   // output pitch in pixels
  LONG outputHeight = 0;  // places the chroma planes of a planar output
  LONG inputWidth = 0;    // pixels per row and input pitch in pixels
  LONG inputHeight = 0;   // rows converted
  BOOL topDown = FALSE;   // rows of the RGB side run from the start of the buffer
};

class ColorConverter {
 public:
  // Chooses the routine for the pair; false (and no routine) when there is none.
  bool Select(PixelLayout input, PixelLayout output);
  void Clear() {
    m_routine = nullptr;
    m_band = nullptr;
  }
  bool HasRoutine() const { return m_routine || m_band; }

  ConversionGeometry& Geometry() { return m_geometry; }
  const ConversionGeometry& Geometry() const { return m_geometry; }

  // Bytes the routine reads from the input and writes into the output with the current geometry;
  // 0 when the geometry cannot be converted (odd or empty sizes, an output smaller than the input).
  size_t InputBytesNeeded() const;
  size_t OutputBytesNeeded() const;

  // Converts one picture. E_UNEXPECTED without a routine, VFW_E_BUFFER_OVERFLOW when either buffer is
  // too small for the geometry; *outLength is set when the routine fixes the output length itself.
  HRESULT Convert(const BYTE* in, size_t inSize, BYTE* out, size_t outSize, LONG* outLength) const;

  static size_t BytesOf(PixelLayout layout, size_t width, size_t height);

  // Large pictures are split between the cores inside Convert (on by default).
  void SetParallel(bool parallel) { m_parallel = parallel; }

 private:
  using Routine = void (ColorConverter::*)(const BYTE* in, BYTE* out, LONG* outLength) const;
  // Converts the row pairs [first, last) of the picture.
  using BandRoutine = void (ColorConverter::*)(const BYTE* in, BYTE* out, LONG first, LONG last) const;

  template <int InBytes> void RgbToYuy2(const BYTE* in, BYTE* out, LONG first, LONG last) const;
  template <int InBytes, int UPlane, int VPlane> void RgbToPlanar(const BYTE* in, BYTE* out, LONG first, LONG last) const;
  template <int InBytes> void RgbToNv12(const BYTE* in, BYTE* out, LONG first, LONG last) const;
  template <PixelLayout In, int OutBytes> void YuvToRgb(const BYTE* in, BYTE* out, LONG first, LONG last) const;
  template <PixelLayout In> void Planar420ToYuy2(const BYTE* in, BYTE* out, LONG*) const;
  void PlanarSwap(const BYTE* in, BYTE* out, LONG*) const;
  template <bool SwapPlanes> void PlanarToNv12(const BYTE* in, BYTE* out, LONG*) const;
  template <int UPlane, int VPlane> void Yuy2ToPlanar(const BYTE* in, BYTE* out, LONG*) const;
  void Yuy2ToNv12(const BYTE* in, BYTE* out, LONG* outLength) const;
  template <int UPlane, int VPlane> void Nv12ToPlanar(const BYTE* in, BYTE* out, LONG*) const;
  void Nv12ToYuy2(const BYTE* in, BYTE* out, LONG*) const;

  const BYTE* RgbRow(const BYTE* base, LONG row, size_t pitch) const;
  BYTE* RgbRow(BYTE* base, LONG row, size_t pitch) const;

  ConversionGeometry m_geometry;
  PixelLayout m_input = PixelLayout::None;
  PixelLayout m_output = PixelLayout::None;
  Routine m_routine = nullptr;
  BandRoutine m_band = nullptr;
  bool m_parallel = true;
};
