// Task memory: the allocator whose blocks cross interfaces and are freed by the receiver.
#include "Com/Com.h"

#include "TaskAllocator.h"

#include <cstdlib>

extern "C" {

LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T size) { return std::realloc(pv, size ? size : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT CoGetMalloc(DWORD memContext, LPMALLOC* ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = nullptr;
  if (memContext != 1) return E_INVALIDARG;  // MEMCTX_TASK
  *ppMalloc = &mc::com::TaskAllocator::Instance();
  return S_OK;
}

}  // extern "C"
