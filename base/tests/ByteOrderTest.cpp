/*
 * Pins the stored byte layout of ByteWriter and ByteReader, then of the level header built on
 * them. The layout tests compare written bytes with literal ones before reading them back, so a
 * mistake made alike in writing and reading still shows. The failure tests feed input that is too
 * short and check that it is reported. SampleHeader supplies the header for both level tests.
 */
#include "base/ByteOrder.h"

#include "base/LevelFileLayout.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using tredlok::ByteReader;
using tredlok::ByteWriter;

// Counting bytes 01 to 07 make a swapped order visible. The signed -2 is stored as 0xFFFFFFFE, low
// byte FE first, and 1.0f has the bits 0x3F800000, stored as 00 00 80 3F.
TEST(ByteOrder, NumbersAreLittleEndianWhateverTheMachine)
{
    ByteWriter out;
    out.U8(0x01);
    out.U16(0x0302);
    out.U32(0x07060504);
    out.I32(-2);
    out.F32(1.0f);
    out.Text("ab");
    const Bytes expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE, 0xFF,
                            0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 'a',  'b'};
    ASSERT_EQ(out.Data(), expected);

    ByteReader in(expected);
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    float f32 = 0;
    std::span<const std::uint8_t> text;
    // The reads must follow the order of the writes, as nothing in the bytes tells one type from
    // another.
    EXPECT_TRUE(in.U8(u8) && in.U16(u16) && in.U32(u32) && in.I32(i32) && in.F32(f32) && in.Bytes(2, text));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(u16, 0x0302);
    EXPECT_EQ(u32, 0x07060504u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(f32, 1.0f);
    EXPECT_EQ(Bytes(text.begin(), text.end()), (Bytes{'a', 'b'}));
    EXPECT_EQ(in.Remaining(), 0u);
    // Offset 7 is where the -2 starts, after 1 + 2 + 4 bytes; its first two bytes FE FF are -2 in
    // 16 bits as well.
    EXPECT_EQ(tredlok::ReadI16(expected.data() + 7), -2);
}

// Outside bytes run out anywhere: a read that does not fit takes nothing, reads as zero and leaves the
// reader failed, so that every later read fails too, even one that would fit.
TEST(ByteOrder, AReadThatDoesNotFitFailsAndTheReaderStaysFailed)
{
    // One failing read: `read` returns true if the read succeeded or left its output other than
    // zero or empty, so false is the passing result.
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::function<bool(ByteReader&)> read;
    };
    const std::vector<Case> cases = {
        {"u16 of one byte",
         {0xAA, 0xBB, 0xCC},
         [](ByteReader& in) {
             std::uint8_t skip = 0;
             // Starts at 1 so that the zero can only come from the failed read.
             std::uint16_t v = 1;
             return in.U8(skip) && in.U8(skip) && (in.U16(v) || v != 0);
         }},
        {"u32 of three bytes",
         {0xAA, 0xBB, 0xCC},
         [](ByteReader& in) {
             std::uint32_t v = 1;
             return in.U32(v) || v != 0;
         }},
        {"f32 of nothing",
         {},
         [](ByteReader& in) {
             float v = 1;
             return in.F32(v) || v != 0;
         }},
        {"bytes past the end",
         {1, 2, 3},
         [](ByteReader& in) {
             std::span<const std::uint8_t> v;
             return in.Bytes(4, v) || !v.empty();
         }},
        {"a length that would wrap the position",
         {1, 2, 3},
         [](ByteReader& in) {
             std::span<const std::uint8_t> v;
             // With the position at 1, adding the largest size_t would wrap to 0 and seem to fit.
             // Take compares the length with the 2 bytes left instead, and refuses it.
             return in.Skip(1) && (in.Bytes(std::numeric_limits<std::size_t>::max(), v) || !v.empty());
         }},
    };
    for (const Case& c : cases) {
        ByteReader in(c.bytes);
        EXPECT_FALSE(c.read(in)) << c.what;
        EXPECT_FALSE(in.Ok()) << c.what;
        EXPECT_EQ(in.Remaining(), 0u) << c.what;
        // A one-byte read would fit in the cases that still have bytes left, so its failure shows
        // that the reader stays failed.
        std::uint8_t after = 1;
        EXPECT_FALSE(in.U8(after)) << c.what;
        EXPECT_EQ(after, 0) << c.what;
    }
}

