/*
 * Tests the level view from both sides: what it paints for a given document, and what clicks and
 * keys do to the document, the frames and the scroll position. The fixture ties one document, one
 * recording host and one view together. Tests mostly write document fields directly, let the view
 * take up a new level size through its initial update, and then either paint into an image or call
 * the input handlers. Results are read back as pixels, document fields or the messages the host
 * recorded. Pixel checks depend on the fixed palette and on frames or raster dots being switched
 * off where their colours would confuse the result.
 */
#include "ui/EditorView.h"

#include "EditorTestSupport.h"
#include "ui/RasterColors.h"
#include "ui/ViewHost.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr QRgb kWindow = 0xFFF0F0C0; // the fixed palette's window colour: no raster colour
constexpr QRgb kText = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kOutside = 0xFF808080; // what the image holds where nothing may be drawn

// Stands in for the window around the view: it keeps the messages in order and the last
// coordinates text. The third message argument is dropped, so no test can check it.
class FakeHost : public CViewHost
{
  public:
    struct Sent
    {
        unsigned message;
        int wParam;
        // Lets a whole vector of messages be compared with one EXPECT_EQ.
        bool operator==(const Sent&) const = default;
    };
    int SendMessage(unsigned message, int wParam, int) override
    {
        sent.push_back({message, wParam});
        return 0;
    }
    void SetCoordinatesText(const QString& text) override { coordinates = text; }
    // No key counts as an accelerator here, so the view can't give one up on that ground.
    bool IsAccelerator(const QKeyEvent&) const override { return false; }

    std::vector<Sent> sent;
    QString coordinates;
};

class EditorView : public editor::test::EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The palette belongs to the application and outlives the test, so TearDown has to put
        // this copy back.
        m_savedPalette = QApplication::palette();
        QPalette palette = m_savedPalette;
        palette.setColor(QPalette::Base, QColor::fromRgb(kWindow));
        palette.setColor(QPalette::Text, QColor::fromRgb(kText));
        QApplication::setPalette(palette);
        // Scrolling tests count on this size: a 2000 pixel level must not fit, and the area of a
        // drop zone must.
        m_view.resize(400, 300);
        m_view.show();
        m_view.OnInitialUpdate();
    }
    void TearDown() override
    {
        QApplication::setPalette(m_savedPalette);
        EditorTest::TearDown();
    }

    // The level drawn into an image of the given size, from level (0, 0).
    QImage Draw(QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        // Grey is used by neither the palette nor the expected drawing, so a pixel still grey was
        // not painted.
        image.fill(kOutside);
        QPainter painter(&image);
        m_view.OnDraw(painter, QRect(QPoint(0, 0), size));
        return image;
    }
    void Shape(int tilesWide, int tilesHigh, int tile)
    {
        m_doc.m_nTilesWide = tilesWide;
        m_doc.m_nTilesHigh = tilesHigh;
        m_doc.m_nTileWidth = tile;
        m_doc.m_nTileHeight = tile;
        // Has the view take up the new size. This also pulls both frames inside the level, so
        // tests that place a frame do it after this call.
        m_view.OnInitialUpdate();
    }
    void UseObjectPicture(int width, int height)
    {
        editor::test::WriteBmp(Path("object.bmp"), width, height, 0x00FF00);
        AddObject(m_doc, Path("object.bmp"));
        // Selects the picture just added, which is the last one in the table.
        m_doc.m_nSelObject = m_doc.m_nObjectPictureCount - 1;
    }

    CTredlokEditorDoc m_doc;
    FakeHost m_host;
    // Declared after the document and the host because it refers to both: it is built after them
    // and destroyed before them.
    CTredlokEditorView m_view{m_doc, &m_host};
    QPalette m_savedPalette;
};

