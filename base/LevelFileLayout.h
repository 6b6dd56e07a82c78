#pragma once

#include "base/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The start of a level file (".tredloklevel") as the editor writes it and the game reads it: the magic
// "TREDLOK", then the header's fields, little-endian and packed. Both programs read and write it
// through these two functions, so the layout is stated once.
namespace tredlok {

inline constexpr char kLevelMagic[7] = {'T', 'R', 'E', 'D', 'L', 'O', 'K'};
inline constexpr std::uint32_t kLevelFileVersion = 0x103;

// The sizes of the header's text fields, zero byte included; a stored text's length counts it too.
inline constexpr std::size_t kLevelNameField = 255;
inline constexpr std::size_t kLevelAuthorField = 255;
inline constexpr std::size_t kLevelOtherInfoField = 1026;

bool IsLevelVersionAccepted(std::uint32_t version);

// Fields 1 to 17 in their stored order. Texts are the bytes before their zero byte (Windows-1252).
struct LevelFileHeader
{
    std::uint32_t version = 0;
    std::uint32_t timeStamp = 0;
    std::uint8_t maxPlayers = 0; // the drop zones that follow the header
    std::string name;
    std::string author;
    std::string otherInfo;
    std::uint16_t mapWidth = 0;
    std::uint16_t mapHeight = 0;
    std::uint16_t tileWidth = 0;
    std::uint16_t tileHeight = 0;
    std::uint8_t tilePictureCount = 0;
    std::uint16_t objectPictureCount = 0;
    std::uint16_t objectCount = 0;
};

enum class LevelHeaderError {
    None,
    Truncated, // the bytes end inside the header
    BadMagic,
    BadVersion, // not a version IsLevelVersionAccepted takes
    BadText,    // a text without its zero byte, or longer than its field
};

// Reads the header from the reader's position, checking the magic, the version and that each text
// ends with its zero byte inside its field. Sizes and counts are not judged here.
LevelHeaderError ReadLevelHeader(ByteReader& in, LevelFileHeader& out);

// Writes the magic and the header, each text with its length and zero byte. The caller makes sure
// that the name and author are shorter than 255 bytes and the other information than 65535.
void WriteLevelHeader(ByteWriter& out, const LevelFileHeader& header);

} // namespace tredlok
