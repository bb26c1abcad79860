// Base of the EBML element objects: each knows its ID, the size it takes and how to write itself.
// As an element of its own, a CID's payload is its ID bytes (the content of a SeekID).
#pragma once

#include <Com/Stream.h>

#include <cstdint>
#include <vector>

class CID {
 public:
  explicit CID(uint32_t id) : m_id(id) {}
  virtual ~CID() = default;

  // Payload size, plus the ID and length field when withHeader.
  virtual uint64_t GetSize(bool withHeader);
  // ID, length field and payload at the stream's position; 0, or negative on a failed write.
  virtual int Write(IStream* stream);

  uint32_t Id() const { return m_id; }
  // Whether the element is written at all (absent scalars and empty strings are not).
  virtual bool IsPresent() const { return true; }

  // The ID's bytes: big-endian in the fewest bytes, with the length marker of that count.
  static void IdBytes(uint32_t id, std::vector<uint8_t>* out);
  // Writes bytes; 0 or -1.
  static int WriteRaw(IStream* stream, const void* data, size_t size);

 protected:
  // The payload alone.
  virtual uint64_t PayloadSize();
  virtual int WritePayload(IStream* stream);
  // ID + length field of a payload of that size.
  uint64_t HeaderSize(uint64_t payload) const;
  int WriteHeader(IStream* stream, uint64_t payload);

  uint32_t m_id;
};