TEST_F(EditorView, EmptyCellsGetACentreDotOnlyWithTheBackgroundTool)
{
    // The image drawn below is 50 pixels larger each way, which leaves a strip beyond the level to
    // check.
    Shape(3, 2, 50); // 150 x 100
    m_doc.m_bTileSideBySide = 0;
    m_doc.m_nTool = 0;
    QImage image = Draw({200, 150});
    EXPECT_EQ(image.pixel(25, 25), kBlue) << "dot in the default blue";
    // Cell (1, 1) starts at (50, 50), so its centre is 50 + 25 = 75 each way.
    EXPECT_EQ(image.pixel(75, 75), kBlue);
    EXPECT_EQ(image.pixel(24, 25), kWindow);
    EXPECT_EQ(image.pixel(0, 10), kBlue) << "the background frame at cell (0, 0)";
    // The frame runs along the inside of the cell: cell 0 covers x 0 to 49, and 50 already belongs
    // to its neighbour.
    EXPECT_EQ(image.pixel(49, 10), kBlue);
    EXPECT_EQ(image.pixel(50, 10), kWindow);
    EXPECT_EQ(image.pixel(150, 10), kOutside) << "nothing right of the level";
    EXPECT_EQ(image.pixel(10, 100), kOutside) << "nothing below it";

    m_doc.m_nTool = 1;
    image = Draw({200, 150});
    EXPECT_EQ(image.pixel(75, 75), kWindow) << "no cell dot with another tool";
    EXPECT_EQ(image.pixel(0, 10), kWindow) << "no background frame with another tool";
}

TEST_F(EditorView, CellsOfUnknownPicturesAreCrossedBoxes)
{
    Shape(2, 1, 20);
    m_doc.m_bTileSideBySide = 0;
    m_doc.Cell(1, 0) = 7; // no such background picture
    // With the frame off, the dots are the only blue left in the picture.
    m_doc.m_bBackgroundUseFrame = 0;
    const QImage image = Draw({40, 20});
    // Cell (1, 0) covers x 20 to 39, so its falling diagonal passes through (20, 0) and (25, 5),
    // while (25, 4) lies just off it.
    EXPECT_EQ(image.pixel(20, 0), kText);
    EXPECT_EQ(image.pixel(25, 5), kText);
    EXPECT_EQ(image.pixel(39, 0), kText) << "the other diagonal";
    EXPECT_EQ(image.pixel(25, 4), kWindow);
    EXPECT_EQ(image.pixel(10, 10), kBlue) << "the empty cell beside it has its dot";
    EXPECT_NE(image.pixel(30, 10), kBlue) << "a cell with a picture gets no dot";
}

TEST_F(EditorView, SideBySideShowsTheSelectedPictureEverywhere)
{
    editor::test::WriteBmp(Path("tile.bmp"), 10, 10, 0x336699);
    AddBackground(m_doc, Path("tile.bmp"));
    Shape(3, 3, 10);
    m_doc.m_bTileSideBySide = 1;
    m_doc.m_nSelBackground = 0;
    m_doc.m_bBackgroundUseFrame = 0;
    QImage image = Draw({30, 30});
    // The bitmap has a white border, so the sample is taken from the middle of cell (1, 1). (25,
    // 25) is the same spot, 5 pixels in, of cell (2, 2), and an equal colour shows that the
    // picture repeats.
    const QRgb centre = image.pixel(15, 15);
    EXPECT_NE(centre, kWindow);
    EXPECT_EQ(image.pixel(25, 25), centre);
    m_doc.m_nSelBackground = -1;
    image = Draw({30, 30});
    // One pixel below the dot, where an empty cell shows only the window colour.
    EXPECT_EQ(image.pixel(15, 16), kWindow) << "no picture selected: every cell empty";
    EXPECT_EQ(image.pixel(15, 15), kBlue);
}

