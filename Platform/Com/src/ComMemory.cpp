// Task memory: the allocator whose blocks cross interfaces and are freed by the receiver.
#include "Com/Com.h"

#include <cstdlib>

extern "C" {

LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T size) { return std::realloc(pv, size ? size : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

}  // extern "C"
