// Per-thread COM initialisation.
#include "Com/Com.h"

#include "ComInternal.h"

namespace {

struct ThreadState {
  ULONG count = 0;
  DWORD model = 0;
};

thread_local ThreadState tState;

// Only this bit is compared, so calls that differ in other COINIT flags count as the same model.
constexpr DWORD kModelMask = COINIT_APARTMENTTHREADED;

}  // namespace

namespace mc::com {

bool ThreadInitialized() { return tState.count > 0; }

}  // namespace mc::com

extern "C" {

HRESULT CoInitialize(LPVOID) { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  const DWORD model = coInit & kModelMask;
  if (tState.count > 0) {
    // A refused call adds nothing to the count and must not be matched by CoUninitialize.
    if (tState.model != model) return RPC_E_CHANGED_MODE;
    ++tState.count;
    // S_FALSE is a success and was counted, so it needs its own CoUninitialize.
    return S_FALSE;
  }
  tState.count = 1;
  tState.model = model;
  return S_OK;
}

void CoUninitialize() {
  // A surplus call is ignored, which keeps the unsigned count from wrapping.
  if (tState.count == 0) return;
  if (--tState.count == 0) tState.model = 0;
}

HRESULT OleInitialize(LPVOID) { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void OleUninitialize() { CoUninitialize(); }

}  // extern "C"
