// ByteSink on a POSIX file: opening truncates, writes are checked to the last byte and close syncs.
#pragma once

#include <Media/ByteSink.h>

#include <string>

namespace mcmedia {

class FileSink : public ByteSink {
public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Creates or truncates the file.
    MediaStatus Open(const std::string& path);
    // Takes over an open descriptor (closed by Close), writing from its current end.
    MediaStatus Adopt(int fd);
    bool IsOpen() const { return m_fd >= 0; }

    MediaStatus Write(const void* data, size_t size) override;
    MediaStatus WriteV(const ConstBuffer* buffers, size_t count) override;
    MediaStatus WriteAt(uint64_t offset, const void* data, size_t size) override;
    uint64_t Size() const override { return m_size; }
    MediaStatus Close() override;

private:
    MediaStatus Fail(MediaStatus status);

    int m_fd = -1;
    uint64_t m_size = 0;
    std::string m_path;
    MediaStatus m_failure;
};

} // namespace mcmedia
