/*
 * Keeps an offscreen picture in one record with its pixel map, zeroed pixels and a pointer to the
 * map. The handle given out is the address of that pointer, so it and the pixel address stay valid
 * until DisposeGWorld. The pixels don't move, so LockPixels merely reports whether there is a map.
 */
#include "Internal.h"

#include <new>
#include <vector>

struct GWorldRecord {
  PixMap map{};
  PixMap* mapPointer = nullptr;
  std::vector<char> bits;
  int locks = 0;
};

QDErr NewGWorld(GWorldPtr* offscreenGWorld, int16_t pixelDepth, const Rect* boundsRect, CTabHandle, GDHandle, long) {
  if (!offscreenGWorld || !boundsRect) return paramErr;
  *offscreenGWorld = nullptr;
  const int width = boundsRect->right - boundsRect->left, height = boundsRect->bottom - boundsRect->top;
  if (width <= 0 || height <= 0) return paramErr;
  OSType format = 0;
  switch (pixelDepth) {
    case 16: format = k16LE555PixelFormat; break;
    case 24: format = k24BGRPixelFormat; break;
    case 32: format = k32BGRAPixelFormat; break;
    default: return paramErr;
  }
  auto* world = new (std::nothrow) GWorldRecord;
  if (!world) return memFullErr;
  // Rows are rounded up to whole groups of 4 bytes: 5 pixels of 24 bits need 15 bytes and get 16.
  // Code that walks the rows must step by rowBytes.
  const int32_t rowBytes = ((width * pixelDepth + 31) / 32) * 4;
  try {
    world->bits.assign(size_t(rowBytes) * size_t(height), 0);
  } catch (...) {
    delete world;
    return memFullErr;
  }
  world->map.baseAddr = world->bits.data();
  world->map.rowBytes = rowBytes;
  world->map.bounds = *boundsRect;
  world->map.pixelSize = pixelDepth;
  world->map.pixelFormat = format;
  world->mapPointer = &world->map;
  *offscreenGWorld = world;
  return noErr;
}

void DisposeGWorld(GWorldPtr offscreenGWorld) { delete offscreenGWorld; }

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) {
  return offscreenGWorld ? &offscreenGWorld->mapPointer : nullptr;
}

Boolean LockPixels(PixMapHandle pm) { return pm && *pm ? 1 : 0; }
void UnlockPixels(PixMapHandle) {}
Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (*pm)->baseAddr : nullptr; }
