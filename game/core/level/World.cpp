#include "core/level/World.h"

#include "core/base/ByteIO.h"
#include "core/level/WorldSprites.h"
#include "core/shell/GamePaths.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// A stored position plus its correction, refused when the sum leaves the 32-bit range.
bool Shift(std::int32_t stored, std::int32_t by, std::int32_t& out)
{
    return !__builtin_add_overflow(stored, by, &out);
}

} // namespace

CWorld::CWorld() : m_ownSprites(std::make_unique<CWorldSprites>())
{
    m_sprites = m_ownSprites.get();
    UnloadLevel();
}

void CWorld::SetSpriteMaker(CSpriteMaker* maker)
{
    UnloadLevel();
    m_sprites = maker ? maker : m_ownSprites.get();
}

const Sprite* CWorld::GetAnimationSprite(int i) const
{
    return m_ownSprites->GetSprite({SpriteSet::Animation, i});
}

CWorld::~CWorld()
{
    UnloadLevel();
}

std::uint32_t CWorld::GetTile(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_mapWidth || y >= m_mapHeight)
        return 0;
    return m_tileMap[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_mapWidth) +
                     static_cast<std::size_t>(x)];
}

const WorldObject& CWorld::GetObject(int i) const
{
    static const WorldObject none;
    return i >= 0 && i < m_objectCount ? m_objects[static_cast<std::size_t>(i)] : none;
}

const WorldObjectPicture& CWorld::GetObjectPicture(int i) const
{
    static const WorldObjectPicture none;
    return i >= 0 && i < kLevelMaxPictures ? m_objectPictures[static_cast<std::size_t>(i)] : none;
}

const WorldDropZone& CWorld::GetDropZone(int i) const
{
    static const WorldDropZone none;
    return i >= 0 && i < kLevelMaxPlayers ? m_dropZones[static_cast<std::size_t>(i)] : none;
}

void CWorld::UnloadLevel()
{
    m_loaded = false;
    m_levelName[0] = m_author[0] = m_otherInfo[0] = '\0';
    for (int i = 0; i < kLevelMaxPictures; ++i) {
        if (m_tileHasSurface[i])
            m_sprites->ReleaseSpriteSurface({SpriteSet::Tile, i});
        m_tileHasSurface[i] = false;
    }
    m_dropZoneCount = m_tilePictureCount = 0;
    m_mapWidth = m_mapHeight = m_tileWidth = m_tileHeight = 0;
    m_levelWidth = m_levelHeight = 0;
    for (int i = 0; i < kLevelMaxPictures; ++i) {
        if (m_objectPictures[i].hasSurface)
            m_sprites->ReleaseSpriteSurface({SpriteSet::ObjectPicture, i});
        m_objectPictures[i] = WorldObjectPicture{};
    }
    m_objects.clear();
    m_objectGrid.Clear();
    m_objectReach = {};
    m_objectPictureCount = m_objectCount = 0;
    m_dropZones.fill(WorldDropZone{});
    m_levelDrawn = false;
    SetViewOrigin(0, 0);
}

HRESULT CWorld::LoadLevel(const char* fileName)
{
    std::string path = fileName ? GameFilePath("Levels", fileName) : std::string();
    std::vector<std::uint8_t> bytes;
    if (path.empty() || !ReadWholeFile(path, bytes, kLevelFileMaxBytes))
        return E_FAIL;
    return LoadLevelFromBytes(bytes);
}

HRESULT CWorld::LoadLevelFromBytes(std::span<const std::uint8_t> bytes)
{
    // A file that is not a level of a version this game reads changes nothing: the level loaded
    // before keeps its stamp and version.
    LevelFileHeader header;
    LevelParseError early = ParseLevelHeader(bytes, header);
    if (early == LevelParseError::BadMagic || early == LevelParseError::BadVersion ||
        (early == LevelParseError::Truncated && bytes.size() < sizeof kLevelMagic + 4))
        return E_FAIL;

    LevelFileData file;
    HRESULT hr = ParseLevelFile(bytes, file) == LevelParseError::None ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        hr = TakeLevel(file);
    if (FAILED(hr))
        UnloadLevel();
    return hr;
}

