/*
 * Creates the filter object for COM with profile 1 as its initial setting and reports a failed
 * allocation through phr.
 */
#include <Vc1/CMCWMV9Encoder.h>

#include <new>

CUnknown* WINAPI CMCWMV9Encoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (!phr) return nullptr;
  auto* filter = new (std::nothrow) CMCWMV9Encoder(outer, phr);
  if (!filter) *phr = E_OUTOFMEMORY;
  return filter;
}

CMCWMV9Encoder::CMCWMV9Encoder(LPUNKNOWN outer, HRESULT* phr)
    : CVC1EncoderFilter(L"Brix VMW9 Video Encoder", outer, CLSID_MCWMV9Encoder, 1, phr) {}
