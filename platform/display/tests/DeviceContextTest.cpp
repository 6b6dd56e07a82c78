/*
 * Draws text and shapes through GDI-style device contexts and judges the pixels left on the
 * surface. The usual path is a fresh surface, a ScopedDC in an inner block that selects tools and
 * draws, then a read once the block has ended and the context is released. Text is judged by the
 * bounding box of its ink, with a few pixels of tolerance, because glyph shapes depend on the
 * font; lines and rectangles are compared pixel by pixel. Surface pixels are written 0xRRGGBB,
 * whereas the RGB macro puts red in the lowest byte.
 */
#include "display/DeviceContext.h"

#include "TestSurfaces.h"

#include <QFontInfo>
#include <gtest/gtest.h>
#include <vector>

namespace display {
namespace {

using test::At;
using test::Make;
using test::Mask;

// Differs from the black, white, red and blue that the opaque text test draws with, so an
// untouched pixel can be told from a painted one.
constexpr std::uint32_t kBackground = 0x102030;

// The smallest rectangle (right and bottom exclusive) holding every pixel that differs from the
// background; empty when nothing was drawn.
QRect Ink(const Surface& s, std::uint32_t background)
{
    // The box starts inside out, left and top at the far edges and right and bottom at 0, so the
    // first differing pixel sets all four sides.
    int l = s.Width(), t = s.Height(), r = 0, b = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (At(s, x, y) != background) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x + 1);
                b = std::max(b, y + 1);
            }
    // QRect's two-point constructor takes an inclusive corner, hence the minus one: ink in columns
    // 3 to 5 gives l = 3 and r = 6, and a QRect from 3 to 5 of width 3. With no ink, l is still
    // the surface width and r is 0. Checking one axis is enough because all four sides are updated
    // together.
    return r > l ? QRect(QPoint(l, t), QPoint(r - 1, b - 1)) : QRect();
}

// QFontInfo reports the family really used, not the one asked for, so this passes only where the
// Liberation fonts are installed.
TEST(GdiFont, FacesResolveToInstalledMetricCompatibleFamilies)
{
    // A known face decides by its name whatever the case or the pitch: "Small Fonts" with
    // FIXED_PITCH still gives the sans family. Only an unknown face falls back on the pitch.
    struct Case
    {
        const char* face;
        std::uint8_t pitch;
        const char* family;
    } cases[] = {
        {"Courier New", FIXED_PITCH, "Liberation Mono"},
        {"Times New Roman", DEFAULT_PITCH, "Liberation Serif"},
        {"Arial", DEFAULT_PITCH, "Liberation Sans"},
        {"MS Sans Serif", DEFAULT_PITCH, "Liberation Sans"},
        {"Small Fonts", FIXED_PITCH, "Liberation Sans"},
        {"courier new", DEFAULT_PITCH, "Liberation Mono"},
        {"No Such Face", FIXED_PITCH, "Liberation Mono"},
        {"No Such Face", DEFAULT_PITCH, "Liberation Sans"},
    };
    for (const Case& c : cases) {
        QFont font = ToQFont(Font{-13, FW_NORMAL, c.pitch, c.face});
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.family) << c.face;
    }
}

TEST(GdiFont, NegativeHeightIsTheCharacterHeightAndWeightCarriesOver)
{
    QFont normal = ToQFont(Font{-13, FW_NORMAL, FIXED_PITCH, "Courier New"});
    EXPECT_EQ(normal.pixelSize(), 13);
    EXPECT_EQ(normal.weight(), QFont::Normal);
    QFont bold = ToQFont(Font{-48, FW_BOLD, FIXED_PITCH, "Courier New"});
    EXPECT_EQ(bold.pixelSize(), 48);
    // Asked through QFontInfo, this also shows that a bold face was found, not merely requested.
    EXPECT_TRUE(QFontInfo(bold).bold());
    // A positive height is the whole cell, so the characters come out smaller.
    QFont cell = ToQFont(Font{20, FW_NORMAL, DEFAULT_PITCH, "Arial"});
    // The share of the cell taken by the characters depends on the font, so anything from 15 to 19
    // pixels is accepted for a cell of 20.
    EXPECT_LT(cell.pixelSize(), 20);
    EXPECT_GT(cell.pixelSize(), 14);
    // Absurd requests stay drawable.
    EXPECT_EQ(ToQFont(Font{INT32_MIN, 0, 0, ""}).pixelSize(), 1024);
}

