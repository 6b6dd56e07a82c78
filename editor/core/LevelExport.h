#pragma once

#include "core/TredlokEditorDoc.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The level check and the level-file writer behind the Export Level dialog. Only pictures that are
// loaded and used reach the file, numbered densely from 0; the tile map and the objects are
// renumbered to match and the positions converted to the form the file stores.
class CLevelExport
{
  public:
    explicit CLevelExport(const CTredlokEditorDoc& document);

    void BuildBackgroundRemap();
    void BuildObjectRemap();

    // Runs both remaps and the check and fills the result list. True when there is no error, so
    // the level may be written.
    bool CheckLevel();

    // Writes the level file with the tables of the last check: to a temporary file beside path,
    // renamed over path only when all of it was written. The result list then holds what went
    // wrong. True when every picture was copied and the file is in place; a picture that cannot
    // be read leaves a complete file with that picture missing (and, for an object picture, none
    // of its objects) and gives false.
    bool WriteLevelFile(const QString& path);

    const QStringList& Results() const { return m_results; }

    // Seconds since 1970-01-01 00:00 UTC for the file's time stamp; the system clock by default.
    std::function<std::uint32_t()> m_clock;

    // The tables of the last remap, as the writer uses them.
    int m_nUsedObjectPictureCount = 0;
    std::array<int, kMaxPictures> m_objectPictureMap{}; // file index -> document index, -1 where none
    std::vector<PlacedObject> m_exportObjects;          // stored positions, file indices, file order
    int m_nUsedBackgroundPictureCount = 0;
    std::array<int, kMaxPictures> m_backgroundPictureMap{};
    // [column][row] as the document's map: file tile index of each cell, -1 where none.
    std::unique_ptr<std::array<std::array<int, kMaxTiles>, kMaxTiles>> m_exportTileMap;

  private:
    int ExportCell(int x, int y) const
    {
        return (*m_exportTileMap)[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    }
    // Columns and rows of the document that the tables cover.
    int TilesWide() const;
    int TilesHigh() const;

    const CTredlokEditorDoc& m_document;
    QStringList m_results;
    bool m_bCheckPassed = false;
};

// The system clock as the level file stores it.
std::uint32_t CurrentExportTime();
