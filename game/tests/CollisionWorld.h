#pragma once

#include "TestLevelWriter.h"
#include "core/level/World.h"
#include "core/level/WorldSprites.h"
#include "core/shell/GameWindow.h"
#include "core/shell/Screen.h"

#include <QBuffer>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

namespace test {

// A window that shows nothing: the screen needs one.
class CBlindWindow : public IGameWindow
{
  public:
    void PostGameMessage(std::uint16_t, std::uint32_t, CPlayer*) override {}
    void PostCommand(int) override {}
    void PostQuit(int) override {}
    void SetTitle(const char*) override {}
    void EnableMenuCommand(int, bool) override {}
    void PaintNow() override {}
    HRESULT Present(display::Surface&) override { return S_OK; }
    void WatchKeyboard(Keyboard&) override {}
    int ShowMessageBox(const char*, const char*, std::uint32_t) override { return 1; }
};

// A BMP whose pixel (x, y) has the colour `at` gives (0xRRGGBB).
inline std::vector<std::uint8_t> PatternBmp(int width, int height,
                                            const std::function<std::uint32_t(int, int)>& at)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000u | at(x, y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return {bytes.begin(), bytes.end()};
}

// A world with a screen, its view and scratch surfaces, and collision masks painted by hand: each
// mask is solid over its whole box unless a test paints it otherwise.
class CCollisionWorld
{
  public:
    CCollisionWorld() : screen(window)
    {
        screen.Create();
        world.SetScreen(&screen);
        world.CreateViewSurfaces();
        for (int i = 0; i < kMaskCount; ++i) {
            const int size = i == kMissileMask ? kMissileSize : kTankSize;
            world.GetSprites().CreateSpriteSurface({SpriteSet::Mask, i}, size, size);
            const MaskBox& b = GetMaskBox(i);
            PaintMask(i, {b.left, b.top, b.right, b.bottom}, true);
        }
    }

    // Sets the mask's pixels inside r solid (white) or clear (black).
    void PaintMask(int mask, display::RECT r, bool solid)
    {
        world.GetSprites().GetSprite({SpriteSet::Mask, mask})->surface->Fill(&r, solid ? 0xFFFFFFu : 0u);
    }
    void ClearMask(int mask)
    {
        world.GetSprites().GetSprite({SpriteSet::Mask, mask})->surface->Fill(nullptr, 0);
    }

    bool Load(const TestLevel& level) { return SUCCEEDED(world.LoadLevelFromBytes(level.Write())); }

    // A level of `cells` x `cells` tiles of 64 pixels with the given object pictures and objects.
    static TestLevel Level(int cells, std::vector<TestLevel::ObjectPicture> pictures,
                           std::vector<LevelPlacedObjectRecord> objects)
    {
        TestLevel level;
        level.version = 0x102; // positions are top-left corners, as the world keeps them
        level.mapWidth = level.mapHeight = static_cast<std::uint16_t>(cells);
        level.tilePictures = {BmpPicture(64, 64, 0x203020), BmpPicture(64, 64, 0x302020)};
        level.objectPictures = std::move(pictures);
        level.objects = std::move(objects);
        return level;
    }
    static TestLevel::ObjectPicture Picture(std::uint8_t kind, std::vector<std::uint8_t> bytes,
                                            bool transparent = true)
    {
        TestLevel::ObjectPicture p;
        p.kind = kind;
        p.transparent = transparent ? 1 : 0;
        p.bytes = std::move(bytes);
        return p;
    }

    CBlindWindow window;
    CScreen screen;
    CWorld world;
};

} // namespace test
