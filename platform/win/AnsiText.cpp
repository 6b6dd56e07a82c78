/*
 * Converts between single-byte Windows-1252 text and QString, one character at a time. ByteToUnit
 * and UnitToByte hold the mapping, and the public overloads add the length, null and buffer rules
 * around them.
 */
#include "win/AnsiText.h"

#include <array>
#include <cstring>

namespace {

// 0x80..0x9F; the rest of the 256 bytes are the Latin-1 code points of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

char16_t ByteToUnit(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHighControls[byte - 0x80];
    return byte;
}

char UnitToByte(char16_t unit)
{
    // Outside 0x80..0x9F byte and code point are equal. The rest needs the table searched
    // backwards: U+20AC sits at index 0 and gives 0x80, while U+0080 is not in the table and gives
    // '?'.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == unit)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QString AnsiToQString(std::string_view ansi)
{
    QString text(static_cast<qsizetype>(ansi.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < ansi.size(); ++i)
        text[static_cast<qsizetype>(i)] = QChar(ByteToUnit(static_cast<unsigned char>(ansi[i])));
    return text;
}

QString AnsiToQString(const char* ansi, std::size_t size)
{
    if (!ansi)
        return {};
    // The search stops at `size`, so a completely filled buffer without a terminator is taken
    // whole.
    const void* end = std::memchr(ansi, 0, size);
    std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - ansi) : size;
    return AnsiToQString(std::string_view(ansi, length));
}

std::string QStringToAnsi(const QString& text)
{
    std::string ansi;
    ansi.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        // A character outside the basic plane is one unknown character, not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        // A lone surrogate also becomes a single '?'.
        ansi.push_back(c.isSurrogate() ? '?' : UnitToByte(c.unicode()));
    }
    return ansi;
}

std::size_t QStringToAnsi(const QString& text, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    std::string ansi = QStringToAnsi(text);
    // One byte stays reserved for the terminator: "abcd" into a buffer of 4 stores "abc" and
    // returns 3.
    std::size_t length = ansi.size() < size ? ansi.size() : size - 1;
    std::memcpy(buffer, ansi.data(), length);
    buffer[length] = '\0';
    return length;
}