HRESULT CWorld::TakeLevel(const LevelFileData& file)
{
    UnloadLevel();
    const LevelFileHeader& h = file.header;
    const bool centred = h.version >= kLevelCentredPositionsVersion;

    m_dropZoneCount = h.maxPlayers;
    CopyLevelTexts(h, m_levelName, m_author, m_otherInfo);
    m_mapWidth = h.mapWidth;
    m_mapHeight = h.mapHeight;
    m_tileWidth = h.tileWidth;
    m_tileHeight = h.tileHeight;
    m_tilePictureCount = h.tilePictureCount;
    m_objectPictureCount = h.objectPictureCount;

    const std::int32_t zoneShift = centred ? kDropZoneOffset : 0;
    for (std::size_t i = 0; i < file.dropZones.size(); ++i) {
        const LevelDropZoneRecord& stored = file.dropZones[i];
        WorldDropZone& zone = m_dropZones[i];
        zone.direction = stored.direction;
        if (!Shift(stored.x, zoneShift, zone.x) || !Shift(stored.y, zoneShift, zone.y))
            return E_FAIL;
    }

    for (int i = 0; i < m_tilePictureCount; ++i) {
        SpriteId id{SpriteSet::Tile, i};
        m_sprites->DecodePicture(id, file.tilePictures[static_cast<std::size_t>(i)]);
        HRESULT hr = m_sprites->CreateSpriteSurface(id, m_tileWidth, m_tileHeight);
        if (FAILED(hr))
            return hr;
        m_tileHasSurface[static_cast<std::size_t>(i)] = true;
    }

    m_tileMap.assign(file.tileMap.begin(), file.tileMap.end());

    for (int i = 0; i < m_objectPictureCount; ++i) {
        const LevelObjectPictureRecord& stored = file.objectPictures[static_cast<std::size_t>(i)];
        WorldObjectPicture& picture = m_objectPictures[static_cast<std::size_t>(i)];
        SpriteId id{SpriteSet::ObjectPicture, i};
        // A missing picture keeps nothing of the level loaded before it.
        picture.size = m_sprites->DecodePicture(id, stored.bytes);
        if (stored.bytes.empty())
            continue;
        picture.kind = stored.kind;
        picture.blitFlags = stored.transparent != 0 ? kBlitKeySrc : 0;
        if (picture.size.width <= 0 || picture.size.height <= 0)
            return DDERR_INVALIDPARAMS; // what making a surface of a picture that did not decode gives
        HRESULT hr = m_sprites->CreateSpriteSurface(id, picture.size.width, picture.size.height);
        if (FAILED(hr))
            return hr;
        picture.hasSurface = true;
    }

    if (HRESULT hr = TakeObjects(file.objects, centred); FAILED(hr))
        return hr;

    m_levelWidth = m_mapWidth * m_tileWidth;
    m_levelHeight = m_mapHeight * m_tileHeight;
    m_levelStamp = h.timeStamp;
    m_fileVersion = h.version;
    m_loaded = true;
    return S_OK;
}

HRESULT CWorld::TakeObjects(const LevelPlacedObjects& stored, bool centred)
{
    // Pictures that decoded have a positive size and missing ones none, so every shift is at least
    // 0 and a corner can only overflow upwards: the farthest corners tell whether one did.
    std::array<std::int32_t, kLevelMaxPictures> shiftX{}, shiftY{};
    for (std::size_t i = 0; centred && i < std::size_t(m_objectPictureCount); ++i) {
        shiftX[i] = std::max(m_objectPictures[i].size.width / 2, 0);
        shiftY[i] = std::max(m_objectPictures[i].size.height / 2, 0);
    }
    // Each record is read once: its corner moved by its picture's half size where the file stores
    // centres, and its picture marked as in use. The parse checked every picture index.
    const std::size_t count = stored.size();
    // Marks as words, not bytes: a byte store may alias anything and would reload the walk's
    // pointers at every record.
    std::array<std::uint32_t, kLevelMaxPictures> placed{};
    std::int64_t farX = std::numeric_limits<std::int64_t>::min();
    std::int64_t farY = farX;
    m_objects.resize(count);
    WorldObject* objects = m_objects.data();
    // The grid covers the level; the few corners past it are filed at its edges.
    const CObjectGrid::Filing filing =
        m_objectGrid.Begin(count, {m_mapWidth * m_tileWidth - 1, m_mapHeight * m_tileHeight - 1});
    for (std::size_t i = 0; i < count; ++i) {
        const LevelPlacedObjectRecord record = stored[i];
        const std::int64_t x = std::int64_t{record.x} + shiftX[record.picture];
        const std::int64_t y = std::int64_t{record.y} + shiftY[record.picture];
        farX = std::max(farX, x);
        farY = std::max(farY, y);
        WorldObject& object = objects[i];
        object.x = static_cast<std::int32_t>(x);
        object.y = static_cast<std::int32_t>(y);
        object.picture = record.picture;
        placed[record.picture] = 1;
        filing.Place(i, {object.x, object.y});
    }
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (farX > kLargest || farY > kLargest)
        return E_FAIL;
    m_objectGrid.Finish();
    m_objectCount = static_cast<int>(count);
    // The reach is that of the largest picture in use, found among the pictures rather than once
    // per object.
    m_objectReach = {};
    for (std::size_t p = 0; p < placed.size(); ++p) {
        if (placed[p] == 0)
            continue;
        m_objectReach.width = std::max(m_objectReach.width, m_objectPictures[p].size.width);
        m_objectReach.height = std::max(m_objectReach.height, m_objectPictures[p].size.height);
    }
    return S_OK;
}
