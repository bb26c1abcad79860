/*
 * WriteHeader takes the downstream stream, makes new packetizers and writes the tables;
 * WritePacket then turns each packet into a PES packet and units, and WriteTrailer lets everything
 * go. Units pass through the packetizer's queue, which WriteQueued empties before each of these
 * calls returns. The muxer lock guards the sink, the packetizers and the running clock values,
 * which carry over from packet to packet.
 */
#include <Avchd/CTsMuxer.h>

#include <DirectShow/Uuids.h>

#include <algorithm>
#include <cwchar>

namespace {

const WCHAR kFilterName[] = L"Brix MC TS Muxer";
// The PCR runs this far (90 kHz) ahead of the presentation times it precedes.
const int64_t kPcrLead = 63000;

// Looks for the bytes 00 00 01 followed by a NAL header whose low five bits are 7, such as 0x67. A
// four-byte start code is found too, by its last three bytes.
bool HasSequenceParameterSet(const std::vector<uint8_t>& data) {
  for (size_t i = 0; i + 3 < data.size(); ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == 7) return true;
  return false;
}

}  // namespace

CUnknown* WINAPI CTsMuxer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (!phr) return nullptr;
  auto* filter = new (std::nothrow) CTsMuxer(outer, phr);
  if (!filter) *phr = E_OUTOFMEMORY;
  return filter;
}

CTsMuxer::CTsMuxer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseMux(kFilterName, outer, CLSID_TSMuxer, TRUE, phr),
      CPluginContainerObject(kFilterName, CLSID_TSMuxer, 0x48565641, L".mts") {
  InitializeCriticalSection(&m_muxLock);
}

CTsMuxer::~CTsMuxer() {
  if (m_sink) m_sink->Release();
  DeleteCriticalSection(&m_muxLock);
}

STDMETHODIMP CTsMuxer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPluginObjectContainer) || IsEqualIID(riid, IID_IPluginObject))
    return GetInterface(static_cast<Plugins::IPluginObjectContainer*>(static_cast<CPluginContainerObject*>(this)), ppv);
  return CBaseMux::NonDelegatingQueryInterface(riid, ppv);
}


HRESULT CTsMuxer::CheckInputType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  return ts::KindOf(*pmt) != ts::kNone ? S_OK : E_INVALIDARG;
}

// Call with m_muxLock held. After the first failed or short write the queue is still emptied, but
// nothing more is written and the error is reported once; WriteHeader clears that state.
void CTsMuxer::WriteQueued() {
  auto& queue = m_units->Queue();
  while (!queue.empty()) {
    if (m_sink && !m_writeFailed) {
      ULONG written = 0;
      const HRESULT hr = m_sink->Write(queue.front().data(), ts::kUnitSize, &written);
      if (FAILED(hr) || written != ULONG(ts::kUnitSize)) {
        m_writeFailed = true;
        ReportWriteError(FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_DISK_FULL));
      }
    }
    queue.pop_front();
  }
}

HRESULT CTsMuxer::WriteHeader() {
  EnterCriticalSection(&m_muxLock);
  IStream* downstream = DownstreamStream();
  if (!downstream) {
    LeaveCriticalSection(&m_muxLock);
    return S_FALSE;
  }
  m_pes = std::make_unique<CPESPacketizer>();
  m_units = std::make_unique<CTSPacketizer>();
  if (m_sink) m_sink->Release();
  // The pointer is kept without another AddRef, and the muxer releases it in the trailer, the
  // destructor or the next header.
  m_sink = downstream;
  m_writeFailed = false;
  m_pcr = 0;
  LARGE_INTEGER zero{};
  m_sink->Seek(zero, STREAM_SEEK_SET, nullptr);
  ts::Kind video = ts::kNone, audio = ts::kNone;
  m_offset = m_frame = 0;
  m_haveFirst = false;
  for (CBaseMuxInputPin* pin : m_inputs) {
    if (!pin->IsConnected()) continue;
    const CMediaType& mt = pin->CurrentMediaType();
    const ts::Kind kind = ts::KindOf(mt);
    (ts::IsVideo(kind) ? video : audio) = kind;
    if (ts::IsVideo(kind) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
      // AvgTimePerFrame lies at the same offset in VIDEOINFOHEADER2, with which MPEG2VIDEOINFO
      // begins, so this read serves those formats too.
      m_frame = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
      // Without a usable frame time 40 ms is assumed, which makes the offset 800000.
      if (m_frame <= 0) m_frame = 400000;
      m_offset = 2 * m_frame;
    }
  }
  m_units->SetArrivalTime(0);
  // The tables come after the loop because the PMT needs the kinds of the connected inputs.
  m_units->QueueSection(ts::kPidPat, ts::PatSection());
  m_units->QueueSection(ts::kPidPmt, ts::PmtSection(video, audio));
  WriteQueued();
  LeaveCriticalSection(&m_muxLock);
  return S_OK;
}

