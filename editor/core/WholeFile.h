#pragma once

#include "win/Files.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace editor {

// The whole of a file, or nothing when it cannot be opened or read to its end, is no regular file
// (a FIFO or a device is refused, never waited on) or holds more than `maxBytes`, which is judged
// before anything is read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const QString& path,
                                                       std::uint64_t maxBytes = 0xFFFFFFFF);

// Opens `file` on `path` for reading when it is a regular file of at most `maxBytes`, never
// waiting on the open; otherwise leaves it closed and says why.
FileRefusal OpenRegularFile(QFile& file, const QString& path, std::uint64_t maxBytes);

// Writes a temporary file beside path and renames it over path once every byte is written, so a
// failure never leaves a partial file nor damages the one that was there.
bool ReplaceFile(const QString& path, const std::vector<std::uint8_t>& bytes);

} // namespace editor
