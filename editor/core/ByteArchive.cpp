/*
 * Writes and reads the archive's length-prefixed texts, in single-byte or UTF-16 form. Reading
 * goes through Take, which checks the size against the bytes left, then points into the caller's
 * memory or into a window refilled from the source. With a source, such a pointer lasts only until
 * the next Take, so the text readers copy from it at once.
 */
#include "core/ByteArchive.h"

#include "win/AnsiText.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>

namespace editor {

namespace {

// The archive's length markers.
constexpr std::uint8_t kByteEscape = 0xFF;
// As a word after the escape byte this means UTF-16, so a length of 0xFFFE or more needs the
// four-byte form.
constexpr std::uint16_t kWideMarker = 0xFFFE;
constexpr std::uint16_t kWordEscape = 0xFFFF;

} // namespace

void ByteWriter::LengthPrefix(std::size_t n)
{
    // 254 is stored as FE, 255 as FF FF 00, and 65534 as FF FF FF FE FF 00 00.
    if (n < kByteEscape) {
        U8(static_cast<std::uint8_t>(n));
    } else if (n < kWideMarker) {
        U8(kByteEscape);
        U16(static_cast<std::uint16_t>(n));
    } else {
        U8(kByteEscape);
        U16(kWordEscape);
        U32(static_cast<std::uint32_t>(n));
    }
}

void ByteWriter::ArchiveString(std::string_view ansi)
{
    LengthPrefix(ansi.size());
    Text(ansi);
}

void ByteWriter::ArchiveText(const QString& text)
{
    const std::string ansi = QStringToAnsi(text);
    // Converting there and back shows whether the single-byte form loses a character.
    if (AnsiToQString(ansi) == text) {
        ArchiveString(ansi);
        return;
    }
    U8(kByteEscape);
    U16(kWideMarker);
    // Counts UTF-16 units, not bytes: three units give FF FE FF 03 before the text.
    LengthPrefix(static_cast<std::size_t>(text.size()));
    for (const QChar unit : text)
        U16(unit.unicode());
}

const std::uint8_t* ArchiveReader::Take(std::size_t size)
{
    // Checked first, so that m_pos + size below stays within m_size and cannot wrap.
    if (size > Remaining())
        throw BadFormat();
    if (!m_source) {
        const std::uint8_t* at = m_data + m_pos;
        m_pos += size;
        return at;
    }
    if (m_pos + size > m_base + m_held) {
        // At least a chunk at a time, never beyond the size the source was given. What was read
        // and not yet taken moves to the front; the window grows only for a larger block.
        constexpr std::size_t kChunk = 64 * 1024;
        // The bytes read but not yet taken. They are fewer than size in this branch, so size -
        // kept cannot wrap.
        const std::size_t kept = m_base + m_held - m_pos;
        // With 6 bytes kept, a request for 10 asks for 65536 more if the source has that many
        // left, not just the missing 4.
        const std::size_t want = std::min(m_size - (m_pos + kept), std::max(size - kept, kChunk));
        if (kept + want > m_capacity) {
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(kept + want);
            if (kept > 0)
                std::memcpy(larger.get(), m_read.get() + (m_pos - m_base), kept);
            m_read = std::move(larger);
            m_capacity = kept + want;
        } else if (kept > 0) {
            // Both ranges lie in the same buffer and may overlap, which memcpy does not allow.
            std::memmove(m_read.get(), m_read.get() + (m_pos - m_base), kept);
        }
        m_base = m_pos;
        m_held = kept;
        // The source may give less than asked, so it is asked again until the window is full or it
        // gives 0.
        while (m_held < kept + want) {
            const std::size_t step = m_source(m_read.get() + m_held, kept + want - m_held);
            if (step == 0)
                break;
            m_held += step;
        }
        // An early end matters only if this request is not covered; m_pos has not moved yet.
        if (size > m_held)
            throw BadFormat();
    }
    const std::uint8_t* at = m_read.get() + (m_pos - m_base);
    m_pos += size;
    return at;
}

std::uint8_t ArchiveReader::U8()
{
    return *Take(1);
}

std::uint16_t ArchiveReader::U16()
{
    return tredlok::ReadU16(Take(2));
}

std::uint32_t ArchiveReader::U32()
{
    return tredlok::ReadU32(Take(4));
}

void ArchiveReader::Need(std::size_t count, std::size_t recordSize) const
{
    // Dividing avoids an overflow of count * recordSize. With 5 bytes left, two 2-byte records fit
    // and three throw.
    if (recordSize != 0 && count > Remaining() / recordSize)
        throw BadFormat();
}

std::uint32_t ArchiveReader::StringLength(bool allowWide, bool& wide)
{
    std::uint8_t first = U8();
    if (first != kByteEscape)
        return first;
    std::uint16_t word = U16();
    if (word == kWideMarker) {
        // The marker says a UTF-16 text follows, with a prefix of its own; it cannot repeat.
        if (!allowWide)
            throw BadFormat();
        wide = true;
        // Passing false limits this to one nested call, so repeated markers cannot deepen the
        // recursion.
        return StringLength(false, wide);
    }
    if (word != kWordEscape)
        return word;
    return U32();
}

std::string ArchiveReader::ArchiveString()
{
    bool wide = false;
    std::uint32_t length = StringLength(true, wide);
    if (!wide) {
        const std::uint8_t* text = Take(length);
        return std::string(reinterpret_cast<const char*>(text), length);
    }
    return QStringToAnsi(WideText(length));
}

QString ArchiveReader::ArchiveText()
{
    bool wide = false;
    std::uint32_t length = StringLength(true, wide);
    if (wide)
        return WideText(length);
    const std::uint8_t* text = Take(length);
    return AnsiToQString(std::string_view(reinterpret_cast<const char*>(text), length));
}

QString ArchiveReader::WideText(std::uint32_t length)
{
    // Throws before the length sizes the text, so a huge length in a short file allocates nothing.
    Need(length, 2);
    const std::uint8_t* units = Take(std::size_t{length} * 2);
    QString text;
    text.resize(static_cast<qsizetype>(length));
    for (std::uint32_t i = 0; i < length; ++i)
        text[i] = QChar(static_cast<char16_t>(tredlok::ReadU16(units + 2 * std::size_t{i})));
    return text;
}

} // namespace editor
