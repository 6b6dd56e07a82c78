/*
 * Checks the conversion between bytes in Windows code page 1252 and QString, both ways. A round
 * trip of all byte values and a table of single characters fix the mapping. The other tests cover
 * characters that have no byte and the forms that take a pointer and a size.
 */
#include "win/AnsiText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(AnsiText, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    QString text = AnsiToQString(all);
    // One code unit per byte, the zero byte included: the std::string form does not stop at a
    // zero, as the pointer form does.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(QStringToAnsi(text), all);
}

TEST(AnsiText, BytesMapToTheirCodePoints)
{
    struct Case
    {
        unsigned char byte;
        char16_t unit;
    };
    const Case cases[] = {
        {0x41, u'A'},
        {0x80, 0x20AC},
        {0x8A, 0x0160},
        {0x92, 0x2019},
        {0x99, 0x2122},
        {0x9F, 0x0178},
        {0xA0, 0x00A0},
        {0xE9, 0x00E9},
        {0xFF, 0x00FF},
        // The bytes 1252 leaves undefined keep the value of the byte.
        {0x81, 0x0081},
        {0x8D, 0x008D},
        {0x8F, 0x008F},
        {0x90, 0x0090},
        {0x9D, 0x009D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(AnsiToQString(byte), QString(QChar(c.unit)));
        EXPECT_EQ(QStringToAnsi(QString(QChar(c.unit))), byte);
    }
}

TEST(AnsiText, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(QStringToAnsi(QString::fromUtf8("a\xe4\xb8\xad"
                                              "b")),
              "a?b");
    // One character beyond the basic plane is one '?', not two.
    EXPECT_EQ(QStringToAnsi(QString::fromUtf8("x\xf0\x9f\x98\x80y")), "x?y");
    EXPECT_EQ(QStringToAnsi(QString(QChar(0x0080))), "?"); // a C1 control 1252 does not hold
}

TEST(AnsiText, FixedBuffersAreCutAndTerminated)
{
    char buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // The size counts the terminator: 4 leaves room for "Tre" and a zero, and the returned 3
    // leaves the zero out. The '#' still in buffer[4] shows that nothing is written past the size.
    EXPECT_EQ(QStringToAnsi(QStringLiteral("Tredlok"), buffer, 4), 3u);
    EXPECT_STREQ(buffer, "Tre");
    EXPECT_EQ(buffer[4], '#');
    EXPECT_EQ(QStringToAnsi(QStringLiteral("x"), buffer, 1), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(QStringToAnsi(QStringLiteral("x"), buffer, 0), 0u);
    EXPECT_EQ(QStringToAnsi(QStringLiteral("x"), nullptr, 5), 0u);

    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(AnsiToQString(unterminated, sizeof unterminated), QStringLiteral("abc"));
    // The size is only an upper limit; an earlier zero ends the text.
    EXPECT_EQ(AnsiToQString("ab\0cd", 5), QStringLiteral("ab"));
    EXPECT_EQ(AnsiToQString(nullptr, 5), QString());
}

} // namespace
