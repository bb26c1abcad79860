/*
 * Writes a media file through a descriptor that it either opens or takes over. Appends go to the
 * offset in m_size and patches to an offset the caller gives, so the descriptor's own file
 * position doesn't decide where data lands. A regular file opened for replacement stays untouched
 * while the new data collects in a temporary file beside it; Close() renames that over the old one
 * once everything has succeeded. A failure recorded in m_failure blocks later writes and comes
 * back from Close().
 */
#include <Media/FileSink.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace mcmedia {

FileSink::~FileSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

MediaStatus FileSink::Open(const std::string& path, Mode mode)
{
    if (m_fd >= 0)
        return MediaStatus(MediaErrc::WrongState, "the sink is already open");
    m_tempPath.clear();
    m_partial.clear();
    struct stat old;
    int fd = -1;
    if (mode == Mode::Replace && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        std::string temp = path + ".XXXXXX";
        // mkostemp puts the chosen name into temp and creates the file with mode 0600, hence the
        // copy of the old permission bits. Staying in the same directory keeps the later rename
        // within one file system.
        fd = ::mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0)
            return MediaStatus::FromErrno(MediaErrc::Io, "cannot create a file beside " + path, errno);
        ::fchmod(fd, old.st_mode & 07777);
        m_tempPath = temp;
    } else {
        // Nothing to keep (or not a regular file, such as a device): write in place.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            return MediaStatus::FromErrno(errno == ENOENT ? MediaErrc::NotFound : MediaErrc::Io,
                                          "cannot create " + path, errno);
    }
    m_fd = fd;
    m_size = 0;
    m_path = path;
    m_failure = MediaStatus::Ok();
    return MediaStatus::Ok();
}

MediaStatus FileSink::Adopt(int fd)
{
    if (m_fd >= 0)
        return MediaStatus(MediaErrc::WrongState, "the sink is already open");
    if (fd < 0)
        return MediaStatus(MediaErrc::InvalidArgument, "invalid file descriptor");
    // Headers are patched in place, which an append-only descriptor would turn into appends.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return MediaStatus::FromErrno(MediaErrc::InvalidArgument, "invalid file descriptor", errno);
    if (flags & O_APPEND)
        return MediaStatus(MediaErrc::InvalidArgument, "an append-only descriptor can't be patched");
    // Appending starts behind what the descriptor already holds; a failed seek counts as size 0.
    // From here on the sink owns the descriptor, whereas after an error above it stays with the
    // caller.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    m_fd = fd;
    m_size = end > 0 ? uint64_t(end) : 0;
    m_path = "descriptor " + std::to_string(fd);
    m_failure = MediaStatus::Ok();
    return MediaStatus::Ok();
}

MediaStatus FileSink::Fail(MediaStatus status)
{
    // Only the first failure is kept; a later one is still returned to its caller.
    if (m_failure.ok())
        m_failure = status;
    return status;
}

MediaStatus FileSink::Write(const void* data, size_t size)
{
    const ConstBuffer one{data, size};
    return WriteV(&one, 1);
}

MediaStatus FileSink::WriteV(const ConstBuffer* buffers, size_t count)
{
    if (m_fd < 0)
        return MediaStatus(MediaErrc::WrongState, "the sink is not open");
    if (!m_failure.ok())
        return m_failure;
    // A private copy, because partly written pieces are changed below. Empty pieces are left out,
    // so a result of 0 bytes can only mean that the write makes no progress.
    std::vector<iovec> iov;
    iov.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (buffers[i].size)
            iov.push_back(iovec{const_cast<void*>(buffers[i].data), buffers[i].size});
    size_t first = 0;
    while (first < iov.size()) {
        const int n = int(std::min<size_t>(iov.size() - first, IOV_MAX));
        const ssize_t done = ::pwritev(m_fd, iov.data() + first, n, off_t(m_size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return Fail(MediaStatus::FromErrno(MediaErrc::Io, "cannot write " + m_path, errno));
        }
        if (done == 0)
            return Fail(MediaStatus(MediaErrc::Io, "cannot write " + m_path + ": nothing was written"));
        m_size += uint64_t(done);
        // Step over what went out, splitting a partly written piece.
        size_t left = size_t(done);
        // Pieces of 10 and 20 bytes with 15 written: the first is passed over, left drops to 5,
        // and the second goes on 5 bytes in with 15 to go.
        while (first < iov.size() && left >= iov[first].iov_len)
            left -= iov[first++].iov_len;
        if (left) {
            iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return MediaStatus::Ok();
}

MediaStatus FileSink::WriteAt(uint64_t offset, const void* data, size_t size)
{
    if (m_fd < 0)
        return MediaStatus(MediaErrc::WrongState, "the sink is not open");
    if (!m_failure.ok())
        return m_failure;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size) {
        const ssize_t done = ::pwrite(m_fd, p, size, off_t(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            // A full disk is no lasting fault of the file: a writer that frees space (or cuts its
            // data back) may still write its index at a known place.
            if (errno == ENOSPC)
                return MediaStatus::FromErrno(MediaErrc::Io, "cannot write " + m_path, errno);
            return Fail(MediaStatus::FromErrno(MediaErrc::Io, "cannot write " + m_path, errno));
        }
        if (done == 0)
            return Fail(MediaStatus(MediaErrc::Io, "cannot write " + m_path + ": nothing was written"));
        p += done;
        offset += uint64_t(done);
        size -= size_t(done);
        // A patch inside the file leaves m_size alone, one past the end moves it: 20 bytes at
        // offset 90 of a 100-byte file make it 110, where the next append goes.
        m_size = std::max(m_size, offset);
    }
    return MediaStatus::Ok();
}

MediaStatus FileSink::Close()
{
    if (m_fd < 0)
        return m_failure.ok() ? MediaStatus::Ok() : m_failure;
    // Starting from the recorded failure keeps an incomplete file from being renamed over the good
    // one. fdatasync gives EINVAL or EROFS for descriptors that can't be synchronised, such as
    // pipes, so these don't count.
    MediaStatus result = m_failure;
    // Late write errors (full disk, network file systems) show up here.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS && result.ok())
        result = MediaStatus::FromErrno(MediaErrc::Io, "cannot write " + m_path, errno);
    if (::close(m_fd) != 0 && errno != EINTR && result.ok())
        result = MediaStatus::FromErrno(MediaErrc::Io, "cannot close " + m_path, errno);
    m_fd = -1;
    if (!m_tempPath.empty()) {
        if (result.ok() && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
            result = MediaStatus::FromErrno(MediaErrc::Io, "cannot replace " + m_path, errno);
        if (!result.ok()) {
            m_partial = m_tempPath;
            result = MediaStatus(result.code(), result.message() + "; " + m_path +
                                                    " is unchanged, the new data is in " + m_partial);
        }
        m_tempPath.clear();
    }
    // Calling Close() again returns this same result.
    m_failure = result;
    return result;
}

} // namespace mcmedia