TEST_F(EditorView, ObjectsToolShowsObjectsOnTheWindowColourAndRasterDots)
{
    UseObjectPicture(10, 10);
    Shape(3, 3, 50); // 150 x 150, raster 52 x 52 by default
    // Hides the background layer, whose own cell dots would otherwise mix with the raster dots.
    m_doc.m_bShowBackground = 0;
    m_doc.m_nTool = 1;
    m_doc.m_bObjectsUseFrame = 0;
    // The second value is the index of the object picture, here the one added first.
    m_doc.m_placedObjects.push_front({{60, 60}, 0});
    QImage image = Draw({160, 160});
    // Raster cells of 52 have their centres at 26, 26 + 52 = 78 and 78 + 52 = 130.
    EXPECT_EQ(image.pixel(26, 26), kRed) << "dots in the cell centres, default red";
    EXPECT_EQ(image.pixel(78, 26), kRed);
    EXPECT_EQ(image.pixel(130, 130), kRed);
    EXPECT_EQ(image.pixel(27, 26), kWindow);
    // The object covers 60 to 69 each way; (65, 65) is inside its white border, where the fill is
    // green.
    EXPECT_EQ(image.pixel(65, 65), 0xFF00FF00) << "the object";
    EXPECT_EQ(image.pixel(155, 130), kOutside);

    // The object tool shows the objects by itself, so hiding them is tested with another tool
    // selected.
    m_doc.m_nTool = 0;
    m_doc.m_bShowObjects = 0;
    image = Draw({160, 160});
    EXPECT_EQ(image.pixel(65, 65), kWindow) << "hidden layer, other tool";
    EXPECT_NE(image.pixel(26, 26), kRed) << "no object raster with the background tool";
}

TEST_F(EditorView, ObjectFrameWithoutPictureIsOnePixel)
{
    Shape(3, 3, 50);
    m_doc.m_nTool = 1;
    // Raster dots are red as well; without them a red pixel can come only from the frame.
    m_doc.m_bObjectsRasterDots = 0;
    m_view.m_ptObjectFrame = {40, 30};
    const QImage image = Draw({150, 150});
    EXPECT_EQ(image.pixel(40, 30), kRed);
    EXPECT_EQ(image.pixel(41, 30), kWindow);
    EXPECT_EQ(image.pixel(40, 31), kWindow);
}

TEST_F(EditorView, DropZonesShowTheirNumberInTheCornersAndTheirArea)
{
    Shape(4, 4, 50); // 200 x 200
    m_doc.m_nTool = 2;
    m_doc.m_bObjectsRasterDots = 0;
    m_doc.m_bObjectsUseFrame = 0;
    m_doc.m_nObjectsRasterColor = 3; // blue outlines
    m_doc.m_dropZones[0].Set(60, 60, 8);
    const QImage image = Draw({200, 200});
    // The square is 52 wide and starts at 60. Its area adds 26 on each side, so it runs from 60 -
    // 26 = 34 to 60 + 52 + 26 - 1 = 137.
    EXPECT_EQ(image.pixel(34, 34), kBlue) << "area outline, 26 beyond the square";
    EXPECT_EQ(image.pixel(137, 90), kBlue);
    EXPECT_EQ(image.pixel(35, 35), kWindow);
    auto whiteIn = [&](QRect r) {
        int count = 0;
        // QRect's right() and bottom() name the last pixel inside, so the loops include them.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                count += image.pixel(x, y) == 0xFFFFFFFF ? 1 : 0;
        return count;
    };
    // Zone 0 shows "1" in each corner of its square, white on the direction picture.
    EXPECT_GT(whiteIn(QRect(60, 60, 10, 14)), 3);
    // The right corners start at 60 + 52 - 10 = 102 and the lower ones at 60 + 52 - 14 = 98.
    EXPECT_GT(whiteIn(QRect(102, 60, 10, 14)), 3);
    EXPECT_GT(whiteIn(QRect(60, 98, 10, 14)), 3);
    EXPECT_GT(whiteIn(QRect(102, 98, 10, 14)), 3);
    EXPECT_EQ(whiteIn(QRect(35, 35, 25, 25)), 0) << "the text stays inside the square";

    m_doc.m_nTool = 0;
    m_doc.m_bShowDropZones = 0;
    EXPECT_EQ(Draw({200, 200}).pixel(34, 34), kWindow) << "hidden layer, other tool";
}

