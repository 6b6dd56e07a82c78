/*
 * Fills a level's summary from the header alone: the file route reads a prefix long enough for the
 * longest header and hands it to the byte route, which parses, checks and copies it. Both empty
 * the fields first, so a failed read leaves no values from an earlier level.
 */
#include "core/level/LevelInfo.h"

#include "core/base/ByteIO.h"
#include "core/shell/GamePaths.h"

void CLevelInfo::Reset()
{
    m_levelName[0] = m_author[0] = m_otherInfo[0] = '\0';
    m_maxPlayers = m_version = m_mapWidth = m_mapHeight = m_tileWidth = m_tileHeight = 0;
    m_tilePictureCount = m_objectPictureCount = m_objectCount = m_timeStamp = 0;
}

bool CLevelInfo::ReadLevelHeader(const char* fileName)
{
    Reset();
    std::string path = fileName ? GameFilePath("Levels", fileName) : std::string();
    std::vector<std::uint8_t> bytes;
    if (path.empty() || !ReadFilePrefix(path, kLevelHeaderMaxBytes, bytes, kLevelFileMaxBytes))
        return false;
    return ReadLevelHeaderFromBytes(bytes);
}

bool CLevelInfo::ReadLevelHeaderFromBytes(std::span<const std::uint8_t> bytes)
{
    Reset();
    LevelFileHeader h;
    // ParseLevelHeader leaves counts unjudged, so the player count is tested here, before any
    // field is filled.
    if (ParseLevelHeader(bytes, h) != LevelParseError::None || h.maxPlayers != kLevelMaxPlayers)
        return false;
    CopyLevelTexts(h, m_levelName, m_author, m_otherInfo);
    m_maxPlayers = h.maxPlayers;
    m_version = h.version;
    m_mapWidth = h.mapWidth;
    m_mapHeight = h.mapHeight;
    m_tileWidth = h.tileWidth;
    m_tileHeight = h.tileHeight;
    m_tilePictureCount = h.tilePictureCount;
    m_objectPictureCount = h.objectPictureCount;
    m_objectCount = h.objectCount;
    m_timeStamp = h.timeStamp;
    return true;
}
