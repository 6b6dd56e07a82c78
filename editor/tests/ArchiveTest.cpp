/*
 * Checks the byte layout that ByteWriter produces and ArchiveReader takes back: length prefixes,
 * wide text, integer order and the refusal of lengths the data cannot cover. Most tests either
 * write a value and read it back, or hand the reader bytes spelled out by hand, and a Remaining()
 * of 0 then shows that the value ended exactly where the data did. The last reader test feeds the
 * same stream through a callback in small pieces and compares it with a reader over the whole
 * buffer.
 */
#include "core/ByteArchive.h"

#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using editor::ArchiveReader;
using editor::BadFormat;
using editor::ByteWriter;
using Bytes = std::vector<std::uint8_t>;

// A text length and the exact bytes expected in front of the text; the text itself is left out
// because it is the same character repeated.
struct PrefixCase
{
    std::size_t length;
    Bytes prefix;
};

class StringPrefix : public testing::TestWithParam<PrefixCase>
{
};

TEST_P(StringPrefix, IsWrittenInItsFormAndReadBack)
{
    const PrefixCase& c = GetParam();
    const std::string text(c.length, 'x');
    ByteWriter out;
    out.ArchiveString(text);
    const Bytes& bytes = out.Data();
    // This has to stop the test on failure: the next line slices the prefix off the front and
    // would run past the end of a shorter buffer.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix);

    ArchiveReader in(bytes.data(), bytes.size());
    EXPECT_EQ(in.ArchiveString(), text);
    EXPECT_EQ(in.Remaining(), 0u);
}