HRESULT CTsMuxer::WritePacket(CMuxInterPacket* packet, CBaseMuxInputPin* pin) {
  EnterCriticalSection(&m_muxLock);
  // Packets that come before the header or after the trailer are dropped without an error.
  if (!m_units) {
    LeaveCriticalSection(&m_muxLock);
    return S_OK;
  }
  const CMediaType mt = pin->CurrentMediaType();
  const ts::Kind kind = ts::KindOf(mt);
  std::vector<uint8_t> payload(packet->m_data, packet->m_data + packet->m_size);
  if (kind == ts::kH264) {
    const int nalLength = ts::NalLengthSize(mt);
    if (nalLength > 0) payload = ts::ToStartCodes(payload.data(), payload.size(), nalLength);
    // Decoders join at a key frame: each carries the parameter sets in band.
    if (packet->m_syncPoint && !HasSequenceParameterSet(payload)) {
      std::vector<uint8_t> sets = ts::ParameterSets(mt);
      payload.insert(payload.begin(), sets.begin(), sets.end());
    }
  }
  // Audio is moved by the same offset as video, so the two stay in step.
  const int64_t start = packet->m_start + m_offset;
  int64_t decode = -1;
  if (ts::IsVideo(kind)) {
    if (!m_haveFirst) {
      m_haveFirst = true;
      m_firstStart = packet->m_start;
      m_lastDecode = 0;
      m_frameIndex = 0;
    }
    // With 400000 per frame and starts of 0, 1200000, 400000 and 800000, the presentation times
    // become 800000, 2000000, 1200000 and 1600000, and the decode times 0, 400000, 800000 and
    // 1200000.
    decode = std::min(m_firstStart + m_frameIndex++ * m_frame, start);
    // This keeps decode times from going back, and from being negative, which Build would take as
    // no decode time.
    decode = std::max(decode, m_lastDecode);
    m_lastDecode = decode;
  }
  const std::vector<uint8_t> pes = m_pes->Build(kind, mt, start, payload.data(), payload.size(), decode);
  // A PCR before every PES packet, never going back; the units carry it as their arrival time.
  m_pcr = std::max(m_pcr, ts::Pts(decode >= 0 ? decode : start) - kPcrLead);
  // A decode time of one second is 90000 ticks; less the lead that is 27000, or 8100000 at 27 MHz.
  // Until the lead is used up the PCR stays at 0.
  const uint64_t pcr27 = uint64_t(std::max<int64_t>(m_pcr, 0)) * 300;
  m_units->SetArrivalTime(pcr27);
  m_units->QueuePcr(pcr27);
  m_units->QueuePes(ts::IsVideo(kind) ? ts::kPidVideo : ts::kPidAudio, pes);
  WriteQueued();
  LeaveCriticalSection(&m_muxLock);
  return S_OK;
}

HRESULT CTsMuxer::WriteTrailer() {
  EnterCriticalSection(&m_muxLock);
  // Nothing is left to flush here, since WritePacket empties the queue itself.
  if (m_sink) m_sink->Release();
  m_sink = nullptr;
  m_pes.reset();
  m_units.reset();
  LeaveCriticalSection(&m_muxLock);
  return S_OK;
}
