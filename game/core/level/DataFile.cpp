/*
 * Reads a whole data file into the caller's buffer and cuts it into blocks that point into that
 * buffer.
 */
#include "core/level/DataFile.h"

#include "core/base/ByteIO.h"
#include "core/shell/GamePaths.h"

bool ParseDataFile(std::span<const std::uint8_t> bytes, std::uint32_t expectedCount,
                   std::vector<std::span<const std::uint8_t>>& blocks)
{
    blocks.clear();
    CByteReader in(bytes);
    std::uint32_t count = 0;
    if (!in.U32(count) || count != expectedCount)
        return false;
    // The count already equals the caller's, so a damaged file cannot ask for a huge vector.
    std::vector<std::span<const std::uint8_t>> found(count);
    for (auto& block : found) {
        std::uint32_t size = 0;
        // A size cut short needs no test here: the reader stays failed, so Bytes fails too.
        in.U32(size);
        if (!in.Bytes(size, block))
            return false;
    }
    blocks = std::move(found);
    return true;
}

HRESULT ReadDataFile(const std::string& fileName, std::uint32_t expectedCount,
                     std::vector<std::uint8_t>& bytes, std::vector<std::span<const std::uint8_t>>& blocks)
{
    blocks.clear();
    std::string path = GameFilePath("Data", fileName);
    if (path.empty() || !ReadWholeFile(path, bytes))
        return E_FAIL;
    return ParseDataFile(bytes, expectedCount, blocks) ? S_OK : E_FAIL;
}
