/*
 * Checks a widget that shows a back buffer: the caller creates the buffer from the view, draws
 * into it and calls Present, which brings the primary surface up to date and has the changed part
 * of the widget repainted. The picture is read with grab(), and the repaints are noted by a
 * subclass that overrides paintEvent. When either surface is lost, Present fails until both are
 * restored, and the buffer has to be drawn again because a lost surface comes back black.
 */
#include "display/ScreenView.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace display {
namespace {

TEST(ScreenView, PresentShowsTheBackBufferAtOneToOne)
{
    ScreenView view(QSize(40, 30));
    EXPECT_EQ(view.size(), QSize(40, 30));
    std::unique_ptr<Surface> back;
    ASSERT_EQ(view.CreateBackBuffer(back), S_OK);
    ASSERT_EQ(back->Width(), 40);
    ASSERT_EQ(back->Height(), 30);
    // Covers the pixels (10, 5) to (11, 6), so (12, 6) below must still have the colour of the
    // first fill.
    RECT square{10, 5, 12, 7};
    ASSERT_EQ(back->Fill(nullptr, 0x000080), S_OK);
    ASSERT_EQ(back->Fill(&square, 0xFF8000), S_OK);

    ASSERT_EQ(view.Present(*back), S_OK);
    // grab() renders the widget into a pixmap, so the window need not be on screen.
    QImage shown = view.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(40, 30));
    // QImage::pixel puts the alpha, 0xFF here, in the top byte; the mask leaves 0xRRGGBB.
    EXPECT_EQ(shown.pixel(10, 5) & 0xFFFFFF, 0xFF8000u);
    EXPECT_EQ(shown.pixel(11, 6) & 0xFFFFFF, 0xFF8000u);
    EXPECT_EQ(shown.pixel(12, 6) & 0xFFFFFF, 0x000080u);
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0x000080u);

    // Drawing into the back buffer shows nothing until the next present.
    ASSERT_EQ(back->Fill(nullptr, 0), S_OK);
    EXPECT_EQ(view.grab().toImage().pixel(0, 0) & 0xFFFFFF, 0x000080u);
}

TEST(ScreenView, ALostPrimaryOrBackBufferIsRestoredAndPresentedAgain)
{
    ScreenView view(QSize(8, 8));
    std::unique_ptr<Surface> back;
    ASSERT_EQ(view.CreateBackBuffer(back), S_OK);
    ASSERT_EQ(back->Fill(nullptr, 0x00FF00), S_OK);
    ASSERT_EQ(view.Present(*back), S_OK);

    for (Surface* lost : {&view.Primary(), back.get()}) {
        lost->SimulateLoss();
        // Present reports the loss and restores nothing itself, whichever of the two surfaces is
        // gone.
        EXPECT_EQ(view.Present(*back), DDERR_SURFACELOST);
        // One of these two is not lost, and for it Restore succeeds and keeps the pixels. The lost
        // one returns black, hence the new fill.
        ASSERT_EQ(view.Primary().Restore(), S_OK);
        ASSERT_EQ(back->Restore(), S_OK);
        ASSERT_EQ(back->Fill(nullptr, 0x00FF00), S_OK);
        EXPECT_EQ(view.Present(*back), S_OK);
        // After the loss of the primary the buffer is as green as before. Green in the view shows
        // that the present copied it again onto the black primary.
        EXPECT_EQ(view.grab().toImage().pixel(3, 3) & 0xFFFFFF, 0x00FF00u);
    }
}

// A view that notes the rectangles it was asked to repaint.
class NotingView : public ScreenView
{
  public:
    NotingView() : ScreenView(QSize(40, 30)) {}
    // One bounding rectangle for each paint event, so the size tells how many there were. The
    // tests clear it before each step.
    std::vector<QRect> painted;
    QRegion region; // of the last paint

  protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted.push_back(event->rect());
        region = event->region();
        // The base class still has to draw, otherwise the widget would stay without its picture.
        ScreenView::paintEvent(event);
    }
};

