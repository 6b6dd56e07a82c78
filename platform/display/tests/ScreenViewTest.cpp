#include "display/ScreenView.h"

#include <gtest/gtest.h>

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
    RECT square{10, 5, 12, 7};
    ASSERT_EQ(back->Fill(nullptr, 0x000080), S_OK);
    ASSERT_EQ(back->Fill(&square, 0xFF8000), S_OK);

    ASSERT_EQ(view.Present(*back), S_OK);
    QImage shown = view.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(40, 30));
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
        EXPECT_EQ(view.Present(*back), DDERR_SURFACELOST);
        ASSERT_EQ(view.Primary().Restore(), S_OK);
        ASSERT_EQ(back->Restore(), S_OK);
        ASSERT_EQ(back->Fill(nullptr, 0x00FF00), S_OK);
        EXPECT_EQ(view.Present(*back), S_OK);
        EXPECT_EQ(view.grab().toImage().pixel(3, 3) & 0xFFFFFF, 0x00FF00u);
    }
}

TEST(ScreenView, ABackBufferOfAnotherSizeIsRefused)
{
    ScreenView view(QSize(8, 8));
    std::unique_ptr<Surface> other;
    ASSERT_EQ(CreateSurface(9, 8, other), S_OK);
    EXPECT_EQ(view.Present(*other), DDERR_INVALIDRECT);
}

} // namespace
} // namespace display
