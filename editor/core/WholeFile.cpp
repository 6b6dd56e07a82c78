#include "core/WholeFile.h"

#include "win/Files.h"

#include <QFile>
#include <unistd.h>

namespace editor {

FileRefusal OpenRegularFile(QFile& file, const QString& path, std::uint64_t maxBytes)
{
    FileRefusal refusal = FileRefusal::None;
    const int fd = ::OpenRegularFile(QFile::encodeName(path).constData(), maxBytes, &refusal);
    if (fd >= 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileRefusal::CannotOpen;
    }
    return refusal;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const QString& path, std::uint64_t maxBytes)
{
    QFile file;
    if (OpenRegularFile(file, path, maxBytes) != FileRefusal::None)
        return std::nullopt;
    const qint64 size = file.size();
    if (size < 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (file.read(reinterpret_cast<char*>(bytes.data()), size) != size)
        return std::nullopt;
    return bytes;
}

bool ReplaceFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    return ReplaceFileContents(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace editor
