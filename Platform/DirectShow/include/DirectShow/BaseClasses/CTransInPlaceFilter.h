// A transform that changes samples where they are: the input's allocator is passed on downstream
// when both sides can share it, otherwise each sample is copied into an output buffer first.
#pragma once

#include "CTransformFilter.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CTransformInputPin {
 public:
  CTransInPlaceInputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, LPCWSTR pName);

  // Upstream gets the downstream pin's allocator when the output is connected (one shared buffer pool).
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;

  IMemAllocator* PeekAllocator() const { return m_pAllocator; }

 protected:
  CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
 public:
  CTransInPlaceOutputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, LPCWSTR pName);

  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // Offers the input's allocator downstream first.
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
  IMemInputPin* ConnectedIMemInputPin() { return m_pInputPin; }
  IMemAllocator* PeekAllocator() const { return m_pAllocator; }

 protected:
  CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceFilter : public CTransformFilter {
 public:
  // bModifiesData: FALSE for filters that only look at the data (read-only buffers are then fine).
  CTransInPlaceFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr, bool bModifiesData = true);

  CBasePin* GetPin(int n) override;

  // The in-place step.
  virtual HRESULT Transform(IMediaSample* pSample) = 0;

  // The output takes the input's type: only the input side checks it.
  HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override;
  HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;

  CTransInPlaceInputPin* InputPin() const { return static_cast<CTransInPlaceInputPin*>(m_pInput); }
  CTransInPlaceOutputPin* OutputPin() const { return static_cast<CTransInPlaceOutputPin*>(m_pOutput); }
  bool ModifiesData() const { return m_bModifiesData; }

 protected:
  // A writable copy of the sample in an output buffer; null when none is available.
  IMediaSample* Copy(IMediaSample* pSource);
  // TRUE when input and output use the same allocator (samples can go through unchanged).
  BOOL UsingDifferentAllocators() const;

 private:
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }

  bool m_bModifiesData;
};
