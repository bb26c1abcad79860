// A Seek entry: the target element's ID and its position in the segment.
#pragma once

#include "CMaster.h"
#include "CUInt.h"

class CSeekHead : public CMaster {
 public:
  CSeekHead(uint32_t target, uint64_t position) : CMaster(0x4DBB), m_target(target) {
    SeekPosition.Set(position);
    Add(&SeekID);
    Add(&SeekPosition);
  }

 private:
  // SeekID: a master-like element whose payload is the target ID.
  class CSeekID : public CID {
   public:
    explicit CSeekID(CSeekHead* owner) : CID(0x53AB), m_owner(owner) {}

   protected:
    uint64_t PayloadSize() override { return CID(m_owner->m_target).GetSize(false); }
    int WritePayload(IStream* stream) override {
      std::vector<uint8_t> bytes;
      IdBytes(m_owner->m_target, &bytes);
      return WriteRaw(stream, bytes.data(), bytes.size());
    }

   private:
    CSeekHead* m_owner;
  };

  uint32_t m_target;
  CSeekID SeekID{this};

 public:
  CUInt SeekPosition{0x53AC};
};
