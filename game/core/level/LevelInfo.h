#pragma once

#include "core/level/LevelFile.h"

#include <cstdint>

// The header of a level file, as the level dialogs and the host's choice of a level read it.
class CLevelInfo
{
  public:
    CLevelInfo() { Reset(); }

    void Reset();

    // Reads the header of Levels/<fileName> beside the program. False when the file cannot be
    // read, is no level file of a version this game reads, its texts are not terminated inside
    // their fields, or it is not a level for eight players. Only the header is read.
    bool ReadLevelHeader(const char* fileName);
    bool ReadLevelHeaderFromBytes(std::span<const std::uint8_t> bytes);

    const char* GetLevelName() const { return m_levelName; }
    const char* GetAuthor() const { return m_author; }
    const char* GetOtherInfo() const { return m_otherInfo; }
    std::uint32_t GetMaxPlayers() const { return m_maxPlayers; }
    std::uint32_t GetVersion() const { return m_version; }
    std::uint32_t GetMapWidth() const { return m_mapWidth; }
    std::uint32_t GetMapHeight() const { return m_mapHeight; }
    std::uint32_t GetTileWidth() const { return m_tileWidth; }
    std::uint32_t GetTileHeight() const { return m_tileHeight; }
    std::uint32_t GetTilePictureCount() const { return m_tilePictureCount; }
    std::uint32_t GetObjectPictureCount() const { return m_objectPictureCount; }
    std::uint32_t GetObjectCount() const { return m_objectCount; }
    std::uint32_t GetTimeStamp() const { return m_timeStamp; }

  private:
    char m_levelName[kLevelNameField];
    char m_author[kLevelAuthorField];
    char m_otherInfo[kLevelOtherInfoField];
    std::uint32_t m_maxPlayers;
    std::uint32_t m_version;
    std::uint32_t m_mapWidth;
    std::uint32_t m_mapHeight;
    std::uint32_t m_tileWidth;
    std::uint32_t m_tileHeight;
    std::uint32_t m_tilePictureCount;
    std::uint32_t m_objectPictureCount;
    std::uint32_t m_objectCount;
    std::uint32_t m_timeStamp;
};
