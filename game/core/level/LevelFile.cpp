/*
 * Parses a level file from front to back and builds level file names and text fields.
 * ParseLevelFile sends one reader through the header, the limits and the body, and each stage runs
 * only if the one before reported None, because the body takes its counts and map size from the
 * header. Many reads in the body go untested, as the reader stays failed and a cut shows at a
 * later check. The objects are read where they lie, so the file's bytes must outlive the parsed
 * data.
 */
#include "core/level/LevelFile.h"

#include "base/ByteOrder.h"
#include "core/base/ByteIO.h"

#include <algorithm>
#include <array>
#include <cstring>

bool WriteLevelFileName(std::string_view stem, char* to, std::size_t size)
{
    // Room for the stem, the extension and the terminator: a stem of 8 with an extension of 4
    // would need 13 bytes. On failure `to` is left untouched.
    if (!to || stem.size() + kLevelFileExtensionLength + 1 > size)
        return false;
    // memmove allows the stem to lie in `to` itself; an empty stem may have a null pointer and is
    // not copied.
    if (!stem.empty())
        std::memmove(to, stem.data(), stem.size());
    std::memcpy(to + stem.size(), kLevelFileExtension, kLevelFileExtensionLength + 1);
    return true;
}

void CopyLevelTexts(const LevelFileHeader& header, char (&name)[kLevelNameField],
                    char (&author)[kLevelAuthorField], char (&otherInfo)[kLevelOtherInfoField])
{
    CopyTextField(name, sizeof name, header.name);
    CopyTextField(author, sizeof author, header.author);
    CopyTextField(otherInfo, sizeof otherInfo, header.otherInfo);
}