TEST_F(EditorView, IndicesOutsideTheirTablesDrawSafely)
{
    Shape(4, 4, 50);
    m_doc.m_nTool = 2;
    m_doc.m_bObjectsUseFrame = 0;
    m_doc.m_nObjectsRasterColor = 12; // only a damaged document holds these
    m_doc.m_nRasterWidth = m_doc.m_nRasterHeight = 2147483647;
    m_doc.m_dropZones[0].Set(60, 60, 99);
    // Near the limits of int: adding the 78 pixels to the far edge of the area to this x would
    // pass 2147483647.
    m_doc.m_dropZones[1].Set(2147483600, -2147483600, -5);
    const QImage image = Draw({200, 200});
    EXPECT_EQ(image.pixel(34, 34), kText) << "an unknown raster colour is black";
    // Inside the square of zone 0 but away from its corners, where the direction picture would
    // normally be.
    EXPECT_EQ(image.pixel(70, 90), kWindow) << "no picture for an unknown direction";
    EXPECT_EQ(GetRasterColor(-1), QColor(Qt::black));
    // 8 is the first index past the table.
    EXPECT_EQ(GetRasterColor(8), QColor(Qt::black));
    EXPECT_EQ(GetRasterColor(6), QColor(0, 255, 255));
}

TEST_F(EditorView, DropZoneFrameOutlinesAreaAndSquare)
{
    Shape(4, 4, 50);
    m_doc.m_nTool = 2;
    m_doc.m_bObjectsRasterDots = 0;
    m_view.m_ptObjectFrame = {60, 60};
    const QImage image = Draw({200, 200});
    // The frame previews both outlines: the area starts at 60 - 26 = 34, and the square spans 60
    // to 111. At x = 61 the inside stays unfilled.
    EXPECT_EQ(image.pixel(34, 40), kRed);
    EXPECT_EQ(image.pixel(60, 80), kRed);
    EXPECT_EQ(image.pixel(111, 80), kRed);
    EXPECT_EQ(image.pixel(61, 80), kWindow);
}

TEST_F(EditorView, ScrollsPastTheSixteenBitRange)
{
    Shape(255, 255, 255); // 65025 x 65025
    // The furthest scroll position puts the last level pixel at the right edge of the client area.
    // It is far beyond 32767, the largest signed 16-bit value.
    EXPECT_EQ(m_view.horizontalScrollBar()->maximum(), 65025 - m_view.ClientSize().width());
    m_view.ScrollToPosition({40000, 50000});
    EXPECT_EQ(m_view.GetScrollPosition(), QPoint(40000, 50000));
    m_view.ScrollToPosition({90000, -5});
    // Each axis is limited separately: 90000 drops to the maximum and -5 rises to 0.
    EXPECT_EQ(m_view.GetScrollPosition(), QPoint(65025 - m_view.ClientSize().width(), 0)) << "kept in range";

    m_view.ScrollToPosition({40000, 50000});
    m_doc.m_nTool = 2;
    m_doc.m_nSelDropZone = 0;
    // With snapping on, the zone would land on a raster corner instead of exactly under the mouse.
    m_doc.m_bSnapToRaster = 0;
    m_doc.m_bObjectsRasterDots = 0;
    m_view.OnLButtonDown({100, 100});
    EXPECT_TRUE(m_doc.m_dropZones[0].IsSet());
    // Client position plus scroll position: 40000 + 100 and 50000 + 100.
    EXPECT_EQ(m_doc.m_dropZones[0].GetPosition(), QPoint(40100, 50100));

    // What the window shows there: the area's outline at the client position.
    const QImage shown = m_view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The area starts at level x 40100 - 26 = 40074, which is 74 in the window, and its last
    // column is 40177, which is 177.
    EXPECT_EQ(shown.pixel(74, 90), kRed);
    EXPECT_EQ(shown.pixel(177, 90), kRed);
    EXPECT_EQ(shown.pixel(73, 90), kWindow);
}

