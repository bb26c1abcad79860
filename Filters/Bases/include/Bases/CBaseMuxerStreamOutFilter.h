// A muxer that writes its result into an output byte stream.
#pragma once

#include <Com/Stream.h>

#include "CBaseMuxerFilter.h"

class CBaseMuxerStreamOutFilter : public CBaseMuxerFilter {
 public:
  CBaseMuxerStreamOutFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
      : CBaseMuxerFilter(name, outer, clsid, phr) {}
  ~CBaseMuxerStreamOutFilter() override { ReleaseOutputStream(); }

 protected:
  void ReleaseOutputStream() {
    if (m_outputStream) m_outputStream->Release();
    m_outputStream = nullptr;
  }
  IStream* m_outputStream = nullptr;
};
