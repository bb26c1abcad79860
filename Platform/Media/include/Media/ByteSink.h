// Destination of a file writer: appends bytes and patches earlier ones. Every call reports failure.
#pragma once

#include <Media/MediaStatus.h>

#include <cstddef>
#include <cstdint>

namespace mcmedia {

struct ConstBuffer {
    const void* data;
    size_t size;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends all bytes or fails; a sink that failed keeps failing.
    virtual MediaStatus Write(const void* data, size_t size) = 0;
    // Appends several pieces as one write.
    virtual MediaStatus WriteV(const ConstBuffer* buffers, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            MediaStatus st = Write(buffers[i].data, buffers[i].size);
            if (!st)
                return st;
        }
        return MediaStatus::Ok();
    }
    // Writes at an offset: bytes already written are overwritten, past the end the data grows
    // (a gap reads as zeros). Appends continue at the end.
    virtual MediaStatus WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    // End of the data written so far.
    virtual uint64_t Size() const = 0;
    // Makes the data durable and releases the destination.
    virtual MediaStatus Close() = 0;
};

} // namespace mcmedia
