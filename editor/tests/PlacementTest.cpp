/*
 * Checks the geometry behind placing things in a level: turning a point in the view into a cell or
 * level point, deciding whether an object or drop zone fits, scrolling a rectangle into view, and
 * wrapping or clamping positions. The functions take a CLevelData and read its tile counts, tile
 * size, raster and snap flag, which Shape sets for a test. Rectangles are half open, so a right or
 * bottom edge is the first pixel outside, and touching edges do not overlap. Many cases sit one
 * pixel to either side of a limit.
 */
#include "core/Placement.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A level of tilesWide x tilesHigh tiles of `tile` pixels, raster 52, snap as given.
void Shape(CLevelData& doc, int tilesWide, int tilesHigh, int tile, bool snap)
{
    doc.m_nTilesWide = tilesWide;
    doc.m_nTilesHigh = tilesHigh;
    doc.m_nTileWidth = tile;
    doc.m_nTileHeight = tile;
    doc.m_nRasterWidth = 52;
    doc.m_nRasterHeight = 52;
    doc.m_bSnapToRaster = snap ? 1 : 0;
}

TEST(Placement, SnapToRasterKeepsInsideTheLevel)
{
    struct Case
    {
        QPoint in;
        bool snap;
        QPoint out;
    };
    const Case cases[] = {
        {{519, 519}, true, {468, 468}}, // 520 = 10 x 52: the last cell starts at 468
        {{51, 51}, true, {0, 0}},       {{52, 103}, true, {52, 52}},
        {{100, 60}, true, {52, 52}},    {{519, 7}, false, {519, 7}},
    };
    CLevelData doc;
    for (const Case& c : cases) {
        Shape(doc, 10, 10, 52, c.snap);
        QPoint p = c.in;
        SnapToRaster(doc, p);
        EXPECT_EQ(p, c.out) << c.in.x() << "," << c.in.y();
    }
    // A level that is no multiple of the raster: the snapped point stays below the width.
    Shape(doc, 1, 1, 100, true); // 100 pixels, raster 52
    // 99 / 52 is 1, so the point snaps to 52, although the cell that starts there is cut off at
    // 100.
    QPoint p(99, 99);
    SnapToRaster(doc, p);
    EXPECT_EQ(p, QPoint(52, 52));
}

TEST(Placement, PointConversionsClampAndFlag)
{
    CLevelData doc;
    Shape(doc, 10, 10, 50, false); // 500 x 500
    struct Case
    {
        QPoint client;
        QPoint scroll;
        QPoint cell;
        QPoint level;
        bool outside;
    };
    // Client and scroll are added first: 99 + 400 is 499, the last pixel, in cell 499 / 50 = 9.
    // One pixel more is outside and gets the same clamped result, so only the flag tells the two
    // apart.
    const Case cases[] = {
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}, false},
        {{49, 50}, {0, 0}, {0, 1}, {49, 50}, false},
        {{99, 10}, {400, 0}, {9, 0}, {499, 10}, false},
        {{100, 10}, {400, 0}, {9, 0}, {499, 10}, true}, // right of the level
        {{10, 700}, {0, 0}, {0, 9}, {10, 499}, true},   // below it
        {{-1, 5}, {0, 0}, {0, 0}, {0, 5}, true},        // left of it
    };
    for (const Case& c : cases) {
        // Preset to the wrong answer, so the call must write the flag in both directions.
        bool outside = !c.outside;
        EXPECT_EQ(PointToCell(doc, c.client, c.scroll, &outside), c.cell);
        EXPECT_EQ(outside, c.outside);
        outside = !c.outside;
        EXPECT_EQ(PointToLevel(doc, c.client, c.scroll, &outside), c.level);
        EXPECT_EQ(outside, c.outside);
    }
    // The level point is snapped after clamping, also when it was outside.
    doc.m_bSnapToRaster = 1;
    bool outside = false;
    // 900 is clamped to 499, and 499 / 52 = 9 snaps to 468. Snapping does not hide that the point
    // was outside.
    EXPECT_EQ(PointToLevel(doc, {900, 900}, {0, 0}, &outside), QPoint(468, 468));
    EXPECT_TRUE(outside);
}

