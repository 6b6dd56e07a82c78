/*
 * Checks the document's state and geometry apart from its file format: the defaults of a new
 * level, the rectangles of tiles, zones and objects, and the two commands that reset options or
 * empty the level. ExpectNewLevel is the shared definition of a new level, used for a document
 * just constructed and for one that had content before OnNewDocument. Callbacks set on the
 * document count redraws and list refreshes.
 */
#include "EditorTestSupport.h"

namespace {

using editor::test::EditorTest;
using editor::test::WriteBmp;

// Leaves the tool and the raster to the callers, as the tool survives OnNewDocument and so has no
// fixed value here. The size of 1250 is 25 tiles of 50.
void ExpectNewLevel(const CTredlokEditorDoc& doc)
{
    EXPECT_EQ(doc.m_nSelBackground, -1);
    EXPECT_EQ(doc.m_nSelObject, -1);
    EXPECT_EQ(doc.m_nSelDropZone, -1);
    EXPECT_EQ(doc.GetLevelSize(), QSize(1250, 1250));
    EXPECT_EQ(doc.m_nBackgroundPictureCount, 0);
    EXPECT_EQ(doc.m_nObjectPictureCount, 0);
    EXPECT_TRUE(doc.m_placedObjects.empty());
    EXPECT_EQ(doc.m_strAuthor, "Author Name");
    EXPECT_EQ(doc.m_strLevelName, "Level Name");
    EXPECT_EQ(doc.m_strOtherInfo, "");
    EXPECT_EQ(doc.m_nMaxPlayers, 8);
    EXPECT_EQ(doc.m_pIdCounter->m_nLastId, 0u);
    for (const CDropZone& zone : doc.m_dropZones) {
        EXPECT_FALSE(zone.IsSet());
        EXPECT_EQ(zone.GetPosition(), QPoint(0, 0));
        EXPECT_EQ(zone.GetDirection(), 0);
    }
    // Goes over the whole map and not just the 25 x 25 level, since old cells outside it would
    // otherwise go unnoticed. ASSERT_EQ stops at the first wrong cell instead of reporting
    // thousands.
    for (int x = 0; x < kMaxTiles; ++x) {
        for (int y = 0; y < kMaxTiles; ++y)
            ASSERT_EQ(doc.Cell(x, y), kEmptyCell) << x << "," << y;
    }
}

TEST(Document, StartsWithTheDefaults)
{
    CTredlokEditorDoc doc;
    ExpectNewLevel(doc);
    EXPECT_EQ(doc.m_nTool, 0);
    EXPECT_EQ(doc.m_nRasterWidth, 52);
    EXPECT_EQ(doc.m_nRasterHeight, 52);
    EXPECT_EQ(doc.m_nObjectsRasterColor, 1);
    EXPECT_EQ(doc.m_nBackgroundRasterColor, 3);
    EXPECT_EQ(doc.m_bTileSideBySide, 1);
    EXPECT_EQ(doc.m_dwReserved, 0u);
    EXPECT_FALSE(doc.IsModified());
}

using NewDocument = EditorTest;

TEST_F(NewDocument, ClearsEverythingButTheTool)
{
    CTredlokEditorDoc doc;
    int comboUpdates = 0;
    doc.m_updateItemCombo = [&] { ++comboUpdates; };
    WriteBmp(Path("a.bmp"), 20, 20);
    AddBackground(doc, Path("a.bmp"));
    AddObject(doc, Path("a.bmp"));
    doc.m_placedObjects.push_front({QPoint(5, 5), 0});
    // Outside the level's own tiles, so clearing has to cover the whole map.
    doc.Cell(200, 200) = 0;
    doc.m_dropZones[3].Set(1, 2, 3);
    doc.m_nTool = 2;
    doc.m_nSelBackground = 0;
    doc.m_nTilesWide = 40;
    doc.m_strLevelName = "Mine";
    doc.m_nRasterWidth = 9;
    doc.SetModifiedFlag();

    EXPECT_TRUE(doc.OnNewDocument());
    ExpectNewLevel(doc);
    EXPECT_EQ(doc.m_nTool, 2);
    EXPECT_EQ(doc.m_nRasterWidth, 52);
    EXPECT_EQ(comboUpdates, 1);
    EXPECT_FALSE(doc.IsModified());
    // The old pictures are let go rather than left behind the counts.
    EXPECT_FALSE(doc.m_backgroundPictures[0].IsLoaded());
    EXPECT_FALSE(doc.m_objectPictures[0].IsLoaded());
}

TEST(DocumentGeometry, RectanglesOfTilesZonesAndObjects)
{
    CTredlokEditorDoc doc;
    EXPECT_EQ(doc.GetTileRect(3, 2, QPoint(0, 0)), QRect(QPoint(150, 100), QSize(50, 50)));
    // The offset is taken off the position, 100 - 10 and 40 - 10. With 1 as third argument the
    // size doubles to 104 around the same centre, so the corner moves by 26, from (90, 30) to (64,
    // 4).
    EXPECT_EQ(doc.GetDropZoneRect(100, 40, 0, QPoint(10, 10)), QRect(QPoint(90, 30), QSize(52, 52)));
    EXPECT_EQ(doc.GetDropZoneRect(100, 40, 1, QPoint(10, 10)), QRect(QPoint(64, 4), QSize(104, 104)));
    EXPECT_EQ(doc.GetDropZoneRect(100, 40, 2, QPoint(10, 10)), QRect(QPoint(90, 30), QSize(52, 52)));
    EXPECT_EQ(doc.GetObjectRect(7, 9, 0, QPoint(2, 3)), QRect(QPoint(5, 6), QSize(1, 1)));
    // Far corners clamp instead of wrapping.
    EXPECT_EQ(doc.GetObjectRect(INT32_MIN, 0, 0, QPoint(5, 0)).left(), INT32_MIN);
}

using ObjectPictureSize = EditorTest;

TEST_F(ObjectPictureSize, IsOneByOneOutsideTheLoadedPictures)
{
    CTredlokEditorDoc doc;
    WriteBmp(Path("rock.bmp"), 40, 31);
    AddObject(doc, Path("rock.bmp"));
    // No such file was written, so slot 1 stays unloaded; like the numbers outside the two slots,
    // it gets 1 x 1, which still makes a usable rectangle.
    AddObject(doc, Path("missing.bmp"));
    EXPECT_EQ(doc.GetObjectPictureSize(0), QSize(40, 31));
    for (int index : {-1, 1, 2, 254, 255, 1000})
        EXPECT_EQ(doc.GetObjectPictureSize(index), QSize(1, 1)) << index;
}

using LevelCommands = EditorTest;

TEST_F(LevelCommands, ResetAllToDefaultKeepsTheLevelContent)
{
    CTredlokEditorDoc doc;
    int redraws = 0;
    doc.m_updateAllViews = [&] { ++redraws; };
    doc.m_nTilesWide = doc.m_nTilesHigh = 40;
    doc.m_nTileWidth = doc.m_nTileHeight = 32;
    // Lies outside the 25 x 25 level that the reset brings back, so it shows that shrinking the
    // level does not wipe cells.
    doc.Cell(30, 30) = 4;
    doc.m_placedObjects.push_front({QPoint(1, 1), 0});
    doc.m_dropZones[0].Set(1, 1, 1);
    doc.m_strLevelName = "Mine";
    doc.m_nTool = 1;
    doc.m_nSelObject = 3;
    doc.m_bSnapToRaster = 0;

    doc.OnResetAllToDefault();
    EXPECT_EQ(doc.GetLevelSize(), QSize(1250, 1250));
    EXPECT_EQ(doc.m_strLevelName, "Level Name");
    EXPECT_EQ(doc.m_bSnapToRaster, 1);
    EXPECT_EQ(doc.Cell(30, 30), 4);
    EXPECT_EQ(doc.m_placedObjects.size(), 1u);
    EXPECT_TRUE(doc.m_dropZones[0].IsSet());
    EXPECT_EQ(doc.m_nTool, 1);
    EXPECT_EQ(doc.m_nSelObject, 3);
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(LevelCommands, ClearAllEmptiesTheLevelAndKeepsPicturesAndOptions)
{
    CTredlokEditorDoc doc;
    WriteBmp(Path("a.bmp"), 8, 8);
    AddBackground(doc, Path("a.bmp"));
    // Column 250 lies beyond the default 25, so clearing just the cells of the level would miss
    // it.
    doc.Cell(250, 3) = 0;
    doc.m_placedObjects.push_front({QPoint(1, 1), 0});
    doc.m_dropZones[5].Set(10, 10, 7);
    doc.m_nRasterWidth = 17;
    doc.m_strLevelName = "Mine";

    doc.OnClearAll();
    EXPECT_EQ(doc.Cell(250, 3), kEmptyCell);
    EXPECT_TRUE(doc.m_placedObjects.empty());
    EXPECT_FALSE(doc.m_dropZones[5].IsSet());
    // Clearing takes the position back to the origin as well as the set flag; otherwise this would
    // still give (10, 10).
    EXPECT_EQ(doc.m_dropZones[5].GetPosition(), QPoint(0, 0));
    EXPECT_EQ(doc.m_nBackgroundPictureCount, 1);
    EXPECT_TRUE(doc.m_backgroundPictures[0].IsLoaded());
    EXPECT_EQ(doc.m_nRasterWidth, 17);
    EXPECT_EQ(doc.m_strLevelName, "Mine");
    EXPECT_TRUE(doc.IsModified());
}

} // namespace