TEST_F(EditorView, ClicksPlaceAndRemoveWithEachTool)
{
    UseObjectPicture(20, 20);
    Shape(10, 10, 52); // 520 x 520
    // Side by side filling blocks mouse edits of the map, so it has to be off here.
    m_doc.m_bTileSideBySide = 0;
    editor::test::WriteBmp(Path("tile.bmp"), 52, 52);
    AddBackground(m_doc, Path("tile.bmp"));
    m_doc.m_nSelBackground = 0;
    m_doc.m_nSelDropZone = 1;

    m_doc.m_nTool = 0;
    // Cells are 52 pixels: 110 / 52 gives column 2 and 60 / 52 gives row 1.
    m_view.OnLButtonDown({110, 60});
    EXPECT_EQ(m_doc.Cell(2, 1), 0);
    m_view.OnRButtonDown({110, 60});
    EXPECT_EQ(m_doc.Cell(2, 1), kEmptyCell);

    m_doc.m_nTool = 1; // snap on, raster 52
    m_view.OnLButtonDown({100, 60});
    ASSERT_EQ(m_doc.m_placedObjects.size(), 1u);
    // Both coordinates snap down to a multiple of 52: 100 and 60 each become 52.
    EXPECT_EQ(m_doc.m_placedObjects.front().ptTopLeft, QPoint(52, 52));
    m_view.OnLButtonDown({60, 60});
    EXPECT_EQ(m_doc.m_placedObjects.size(), 1u) << "refused: it overlaps";
    // The object covers 52 to 71, so the raw point (70, 80) lies below it; only the snapped point
    // hits.
    m_view.OnRButtonDown({70, 80});
    EXPECT_TRUE(m_doc.m_placedObjects.empty()) << "snapped to (52, 52), which the object holds";
    m_view.OnLButtonDown({100, 60});
    ASSERT_EQ(m_doc.m_placedObjects.size(), 1u);
    m_doc.m_bSnapToRaster = 0;
    m_view.OnRButtonDown({80, 80});
    EXPECT_EQ(m_doc.m_placedObjects.size(), 1u) << "nothing at (80, 80)";
    // Without snapping the raw point must be inside the object, and both 53 and 70 are.
    m_view.OnRButtonDown({53, 70});
    EXPECT_TRUE(m_doc.m_placedObjects.empty());

    m_doc.m_nTool = 2;
    m_view.OnLButtonDown({200, 200});
    EXPECT_EQ(m_doc.m_dropZones[1].GetPosition(), QPoint(200, 200));
    // An arbitrary direction, set so that the later move can show it is carried along.
    m_doc.m_dropZones[1].SetDirection(9);
    // An area around (10, 10) would start at 10 - 26 = -16, left of and above the level.
    m_view.OnLButtonDown({10, 10});
    EXPECT_TRUE(m_doc.m_dropZones[1].IsSet()) << "a refused move leaves it where it was";
    EXPECT_EQ(m_doc.m_dropZones[1].GetPosition(), QPoint(200, 200));
    m_view.OnLButtonDown({300, 200});
    EXPECT_EQ(m_doc.m_dropZones[1].GetPosition(), QPoint(300, 200));
    EXPECT_EQ(m_doc.m_dropZones[1].GetDirection(), 9) << "moved with its direction";
    // The zone's square starts at (300, 200) but its area at (274, 174), so this point is in the
    // margin only.
    m_view.OnRButtonDown({280, 180});
    EXPECT_FALSE(m_doc.m_dropZones[1].IsSet()) << "removed from the margin of its area";
}

TEST_F(EditorView, EveryPressMarksModifiedButTheDoubleClickIsNoPress)
{
    Shape(4, 4, 50);
    struct Case
    {
        int tool;
        Qt::MouseButton button;
    };
    for (const Case c : {Case{0, Qt::LeftButton}, Case{1, Qt::RightButton}, Case{2, Qt::LeftButton}}) {
        m_doc.m_nTool = c.tool;
        m_doc.SetModifiedFlag(false);
        // The level ends at x = 200. The press can't change any cell, object or zone, yet the
        // document still counts as modified.
        QTest::mousePress(m_view.viewport(), c.button, {}, QPoint(500, 10)); // outside the level
        EXPECT_TRUE(m_doc.IsModified()) << c.tool;
        QTest::mouseRelease(m_view.viewport(), c.button, {}, QPoint(500, 10));
        m_doc.SetModifiedFlag(false);
        // Built by hand because QTest::mouseDClick also sends ordinary presses, which would set
        // the flag.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), c.button,
                                c.button, Qt::NoModifier);
        QApplication::sendEvent(m_view.viewport(), &doubleClick);
        EXPECT_FALSE(m_doc.IsModified()) << c.tool;
    }
}

