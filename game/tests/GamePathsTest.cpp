/*
 * Checks the whole-file and prefix readers against files of known content in a temporary game
 * folder. One test compares what comes back byte for byte; the other tries paths that must be
 * refused and expects an empty vector after the refusal.
 */
#include "core/shell/GamePaths.h"

#include "TempGameDir.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The i / 251 term shifts the sequence, so a block put in the wrong place shows: byte 0 is 0, byte
// 256 is 1793, which is 1 modulo 256.
std::vector<std::uint8_t> Pattern(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Sizes around the reader's 64 KiB chunk and well past it, so that a file read into one block of
// its length and one read on in chunks both come back whole.
TEST(GameFiles, AWholeFileOrItsPrefixComesBackByteForByte)
{
    test::CTempGameDir dir;
    for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 300001u}) {
        const std::vector<std::uint8_t> bytes = Pattern(size);
        dir.Write("Data/file.bin", bytes);
        const std::string path = dir.Root() + "/Data/file.bin";

        std::vector<std::uint8_t> read{1, 2, 3}; // what the vector held before goes
        ASSERT_TRUE(ReadWholeFile(path, read)) << size;
        EXPECT_EQ(read, bytes) << size;

        // A limit past the end is no error: size 65537 with limit 65542 still gives 65537 bytes.
        for (const std::size_t limit :
             {std::size_t{0}, std::size_t{10}, size, size + 5, std::size_t{70000}}) {
            ASSERT_TRUE(ReadFilePrefix(path, limit, read)) << size << " " << limit;
            const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + std::min(size, limit));
            EXPECT_EQ(read, prefix) << size << " " << limit;
        }
    }
}

TEST(GameFiles, RefusedFilesReadNothing)
{
    test::CTempGameDir dir;
    dir.Write("Data/ten.bin", Pattern(10));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    ASSERT_EQ(::mkfifo((dir.Root() + "/Data/fifo").c_str(), 0600), 0);
    struct Case
    {
        const char* what;
        std::string path;
        std::uint64_t maxFileBytes;
    };
    const Case cases[] = {
        {"a missing file", dir.Root() + "/Data/none.bin", kAnyFileSize},
        {"a file over the limit", dir.Root() + "/Data/ten.bin", 9},
        {"a FIFO, which is not waited on", dir.Root() + "/Data/fifo", kAnyFileSize},
        {"a folder", dir.Root() + "/Data", kAnyFileSize},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> read{1, 2, 3};
        EXPECT_FALSE(ReadWholeFile(c.path, read, c.maxFileBytes)) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
        EXPECT_FALSE(ReadFilePrefix(c.path, 4, read, c.maxFileBytes)) << c.what;
    }
    std::vector<std::uint8_t> read;
    // The limit is inclusive: the file refused at 9 is read at 10.
    EXPECT_TRUE(ReadWholeFile(dir.Root() + "/Data/ten.bin", read, 10));
    EXPECT_EQ(read.size(), 10u);
}

} // namespace
