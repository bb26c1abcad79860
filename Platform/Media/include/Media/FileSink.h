// ByteSink on a POSIX file: writes are checked to the last byte and close syncs.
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

    enum class Mode {
        Truncate,  // create, or empty an existing file at once
        Replace    // an existing regular file stays untouched until Close succeeds: the data
                   // goes to a temporary file beside it that then takes its name
    };
    MediaStatus Open(const std::string& path, Mode mode = Mode::Truncate);
    // Takes over an open descriptor (closed by Close), writing from its current end.
    MediaStatus Adopt(int fd);
    bool IsOpen() const { return m_fd >= 0; }

    MediaStatus Write(const void* data, size_t size) override;
    MediaStatus WriteV(const ConstBuffer* buffers, size_t count) override;
    // Positioned: a full disk fails this write only; other failures fail every later write too.
    MediaStatus WriteAt(uint64_t offset, const void* data, size_t size) override;
    uint64_t Size() const override { return m_size; }
    // After a failure in Replace mode the old file stays and the new data is kept under
    // this name (empty otherwise).
    const std::string& PartialPath() const { return m_partial; }
    MediaStatus Close() override;

private:
    MediaStatus Fail(MediaStatus status);

    int m_fd = -1;
    uint64_t m_size = 0;
    std::string m_path;     // name the data ends up under
    std::string m_tempPath; // Replace mode: where it is written until Close
    std::string m_partial;
    MediaStatus m_failure;
};

} // namespace mcmedia
