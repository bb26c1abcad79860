/*
 * Creates the filter object for COM with profile 2 as its initial setting and reports a failed
 * allocation through phr.
 */
#include <Vc1/CMCVC1Encoder.h>

#include <new>

CUnknown* WINAPI CMCVC1Encoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (!phr) return nullptr;
  auto* filter = new (std::nothrow) CMCVC1Encoder(outer, phr);
  if (!filter) *phr = E_OUTOFMEMORY;
  return filter;
}

CMCVC1Encoder::CMCVC1Encoder(LPUNKNOWN outer, HRESULT* phr)
    : CVC1EncoderFilter(L"Brix VC1 Video Encoder", outer, CLSID_MCVC1Encoder, 2, phr) {}