TEST_F(EditorView, SideBySideKeepsTheMouseOffTheMapButNotTheKeys)
{
    Shape(4, 4, 50);
    m_doc.m_nTool = 0;
    m_doc.m_bTileSideBySide = 1;
    editor::test::WriteBmp(Path("tile.bmp"), 50, 50);
    AddBackground(m_doc, Path("tile.bmp"));
    m_doc.m_nSelBackground = 0;
    // The left and right buttons are both ignored while the level is filled from one picture, but
    // the cell map underneath stays editable by key.
    m_view.OnLButtonDown({10, 10});
    EXPECT_EQ(m_doc.Cell(0, 0), kEmptyCell);
    // Acts on the cell under the background frame, which has not moved from (0, 0).
    m_view.OnKeyDown(vk::kSpace);
    EXPECT_EQ(m_doc.Cell(0, 0), 0);
    m_view.OnRButtonDown({10, 10});
    EXPECT_EQ(m_doc.Cell(0, 0), 0);
    m_view.OnKeyDown(vk::kDelete);
    EXPECT_EQ(m_doc.Cell(0, 0), kEmptyCell);
}

TEST_F(EditorView, KeysSendTheSelectionMessagesPerTool)
{
    struct Case
    {
        int tool;
        int key;
        std::vector<FakeHost::Sent> sent;
    };
    // Page Up asks for the next item and Page Down for the previous one. A 0 stands for the tenth
    // item, and tool 2 accepts 8 but neither 9 nor 0.
    const Case cases[] = {
        {0, vk::kPrior, {{WM_SELECTNEXTITEM, 0}}},
        {1, vk::kNext, {{WM_SELECTPREVITEM, 0}}},
        {2, vk::kPrior, {{WM_SELECTNEXTITEM, 0}}},
        {0, '1', {{WM_SELECTITEM, 1}}},
        {1, '9', {{WM_SELECTITEM, 9}}},
        {1, '0', {{WM_SELECTITEM, 10}}},
        {2, '8', {{WM_SELECTITEM, 8}}},
        {2, '9', {}},
        {2, '0', {}},
        {0, 'A', {}},
        {7, vk::kPrior, {}}, // no tool: nothing at all
    };
    for (const Case& c : cases) {
        m_doc.m_nTool = c.tool;
        // Earlier rows leave their messages behind, and the rows that expect none would fail on
        // them.
        m_host.sent.clear();
        m_view.OnKeyDown(c.key);
        EXPECT_EQ(m_host.sent, c.sent) << "tool " << c.tool << " key " << c.key;
    }
    // Digits of the keypad are other keys.
    m_doc.m_nTool = 0;
    m_host.sent.clear();
    // Goes through a real key event, since OnKeyDown receives a bare code that carries no keypad
    // modifier.
    QTest::keyClick(&m_view, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_TRUE(m_host.sent.empty());
    QTest::keyClick(&m_view, Qt::Key_5);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(m_host.sent, (std::vector<FakeHost::Sent>{{WM_SELECTITEM, 5}}));
}

// The digits select an item by the key's place in the top row, whatever the layout and Shift make
// of the key: XKB key codes are the Linux input codes plus 8, the top row's 1 is 10, its 0 is 19.
TEST_F(EditorView, DigitsAreReadFromTheKeysPlace)
{
    struct Case
    {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        QString text;
        std::vector<FakeHost::Sent> sent;
    };
    // The item is the scan code minus 9: 10 gives 1, 16 gives 7 and 19 gives 10. The keypad's 84
    // and the letter's 24 are outside that run and send nothing.
    const Case cases[] = {
        {"US with Shift", Qt::Key_Exclam, Qt::ShiftModifier, 10, "!", {{WM_SELECTITEM, 1}}},
        {"French", Qt::Key_Ampersand, Qt::NoModifier, 10, "&", {{WM_SELECTITEM, 1}}},
        {"French with Shift", Qt::Key_1, Qt::ShiftModifier, 10, "1", {{WM_SELECTITEM, 1}}},
        {"US 0 with Shift", Qt::Key_ParenRight, Qt::ShiftModifier, 19, ")", {{WM_SELECTITEM, 10}}},
        {"French 0", Qt::Key_Agrave, Qt::NoModifier, 19, QStringLiteral("\u00E0"), {{WM_SELECTITEM, 10}}},
        {"German 7 with Shift", Qt::Key_Slash, Qt::ShiftModifier, 16, "/", {{WM_SELECTITEM, 7}}},
        {"keypad 5", Qt::Key_5, Qt::KeypadModifier, 84, "5", {}},
        {"a letter", Qt::Key_Q, Qt::NoModifier, 24, "q", {}},
    };
    m_doc.m_nTool = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_host.sent.clear();
        // Made directly because QTest::keyClick offers no way to set the native scan code.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0, c.text);
        QApplication::sendEvent(&m_view, &press);
        EXPECT_EQ(m_host.sent, c.sent);
    }
}

