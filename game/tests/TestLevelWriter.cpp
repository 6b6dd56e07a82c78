/*
 * Builds small pictures and whole level files in memory for tests. The picture functions return
 * byte vectors that a TestLevel can hold, and Write puts its fields out in file order: header,
 * texts, sizes, counts, drop zones, tile pictures, map, object pictures, objects. Values are
 * written as set, without checks, so a test can also make a damaged file.
 */
#include "TestLevelWriter.h"

#include "core/base/ByteIO.h"

namespace test {

std::vector<std::uint8_t> FakePicture(int width, int height)
{
    CByteWriter out;
    out.Text("FAKE");
    out.U16(static_cast<std::uint16_t>(width));
    out.U16(static_cast<std::uint16_t>(height));
    return out.Take();
}

std::vector<std::uint8_t> BmpPicture(int width, int height, std::uint32_t rgb)
{
    // Bitmap rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and are stored as 12.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(height);
    CByteWriter out;
    out.Text("BM");
    // The pixels start after 54 bytes, 14 of file header and 40 of info header.
    out.U32(54 + pixelBytes);
    out.U32(0);
    out.U32(54);
    out.U32(40); // BITMAPINFOHEADER
    out.I32(width);
    out.I32(height);
    out.U16(1);
    out.U16(24);
    out.U32(0);
    out.U32(pixelBytes);
    out.I32(3780); // 96 dpi
    out.I32(3780);
    out.U32(0);
    out.U32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bitmaps store blue first, and blue is the low byte of rgb.
            out.U8(static_cast<std::uint8_t>(rgb));
            out.U8(static_cast<std::uint8_t>(rgb >> 8));
            out.U8(static_cast<std::uint8_t>(rgb >> 16));
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3; pad < rowBytes; ++pad)
            out.U8(0);
    }
    return out.Take();
}

std::vector<std::uint8_t> TextBytes(const std::string& text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

std::vector<std::uint8_t> TestLevel::Write() const
{
    CByteWriter out;
    out.Text(magic);
    out.U32(version);
    out.U32(stamp);
    out.U8(maxPlayers);
    // The length has one byte here, so a name beyond 255 bytes would not match its count.
    out.U8(static_cast<std::uint8_t>(name.size()));
    out.Bytes(name);
    out.U8(static_cast<std::uint8_t>(author.size()));
    out.Bytes(author);
    out.U16(static_cast<std::uint16_t>(otherInfo.size()));
    out.Bytes(otherInfo);
    out.U16(mapWidth);
    out.U16(mapHeight);
    out.U16(tileWidth);
    out.U16(tileHeight);
    out.U8(static_cast<std::uint8_t>(tilePictures.size()));
    // A test can set a count that differs from the pictures that follow.
    out.U16(objectPictureCount.value_or(static_cast<std::uint16_t>(objectPictures.size())));
    out.U16(static_cast<std::uint16_t>(objects.size()));
    for (int i = 0; i < maxPlayers; ++i) {
        // Players without a given zone get one 100 units apart in x, with a direction 4 higher
        // than the last.
        LevelDropZoneRecord zone{static_cast<std::uint8_t>(i * 4), 100 * i, 100};
        if (static_cast<std::size_t>(i) < dropZones.size())
            zone = dropZones[static_cast<std::size_t>(i)];
        out.U8(zone.direction);
        out.I32(zone.x);
        out.I32(zone.y);
    }
    for (const auto& picture : tilePictures) {
        out.U32(static_cast<std::uint32_t>(picture.size()));
        out.Bytes(picture);
    }
    std::vector<std::uint8_t> map = tileMap;
    // Fills the rest of the map as a checkerboard of 1 and 0 that starts with 1 at the top left. A
    // map that is already longer is written as it is.
    for (std::size_t i = map.size(); i < std::size_t{mapWidth} * mapHeight; ++i)
        map.push_back(static_cast<std::uint8_t>(1 - (i % mapWidth + i / mapWidth) % 2));
    out.Bytes(map);
    for (const auto& picture : objectPictures) {
        out.U32(static_cast<std::uint32_t>(picture.bytes.size()));
        // An empty picture is just a size of 0, without the kind and transparent bytes.
        if (!picture.bytes.empty()) {
            out.U8(picture.kind);
            out.U8(picture.transparent);
            out.Bytes(picture.bytes);
        }
    }
    for (const auto& object : objects) {
        out.U16(object.picture);
        out.I32(object.x);
        out.I32(object.y);
    }
    return out.Take();
}

} // namespace test
