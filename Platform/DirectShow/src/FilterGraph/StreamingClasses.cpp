/*
 * Makes the streaming classes available inside the process from one table of names, class ids and
 * creation functions. The table can be read directly, or registered with COM so that
 * CoCreateInstance finds the classes. Registration is guarded by a lock and a flag, and COM must
 * already be initialised on the calling thread.
 */
#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <DirectShow/BaseClasses/CBaseReferenceClock.h>
#include <DirectShow/BaseClasses/CFactoryTemplate.h>
#include <DirectShow/FilterGraph.h>

#include <mutex>

#include "CFilterGraph.h"
#include "CaptureGraph/CCaptureGraphBuilder2.h"
#include "FilterMapper/CFilterMapper.h"
#include "FilterMapper/CSystemDeviceEnum.h"

namespace {

const CFactoryTemplate kClasses[] = {
    {L"Filter Graph", &CLSID_FilterGraph, CFilterGraph::CreateInstance, nullptr, nullptr},
    {L"System Reference Clock", &CLSID_SystemClock, CSystemClock::CreateInstance, nullptr, nullptr},
    {L"Memory Allocator", &CLSID_MemoryAllocator, CMemAllocator::CreateInstance, nullptr, nullptr},
    {L"Filter Mapper2", &CLSID_FilterMapper2, CFilterMapper::CreateInstance, nullptr, nullptr},
    {L"System Device Enum", &CLSID_SystemDeviceEnum, CSystemDeviceEnum::CreateInstance, nullptr, nullptr},
    {L"Capture Graph Builder 2", &CLSID_CaptureGraphBuilder2, CCaptureGraphBuilder2::CreateInstance, nullptr, nullptr},
};

std::mutex g_registerLock;
bool g_registered = false;

}  // namespace

// pCount must not be null. The table is static, so the caller must not free it.
const CFactoryTemplate* McStreamingClassTable(int* pCount) {
  *pCount = static_cast<int>(sizeof(kClasses) / sizeof(kClasses[0]));
  return kClasses;
}

HRESULT McRegisterStreamingClasses() {
  std::lock_guard<std::mutex> lock(g_registerLock);
  // Tells a repeat caller that the work is already done; S_FALSE still passes SUCCEEDED.
  if (g_registered) return S_FALSE;
  for (const CFactoryTemplate& t : kClasses) {
    IClassFactory* pFactory = nullptr;
    HRESULT hr = McDllGetClassObject(&t, 1, *t.m_ClsID, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr)) return hr;
    DWORD cookie = 0;
    hr = CoRegisterClassObject(*t.m_ClsID, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // COM holds its own reference after a successful registration, so ours is dropped before the
    // result is checked, on both paths.
    pFactory->Release();
    if (FAILED(hr)) return hr;
  }
  g_registered = true;
  return S_OK;
}
