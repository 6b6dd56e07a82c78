#pragma once

#include "base/LevelFileLayout.h"
#include "core/ByteArchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

// The level file as the game reads it, with every value already in the form it is stored in:
// drop zones and objects at their stored (shifted) positions, pictures as the bytes of their files.
struct LevelFileContent
{
    struct DropZone
    {
        std::uint8_t direction = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    struct ObjectPicture
    {
        std::uint8_t kind = 0;
        std::uint8_t transparent = 0;
        std::vector<std::uint8_t> bytes; // empty: the picture is missing
    };
    struct Object
    {
        std::uint16_t picture = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    // Its texts are single-byte, without their terminators; the version and the counts are not
    // read from here but written as the file's version and the sizes of the lists below.
    tredlok::LevelFileHeader header;
    std::vector<DropZone> dropZones;
    std::vector<std::vector<std::uint8_t>> tilePictures; // an empty one is missing
    std::vector<std::uint8_t> tileMap;                   // header.mapHeight rows of header.mapWidth cells
    std::vector<ObjectPicture> objectPictures;
    std::vector<Object> objects;
};

// Limits of the fields that hold lengths and counts; the name and author's without the terminator.
inline constexpr std::size_t kMaxLevelText = tredlok::kLevelNameField - 1;
inline constexpr std::size_t kMaxOtherInfo = 1024;
inline constexpr std::size_t kMaxLevelPictures = 255; // tile and object pictures each
inline constexpr std::size_t kMaxLevelObjects = 65535;

// Encodes the file. False, with nothing written, when a length or count does not fit its field or
// the tile map does not have mapWidth x mapHeight cells: nothing is ever stored wrapped.
bool EncodeLevelFile(const LevelFileContent& content, ByteWriter& out);

} // namespace editor
