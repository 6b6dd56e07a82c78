/*
 * Turns a LevelFileContent into the bytes of a level file, appended to whatever the caller's
 * ByteWriter already holds. Fits tests every length and count first; then the parts go out in one
 * fixed order: header, drop zones, tile pictures, tile map, object pictures, objects. As the test
 * comes before the first write, the narrowing casts after it lose nothing and a refusal leaves the
 * writer untouched.
 */
#include "core/LevelFileWriter.h"

#include "base/ByteOrder.h"

#include <limits>

namespace editor {

namespace {

// The tile map must match exactly, not just be large enough: a 3 x 2 map needs 6 cells, and 5 or 7
// are refused. Both sides are widened before multiplying, so the product cannot wrap in the
// header's narrower type.
bool Fits(const LevelFileContent& c)
{
    const auto u32Max = std::numeric_limits<std::uint32_t>::max();
    const tredlok::LevelFileHeader& h = c.header;
    bool ok = h.name.size() <= kMaxLevelText && h.author.size() <= kMaxLevelText &&
              h.otherInfo.size() <= kMaxOtherInfo && c.dropZones.size() <= 255 &&
              c.tilePictures.size() <= kMaxLevelPictures && c.objectPictures.size() <= kMaxLevelPictures &&
              c.objects.size() <= kMaxLevelObjects &&
              c.tileMap.size() == std::size_t{h.mapWidth} * std::size_t{h.mapHeight};
    for (const auto& bytes : c.tilePictures)
        ok = ok && bytes.size() <= u32Max;
    for (const auto& picture : c.objectPictures)
        ok = ok && picture.bytes.size() <= u32Max;
    return ok;
}

} // namespace

bool EncodeLevelFile(const LevelFileContent& c, ByteWriter& out)
{
    if (!Fits(c))
        return false;
    // Room for the whole file at once: a level of thousands of objects and hundreds of pictures is
    // a megabyte or more, which growing step by step would copy over and over.
    std::size_t size = 64 + c.header.name.size() + c.header.author.size() + c.header.otherInfo.size() +
                       c.dropZones.size() * 9 + c.tileMap.size() + c.objects.size() * 10;
    // Each picture has a 4-byte length before it, and an object picture 2 more bytes for kind and
    // transparent.
    for (const auto& bytes : c.tilePictures)
        size += 4 + bytes.size();
    for (const auto& picture : c.objectPictures)
        size += 6 + picture.bytes.size();
    out.Reserve(out.Data().size() + size);
    // A copy, since the counts are taken from the lists and the caller's header stays as it is.
    tredlok::LevelFileHeader header = c.header;
    header.version = tredlok::kLevelFileVersion;
    header.maxPlayers = static_cast<std::uint8_t>(c.dropZones.size());
    header.tilePictureCount = static_cast<std::uint8_t>(c.tilePictures.size());
    header.objectPictureCount = static_cast<std::uint16_t>(c.objectPictures.size());
    header.objectCount = static_cast<std::uint16_t>(c.objects.size());
    tredlok::WriteLevelHeader(out, header);
    for (const auto& zone : c.dropZones) {
        out.U8(zone.direction);
        out.I32(zone.x);
        out.I32(zone.y);
    }
    for (const auto& bytes : c.tilePictures) {
        // A missing picture still writes its length, 0, so the pictures after it keep their
        // numbers.
        out.U32(static_cast<std::uint32_t>(bytes.size()));
        out.Bytes(bytes.data(), bytes.size());
    }
    out.Bytes(c.tileMap.data(), c.tileMap.size());
    for (const auto& picture : c.objectPictures) {
        out.U32(static_cast<std::uint32_t>(picture.bytes.size()));
        if (picture.bytes.empty())
            continue;
        out.U8(picture.kind);
        out.U8(picture.transparent);
        out.Bytes(picture.bytes.data(), picture.bytes.size());
    }
    // Up to 65535 records of ten bytes: laid out in one block and written at once.
    std::vector<std::uint8_t> objects(c.objects.size() * 10);
    std::uint8_t* at = objects.data();
    for (const auto& object : c.objects) {
        // Offsets within a record: picture at 0 (2 bytes), x at 2 and y at 6 (4 bytes each). The
        // casts keep a negative position's bits, so -1 is stored as 0xFFFFFFFF.
        tredlok::WriteU16(at, object.picture);
        tredlok::WriteU32(at + 2, static_cast<std::uint32_t>(object.x));
        tredlok::WriteU32(at + 6, static_cast<std::uint32_t>(object.y));
        at += 10;
    }
    out.Bytes(objects.data(), objects.size());
    return true;
}

} // namespace editor