TEST(ScreenView, PresentCopiesAndRepaintsOnlyThePixelsThatChanged)
{
    NotingView view;
    view.show();
    // The window must be exposed before its paint events can be counted. Showing it may paint it
    // already, which is why the list is cleared before the first present.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::unique_ptr<Surface> back, other;
    ASSERT_EQ(view.CreateBackBuffer(back), S_OK);
    ASSERT_EQ(view.CreateBackBuffer(other), S_OK);
    ASSERT_EQ(back->Fill(nullptr, 0x000080), S_OK);
    ASSERT_EQ(other->Fill(nullptr, 0x000080), S_OK);
    view.painted.clear();
    ASSERT_EQ(view.Present(*back), S_OK);
    // Runs the event loop, so that a queued repaint reaches paintEvent before the list is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.painted, std::vector<QRect>{QRect(0, 0, 40, 30)}) << "the first present shows all";

    struct Case
    {
        const char* what;
        // Draws and returns the surface to present, so that a row can also switch buffers.
        std::function<Surface&()> draw;
        QRect repainted;     // null: nothing
        QRegion region = {}; // what the repaint covers when it is not all of `repainted`
    };
    const RECT square{10, 5, 12, 7};
    const RECT wide{0, 20, 40, 24};
    // The rows run in order on one view and build on each other: "the same square again" repaints
    // nothing only because the row before it has already shown the square.
    const Case cases[] = {
        {"nothing drawn", [&]() -> Surface& { return *back; }, {}},
        {"a square",
         [&]() -> Surface& {
             back->Fill(&square, 0xFF8000);
             return *back;
         },
         QRect(10, 5, 2, 2)},
        {"the same square again",
         [&]() -> Surface& {
             back->Fill(&square, 0xFF8000);
             return *back;
         },
         {}},
        {"everything again as it is",
         [&]() -> Surface& {
             // Writes all 1200 pixels with the values they have. Present must compare pixels to
             // find that nothing needs repainting; a record of what was written is not enough.
             back->Blt(nullptr, *back, nullptr, 0);
             return *back;
         },
         {}},
        {"a band of which one pixel differs",
         [&]() -> Surface& {
             // The band rewrites 160 pixels in the colour they have, and the dot then alters one
             // of them. Only that one may be repainted.
             back->Fill(&wide, 0x000080);
             const RECT dot{31, 22, 32, 23};
             back->Fill(&dot, 0x00FF00);
             return *back;
         },
         QRect(31, 22, 1, 1)},
        {"two spots far apart, each at its place",
         [&]() -> Surface& {
             // The spots cover columns 1 and 2 of row 1, and column 36 of rows 27 and 28. Their
             // bounds are 36 x 28 pixels, but the region to repaint holds just four.
             const RECT a{1, 1, 3, 2}, b{36, 27, 37, 29};
             back->Fill(&a, 0x00FF00);
             back->Fill(&b, 0x00FF00);
             return *back;
         },
         QRect(1, 1, 36, 28), QRegion(1, 1, 2, 1) + QRegion(36, 27, 1, 2)},
        {"another back buffer", [&]() -> Surface& { return *other; }, QRect(0, 0, 40, 30)},
    };
    for (const Case& c : cases) {
        view.painted.clear();
        // The last row presents `other` for the first time, and the view is repainted whole
        // although only nine pixels differ from what is shown.
        Surface& shown = c.draw();
        ASSERT_EQ(view.Present(shown), S_OK) << c.what;
        QCoreApplication::processEvents();
        // Catches a copy that covers too little, also in the rows that expect no repaint.
        EXPECT_EQ(view.Primary().Image(), shown.Image()) << c.what;
        if (c.repainted.isNull()) {
            EXPECT_TRUE(view.painted.empty()) << c.what;
        } else {
            // Spots far apart still arrive as one paint event with a region of several rectangles.
            ASSERT_EQ(view.painted.size(), 1u) << c.what;
            EXPECT_EQ(view.painted[0], c.repainted) << c.what;
            EXPECT_EQ(view.region, c.region.isEmpty() ? QRegion(c.repainted) : c.region) << c.what;
        }
    }
}

TEST(ScreenView, ABackBufferOfAnotherSizeIsRefused)
{
    ScreenView view(QSize(8, 8));
    std::unique_ptr<Surface> other;
    // One column wider than the view. Present does not scale or crop, so the sizes must agree
    // exactly.
    ASSERT_EQ(CreateSurface(9, 8, other), S_OK);
    EXPECT_EQ(view.Present(*other), DDERR_INVALIDRECT);
}

} // namespace
} // namespace display
