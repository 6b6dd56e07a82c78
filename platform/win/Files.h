#pragma once

#include <QString>
#include <cstddef>

class QFileDevice;

// Writes every byte and then flushes the device's buffer, so that a write the file system refuses
// (a full disk, a file size limit) is seen here and not lost inside the buffer; false on any failure.
bool WriteAndFlush(QFileDevice& file, const char* data, std::size_t size);

// Replaces the file at `path` by `size` bytes: they go to a temporary file beside it, which is
// renamed over `path` only once every byte and the flush succeeded. On failure the old file stays
// as it was, byte for byte, and no temporary file is left.
bool ReplaceFileContents(const QString& path, const char* data, std::size_t size);
