// The default audio data provider: a COM object that answers IDataProvider and provides nothing.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>
#include <Sources/SourceInterfaces.h>

class CDataProvider : public CUnknown, public IDataProvider {
 public:
  CDataProvider();
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetAudioData(BYTE** buffer, LONG* size) override;
};
