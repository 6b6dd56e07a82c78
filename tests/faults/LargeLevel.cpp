/*
 * Builds a big level in an editor document and writes it by the editor's own save and export, so
 * that equal inputs give equal bytes. WritePictures puts the bitmaps on disk, while BuildLevel
 * only records their paths, so both must get the same folder. Whatever would vary between two
 * writes, the id counter and the export time, is pinned by SaveDocument and ExportLevel.
 */
#include "LargeLevel.h"

#include "core/LevelExport.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QSaveFile>

namespace faults {

namespace {

constexpr int kTiles = 255; // the largest map the editor makes
constexpr int kTileSize = 47;
constexpr int kObjects = 30000;

struct Picture
{
    const char* file;
    int width;
    int height;
    unsigned rgb;
};
// BuildLevel picks these by position: the first two are tile pictures, the third is the object
// picture.
constexpr Picture kPictures[] = {
    {"pics/grass.bmp", kTileSize, kTileSize, 0x336633},
    {"pics/sand.bmp", kTileSize, kTileSize, 0x998855},
    {"pics/rock.bmp", 40, 30, 0x777777},
};

PictureEntry Entry(CLevelData& doc, const QString& folder, const Picture& picture)
{
    PictureEntry entry;
    entry.strTitle = QString::fromLatin1(picture.file).section('/', -1);
    entry.strPath = QDir(folder).filePath(QString::fromLatin1(picture.file));
    // Each call advances the document's counter, so the order of the Entry calls decides which
    // picture gets which id.
    entry.nId = static_cast<int>(doc.m_pIdCounter->Next());
    return entry;
}

} // namespace

bool WritePictures(const QString& folder)
{
    if (!QDir(folder).mkpath("pics"))
        return false;
    for (const Picture& picture : kPictures) {
        QImage image(picture.width, picture.height, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(picture.rgb));
        if (!image.save(QDir(folder).filePath(QString::fromLatin1(picture.file)), "BMP"))
            return false;
    }
    return true;
}

void BuildLevel(CTredlokEditorDoc& doc, int version, const QString& folder)
{
    doc.OnNewDocument();
    doc.m_strLevelName = "Version " + std::to_string(version);
    doc.m_strAuthor = "Fault Tests";
    doc.m_nTilesWide = kTiles;
    doc.m_nTilesHigh = kTiles;
    doc.m_nTileWidth = kTileSize;
    doc.m_nTileHeight = kTileSize;
    doc.m_bTileSideBySide = 0; // the map below, not one picture everywhere
    doc.m_backgroundPictures[0].FromEntry(Entry(doc, folder, kPictures[0]));
    doc.m_backgroundPictures[1].FromEntry(Entry(doc, folder, kPictures[1]));
    doc.m_nBackgroundPictureCount = 2;
    PictureEntry rock = Entry(doc, folder, kPictures[2]);
    rock.nTypeIndex = TypeIndexFromCode(kObjectStopsAll);
    doc.m_objectPictures[0].FromEntry(rock);
    doc.m_nObjectPictureCount = 1;
    // A checkerboard of the two tile pictures that the version flips: cell (0, 0) is 1 in version
    // 1 and 0 in version 2.
    for (int x = 0; x < kTiles; ++x)
        for (int y = 0; y < kTiles; ++y)
            doc.Cell(x, y) = (x + y + version) % 2;
    // Leaves room for the 40 by 30 rock at the far edges: 255 * 47 = 11985, so x stays below 11945
    // and y below 11955.
    const int width = kTiles * kTileSize - 40, height = kTiles * kTileSize - 30;
    for (int i = 0; i < kObjects + version * 1000; ++i)
        doc.m_placedObjects.push_front({QPoint((i * 37 * version) % width, (i * 53) % height), 0});
    // Zone 1 of version 1 gets x 160, y 100 and direction 5.
    for (int i = 0; i < kDropZoneCount; ++i)
        doc.m_dropZones[static_cast<std::size_t>(i)].Set(100 + 60 * i, 100 * version, (i * 4 + version) % 32);
}

bool SaveDocument(CTredlokEditorDoc& doc, const QString& path)
{
    // Saving stores the advanced id counter: put back, every save of the level is the same file.
    const std::uint32_t ids = doc.m_pIdCounter->m_nLastId;
    const bool saved = doc.OnSaveDocument(path);
    // Put back after a failed save too, so a retry starts from the same ids.
    doc.m_pIdCounter->Set(ids);
    return saved;
}

bool ExportLevel(const CTredlokEditorDoc& doc, const QString& path)
{
    CLevelExport level(doc);
    level.m_clock = [] { return kExportTime; };
    return level.CheckLevel() && level.WriteLevelFile(path);
}

} // namespace faults
