/*
 * Implements IMalloc on one shared object that forwards allocation to the CoTaskMem functions.
 */
#include "TaskAllocator.h"

#include <malloc.h>

namespace mc::com {

TaskAllocator& TaskAllocator::Instance() {
  static TaskAllocator allocator;
  return allocator;
}

STDMETHODIMP TaskAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // No AddRef is needed before returning, as the object keeps no real count and Release never
  // destroys it.
  if (riid == IID_IUnknown || riid == IID_IMalloc) {
    *ppv = static_cast<IMalloc*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(void*) TaskAllocator::Alloc(SIZE_T cb) { return CoTaskMemAlloc(cb); }

STDMETHODIMP_(void*) TaskAllocator::Realloc(void* pv, SIZE_T cb) { return CoTaskMemRealloc(pv, cb); }

STDMETHODIMP_(void) TaskAllocator::Free(void* pv) { CoTaskMemFree(pv); }

// The usable size can be larger than the size asked for.
STDMETHODIMP_(SIZE_T) TaskAllocator::GetSize(void* pv) { return pv ? malloc_usable_size(pv) : static_cast<SIZE_T>(-1); }

// Blocks of the C heap are not told apart from other blocks: -1 means "cannot tell".
STDMETHODIMP_(int) TaskAllocator::DidAlloc(void* pv) { return pv ? -1 : 0; }

}  // namespace mc::com
