// A memory stream on the fuzzer's bytes, for the harnesses that hand their input over as a stream.
#pragma once

#include <Com/Com.h>
#include <Com/Stream.h>

#include <cstddef>
#include <cstring>

namespace fuzz {

// A memory stream holding a copy of the bytes (one reference for the caller), or null.
inline IStream* StreamOnBytes(const void* data, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!memory) return nullptr;
  if (size) std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return nullptr;
  }
  ULARGE_INTEGER end;
  end.QuadPart = size;
  stream->SetSize(end);
  return stream;
}

}  // namespace fuzz