TEST_F(EditorView, BackgroundFrameWrapsAndScrollsIntoView)
{
    Shape(40, 40, 50); // 2000 x 2000 in a 400 x 300 view
    m_doc.m_nTool = 0;
    m_view.m_ptBackgroundFrame = {0, 0};
    m_view.OnKeyDown(vk::kLeft);
    // A step left from column 0 wraps to the last column, 40 - 1 = 39, in the same row.
    EXPECT_EQ(m_view.m_ptBackgroundFrame, QPoint(39, 0));
    const QPoint scroll = m_view.GetScrollPosition();
    // Column 39 covers x 1950 to 1999, so the window has to start at or before 1950 and end at or
    // after 2000.
    EXPECT_GE(1950, scroll.x());
    EXPECT_LE(2000, scroll.x() + m_view.ClientSize().width()) << "the last column is in view";
    // After a key the text gives the new cell, whereas a mouse move reports the one before it.
    EXPECT_EQ(m_host.coordinates, QStringLiteral(" x: 39, y: 0"));
    m_view.OnKeyDown(vk::kRight);
    EXPECT_EQ(m_view.m_ptBackgroundFrame, QPoint(0, 0));
    EXPECT_EQ(m_view.GetScrollPosition().x(), 0);

    m_doc.m_bBackgroundUseFrame = 0;
    m_view.OnKeyDown(vk::kDown);
    EXPECT_EQ(m_view.m_ptBackgroundFrame, QPoint(0, 0)) << "the frame moves only while it is used";
}

TEST_F(EditorView, ObjectFrameWrapsAndSnaps)
{
    Shape(10, 10, 52); // 520 x 520
    m_doc.m_nTool = 1;
    m_doc.m_bSnapToRaster = 0;
    m_view.m_ptObjectFrame = {0, 0};
    m_view.OnKeyDown(vk::kLeft);
    // Without snapping the frame moves by single pixels and wraps to the last one, 520 - 1.
    EXPECT_EQ(m_view.m_ptObjectFrame, QPoint(519, 0));
    m_doc.m_bSnapToRaster = 1;
    m_view.m_ptObjectFrame = {0, 0};
    m_view.OnKeyDown(vk::kLeft);
    // With snapping it moves by raster cells, and the last corner inside the level is 9 * 52 =
    // 468.
    EXPECT_EQ(m_view.m_ptObjectFrame, QPoint(468, 0));
    m_view.OnKeyDown(vk::kDown);
    EXPECT_EQ(m_view.m_ptObjectFrame, QPoint(468, 52));

    // Off the raster when snap comes on: any key moves the frame onto it, after Space has acted.
    UseObjectPicture(10, 10);
    m_doc.m_bSnapToRaster = 0;
    m_view.m_ptObjectFrame = {30, 40};
    m_doc.m_bSnapToRaster = 1;
    m_view.OnKeyDown(vk::kSpace);
    ASSERT_EQ(m_doc.m_placedObjects.size(), 1u);
    // The object keeps the unsnapped position, which proves that Space acts before the frame is
    // moved.
    EXPECT_EQ(m_doc.m_placedObjects.front().ptTopLeft, QPoint(30, 40));
    // Snapping rounds down: 30 and 40 are both below 52, so both become 0.
    EXPECT_EQ(m_view.m_ptObjectFrame, QPoint(0, 0));
    m_view.m_ptObjectFrame = {30, 40};
    // The key has no action of its own, yet it still brings the frame onto the raster.
    m_view.OnKeyDown('Q');
    EXPECT_EQ(m_view.m_ptObjectFrame, QPoint(0, 0));
}

