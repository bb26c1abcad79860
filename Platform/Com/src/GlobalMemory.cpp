// Global memory blocks. A fixed block's handle is its address; a moveable block's handle stays
// the same while its memory moves. Every live handle is known, so a stale one is refused.
#include "Com/Stream.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
  unsigned char* data = nullptr;
  SIZE_T size = 0;
  SIZE_T capacity = 0;
  UINT flags = 0;
  UINT locks = 0;
};

std::mutex& Mutex() {
  static auto* m = new std::mutex();  // usable by threads still running at exit
  return *m;
}

std::unordered_map<HGLOBAL, Block*>& Blocks() {
  static auto* blocks = new std::unordered_map<HGLOBAL, Block*>();
  return *blocks;
}

Block* Find(HGLOBAL h) {
  auto it = Blocks().find(h);
  return it == Blocks().end() ? nullptr : it->second;
}

// Grows geometrically so that a stream written in small pieces does not copy quadratically.
bool Reserve(Block& block, SIZE_T size, bool mayMove) {
  if (size <= block.capacity) return true;
  if (!mayMove) return false;
  SIZE_T capacity = block.capacity ? block.capacity : 64;
  while (capacity < size) capacity = capacity > (SIZE_MAX / 2) ? size : capacity * 2;
  auto* data = static_cast<unsigned char*>(std::realloc(block.data, capacity));
  if (!data) return false;
  block.data = data;
  block.capacity = capacity;
  return true;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  auto* block = new (std::nothrow) Block();
  if (!block) return nullptr;
  block->flags = uFlags;
  block->capacity = dwBytes ? dwBytes : 1;
  block->data = static_cast<unsigned char*>(std::malloc(block->capacity));
  if (!block->data) {
    delete block;
    return nullptr;
  }
  block->size = dwBytes;
  if (uFlags & GMEM_ZEROINIT) std::memset(block->data, 0, block->capacity);
  HGLOBAL handle = (uFlags & GMEM_MOVEABLE) ? static_cast<HGLOBAL>(block) : static_cast<HGLOBAL>(block->data);
  std::lock_guard<std::mutex> lock(Mutex());
  Blocks()[handle] = block;
  return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  std::lock_guard<std::mutex> lock(Mutex());
  Block* block = Find(hMem);
  if (!block) return nullptr;
  const bool moveable = block->flags & GMEM_MOVEABLE;
  // A fixed block moves only when the caller allows it; a locked moveable block does not move.
  const bool mayMove = moveable ? block->locks == 0 || dwBytes <= block->capacity : (uFlags & GMEM_MOVEABLE) != 0;
  unsigned char* oldData = block->data;
  const SIZE_T oldSize = block->size;
  if (!Reserve(*block, dwBytes, mayMove)) return nullptr;
  if ((uFlags & GMEM_ZEROINIT) && dwBytes > oldSize) std::memset(block->data + oldSize, 0, dwBytes - oldSize);
  block->size = dwBytes;
  if (moveable || block->data == oldData) return hMem;
  Blocks().erase(hMem);
  Blocks()[block->data] = block;
  return block->data;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(Mutex());
  Block* block = Find(hMem);
  if (!block) return nullptr;
  if (block->flags & GMEM_MOVEABLE) ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(Mutex());
  Block* block = Find(hMem);
  if (!block || block->locks == 0) return FALSE;
  return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(Mutex());
  Block* block = Find(hMem);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  Block* block = nullptr;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    block = Find(hMem);
    if (!block) return hMem;  // failure: the handle is returned
    Blocks().erase(hMem);
  }
  std::free(block->data);
  delete block;
  return nullptr;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return GlobalAlloc(uFlags, uBytes); }
LPVOID LocalLock(HLOCAL hMem) { return GlobalLock(hMem); }
BOOL LocalUnlock(HLOCAL hMem) { return GlobalUnlock(hMem); }
SIZE_T LocalSize(HLOCAL hMem) { return GlobalSize(hMem); }
HLOCAL LocalFree(HLOCAL hMem) { return GlobalFree(hMem); }

}  // extern "C"
