// Test source: each output pin delivers a fixed list of packets of its media type, then ends.
#pragma once

#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>

#include <vector>

namespace filtertest {

struct Packet {
  std::vector<uint8_t> data;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool timed = true;
  bool sync = true;
  bool discontinuity = false;
};

struct StreamSpec {
  CMediaType type;
  std::vector<Packet> packets;
  long buffers = 30;   // upstream pool size
  long bufferSize = 0; // 0: the largest packet
};

class PacketSource : public CSource {
 public:
  explicit PacketSource(const std::vector<StreamSpec>& streams);
  // Pin n as IPin (not referenced).
  IPin* Pin(int n);
};

class PacketPin : public CSourceStream {
 public:
  PacketPin(PacketSource* source, const StreamSpec& spec, const wchar_t* name, HRESULT* phr);
  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  StreamSpec m_spec;
  size_t m_next = 0;
};

}  // namespace filtertest