TEST_F(EditorView, DropZoneKeysScrollTheWholeAreaIntoView)
{
    Shape(40, 40, 50);
    m_doc.m_nTool = 2;
    m_doc.m_bSnapToRaster = 0;
    m_view.m_ptObjectFrame = {350, 100};
    m_view.OnKeyDown(vk::kRight); // the area [325, 429) reaches past the right edge
    const int x = m_view.GetScrollPosition().x();
    EXPECT_GT(x, 0);
    // The frame is now at 351, so the area runs from 351 - 26 = 325 up to 351 + 78 = 429, and the
    // scroll position must leave both ends visible.
    EXPECT_LE(x, 351 - 26) << "its left edge stays in view";
    EXPECT_GE(x + m_view.ClientSize().width(), 351 + 78) << "and so does its right edge";
}

TEST_F(EditorView, MouseMovesTheFrameAndShowsThePreviousPosition)
{
    Shape(10, 10, 50);
    m_doc.m_nTool = 0;
    m_view.m_ptBackgroundFrame = {0, 0};
    m_view.OnMouseMove({120, 70});
    EXPECT_EQ(m_host.coordinates, QStringLiteral(" x: 0, y: 0")) << "the frame cell from before the move";
    // Cells are 50 pixels: 120 / 50 gives 2 and 70 / 50 gives 1.
    EXPECT_EQ(m_view.m_ptBackgroundFrame, QPoint(2, 1));
    m_view.OnMouseMove({130, 75});
    EXPECT_EQ(m_host.coordinates, QStringLiteral(" x: 2, y: 1"));

    m_doc.m_nTool = 1;
    m_doc.m_bSnapToRaster = 0;
    // The frame no longer follows the mouse, but its position is still reported on each move
    // inside the level.
    m_doc.m_bObjectsFrameFollow = 0;
    m_view.m_ptObjectFrame = {7, 8};
    m_view.OnMouseMove({300, 300});
    EXPECT_EQ(m_view.m_ptObjectFrame, QPoint(7, 8));
    EXPECT_EQ(m_host.coordinates, QStringLiteral(" x: 7, y: 8"));
    m_host.coordinates.clear();
    // The level is 500 wide. The text was cleared just before, so it stays empty only if this move
    // reports nothing.
    m_view.OnMouseMove({600, 10}); // right of the level
    EXPECT_TRUE(m_host.coordinates.isEmpty());
}

TEST_F(EditorView, OpeningASmallerLevelBringsTheFramesInside)
{
    Shape(40, 40, 50);
    m_view.m_ptBackgroundFrame = {30, 35};
    m_view.m_ptObjectFrame = {1900, 1800};
    // Fills the last cell of the smaller level in advance, so that the Delete below has something
    // to remove.
    m_doc.Cell(4, 3) = 0;
    Shape(5, 4, 10);
    EXPECT_EQ(m_view.m_ptBackgroundFrame, QPoint(4, 3));
    // Limited to the last pixel of the new level: 5 * 10 - 1 = 49 and 4 * 10 - 1 = 39.
    EXPECT_EQ(m_view.m_ptObjectFrame, QPoint(49, 39));
    m_doc.m_nTool = 0;
    m_view.OnKeyDown(vk::kDelete); // acts inside the level
    EXPECT_EQ(m_doc.Cell(4, 3), kEmptyCell);
}

} // namespace
