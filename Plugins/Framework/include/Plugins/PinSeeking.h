// IMediaSeeking and IMediaPosition of a writer filter: answered by the position pass-through of one
// connected input pin, the first that answers, which is then kept until it disconnects.
#pragma once

#include <DirectShow/DShow.h>
#include <DirectShow/BaseClasses/CCritSec.h>

#include <vector>

// Pin offers IsConnected() and PassThru() (a CPosPassThru, or null).
template <class Pin>
HRESULT QueryPinSeeking(CCritSec* lock, const std::vector<Pin*>& pins, Pin** seekingPin, REFIID riid, void** ppv) {
  CAutoLock guard(lock);
  if (*seekingPin && (*seekingPin)->PassThru())
    return (*seekingPin)->PassThru()->NonDelegatingQueryInterface(riid, ppv);
  for (Pin* pin : pins) {
    if (!pin->IsConnected() || !pin->PassThru()) continue;
    if (SUCCEEDED(pin->PassThru()->NonDelegatingQueryInterface(riid, ppv))) {
      *seekingPin = pin;
      return S_OK;
    }
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
