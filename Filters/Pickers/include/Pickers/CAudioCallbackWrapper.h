// A callback that takes the picker's audio and does nothing with it.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>

#include "PickerInterfaces.h"

class CAudioCallbackWrapper : public CUnknown, public IAudioPickerCallback {
 public:
  CAudioCallbackWrapper();
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP OnAudioSamples(LONG, BYTE*, REFERENCE_TIME, REFERENCE_TIME) override { return S_OK; }
  STDMETHODIMP FlushAudio() override { return S_OK; }
  STDMETHODIMP OnEndOfStream() override { return S_OK; }
};
