// The process's task allocator object handed out by CoGetMalloc.
#pragma once

#include "Com/Com.h"

namespace mc::com {

class TaskAllocator final : public IMalloc {
 public:
  static TaskAllocator& Instance();

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return 2; }  // lives as long as the process
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD_(void*, Alloc)(SIZE_T cb) override;
  STDMETHOD_(void*, Realloc)(void* pv, SIZE_T cb) override;
  STDMETHOD_(void, Free)(void* pv) override;
  STDMETHOD_(SIZE_T, GetSize)(void* pv) override;
  STDMETHOD_(int, DidAlloc)(void* pv) override;
  STDMETHOD_(void, HeapMinimize)() override {}
};

}  // namespace mc::com