namespace {

LevelParseError ParseHeaderFrom(CByteReader& in, LevelFileHeader& h)
{
    switch (tredlok::ReadLevelHeader(in, h)) {
    case tredlok::LevelHeaderError::None:
        return LevelParseError::None;
    case tredlok::LevelHeaderError::Truncated:
        return LevelParseError::Truncated;
    case tredlok::LevelHeaderError::BadMagic:
        return LevelParseError::BadMagic;
    case tredlok::LevelHeaderError::BadVersion:
        return LevelParseError::BadVersion;
    case tredlok::LevelHeaderError::BadText:
        return LevelParseError::BadText;
    }
    // Any result not listed above counts as a cut file.
    return LevelParseError::Truncated;
}

// The limits of the world's arrays and of the view, judged before anything is read past the header.
LevelParseError CheckHeaderLimits(const LevelFileHeader& h)
{
    if (h.maxPlayers < 1 || h.maxPlayers > kLevelMaxPlayers)
        return LevelParseError::BadPlayerCount;
    if (h.mapWidth < 1 || h.mapWidth > kLevelMaxMapSize || h.mapHeight < 1 || h.mapHeight > kLevelMaxMapSize)
        return LevelParseError::BadMapSize;
    if (h.tileWidth == 0 || h.tileHeight == 0)
        return LevelParseError::BadTileSize;
    if (int{h.mapWidth} * h.tileWidth < kLevelViewSize || int{h.mapHeight} * h.tileHeight < kLevelViewSize)
        return LevelParseError::LevelTooSmall;
    if (h.objectPictureCount > kLevelMaxPictures)
        return LevelParseError::TooManyPictures;
    return LevelParseError::None;
}

LevelParseError ParseBody(CByteReader& in, LevelFileData& out)
{
    const LevelFileHeader& h = out.header;
    out.dropZones.assign(h.maxPlayers, LevelDropZoneRecord{});
    for (LevelDropZoneRecord& zone : out.dropZones) {
        in.U8(zone.direction);
        in.I32(zone.x);
        in.I32(zone.y);
        // Judged only while the reader is good, so a file cut here is reported as Truncated at the
        // tile map, not as a bad direction.
        if (in.Ok() && zone.direction >= kDirectionCount)
            return LevelParseError::BadDirection;
    }
    out.tilePictures.resize(h.tilePictureCount);
    for (auto& picture : out.tilePictures) {
        std::uint32_t size = 0;
        in.U32(size);
        in.Bytes(size, picture);
    }
    if (!in.Bytes(std::size_t{h.mapWidth} * h.mapHeight, out.tileMap))
        return LevelParseError::Truncated;
    // The largest index against the count, in one walk the compiler does many bytes at a time.
    std::uint8_t topTile = 0;
    for (const std::uint8_t t : out.tileMap)
        topTile = std::max(topTile, t);
    // With 12 pictures the indices 0 to 11 pass. A level without tile pictures is always refused,
    // since even index 0 is too large.
    if (topTile >= h.tilePictureCount)
        return LevelParseError::BadTileIndex;
    out.objectPictures.resize(h.objectPictureCount);
    for (LevelObjectPictureRecord& picture : out.objectPictures) {
        std::uint32_t size = 0;
        in.U32(size);
        // A size of 0 is an empty entry without the two bytes for kind and transparency; otherwise
        // they come before the picture and are not part of its size.
        if (size > 0) {
            in.U8(picture.kind);
            in.U8(picture.transparent);
            in.Bytes(size, picture.bytes);
        }
    }
    // The objects are one block of whole records, checked here and read where they lie: a level
    // holds up to 65535 of them. A record with a bad picture is reported before a cut that follows it.
    constexpr std::size_t kObjectBytes = LevelPlacedObjects::kRecordBytes;
    // If the header names 10 objects and only 7 whole records remain, those 7 are checked and the
    // last line then reports Truncated.
    const std::size_t whole = std::min<std::size_t>(h.objectCount, in.Remaining() / kObjectBytes);
    std::span<const std::uint8_t> block;
    in.Bytes(whole * kObjectBytes, block);
    // The largest picture index against the count, in four runs side by side: one run would wait
    // on its own last comparison at every record.
    std::array<std::uint16_t, 4> top{};
    std::size_t i = 0;
    // Of 10 records this loop takes 0 to 7, and the next one takes 8 and 9. The picture index is
    // the first two bytes of a record.
    for (; i + top.size() <= whole; i += top.size())
        for (std::size_t k = 0; k < top.size(); ++k)
            top[k] = std::max(top[k], tredlok::ReadU16(block.data() + (i + k) * kObjectBytes));
    for (; i < whole; ++i)
        top[0] = std::max(top[0], tredlok::ReadU16(block.data() + i * kObjectBytes));
    const std::uint16_t topPicture = *std::max_element(top.begin(), top.end());
    // Without the test for `whole`, a level with neither objects nor object pictures would fail on
    // 0 >= 0.
    if (whole > 0 && topPicture >= h.objectPictureCount)
        return LevelParseError::BadObjectPicture;
    out.objects = LevelPlacedObjects(block);
    return in.Ok() && whole == h.objectCount ? LevelParseError::None : LevelParseError::Truncated;
}

} // namespace

LevelParseError ParseLevelHeader(std::span<const std::uint8_t> bytes, LevelFileHeader& out,
                                 std::size_t* headerSize)
{
    CByteReader in(bytes);
    LevelParseError error = ParseHeaderFrom(in, out);
    // Set even when the header is refused.
    if (headerSize)
        *headerSize = in.Position();
    return error;
}

LevelParseError ParseLevelFile(std::span<const std::uint8_t> bytes, LevelFileData& out)
{
    // Clears what an earlier parse left; after an error `out` may be partly filled.
    out = LevelFileData{};
    CByteReader in(bytes);
    LevelParseError error = ParseHeaderFrom(in, out.header);
    if (error == LevelParseError::None)
        error = CheckHeaderLimits(out.header);
    if (error == LevelParseError::None)
        error = ParseBody(in, out);
    return error;
}
