#pragma once

#include "core/Records.h"

namespace editor {
class ArchiveReader;
}

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

// Limits of the level that the document's records and files share.
constexpr int kMaxPictures = 255; // background and object pictures each
constexpr int kMaxTiles = 255;    // tiles across and down
constexpr int kDropZoneCount = 8;
constexpr int kEmptyCell = -1;

// Everything a document file holds: the whole level and every editing option. Texts are single-byte
// (Windows-1252) as the files store them; picture paths are full '/'-separated paths.
struct CLevelData
{
    using TileMap = std::array<std::array<int, kMaxTiles>, kMaxTiles>;

    CLevelData();
    // The defaults on a tile map whose cells are left as they are, for a reader that writes
    // every one of them.
    explicit CLevelData(std::unique_ptr<TileMap> cells);
    virtual ~CLevelData();
    CLevelData(CLevelData&&) noexcept;
    CLevelData& operator=(CLevelData&&) noexcept;

    int m_bShowBackground = 1;
    int m_bShowObjects = 1;
    int m_bShowDropZones = 1;
    std::string m_strAuthor = "Author Name";
    std::string m_strLevelName = "Level Name";
    std::string m_strOtherInfo;
    int m_nMaxPlayers = kDropZoneCount;
    std::uint32_t m_dwReserved = 0;
    int m_nSelBackground = -1;
    int m_nSelObject = -1;
    int m_nSelDropZone = -1;
    int m_nTool = 0; // 0 background, 1 objects, 2 drop zones
    int m_nRasterWidth = 52;
    int m_nRasterHeight = 52;
    int m_bSnapToRaster = 1;
    int m_bObjectsUseFrame = 1;
    int m_bObjectsFrameFollow = 1;
    int m_bObjectsRasterDots = 1;
    int m_nObjectsRasterColor = 1; // red
    int m_bBackgroundUseFrame = 1;
    int m_bBackgroundFrameFollow = 1;
    int m_bBackgroundRasterDots = 1;
    int m_nBackgroundRasterColor = 3; // blue
    int m_bTileSideBySide = 1;
    int m_nTilesWide = 25;
    int m_nTilesHigh = 25;
    int m_nTileWidth = 50;
    int m_nTileHeight = 50;
    int m_nObjectPictureCount = 0;
    std::array<CDropZone, kDropZoneCount> m_dropZones;
    std::array<CObjectPicture, kMaxPictures> m_objectPictures;
    PlacedObjectList m_placedObjects; // a new object goes to the head
    int m_nBackgroundPictureCount = 0;
    std::array<CTile, kMaxPictures> m_backgroundPictures;
    // Indexed [column][row]; kEmptyCell or a background picture index. Cells outside the
    // background size are kept for when it grows again.
    std::unique_ptr<TileMap> m_tileMap;
    std::unique_ptr<CIdCounter> m_pIdCounter;

    int& Cell(int x, int y) { return (*m_tileMap)[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]; }
    int Cell(int x, int y) const
    {
        return (*m_tileMap)[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    }
    void FillTileMap(int value);

    QSize GetLevelSize() const;
    // (1, 1) for an index outside the object pictures in use or a picture that is not loaded.
    QSize GetObjectPictureSize(int index) const;
    QRect GetTileRect(int column, int row, QPoint scroll) const;
    QRect GetObjectRect(int x, int y, int index, QPoint scroll) const;
    // area 1: the zone's 104 x 104 area; any other value: its 52 x 52 square.
    QRect GetDropZoneRect(int x, int y, int area, QPoint scroll) const;
};

// The level document: one object for the whole run, reused for every new or opened document.
// Holds no window: the frame installs the two hooks below.
class CTredlokEditorDoc : public CLevelData
{
  public:
    static constexpr std::uint32_t kFileVersion = 0x103;

    CTredlokEditorDoc();

    // File/New: every field to its default but the tool, which is kept.
    bool OnNewDocument();

    // File/Open. A file that cannot be read leaves the document as it was; a file that is not a
    // document leaves a new document and shows "Unexpected file format."; an empty file opens as a
    // new document of that name.
    bool OnOpenDocument(const QString& path);

    // File/Save and Save As: writes a temporary file beside path and renames it over path, so a
    // failed save leaves the old file whole.
    bool OnSaveDocument(const QString& path);

    // The document file's bytes. Storing advances the id counter; `folder` is the folder of the
    // file, against which picture paths are made relative.
    std::vector<std::uint8_t> SaveToBytes(const QString& folder);
    // Reads a whole document file into this document; on a bad file throws editor::BadFormat and
    // leaves the document untouched.
    void LoadFromBytes(const std::uint8_t* data, std::size_t size, const QString& folder);
    void LoadFrom(editor::ArchiveReader& in, const QString& folder);

    // Level/Reset all to Default and Level/Clear All once the user has said Yes.
    void OnResetAllToDefault();
    void OnClearAll();

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    const QString& GetPathName() const { return m_strPathName; }
    void SetPathName(const QString& path) { m_strPathName = path; }

    // Refills the tool bar's item list for the current tool and makes the selection valid.
    std::function<void()> m_updateItemCombo;
    // Redraws every view of the document.
    std::function<void()> m_updateAllViews;

    // Every editing command that changes the level ends here.
    void UpdateAllViewsAndModify();

  private:
    void ResetOptions();

    // Nodes of a list of objects and a tile map that no document shows any longer, for the next
    // open to fill: at most as many nodes as a level holds objects, so a giant document's list is
    // not kept after it.
    static constexpr std::size_t kSpareObjects = 65535;
    PlacedObjectList m_spareObjects;
    std::unique_ptr<TileMap> m_spareTileMap;

    QString m_strPathName;
    bool m_bModified = false;
};

// Position arithmetic that cannot overflow: the result is clamped to int.
int ClampToInt(std::int64_t value);
