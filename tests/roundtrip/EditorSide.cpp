/*
 * Exports a document to a level file and describes what the game should find in it. The exporter
 * hands over its two picture maps, and the names, sizes, cells, objects and zones are read from
 * the document, so an export error shows as a difference instead of being copied into the
 * expectation. The export has to run first, because the object picture map sets the order of the
 * expected object pictures.
 */
#include "LevelFields.h"
#include "core/LevelExport.h"
#include "core/TredlokEditorDoc.h"

#include <algorithm>

namespace roundtrip {

void PrintTo(const LevelFields& f, std::ostream* os)
{
    *os << "{" << f.name << " by " << f.author << ", stamp " << f.stamp << ", " << f.mapWidth << "x"
        << f.mapHeight << " tiles of " << f.tileWidth << "x" << f.tileHeight << ", "
        << f.objectPictures.size() << " object pictures, " << f.objects.size() << " objects, "
        << f.zones.size() << " zones}";
}

// The vectors of `expected` are appended to, so it has to arrive empty.
bool ExportDocument(const CTredlokEditorDoc& doc, const QString& levelPath, std::uint32_t stamp,
                    LevelFields& expected, ExportMaps& maps, QString* why)
{
    CLevelExport exporter(doc);
    // A fixed clock makes the stamp a known value that can be compared like the other fields.
    exporter.m_clock = [stamp] { return stamp; };
    if (!exporter.CheckLevel() || !exporter.WriteLevelFile(levelPath)) {
        *why = exporter.Results().join(" / ");
        return false;
    }
    maps.tiles.assign(exporter.m_backgroundPictureMap.begin(),
                      exporter.m_backgroundPictureMap.begin() + exporter.m_nUsedBackgroundPictureCount);
    maps.objectPictures.assign(exporter.m_objectPictureMap.begin(),
                               exporter.m_objectPictureMap.begin() + exporter.m_nUsedObjectPictureCount);

    // What the designer sees, taken from the document alone.
    expected.name = doc.m_strLevelName;
    expected.author = doc.m_strAuthor;
    expected.otherInfo = doc.m_strOtherInfo;
    expected.stamp = stamp;
    expected.maxPlayers = doc.m_nMaxPlayers;
    expected.mapWidth = doc.m_nTilesWide;
    expected.mapHeight = doc.m_nTilesHigh;
    expected.tileWidth = doc.m_nTileWidth;
    expected.tileHeight = doc.m_nTileHeight;
    // Rows outside, columns inside, the order in which LoadInGame fills its cells. When the
    // side-by-side flag is set, each cell expects the one selected background, whatever Cell
    // holds.
    for (int y = 0; y < doc.m_nTilesHigh; ++y) {
        for (int x = 0; x < doc.m_nTilesWide; ++x)
            expected.cells.push_back(doc.m_bTileSideBySide ? doc.m_nSelBackground : doc.Cell(x, y));
    }
    for (int documentIndex : maps.objectPictures) {
        const CObjectPicture& picture = doc.m_objectPictures[std::size_t(documentIndex)];
        expected.objectPictures.push_back({documentIndex, picture.m_nType, picture.m_bBlackTransparent != 0,
                                           picture.m_pOlePicture->m_nWidth,
                                           picture.m_pOlePicture->m_nHeight});
    }
    // Objects whose picture index is past the count, or whose picture is not loaded, are not
    // expected in the file.
    for (const PlacedObject& placed : doc.m_placedObjects) {
        if (placed.nPicture < doc.m_nObjectPictureCount &&
            doc.m_objectPictures[std::size_t(placed.nPicture)].IsLoaded())
            expected.objects.push_back({placed.nPicture, placed.ptTopLeft.x(), placed.ptTopLeft.y()});
    }
    // Sorts by picture, then x, then y, so the list order does not matter; duplicates stay and
    // still count.
    std::sort(expected.objects.begin(), expected.objects.end());
    for (int i = 0; i < doc.m_nMaxPlayers; ++i) {
        const CDropZone& zone = doc.m_dropZones[std::size_t(i)];
        expected.zones.push_back({zone.GetX(), zone.GetY(), zone.GetDirection()});
    }
    return true;
}

} // namespace roundtrip
