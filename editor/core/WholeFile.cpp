#include "WholeFile.h"

#include "win/Files.h"

#include <QFile>
#include <limits>

namespace editor {

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size < 0 || size > static_cast<qint64>(std::numeric_limits<std::uint32_t>::max()))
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
