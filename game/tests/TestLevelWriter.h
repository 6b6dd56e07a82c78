#pragma once

#include "core/level/LevelFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

// The bytes of a picture the fake sprite maker decodes: "FAKE", u16 width, u16 height.
std::vector<std::uint8_t> FakePicture(int width, int height);

// A complete 24-bit BMP file of one colour (0xRRGGBB), which the platform's picture library decodes.
std::vector<std::uint8_t> BmpPicture(int width, int height, std::uint32_t rgb);

// A text field's bytes with its zero byte, as the exporter writes it.
std::vector<std::uint8_t> TextBytes(const std::string& text);

// A level file, written field by field the way the editor's export lays it out. The defaults make
// a small valid level: 8 x 8 tiles of 64 pixels, two tile pictures, one object picture of 40 x 30
// and one placed object. Tests change fields, including to values the exporter never writes.
struct TestLevel
{
    std::string magic = "TREDLOK";
    std::uint32_t version = 0x103;
    std::uint32_t stamp = 1234;
    std::uint8_t maxPlayers = 8;
    std::vector<std::uint8_t> name = TextBytes("Test Level");
    std::vector<std::uint8_t> author = TextBytes("Tester");
    std::vector<std::uint8_t> otherInfo = TextBytes("Line one\r\nLine two");
    std::uint16_t mapWidth = 8;
    std::uint16_t mapHeight = 8;
    std::uint16_t tileWidth = 64;
    std::uint16_t tileHeight = 64;
    std::vector<LevelDropZoneRecord> dropZones; // padded with zones at (100 i, 100) to maxPlayers
    std::vector<std::vector<std::uint8_t>> tilePictures = {FakePicture(64, 64), FakePicture(64, 64)};
    std::vector<std::uint8_t> tileMap; // empty: every cell 1 - (x + y) % 2, filled to the map size
    struct ObjectPicture
    {
        std::uint8_t kind = 3;
        std::uint8_t transparent = 1;
        std::vector<std::uint8_t> bytes = FakePicture(40, 30);
    };
    std::vector<ObjectPicture> objectPictures = {ObjectPicture{}};
    std::optional<std::uint16_t> objectPictureCount; // written instead of the real count
    std::vector<LevelPlacedObjectRecord> objects = {{0, 100, 200}};

    std::vector<std::uint8_t> Write() const;
};

} // namespace test
