#pragma once

#include "base/ByteOrder.h"
#include "base/LevelFileLayout.h"
#include "win/HResult.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The level file (".tredloklevel") as the editor exports it: little-endian, packed, magic "TREDLOK",
// then the header, drop zones, tile pictures, tile map, object pictures and placed objects. This is
// the format only; the world (CWorld) turns a parsed file into a level.

// The level file names' extension, compared byte for byte.
inline constexpr char kLevelFileExtension[] = ".tredloklevel";
inline constexpr std::size_t kLevelFileExtensionLength = sizeof kLevelFileExtension - 1;

// Writes `stem` followed by the extension and its zero byte into `to`. False, leaving `to` as it
// was, when that does not fit `size` bytes: a level name is refused, never cut. `stem` may lie at
// the start of `to`.
bool WriteLevelFileName(std::string_view stem, char* to, std::size_t size);

// The magic, the version, the header's fields and their text sizes are the stored layout the editor
// writes by.
using tredlok::IsLevelVersionAccepted;
using tredlok::kLevelAuthorField;
using tredlok::kLevelFileVersion;
using tredlok::kLevelMagic;
using tredlok::kLevelNameField;
using tredlok::kLevelOtherInfoField;
using tredlok::LevelFileHeader;

// Files from this version on store drop zones and objects by their editor-side corner.
inline constexpr std::uint32_t kLevelCentredPositionsVersion = 0x103;
inline constexpr int kLevelMaxPlayers = 8;
inline constexpr int kLevelMaxMapSize = 255;
inline constexpr int kLevelMaxPictures = 255;
inline constexpr int kLevelViewSize = 512; // the smallest level the view can show
inline constexpr int kDropZoneOffset = 26; // drop zones are stored 26 pixels up and left
inline constexpr int kDirectionCount = 32;

// The longest header a reader has to look at: fields 1 to 17 with every length at its maximum.
inline constexpr std::size_t kLevelHeaderMaxBytes = 7 + 4 + 4 + 1 + 1 + 255 + 1 + 255 + 2 + 65535 + 13;

// The largest level file the format can describe: the largest header, eight drop zones, 255 tile
// and 255 object pictures each of the most bytes its 32-bit length can state, the 255 x 255 map
// and 65535 placed objects. A larger file is no level and is refused before it is read.
inline constexpr std::uint64_t kLevelPictureMaxBytes = 0xFFFFFFFF;
inline constexpr std::uint64_t kLevelFileMaxBytes =
    7 + 4 + 4 + 1 + (1 + kLevelNameField) + (1 + kLevelAuthorField) + (2 + kLevelOtherInfoField) + 13 +
    kLevelMaxPlayers * 9 + 255 * (4 + kLevelPictureMaxBytes) + kLevelMaxMapSize * kLevelMaxMapSize +
    kLevelMaxPictures * (4 + 2 + kLevelPictureMaxBytes) + 65535 * 10;

// Positions as the file stores them; CWorld converts them by the file's version.
struct LevelDropZoneRecord
{
    std::uint8_t direction = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct LevelObjectPictureRecord
{
    std::uint8_t kind = 0;
    std::uint8_t transparent = 0;
    std::span<const std::uint8_t> bytes; // empty: the picture is missing
};

struct LevelPlacedObjectRecord
{
    std::uint16_t picture = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The placed objects' block as it lies in the parsed buffer, ten bytes a record: a level holds up
// to 65535 of them, and a reader takes each once, straight from the file's bytes.
class LevelPlacedObjects
{
  public:
    static constexpr std::size_t kRecordBytes = 10;

    LevelPlacedObjects() = default;
    // Whole records only; bytes past the last whole record are not looked at.
    explicit LevelPlacedObjects(std::span<const std::uint8_t> block) : m_block(block) {}

    std::size_t size() const { return m_block.size() / kRecordBytes; }
    bool empty() const { return size() == 0; }
    // Record i, 0 <= i < size().
    LevelPlacedObjectRecord operator[](std::size_t i) const
    {
        const std::uint8_t* p = m_block.data() + i * kRecordBytes;
        return {tredlok::ReadU16(p), tredlok::ReadI32(p + 2), tredlok::ReadI32(p + 6)};
    }

  private:
    std::span<const std::uint8_t> m_block;
};

// A whole level file, checked. Picture bytes, the tile map and the placed objects point into the
// buffer that was parsed.
struct LevelFileData
{
    LevelFileHeader header;
    std::vector<LevelDropZoneRecord> dropZones;
    std::vector<std::span<const std::uint8_t>> tilePictures; // empty span: missing
    std::span<const std::uint8_t> tileMap;                   // row after row: [y * mapWidth + x]
    std::vector<LevelObjectPictureRecord> objectPictures;
    LevelPlacedObjects objects;
};

enum class LevelParseError {
    None,
    Truncated, // the file ends inside a field or a picture block
    BadMagic,
    BadVersion,
    BadText,          // a text without its zero byte, or longer than its field
    BadPlayerCount,   // no drop zone, or more than eight
    BadMapSize,       // 0 or above 255 tiles
    BadTileSize,      // 0 pixels
    LevelTooSmall,    // smaller than the 512 x 512 view
    TooManyPictures,  // more than 255 object pictures
    BadDirection,     // a drop zone's start direction above 31
    BadTileIndex,     // a tile map byte at or above the tile picture count
    BadObjectPicture, // a placed object's picture index at or above the object picture count
};

// The header's texts into the fixed fields of the world and the header record.
void CopyLevelTexts(const LevelFileHeader& header, char (&name)[kLevelNameField],
                    char (&author)[kLevelAuthorField], char (&otherInfo)[kLevelOtherInfoField]);

// Fields 1 to 17, with the checks every reader makes: magic, version, and texts that end with their
// zero byte inside their fields. Sizes and counts are not judged here.
LevelParseError ParseLevelHeader(std::span<const std::uint8_t> bytes, LevelFileHeader& out,
                                 std::size_t* headerSize = nullptr);

// The whole file, with every check the world needs before it takes a level: the header's, then the
// limits of the world's arrays and of the view. Bytes after the placed objects are ignored.
LevelParseError ParseLevelFile(std::span<const std::uint8_t> bytes, LevelFileData& out);
