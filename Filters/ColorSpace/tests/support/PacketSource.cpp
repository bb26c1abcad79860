/*
 * Feeds prepared packets into a graph. The source makes one pin for each StreamSpec, and each
 * pin's worker thread calls FillBuffer, which copies one packet a call until the list is used up.
 * The position returns to zero when playing starts, so a new run replays the list.
 */
#include "PacketSource.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace filtertest {

// {5B0E5D21-8C61-4A5F-9E0B-2C6F1D7A3B90}
DEFINE_GUID(CLSID_TestPacketSource, 0x5B0E5D21, 0x8C61, 0x4A5F, 0x9E, 0x0B, 0x2C, 0x6F, 0x1D, 0x7A, 0x3B, 0x90);

PacketSource::PacketSource(const std::vector<StreamSpec>& streams)
    : CSource(L"Test packet source", nullptr, CLSID_TestPacketSource) {
  HRESULT hr = S_OK;
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::wstring name = L"Out" + std::to_wstring(i + 1);
    // The pin adds itself to the source in its base class constructor, and the source deletes it.
    new PacketPin(this, streams[i], name.c_str(), &hr);
  }
}

IPin* PacketSource::Pin(int n) { return GetPin(n); }

PacketPin::PacketPin(PacketSource* source, const StreamSpec& spec, const wchar_t* name, HRESULT* phr)
    : CSourceStream(L"Test packet pin", phr, source, name), m_spec(spec) {}

HRESULT PacketPin::GetMediaType(CMediaType* pmt) {
  *pmt = m_spec.type;
  return S_OK;
}

HRESULT PacketPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  // The given size is a lower bound: a larger packet raises it, and with no packets and size 0 the
  // request is 1 byte.
  long largest = m_spec.bufferSize;
  for (const Packet& p : m_spec.packets) largest = std::max(largest, long(p.data.size()));
  pProps->cBuffers = m_spec.buffers;
  pProps->cbBuffer = std::max(largest, 1L);
  if (pProps->cbAlign < 1) pProps->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  return pAlloc->SetProperties(pProps, &actual);
}

HRESULT PacketPin::OnThreadStartPlay() {
  m_next = 0;
  return S_OK;
}

HRESULT PacketPin::FillBuffer(IMediaSample* pSample) {
  // S_FALSE makes the base class send the end of stream.
  if (m_next >= m_spec.packets.size()) return S_FALSE;
  Packet& p = m_spec.packets[m_next++];
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  if (long(p.data.size()) > pSample->GetSize()) return E_FAIL;
  std::memcpy(data, p.data.data(), p.data.size());
  pSample->SetActualDataLength(long(p.data.size()));
  if (p.timed) pSample->SetTime(&p.start, &p.stop);
  else pSample->SetTime(nullptr, nullptr);
  pSample->SetSyncPoint(p.sync ? TRUE : FALSE);
  pSample->SetDiscontinuity(p.discontinuity ? TRUE : FALSE);
  return S_OK;
}

}  // namespace filtertest