TEST(Placement, ArrowKeysMoveByTheirStep)
{
    struct Case
    {
        int key;
        QPoint out;
    };
    const Case cases[] = {{vk::kLeft, {95, 50}},  {vk::kUp, {100, 43}},    {vk::kRight, {105, 50}},
                          {vk::kDown, {100, 57}}, {vk::kSpace, {100, 50}}, {'A', {100, 50}}};
    for (const Case& c : cases) {
        QPoint p(100, 50);
        // The steps are 5 across and 7 down, different so that a swap of the axes would show.
        // Space and 'A' leave the point alone.
        MoveByArrowKey(c.key, p, 5, 7);
        EXPECT_EQ(p, c.out) << c.key;
    }
    // Only 47 below the largest int, so a step of 255 has to stop at the limit.
    QPoint far(2147483600, 0);
    MoveByArrowKey(vk::kRight, far, 255, 1);
    EXPECT_EQ(far.x(), 2147483647) << "never wraps to negative";
}

TEST(Placement, ObjectsFitInsideTheLevelAndBesideEachOther)
{
    QTemporaryDir dir;
    editor::test::WriteBmp(dir.filePath("wide.bmp"), 520, 10);
    editor::test::WriteBmp(dir.filePath("small.bmp"), 20, 20);
    CLevelData doc;
    Shape(doc, 10, 10, 52, false); // 520 x 520
    doc.m_nObjectPictureCount = 2;
    for (int i = 0; i < 2; ++i) {
        doc.m_objectPictures[static_cast<std::size_t>(i)].m_strPath =
            dir.filePath(i == 0 ? "wide.bmp" : "small.bmp");
        // GetObjectPictureSize needs the loaded picture, so setting the path alone would not give
        // the sizes the limits below rest on.
        doc.m_objectPictures[static_cast<std::size_t>(i)].ReloadPicture(false);
    }
    ASSERT_EQ(doc.GetObjectPictureSize(0), QSize(520, 10));

    EXPECT_TRUE(CanPlaceObject(doc, {{0, 0}, 0})) << "exactly as wide as the level";
    EXPECT_FALSE(CanPlaceObject(doc, {{1, 0}, 0})) << "one pixel further right";
    EXPECT_FALSE(CanPlaceObject(doc, {{0, -1}, 1}));
    // 500 + 20 is 520, exactly the level's edge.
    EXPECT_TRUE(CanPlaceObject(doc, {{500, 500}, 1}));
    EXPECT_FALSE(CanPlaceObject(doc, {{501, 500}, 1}));

    // The placed object covers 100 to 119 on both axes, so the new one may start at 120 or end at
    // 100, but at 119 they share one pixel.
    doc.m_placedObjects.push_front({{100, 100}, 1});
    EXPECT_TRUE(CanPlaceObject(doc, {{120, 100}, 1})) << "touching edges do not overlap";
    EXPECT_TRUE(CanPlaceObject(doc, {{100, 80}, 1}));
    EXPECT_FALSE(CanPlaceObject(doc, {{119, 119}, 1}));

    // Drop zones: the square stops objects, the margin around it does not.
    doc.m_dropZones[2].Set(300, 300, 0);
    EXPECT_FALSE(CanPlaceObject(doc, {{340, 340}, 1}));
    EXPECT_TRUE(CanPlaceObject(doc, {{352, 300}, 1}));
    EXPECT_TRUE(CanPlaceObject(doc, {{280, 280}, 1})) << "ends where the square begins";
    doc.m_dropZones[2].ClearSet();
    EXPECT_TRUE(CanPlaceObject(doc, {{340, 340}, 1})) << "an unset zone stops nothing";
}