// Holds edge values: an empty author, other information of 1025 bytes that fills its 1026-byte
// field with the zero byte, and the largest picture and object counts for their types. Numbers
// such as 0x0102 have differing bytes, so a swapped order shows.
tredlok::LevelFileHeader SampleHeader()
{
    return {.version = tredlok::kLevelFileVersion,
            .timeStamp = 0x11223344,
            .maxPlayers = 8,
            .name = "Arena",
            .author = "",
            .otherInfo = std::string(1025, 'i'),
            .mapWidth = 0x0102,
            .mapHeight = 3,
            .tileWidth = 64,
            .tileHeight = 32,
            .tilePictureCount = 255,
            .objectPictureCount = 0x0A0B,
            .objectCount = 65535};
}

// The tuple refers to the header's members instead of copying them, so the header must outlive it.
// A temporary header passed inside EXPECT_EQ lives until the comparison is done.
auto Fields(const tredlok::LevelFileHeader& h)
{
    return std::tie(h.version, h.timeStamp, h.maxPlayers, h.name, h.author, h.otherInfo, h.mapWidth,
                    h.mapHeight, h.tileWidth, h.tileHeight, h.tilePictureCount, h.objectPictureCount,
                    h.objectCount);
}

TEST(LevelFileLayout, TheHeaderReadsBackAsWrittenAndStartsAsTheGameExpects)
{
    ByteWriter out;
    tredlok::WriteLevelHeader(out, SampleHeader());
    const Bytes& bytes = out.Data();
    // 23 bytes: magic 7, version 4, time stamp 4, players 1, name length 1, and "Arena" with its
    // zero byte 6.
    const Bytes start(bytes.begin(), bytes.begin() + 23);
    const Bytes expected = {'T',  'R',  'E',  'D', 'L', 'O', 'K', 0x03, 0x01, 0x00, 0x00, 0x44,
                            0x33, 0x22, 0x11, 8,   6,   'A', 'r', 'e',  'n',  'a',  0};
    EXPECT_EQ(start, expected);
    // The empty author is its zero byte; the other information's length counts its zero byte too.
    EXPECT_EQ(bytes[23], 1);
    EXPECT_EQ(bytes[24], 0);
    EXPECT_EQ(tredlok::ReadU16(bytes.data() + 25), 1026);
    // 27 bytes come before the other information's text: the 23 above, 2 for the author and 2 for
    // the length. The 13 after it are four 2-byte sizes, a 1-byte count and two 2-byte counts.
    EXPECT_EQ(bytes.size(), 27u + 1026u + 13u);

    ByteReader in(bytes);
    tredlok::LevelFileHeader read;
    ASSERT_EQ(tredlok::ReadLevelHeader(in, read), tredlok::LevelHeaderError::None);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(Fields(read), Fields(SampleHeader()));
}

TEST(LevelFileLayout, AHeaderCutAnywhereIsTruncated)
{
    ByteWriter out;
    tredlok::WriteLevelHeader(out, SampleHeader());
    const Bytes& whole = out.Data();
    // Stops one short of the whole header, which would read without error. A cut inside a text is
    // Truncated and not BadText, because the missing bytes are noticed before the zero byte is
    // looked for.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        ByteReader in(std::span(whole.data(), size));
        tredlok::LevelFileHeader read;
        EXPECT_EQ(tredlok::ReadLevelHeader(in, read), tredlok::LevelHeaderError::Truncated) << size;
    }
}

} // namespace
