#pragma once

#include "win/HResult.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The container of every file in the Data folder: a u32 count, then per block a u32 size and that
// many bytes (a complete image or RIFF WAVE file). No magic, no version; bytes after the last block
// are not read.

// The blocks, as spans into `bytes`. False when the count is not `expectedCount` or a block runs
// past the end of the file; `blocks` is then empty.
bool ParseDataFile(std::span<const std::uint8_t> bytes, std::uint32_t expectedCount,
                   std::vector<std::span<const std::uint8_t>>& blocks);

// Reads Data/<fileName> beside the program and parses it. E_FAIL when the file is missing, cannot
// be read, its path does not fit, or its container is not as expected. The blocks point into `bytes`.
HRESULT ReadDataFile(const std::string& fileName, std::uint32_t expectedCount,
                     std::vector<std::uint8_t>& bytes, std::vector<std::span<const std::uint8_t>>& blocks);
