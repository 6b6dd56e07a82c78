/*
 * Opens regular files under a size limit and reads or replaces them whole. The readers share one
 * descriptor-based open that reports a refusal reason; from there the descriptor passes to a QFile
 * or is read directly into a vector.
 */
#include "core/WholeFile.h"

#include "win/Files.h"

#include <QFile>
#include <cerrno>
#include <unistd.h>

namespace editor {

FileRefusal OpenRegularFile(QFile& file, const QString& path, std::uint64_t maxBytes)
{
    FileRefusal refusal = FileRefusal::None;
    const int fd = ::OpenRegularFile(QFile::encodeName(path).constData(), maxBytes, &refusal);
    // Once this open succeeds the QFile owns the descriptor; if it fails, the descriptor is closed
    // here.
    if (fd >= 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileRefusal::CannotOpen;
    }
    return refusal;
}

FileBytes ReadRegularFile(const QString& path, std::uint64_t maxBytes)
{
    FileBytes result;
    const int fd =
        ::OpenRegularFile(QFile::encodeName(path).constData(), maxBytes, &result.refusal, &result.length);
    if (fd < 0)
        return result;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(result.length));
    std::size_t got = 0;
    // One read may return only part of the request, so reading continues at the offset reached.
    while (got < bytes.size()) {
        const ssize_t step = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (step < 0 && errno == EINTR)
            continue;
        // Leaves the bytes unset while the refusal stays None, which tells a failed read from a
        // refused file.
        if (step <= 0)
            return result; // a read error, or a file that ends before its length
        got += static_cast<std::size_t>(step);
    }
    result.bytes = std::move(bytes);
    return result;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const QString& path, std::uint64_t maxBytes)
{
    return ReadRegularFile(path, maxBytes).bytes;
}

bool ReplaceFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    return ReplaceFileContents(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace editor
