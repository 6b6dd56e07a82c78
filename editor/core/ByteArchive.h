#pragma once

#include "base/ByteOrder.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// Raised by ArchiveReader for anything a file cannot hold: a read past its end or a value outside
// what the reader accepts. The document turns it into "Unexpected file format.".
class BadFormat : public std::runtime_error
{
  public:
    BadFormat() : std::runtime_error("Unexpected file format.") {}
};

// Little-endian, packed output, shared by the document file and the level file, with the texts of
// the document archive.
class ByteWriter : public tredlok::ByteWriter
{
  public:
    // A text as the document archive stores one: the length prefix (one, three or seven bytes),
    // then the single-byte text without terminator.
    void ArchiveString(std::string_view ansi);
    // A text in the one-byte form when single-byte text holds every character of it, otherwise
    // in the UTF-16 form: the marker, its own length prefix, then little-endian UTF-16 units.
    void ArchiveText(const QString& text);

  private:
    void LengthPrefix(std::size_t length);
};

// Reads what ByteWriter writes from bytes that came from outside: every read is checked against
// the bytes left and throws BadFormat when it does not fit, so no length sizes anything before it
// has been checked.
class ArchiveReader
{
  public:
    ArchiveReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // Fills `buffer` with up to `count` bytes of what follows and returns how many it gave.
    using Source = std::function<std::size_t(std::uint8_t* buffer, std::size_t count)>;
    // Reads `size` bytes from `source` only as far as the reads go, so a file is read up to the
    // end of what it holds and no further, whatever follows that.
    ArchiveReader(Source source, std::size_t size)
        : m_data(nullptr), m_size(size), m_source(std::move(source))
    {
    }

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    // Reads an archive string; the UTF-16 form is converted to single-byte text.
    std::string ArchiveString();
    // Reads an archive string of either form as the text it holds.
    QString ArchiveText();

    // Throws BadFormat unless `count` records of `recordSize` bytes each still fit.
    void Need(std::size_t count, std::size_t recordSize) const;

    // The next `size` bytes at once, for a run of fixed-size records; they stay valid until the
    // next read. Throws BadFormat when they do not fit.
    const std::uint8_t* Block(std::size_t size) { return Take(size); }

    std::size_t Remaining() const { return m_size - m_pos; }
    std::size_t Position() const { return m_pos; }

  private:
    const std::uint8_t* Take(std::size_t size);
    std::uint32_t StringLength(bool allowWide, bool& wide);
    QString WideText(std::uint32_t length);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    Source m_source;
    // What the source gave that is still to be taken, m_held bytes from position m_base on: what
    // was taken goes once more is read, so a large file is read through a window of its own size
    // only while a block that large is being taken.
    std::unique_ptr<std::uint8_t[]> m_read;
    std::size_t m_capacity = 0;
    std::size_t m_held = 0;
    std::size_t m_base = 0;
};

// Reads a value and throws BadFormat unless it lies in [low, high].
inline std::int32_t CheckRange(std::int32_t value, std::int32_t low, std::int32_t high)
{
    if (value < low || value > high)
        throw BadFormat();
    return value;
}

} // namespace editor