TEST(Placement, ObjectPlacementNamesTheFirstRuleBroken)
{
    CLevelData doc;
    Shape(doc, 10, 10, 52, false);                    // 520 x 520
    doc.m_placedObjects.push_front({{300, 300}, -1}); // 1 x 1, as every picture that is not there
    doc.m_dropZones[0].Set(290, 290, 0);
    doc.m_dropZones[1].Set(500, 500, 0); // its square reaches past the level's edge
    struct Case
    {
        QPoint at;
        ObjectPlacement expected;
    };
    // The order of the checks is level, then objects, then drop zones. The point 520,510 lies on
    // zone 1's square too but is reported as outside the level, and 300,300 is reported as over an
    // object although it is on zone 0.
    const Case cases[] = {
        {{10, 10}, ObjectPlacement::kFits},
        {{-1, 10}, ObjectPlacement::kOutsideLevel},
        {{520, 510}, ObjectPlacement::kOutsideLevel},
        {{300, 300}, ObjectPlacement::kOverObject}, // also on zone 0's square
        {{291, 291}, ObjectPlacement::kOverDropZone},
        {{519, 519}, ObjectPlacement::kOverDropZone},
    };
    for (const Case& c : cases) {
        const PlacedObject object{c.at, -1};
        EXPECT_EQ(CheckObjectPlacement(doc, object), c.expected) << c.at.x() << "," << c.at.y();
        // CanPlaceObject must agree with the detailed result: true for kFits and false for each of
        // the other values.
        EXPECT_EQ(CanPlaceObject(doc, object), c.expected == ObjectPlacement::kFits);
    }
}

TEST(Placement, DropZonesKeepTheirAreasApart)
{
    CLevelData doc;
    Shape(doc, 10, 10, 52, false); // 520 x 520
    // A zone's area is its square of 52 with a margin of 26 on each side, and all of it must be in
    // the level. So 26 is the smallest position, and 442 the largest, as 442 + 52 + 26 = 520.
    EXPECT_TRUE(CanPlaceDropZone(doc, 26, 26));
    EXPECT_FALSE(CanPlaceDropZone(doc, 25, 26));
    EXPECT_FALSE(CanPlaceDropZone(doc, 26, 25));
    EXPECT_TRUE(CanPlaceDropZone(doc, 520 - 78, 520 - 78));
    EXPECT_FALSE(CanPlaceDropZone(doc, 520 - 77, 26));

    doc.m_dropZones[0].Set(100, 100, 5);
    // Two zones need 52 + 26 + 26 = 104 between their positions: 100 and 204 just fit, 203 does
    // not.
    EXPECT_TRUE(CanPlaceDropZone(doc, 204, 100)) << "squares 52 apart: the areas touch";
    EXPECT_FALSE(CanPlaceDropZone(doc, 203, 100)) << "51 apart";
    EXPECT_TRUE(CanPlaceDropZone(doc, 100, 204));

    doc.m_placedObjects.push_front({{300, 300}, -1}); // 1 x 1
    // The square from 290 covers the object at 300; one from 301 leaves it in the margin, which is
    // allowed.
    EXPECT_FALSE(CanPlaceDropZone(doc, 290, 290));
    EXPECT_TRUE(CanPlaceDropZone(doc, 301, 301)) << "objects may lie in the margin";
    // Positions from a document may lie anywhere: no overflow at the edges of int.
    doc.m_dropZones[1].Set(2147483600, 2147483600, 0);
    EXPECT_TRUE(CanPlaceDropZone(doc, 400, 400));
    // Adding the square and margin, 78, to this position would pass the largest int, and a wrapped
    // sum could look as if it were inside the level.
    EXPECT_FALSE(CanPlaceDropZone(doc, 2147483640, 30));
}

