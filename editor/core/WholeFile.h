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

// What reading a whole regular file gave: why it was refused (nothing is then read), its length
// when it was opened, and its bytes unless reading them failed.
struct FileBytes
{
    FileRefusal refusal = FileRefusal::CannotOpen;
    std::uint64_t length = 0;
    std::optional<std::vector<std::uint8_t>> bytes;
};

// Reads as ReadWholeFile does, straight from the file with no buffer between: a level or a
// document reads hundreds of small picture files at a time.
FileBytes ReadRegularFile(const QString& path, std::uint64_t maxBytes);

// Opens `file` on `path` for reading when it is a regular file of at most `maxBytes`, never
// waiting on the open; otherwise leaves it closed and says why.
FileRefusal OpenRegularFile(QFile& file, const QString& path, std::uint64_t maxBytes);

// Writes a temporary file beside path and renames it over path once every byte is written, so a
// failure never leaves a partial file nor damages the one that was there.
bool ReplaceFile(const QString& path, const std::vector<std::uint8_t>& bytes);

} // namespace editor
