// Base of the encoder objects: keeps the input's configuration and the output's extra data and
// runs the concrete encoder's hooks under its lock.
#pragma once

#include <DirectShow/BaseClasses/CCritSec.h>
#include <DirectShow/BaseClasses/CUnknown.h>

#include "EncoderInterfaces.h"

class CBaseOutputPin;

// The object is its own lock through CCritSec. Users drive it through the IEncoderBasic and
// IEncoderConfig methods and the sample methods, while a concrete encoder supplies only the four
// pure hooks.
class CEncoderBase : public CUnknown, public IEncoderBasic, public IEncoderConfig, public CCritSec {
 public:
  CEncoderBase(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CEncoderBase() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The concrete encoder.
  virtual HRESULT OpenEncoder() = 0;
  virtual HRESULT CloseEncoder() = 0;
  virtual HRESULT FlushEncoder() = 0;
  // outLength: room on entry, bytes produced on return.
  virtual HRESULT EncodeData(const BYTE* in, LONG inLength, BYTE* out, LONG* outLength, BOOL* sync,
                             REFERENCE_TIME start, REFERENCE_TIME stop) = 0;

  virtual HRESULT EncodeLocked(const BYTE* in, LONG inLength, BYTE* out, LONG* outLength, BOOL* sync,
                               REFERENCE_TIME start, REFERENCE_TIME stop);
  // Success alone does not mean there is output: CBaseEncoderThread passes a sample on only for
  // S_OK together with a positive data length.
  virtual HRESULT EncodeSample(IMediaSample* in, IMediaSample* out);
  // Takes the output pin as an argument, so the encoder keeps no link to the filter.
  // CBaseEncoderPin calls it for each sample it accepts.
  virtual HRESULT ProcessSample(IMediaSample* in, CBaseOutputPin* outputPin);
  virtual HRESULT GetPendingOutput(LONG ignored, LONG* count);
  virtual HRESULT GetPages(CLSID** pages, ULONG* count);

  // IEncoderBasic
  STDMETHODIMP_(BOOL) IsStarted() override;
  STDMETHODIMP_(BOOL) HasConfig() override;
  STDMETHODIMP Open() override;
  STDMETHODIMP Close() override;
  STDMETHODIMP Reopen() override;
  STDMETHODIMP Flush() override;
  STDMETHODIMP Restart() override;
  // IEncoderConfig
  STDMETHODIMP_(BYTE*) GetExtraDataPointer() override { return m_extra; }
  // Hands out the stored block itself, without a copy or the lock, so the pointer is good only
  // while the encoder keeps that block. GetConfig returns a copy the caller owns.
  STDMETHODIMP_(BYTE*) GetConfigPointer() override { return m_config; }
  // Needs both a pointer and a nonzero size.
  STDMETHODIMP_(BOOL) HasExtraData() override { return m_extra != nullptr && m_extraSize > 0; }
  STDMETHODIMP SetConfig(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetConfig(BYTE** config, ULONG* size) override;
  // An encoder that can work out its extra data before opening overrides this; the default adds
  // none.
  STDMETHODIMP PrepareExtraData() override { return S_OK; }
  STDMETHODIMP GetExtraData(BYTE** data, ULONG* size) override;
  STDMETHODIMP SetExtraData(const BYTE* data, ULONG size) override;

 protected:
  BYTE* m_config = nullptr;
  ULONG m_configSize = 0;
  BYTE* m_extra = nullptr;
  ULONG m_extraSize = 0;
  BOOL m_open = FALSE;
};