TEST(Placement, EnsureRectVisibleKeepsTheRectangleInView)
{
    const QSize client(400, 300);
    struct Case
    {
        const char* what;
        LevelRect rect;
        QPoint scroll;
        QPoint expected;
    };
    // The room left beside the rectangle is three times its size, but at most half of what the
    // view has over. For 50 pixels across that is 150, so the right edge gives 1450 + 150 - 400 =
    // 1200. Downwards (300 - 50) / 2 = 125 is less than 150, and for the width of 104 (400 - 104)
    // / 2 = 148 is less than 312.
    const Case cases[] = {
        {"well inside: no scroll", {100, 100, 150, 150}, {0, 0}, {0, 0}},
        {"touching the left edge scrolls back three widths",
         {1000, 1100, 1050, 1150},
         {1000, 1000},
         {850, 1000}},
        {"past the right edge: three widths of room", {1400, 1100, 1450, 1150}, {1000, 1000}, {1200, 1000}},
        {"both axes at once", {1400, 1300, 1450, 1350}, {1000, 1000}, {1200, 1350 + 125 - 300}},
        {"a wide rectangle stays whole: room cut to what is left",
         {1500, 1100, 1604, 1204},
         {1000, 1000},
         {1500 + 104 + 148 - 400, 1000}},
        {"wider than the view: its left edge shows", {2000, 1100, 2500, 1150}, {1000, 1000}, {2000, 1000}},
    };
    for (const Case& c : cases) {
        const QPoint result = EnsureRectVisiblePosition(c.rect, c.scroll, client);
        EXPECT_EQ(result, c.expected) << c.what;
        // A rectangle larger than the view cannot be shown whole, so only those that fit are
        // checked for full visibility.
        if (c.rect.Width() <= client.width() && c.rect.Height() <= client.height()) {
            EXPECT_GE(c.rect.left, result.x()) << c.what;
            EXPECT_LE(c.rect.right, result.x() + client.width()) << c.what;
            EXPECT_GE(c.rect.top, result.y()) << c.what;
            EXPECT_LE(c.rect.bottom, result.y() + client.height()) << c.what;
        }
    }
}

TEST(Placement, FramesWrapAroundTheLevel)
{
    CLevelData doc;
    Shape(doc, 10, 8, 52, false); // 520 x 416
    // One cell off the left edge comes back in the last column, 9, with the row unchanged.
    EXPECT_EQ(WrapCell(doc, {-1, 3}), QPoint(9, 3));
    EXPECT_EQ(WrapCell(doc, {10, 8}), QPoint(0, 0));
    EXPECT_EQ(WrapLevelPoint(doc, {-1, 0}), QPoint(519, 0));
    EXPECT_EQ(WrapLevelPoint(doc, {520, 416}), QPoint(0, 0));
    doc.m_bSnapToRaster = 1;
    // -52 + 520 is 468, already on the raster.
    EXPECT_EQ(WrapLevelPoint(doc, {-52, 0}), QPoint(468, 0));
    EXPECT_EQ(WrapLevelPoint(doc, {30, 30}), QPoint(0, 0)) << "snapped even when inside";
}

TEST(Placement, StaleSelectionsAndFramesAreMadeValid)
{
    CLevelData doc;
    doc.m_nBackgroundPictureCount = 3;
    doc.m_nSelBackground = 3;
    doc.m_nObjectPictureCount = 2;
    doc.m_nSelObject = 1;
    doc.m_nMaxPlayers = 4;
    doc.m_nSelDropZone = 6;
    // An index equal to the count is already stale: 3 of 3 backgrounds becomes -1, and so does
    // zone 6 with four players. UpdateItemCombo, by contrast, moves a stale object selection to
    // the first item.
    ValidateSelections(doc);
    EXPECT_EQ(doc.m_nSelBackground, -1);
    EXPECT_EQ(doc.m_nSelObject, 1);
    EXPECT_EQ(doc.m_nSelDropZone, -1);

    Shape(doc, 4, 3, 10, false);
    // The level has 4 x 3 cells and 40 x 30 pixels, so the last cell is 3,2 and the last pixel
    // across is 39.
    EXPECT_EQ(ClampCell(doc, {30, 30}), QPoint(3, 2));
    EXPECT_EQ(ClampLevelPoint(doc, {300, -5}), QPoint(39, 0));
}

} // namespace
