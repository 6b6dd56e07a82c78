#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

class QFileDevice;

// Writes every byte and then flushes the device's buffer, so that a write the file system refuses
// (a full disk, a file size limit) is seen here and not lost inside the buffer; false on any failure.
bool WriteAndFlush(QFileDevice& file, const char* data, std::size_t size);

// Replaces the file at `path` by `size` bytes: they go to a temporary file beside it, which is
// renamed over `path` only once every byte and the flush succeeded. On failure the old file stays
// as it was, byte for byte, and no temporary file is left.
bool ReplaceFileContents(const QString& path, const char* data, std::size_t size);

// Why OpenRegularFile refused a file.
enum class FileRefusal { None, CannotOpen, NotRegular, TooLarge };

// Opens a file for reading only when it is a regular file of at most `maxSize` bytes. The open
// itself never blocks (a FIFO or a device named like a file is refused, not waited on). Returns
// the descriptor (close-on-exec, blocking reads), and its length in `size`, or -1 with the reason
// in `refusal`.
int OpenRegularFile(const char* path, std::uint64_t maxSize, FileRefusal* refusal = nullptr,
                    std::uint64_t* size = nullptr);