TEST(GdiText, AlignmentPutsTheTextsBoxAtTheReferencePoint)
{
    // The reference point is the middle of the 200 x 80 surface, which leaves room for text that
    // runs left, right, up or down from it. Ink cut off at an edge would falsify the box.
    constexpr int x = 100;
    constexpr int y = 40;
    struct Case
    {
        std::uint32_t align;
        const char* what;
    } cases[] = {
        {TA_LEFT | TA_TOP, "left top"},       {TA_RIGHT | TA_TOP, "right top"},
        {TA_CENTER | TA_TOP, "centre top"},   {TA_RIGHT | TA_BOTTOM, "right bottom"},
        {TA_LEFT | TA_BOTTOM, "left bottom"}, {TA_CENTER | TA_BASELINE, "centre baseline"},
    };
    for (const Case& c : cases) {
        auto s = Make(200, 80);
        QRect ink;
        QSize extent;
        {
            ScopedDC dc(*s);
            ASSERT_EQ(dc.Result(), S_OK);
            dc->SelectFont(Font{-14, FW_NORMAL, DEFAULT_PITCH, "Times New Roman"});
            dc->SetBkMode(TRANSPARENT);
            dc->SetTextColor(RGB(255, 255, 255));
            dc->SetTextAlign(c.align);
            // Measured with the font that draws, so that the ink can be held against it at the
            // end.
            extent = dc->TextExtent("Version: 1.0g");
            dc->TextOut(x, y, "Version: 1.0g");
        }
        ink = Ink(*s, 0);
        ASSERT_FALSE(ink.isEmpty()) << c.what;
        const int right = ink.right() + 1;
        const int bottom = ink.bottom() + 1;
        // TA_CENTER is 6 and includes the bit of TA_RIGHT, 2, so it serves as the mask of the
        // horizontal choice and the result is compared whole: 0, 2 or 6. Testing the TA_RIGHT bit
        // alone would take centred text for right aligned.
        switch (c.align & TA_CENTER) {
        case TA_LEFT:
            EXPECT_GE(ink.left(), x) << c.what;
            // Glyphs may begin a little inside their box, so up to two empty columns are allowed.
            EXPECT_LE(ink.left(), x + 2) << c.what;
            break;
        case TA_RIGHT:
            EXPECT_LE(right, x) << c.what;
            EXPECT_GE(right, x - 2) << c.what;
            break;
        case TA_CENTER:
            // With an exclusive right side the middle is the plain mean: ink in columns 60 to 139
            // has right = 140 and its middle at 100.
            EXPECT_NEAR((ink.left() + right) / 2.0, x, 2.0) << c.what;
            break;
        }
        // The same holds vertically: TA_BASELINE is 24 and includes TA_BOTTOM, 8. TA_CENTER |
        // TA_BASELINE is 30, which gives 6 under the first mask and 24 under this one.
        switch (c.align & TA_BASELINE) {
        case TA_TOP:
            EXPECT_GE(ink.top(), y) << c.what;
            // The box may have some empty rows above the capital, so the ink may start up to four
            // rows below the reference point.
            EXPECT_LE(ink.top(), y + 4) << c.what;
            break;
        case TA_BOTTOM:
            // "g" reaches down into the descent, which ends at y.
            EXPECT_LE(bottom, y) << c.what;
            EXPECT_GE(bottom, y - 2) << c.what;
            break;
        case TA_BASELINE:
            // On the baseline the capitals stand above y, by more than five rows at this size,
            // while the "g" hangs below it. Top and bottom alignment each keep all ink on one side
            // of y.
            EXPECT_LT(ink.top(), y - 5) << c.what;
            EXPECT_GT(bottom, y) << c.what; // the descender
            EXPECT_LE(bottom, y + 5) << c.what;
            break;
        }
        // One pixel of overhang beyond the measured width is tolerated.
        EXPECT_LE(ink.width(), extent.width() + 1) << c.what;
        EXPECT_LE(ink.height(), extent.height()) << c.what;
    }
}