// Below 255 the length is a single byte; from 255 it is 0xFF and a little-endian word, so 300
// (0x012C) gives FF 2C 01. The word form ends at 65533, because 65534 would come out as FF FE FF,
// the marker that opens UTF-16 text. It therefore takes FF FF FF and a double word, as does 70000
// (0x00011170).
INSTANTIATE_TEST_SUITE_P(Boundaries, StringPrefix,
                         testing::Values(PrefixCase{0, {0x00}}, PrefixCase{254, {0xFE}},
                                         PrefixCase{255, {0xFF, 0xFF, 0x00}},
                                         PrefixCase{300, {0xFF, 0x2C, 0x01}},
                                         PrefixCase{65533, {0xFF, 0xFD, 0xFF}},
                                         PrefixCase{65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
                                         PrefixCase{70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}));

TEST(WideString, IsReadAsSingleByteText)
{
    // Marker, then a prefix counting 16-bit units: "A", e acute, the euro sign.
    const Bytes bytes = {0xFF, 0xFE, 0xFF, 0x03, 'A', 0x00, 0xE9, 0x00, 0xAC, 0x20};
    ArchiveReader in(bytes.data(), bytes.size());
    // The units 0x0041, 0x00E9 and 0x20AC become one Windows-1252 byte apiece; the euro sign is
    // the one whose byte, 0x80, differs from its code.
    EXPECT_EQ(in.ArchiveString(), std::string("A\xE9\x80"));
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(WideString, WithALongPrefixAndBeyondTheBytesLeft)
{
    // After the marker the prefix starts afresh: FF FF FF announces a double word, 01 00 00 00 is
    // one unit, and 42 00 is that unit.
    Bytes longForm = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 'B', 0x00};
    ArchiveReader in(longForm.data(), longForm.size());
    EXPECT_EQ(in.ArchiveString(), "B");

    // Two units need four bytes and only three are left, so the count must be measured in units of
    // two bytes.
    const Bytes tooLong = {0xFF, 0xFE, 0xFF, 0x02, 'B', 0x00, 'C'};
    ArchiveReader shortIn(tooLong.data(), tooLong.size());
    EXPECT_THROW(shortIn.ArchiveString(), BadFormat);

    // A marker may stand only once; a second one where the prefix belongs is an error, even though
    // a valid zero length follows it.
    const Bytes twice = {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00};
    ArchiveReader twiceIn(twice.data(), twice.size());
    EXPECT_THROW(twiceIn.ArchiveString(), BadFormat);
}

TEST(WideString, IsWrittenForTextsSingleByteTextCannotHold)
{
    struct Case
    {
        QString text;
        Bytes expected;
    };
    const Case cases[] = {
        // Single-byte text holds these: the one-byte form, in Windows-1252.
        {QStringLiteral("A\u00E9\u20AC"), {0x03, 'A', 0xE9, 0x80}},
        {QString(), {0x00}},
        // The UTF-16 form: marker, a prefix counting units, the units.
        {QStringLiteral("\u0436"), {0xFF, 0xFE, 0xFF, 0x01, 0x36, 0x04}},
        {QStringLiteral("\U0001F600"), {0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ByteWriter out;
        out.ArchiveText(c.text);
        EXPECT_EQ(out.Data(), c.expected);
        ArchiveReader in(out.Data().data(), out.Data().size());
        EXPECT_EQ(in.ArchiveText(), c.text);
        EXPECT_EQ(in.Remaining(), 0u);
    }
    // A long text keeps the prefix rules in its own prefix.
    for (qsizetype length : {254, 255, 65534}) {
        SCOPED_TRACE(length);
        const QString text(length, QChar(0x0436));
        ByteWriter out;
        out.ArchiveText(text);
        ArchiveReader in(out.Data().data(), out.Data().size());
        EXPECT_EQ(in.ArchiveText(), text);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(ArchiveReaderLimits, LengthsBeyondTheBytesLeftAreBadFormatNotAllocations)
{
    const std::vector<Bytes> cases = {
        {0x05, 'a', 'b'},                                       // byte prefix
        {0xFF, 0x00, 0x01, 'a'},                                // word prefix
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},        // 4 GiB
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, // 2 G units of UTF-16
        {0xFF, 0xFF},                                           // prefix itself cut
    };
    for (const Bytes& bytes : cases) {
        ArchiveReader in(bytes.data(), bytes.size());
        EXPECT_THROW(in.ArchiveString(), BadFormat) << bytes.size();
    }
    const Bytes three = {1, 2, 3};
    ArchiveReader in(three.data(), three.size());
    EXPECT_THROW(in.U32(), BadFormat);
    // 0x40000000 times 12 is 0x300000000, whose low 32 bits are zero. A product taken in 32 bits
    // would ask for nothing and pass.
    EXPECT_THROW(in.Need(0x40000000, 12), BadFormat);
    // Exactly the three bytes present are allowed, which also shows that the failed U32 above
    // consumed none of them.
    EXPECT_NO_THROW(in.Need(1, 3));
}

// A reader fed by a source reads what one over the whole bytes reads, however little the source
// gives at a time, with values, texts and blocks lying across the reads it makes, blocks larger
// than one read included; and it never asks the source for more than the size it was given.
TEST(ArchiveReaderSource, ReadsWhatTheWholeBytesHoldAcrossItsReads)
{
    ByteWriter out;
    // Records of five bytes, with a string after each 997th, drift against power-of-two
    // boundaries, so values fall across the reader's refills. The multiplication wraps in 32 bits
    // and varies the upper bytes too.
    for (int i = 0; i < 40000; ++i) {
        out.U8(static_cast<std::uint8_t>(i));
        out.U32(static_cast<std::uint32_t>(i) * 2654435761u);
        if (i % 997 == 0)
            out.ArchiveString(std::string(static_cast<std::size_t>(i % 300), 'a' + i % 26));
    }
    Bytes block(150000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    out.Bytes(block.data(), block.size());
    out.U32(0xCAFEF00D);
    const Bytes& bytes = out.Data();
    // Must take the values in the order they were written above, with the same test for where a
    // string follows.
    const auto readAll = [&](ArchiveReader& in) {
        std::vector<std::string> read;
        for (int i = 0; i < 40000; ++i) {
            read.push_back(std::to_string(in.U8()) + "," + std::to_string(in.U32()));
            if (i % 997 == 0)
                read.push_back(in.ArchiveString());
        }
        const std::uint8_t* taken = in.Block(block.size());
        // The block is compared before the next read, while the pointer is fresh, and noted as one
        // word to keep a failure message short.
        read.push_back(Bytes(taken, taken + block.size()) == block ? "block" : "bad block");
        read.push_back(std::to_string(in.U32()));
        return read;
    };
    ArchiveReader whole(bytes.data(), bytes.size());
    const auto expected = readAll(whole);
    // The steps run from a single byte at a time to 1048576, more than the whole stream, where
    // only the reader's own request limits a read.
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        std::size_t given = 0;
        ArchiveReader in(
            [&](std::uint8_t* to, std::size_t count) {
                const std::size_t n = std::min({step, count, bytes.size() - given});
                std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(given), n, to);
                given += n;
                return n;
            },
            bytes.size());
        EXPECT_EQ(readAll(in), expected) << step;
        EXPECT_EQ(in.Remaining(), 0u) << step;
        EXPECT_THROW(in.U8(), BadFormat) << step;
    }
}

TEST(ByteWriterOrder, IsLittleEndian)
{
    ByteWriter out;
    out.U8(0x01);
    out.U16(0x0302);
    out.U32(0x07060504);
    out.I32(-2);
    // The values are chosen so that the low byte first gives 1 to 7 in sequence; -2 is 0xFFFFFFFE.
    // The outer parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(out.Data(), (Bytes{1, 2, 3, 4, 5, 6, 7, 0xFE, 0xFF, 0xFF, 0xFF}));
}

} // namespace
