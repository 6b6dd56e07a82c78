/*
 * Turns the header of a level file into a LevelFileHeader and back, field by field in one fixed
 * order that both directions must share. The reader checks magic, version and texts as it goes and
 * returns at the first error; plain numbers rely on the ByteReader staying failed, so a short
 * input is noticed later.
 */
#include "base/LevelFileLayout.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace tredlok {

bool IsLevelVersionAccepted(std::uint32_t version)
{
    // The low byte is free: 0x103 masks to 0x100 and passes, 0x203 masks to 0x200 and fails.
    return (version & 0xFF00u) == 0x100u;
}

namespace {

// A text of `length` bytes that must hold its zero byte and fit a field of `field` bytes.
template <class Length> LevelHeaderError ReadText(ByteReader& in, std::size_t field, std::string& out)
{
    // A failed length read leaves 0 and a failed reader, so the Bytes call below fails too and
    // reports Truncated.
    Length length = 0;
    std::span<const std::uint8_t> bytes;
    if constexpr (sizeof(Length) == 1)
        in.U8(length);
    else
        in.U16(length);
    if (!in.Bytes(length, bytes))
        return LevelHeaderError::Truncated;
    auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    // Length 0 has no zero byte and is BadText. With the two-byte length, 1026 fits the other
    // information and 1027 does not.
    if (length > field || zero == bytes.end())
        return LevelHeaderError::BadText;
    out.assign(bytes.begin(), zero);
    return LevelHeaderError::None;
}

// A text with its zero byte, its length (the zero byte included) in front.
template <class Length> void WriteText(ByteWriter& out, const std::string& text)
{
    const auto length = static_cast<Length>(text.size() + 1);
    if constexpr (sizeof(Length) == 1)
        out.U8(length);
    else
        out.U16(length);
    out.Text(text);
    out.U8(0);
}

} // namespace

LevelHeaderError ReadLevelHeader(ByteReader& in, LevelFileHeader& h)
{
    h = LevelFileHeader{};
    std::span<const std::uint8_t> magic;
    if (!in.Bytes(sizeof kLevelMagic, magic))
        return LevelHeaderError::Truncated;
    if (std::memcmp(magic.data(), kLevelMagic, sizeof kLevelMagic) != 0)
        return LevelHeaderError::BadMagic;
    if (!in.U32(h.version))
        return LevelHeaderError::Truncated;
    if (!IsLevelVersionAccepted(h.version))
        return LevelHeaderError::BadVersion;
    // Unchecked here, because the first ReadText reports a failure of these two as Truncated.
    in.U32(h.timeStamp);
    in.U8(h.maxPlayers);
    LevelHeaderError error = ReadText<std::uint8_t>(in, kLevelNameField, h.name);
    if (error == LevelHeaderError::None)
        error = ReadText<std::uint8_t>(in, kLevelAuthorField, h.author);
    if (error == LevelHeaderError::None)
        error = ReadText<std::uint16_t>(in, kLevelOtherInfoField, h.otherInfo);
    if (error != LevelHeaderError::None)
        return error;
    // One Ok() at the end covers these seven reads.
    in.U16(h.mapWidth);
    in.U16(h.mapHeight);
    in.U16(h.tileWidth);
    in.U16(h.tileHeight);
    in.U8(h.tilePictureCount);
    in.U16(h.objectPictureCount);
    in.U16(h.objectCount);
    return in.Ok() ? LevelHeaderError::None : LevelHeaderError::Truncated;
}

void WriteLevelHeader(ByteWriter& out, const LevelFileHeader& h)
{
    out.Bytes(kLevelMagic, sizeof kLevelMagic);
    out.U32(h.version);
    out.U32(h.timeStamp);
    out.U8(h.maxPlayers);
    WriteText<std::uint8_t>(out, h.name);
    WriteText<std::uint8_t>(out, h.author);
    WriteText<std::uint16_t>(out, h.otherInfo);
    out.U16(h.mapWidth);
    out.U16(h.mapHeight);
    out.U16(h.tileWidth);
    out.U16(h.tileHeight);
    out.U8(h.tilePictureCount);
    out.U16(h.objectPictureCount);
    out.U16(h.objectCount);
}

} // namespace tredlok