TEST(GdiText, OpaqueBackgroundFillsTheCellTransparentLeavesItAlone)
{
    struct Case
    {
        int mode;
        bool fresh; // GDI's defaults: black text on an opaque white cell
        // The pixel expected in the first and last corner of the text's cell. It can stand for the
        // cell's background because neither the "K" nor the "3" reaches those corners.
        std::uint32_t cellCorner;
    } cases[] = {
        {OPAQUE, false, 0x0000FF},
        {TRANSPARENT, false, kBackground},
        {OPAQUE, true, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        auto s = Make(120, 40, kBackground);
        QSize extent;
        {
            ScopedDC dc(*s);
            ASSERT_EQ(dc.Result(), S_OK);
            // A fresh context gets no calls at all, so its row checks the defaults, including the
            // default font. Its mode in the table is then only a label for the failure message.
            if (!c.fresh) {
                dc->SelectFont(Font{-13, FW_NORMAL, FIXED_PITCH, "Courier New"});
                dc->SetTextColor(RGB(255, 0, 0));
                dc->SetBkColor(RGB(0, 0, 255));
                dc->SetBkMode(c.mode);
            }
            extent = dc->TextExtent("Kills: 3");
            dc->TextOut(10, 5, "Kills: 3");
        }
        EXPECT_EQ(At(*s, 10, 5), c.cellCorner) << c.mode << c.fresh;
        // The extent counts pixels, so the last column of the cell is 10 + width - 1 and the first
        // one outside it is 10 + width.
        EXPECT_EQ(At(*s, 10 + extent.width() - 1, 5 + extent.height() - 1), c.cellCorner);
        // Nothing outside the cell.
        EXPECT_EQ(At(*s, 9, 5), kBackground);
        EXPECT_EQ(At(*s, 10 + extent.width(), 5), kBackground);
        EXPECT_EQ(At(*s, 10, 5 + extent.height()), kBackground);
        QRect ink = Ink(*s, kBackground);
        // Needed for the transparent case above all, where the corners say nothing about where the
        // glyphs went.
        EXPECT_TRUE(QRect(10, 5, extent.width(), extent.height()).contains(ink));
    }
}

TEST(GdiText, TextAboveTheSurfaceIsClipped)
{
    auto s = Make(60, 20);
    ScopedDC dc(*s);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    // Text wholly above the surface, text wholly to its left and an empty string must each draw
    // nothing and leave the context usable.
    dc->TextOut(0, -200, "gone");
    dc->TextOut(-5000, 5, "gone");
    dc->TextOut(0, 5, "");
    // Released by hand, because the pixels are read while the ScopedDC is still in scope.
    EXPECT_EQ(s->ReleaseDC(dc.Get()), S_OK);
    EXPECT_TRUE(Ink(*s, 0).isEmpty());
}

TEST(GdiText, SingleByteTextIsWindows1252)
{
    // 0x80 is the euro sign and 0xE9 e-acute in 1252; as Latin-1 they would be a control and the same.
    auto ansi = Make(60, 20);
    // The same two characters are drawn once from single bytes and once from a QString. Equal
    // pictures then prove the decoding without any knowledge of the glyphs.
    auto unicode = Make(60, 20);
    for (auto* s : {ansi.get(), unicode.get()}) {
        ScopedDC dc(*s);
        ASSERT_EQ(dc.Result(), S_OK);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        if (s == ansi.get())
            dc->TextOut(2, 2, "\x80 \xE9");
        else
            dc->TextOut(2, 2, QString::fromUtf8("\u20AC \u00E9"));
    }
    // Two blank pictures would be equal as well, so the comparison below means something only if
    // there is ink.
    EXPECT_FALSE(Ink(*ansi, 0).isEmpty());
    EXPECT_EQ(ansi->Image(), unicode->Image());
}

// Rectangle(2, 1, 6, 5) covers columns 2 to 5 and rows 1 to 4, four pixels each way, with the
// outline inside that area.
TEST(GdiShapes, RectangleExcludesTheRightAndBottomEdges)
{
    struct Case
    {
        Brush brush;
        std::vector<std::string> expected;
    } cases[] = {
        {Brush{BS_NULL, 0},
         {"........", "..####..", "..#..#..", "..#..#..", "..####..", "........", "........"}},
        {Brush{BS_SOLID, RGB(0, 255, 0)},
         {"........", "..####..", "..####..", "..####..", "..####..", "........", "........"}},
    };
    for (const Case& c : cases) {
        auto s = Make(8, 7);
        {
            ScopedDC dc(*s);
            dc->SelectBrush(c.brush);
            dc->SelectPen(Pen{PS_SOLID, 1, RGB(255, 0, 0)});
            dc->Rectangle(2, 1, 6, 5);
        }
        EXPECT_EQ(Mask(*s), c.expected);
        EXPECT_EQ(At(*s, 2, 1), 0xFF0000u);
        // The first pixel within the outline: left black by the null brush, filled by the solid
        // one. The mask alone cannot tell pen from brush.
        EXPECT_EQ(At(*s, 3, 2), c.brush.style == BS_NULL ? 0u : 0x00FF00u);
    }
}

TEST(GdiShapes, ThePlayfieldFrameDrawsTwoNestedOutlines)
{
    auto s = Make(12, 12);
    {
        ScopedDC dc(*s);
        // The larger rectangle is drawn second, so a filling brush would wipe out the smaller
        // outline inside it.
        dc->SelectBrush(Brush{BS_HOLLOW, 0});
        dc->SelectPen(Pen{PS_SOLID, 1, RGB(212, 208, 200)});
        dc->Rectangle(3, 3, 9, 9);
        dc->SelectPen(Pen{PS_SOLID, 1, RGB(128, 128, 128)});
        dc->Rectangle(2, 2, 10, 10);
    }
    EXPECT_EQ(At(*s, 3, 3), 0xD4D0C8u);
    // Rectangle(3, 3, 9, 9) ends at pixel 8 and the outer one at pixel 9, so the two outlines lie
    // side by side and neither covers the other.
    EXPECT_EQ(At(*s, 8, 8), 0xD4D0C8u);
    EXPECT_EQ(At(*s, 2, 2), 0x808080u);
    EXPECT_EQ(At(*s, 9, 9), 0x808080u);
    EXPECT_EQ(At(*s, 10, 10), 0u);
    EXPECT_EQ(At(*s, 4, 4), 0u);
}

// From (1, 1) to (5, 1) the pixels are columns 1 to 4. The reverse direction leaves out the other
// end: from 5 to 1 it draws columns 5 to 2. A line to its own starting point draws nothing.
TEST(GdiShapes, LineToLeavesOutItsEndPoint)
{
    struct Case
    {
        int x0, y0, x1, y1;
        std::vector<std::string> expected;
    } cases[] = {
        {1, 1, 5, 1, {"......", ".####.", "......", "......", "......"}},
        {4, 4, 4, 0, {"......", "....#.", "....#.", "....#.", "....#."}},
        {0, 0, 3, 3, {"#.....", ".#....", "..#...", "......", "......"}},
        {5, 4, 1, 4, {"......", "......", "......", "......", "..####"}},
        {2, 2, 2, 2, {"......", "......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        auto s = Make(6, 5);
        {
            ScopedDC dc(*s);
            // A pen of width 0 draws lines one pixel wide.
            dc->SelectPen(Pen{PS_SOLID, 0, RGB(0, 255, 255)});
            dc->MoveToEx(c.x0, c.y0);
            dc->LineTo(c.x1, c.y1);
        }
        EXPECT_EQ(Mask(*s), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST(GdiShapes, LinesContinueFromTheEndPointAndFarLinesAreClipped)
{
    auto s = Make(6, 4);
    {
        ScopedDC dc(*s);
        dc->SelectPen(Pen{PS_SOLID, 1, RGB(255, 255, 255)});
        dc->MoveToEx(0, 0);
        // Draws columns 0 to 2 and leaves the position at (3, 0). The next line draws that pixel
        // and the two below it, but not (3, 3).
        dc->LineTo(3, 0);
        dc->LineTo(3, 3); // starts at the end point left out before
        // The ends lie 4,000,000,000 apart, more than a 32-bit int holds, and row 2 must still be
        // drawn from column 0 to column 5.
        dc->MoveToEx(-2000000000, 2);
        dc->LineTo(2000000000, 2);
    }
    EXPECT_EQ(Mask(*s), (std::vector<std::string>{"####..", "...#..", "######", "......"}));
}

TEST(GdiShapes, FillRectExcludesTheRightAndBottomEdges)
{
    auto s = Make(5, 4);
    {
        ScopedDC dc(*s);
        // Covers columns 1 to 3 and rows 1 and 2. The null brush and the inverted rectangle that
        // follow draw nothing.
        dc->FillRect(RECT{1, 1, 4, 3}, Brush{BS_SOLID, RGB(255, 255, 255)});
        dc->FillRect(RECT{0, 0, 5, 4}, Brush{BS_NULL, 0});
        dc->FillRect(RECT{3, 3, 1, 1}, Brush{BS_SOLID, RGB(255, 255, 255)});
        // Unlike Surface::Fill, which refuses a rectangle that leaves the surface, this clips:
        // only the pixel at (0, 3) remains.
        dc->FillRect(RECT{-10, 3, 1, 100}, Brush{BS_SOLID, RGB(255, 255, 255)});
    }
    EXPECT_EQ(Mask(*s), (std::vector<std::string>{".....", ".###.", ".###.", "#...."}));
}

} // namespace
} // namespace display
