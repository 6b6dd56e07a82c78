#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the game finds its files: the program's folder (with a trailing '/'), its Data and Levels
// folders beside it. Set once at start-up, before any file is read.
void SetBaseDirectory(std::string directory);
const std::string& BaseDirectory();

// The longest path the game forms, zero byte included; longer ones are refused, not cut.
inline constexpr std::size_t kMaxGamePath = 260;

// A name that stays inside its folder: not empty, no '/' or '\\', not "." or "..", no zero byte.
bool IsPlainFileName(std::string_view name);

// BaseDirectory() + folder + "/" + name, or an empty string when the name is not plain or the path
// does not fit kMaxGamePath. When no file has that exact name, the folder is searched once more
// without regard to case, as the file system the files were made on did.
std::string GameFilePath(std::string_view folder, std::string_view name);

inline constexpr std::uint64_t kAnyFileSize = ~std::uint64_t{0};

// Reads a whole file; false when it cannot be opened or read, when it is no regular file (a FIFO
// or a device is refused, never waited on) or when it holds more than `maxFileBytes`, which is
// judged before anything is read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out,
                   std::uint64_t maxFileBytes = kAnyFileSize);
// Reads at most `limit` bytes from the start of a file, refused as ReadWholeFile refuses it.
bool ReadFilePrefix(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out,
                    std::uint64_t maxFileBytes = kAnyFileSize);
