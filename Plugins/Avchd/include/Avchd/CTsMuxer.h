// "Brix MC TS Muxer": a base muxer that writes a 192-byte-unit MPEG-2 transport stream (M2TS) with one
// program through the downstream stream: PAT and PMT first, then each packet as one PES packet, with
// a PCR before it and arrival time stamps on every unit.
#pragma once

#include <BaseMux/CBaseMux.h>
#include <Plugins/CFactoryObject.h>
#include <Plugins/CPluginContainerObject.h>

#include <memory>

#include "CPESPacketizer.h"
#include "CTSPacketizer.h"

// {2C106993-41FD-43A7-B0C1-471C1902243E}
DEFINE_GUID(CLSID_TSMuxer, 0x2C106993, 0x41FD, 0x43A7, 0xB0, 0xC1, 0x47, 0x1C, 0x19, 0x02, 0x24, 0x3E);

class CTsMuxer : public CBaseMux, public CFactoryObject, public CPluginContainerObject {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CTsMuxer(LPUNKNOWN outer, HRESULT* phr);
  ~CTsMuxer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;


  HRESULT CheckInputType(const CMediaType* pmt) override;
  HRESULT WriteHeader() override;
  HRESULT WritePacket(CMuxInterPacket* packet, CBaseMuxInputPin* pin) override;
  HRESULT WriteTrailer() override;

 private:
  void WriteQueued();

  CRITICAL_SECTION m_muxLock;
  IStream* m_sink = nullptr;
  std::unique_ptr<CPESPacketizer> m_pes;
  std::unique_ptr<CTSPacketizer> m_units;
  // The last PCR written (90 kHz), so that it never goes back.
  int64_t m_pcr = 0;
  // Reordered video decodes ahead of its presentation: every time written is moved on by this
  // (two frames of the video input), and video packets carry decode times on the frame grid.
  int64_t m_offset = 0;
  int64_t m_frame = 0;
  bool m_haveFirst = false;
  int64_t m_firstStart = 0;
  int64_t m_lastDecode = 0;
  int64_t m_frameIndex = 0;
  bool m_writeFailed = false;
};
