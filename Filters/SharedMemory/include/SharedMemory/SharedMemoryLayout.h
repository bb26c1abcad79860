// The shared layout of a provider's mapping; every process that opens the mapping reads it so.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The mapping holds this header, then the optional media type block, then the slots. The asserts
// below fix the sizes because the provider computes offsets with a literal 40.
struct SharedMemoryHeader {
  uint32_t slotCount;
  uint32_t reserved0;
  int64_t slotSize;
  uint16_t clientCount;
  uint16_t reserved1;
  uint32_t writerPresent;
  uint16_t flags;
  uint16_t reserved2;
  uint32_t severalReaders;
  uint16_t mediaTypeSize;
  uint8_t reserved3[6];
};

struct SharedSlotHeader {
  int64_t length;
  uint32_t state;
  // Orders the slots by age; readers compare it as a signed distance.
  uint32_t commitTick;
  uint16_t userValue;
  // Releases by readers still expected before the slot is emptied.
  uint16_t readersRemaining;
  uint32_t reserved;
  int64_t start;
  int64_t stop;
};

// AM_MEDIA_TYPE as stored: 32-bit pointer fields, the format block follows.
struct SharedMediaTypeRecord {
  uint8_t majortype[16];
  uint8_t subtype[16];
  int32_t fixedSizeSamples;
  int32_t temporalCompression;
  uint32_t sampleSize;
  uint8_t formattype[16];
  uint32_t unk;
  uint32_t formatSize;
  // Stays zero; a pointer has no meaning in another process.
  uint32_t format;
};
#pragma pack(pop)

static_assert(sizeof(SharedMemoryHeader) == 40, "header layout");
static_assert(offsetof(SharedMemoryHeader, flags) == 24, "header layout");
static_assert(offsetof(SharedMemoryHeader, mediaTypeSize) == 32, "header layout");
static_assert(sizeof(SharedSlotHeader) == 40, "slot layout");
static_assert(offsetof(SharedSlotHeader, start) == 24, "slot layout");
static_assert(sizeof(SharedMediaTypeRecord) == 72, "media type record");

// A slot in SLOT_READING or SLOT_WRITING is passed over by both stream requests.
enum : uint32_t { SLOT_IDLE = 0, SLOT_READING = 1, SLOT_WRITING = 2 };
enum : uint16_t { SHARED_FLAG_STOPPED = 0x200 };
