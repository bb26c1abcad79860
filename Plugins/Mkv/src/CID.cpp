/*
 * Writes an element as id, length and payload. The length goes out before the payload, so a
 * derived class must keep PayloadSize and WritePayload in step.
 */
#include <Mkv/CID.h>
#include <Mkv/CLength.h>

// The id takes as few bytes as it fits in, at most four, and its first byte gets the marker bit
// for that count: 0x1549A966 takes four, and 0x15 already holds the marker 0x10.
void CID::IdBytes(uint32_t id, std::vector<uint8_t>* out) {
  int count = 1;
  while (count < 4 && (id >> (8 * count)) != 0) ++count;
  for (int i = count - 1; i >= 0; --i) out->push_back(uint8_t(id >> (8 * i)));
  (*out)[out->size() - size_t(count)] |= uint8_t(0x80 >> (count - 1));
}

int CID::WriteRaw(IStream* stream, const void* data, size_t size) {
  if (size == 0) return 0;
  ULONG written = 0;
  HRESULT hr = stream->Write(data, ULONG(size), &written);
  // A short write counts as a failure even when the stream reports success.
  return SUCCEEDED(hr) && written == size ? 0 : -1;
}

// Without an override the payload is the id's own bytes.
uint64_t CID::PayloadSize() {
  std::vector<uint8_t> bytes;
  IdBytes(m_id, &bytes);
  return bytes.size();
}

int CID::WritePayload(IStream* stream) {
  std::vector<uint8_t> bytes;
  IdBytes(m_id, &bytes);
  return WriteRaw(stream, bytes.data(), bytes.size());
}

uint64_t CID::HeaderSize(uint64_t payload) const {
  std::vector<uint8_t> bytes;
  IdBytes(m_id, &bytes);
  return bytes.size() + uint64_t(CLength::Width(payload));
}

int CID::WriteHeader(IStream* stream, uint64_t payload) {
  std::vector<uint8_t> bytes;
  IdBytes(m_id, &bytes);
  CLength::Bytes(payload, CLength::Width(payload), &bytes);
  return WriteRaw(stream, bytes.data(), bytes.size());
}

uint64_t CID::GetSize(bool withHeader) {
  const uint64_t payload = PayloadSize();
  return withHeader ? payload + HeaderSize(payload) : payload;
}

int CID::Write(IStream* stream) {
  const uint64_t payload = PayloadSize();
  if (WriteHeader(stream, payload) < 0) return -1;
  return WritePayload(stream);
}
