#include "Art.h"
#include "DetMath.h"

#include <string_view>

namespace datagen {

namespace {

// Block letters, 5 x 7 cells, for the title; the program draws every other text itself.
const char* Glyph(char letter)
{
    switch (letter) {
    case 'T':
        return "#####..#....#....#....#....#....#..";
    case 'R':
        return "####.#...##...#####.#.#..#..#.#...#";
    case 'E':
        return "######....#....####.#....#....#####";
    case 'D':
        return "####.#...##...##...##...##...#####.";
    case 'L':
        return "#....#....#....#....#....#....#####";
    case 'O':
        return ".###.#...##...##...##...##...#.###.";
    case 'K':
        return "#...##..#.#.#..##...#.#..#..#.#...#";
    default:
        return nullptr;
    }
}

// Each cell is a bevelled block: light on its top and left, dark on its bottom and right, and
// coloured from top to bottom between the two colours. A shadow falls to the lower right.
void DrawTitle(Image& img, std::string_view text, int left, int top, int cell, Rgb topColor, Rgb bottomColor)
{
    const int shadow = cell / 3 + 1;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char* g = Glyph(text[i]);
            if (!g)
                continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (g[row * 5 + col] != '#')
                        continue;
                    const int x0 = left + (int(i) * 6 + col) * cell, y0 = top + row * cell;
                    if (pass == 0) {
                        img.FillRect(x0 + shadow, y0 + shadow, x0 + cell + shadow, y0 + cell + shadow,
                                     {40, 8, 8});
                        continue;
                    }
                    for (int y = 0; y < cell; ++y)
                        for (int x = 0; x < cell; ++x) {
                            Rgb c = Mix(topColor, bottomColor, double(row * cell + y) / (7 * cell - 1));
                            if (x == 0 || y == 0)
                                c = Shade(c, 1.35);
                            else if (x == cell - 1 || y == cell - 1)
                                c = Shade(c, 0.6);
                            img.Set(x0 + x, y0 + y, c);
                        }
                }
        }
}

int TitleWidth(std::string_view text, int cell)
{
    return (int(text.size()) * 6 - 1) * cell;
}

void VerticalGradient(Image& img, int top, int bottom, Rgb from, Rgb to)
{
    for (int y = top; y < bottom; ++y)
        img.FillRect(0, y, img.Width(), y + 1, Mix(from, to, double(y - top) / (bottom - top)));
}

void Frame(Image& img, int left, int top, int right, int bottom, int thickness, Rgb c)
{
    img.FillRect(left, top, right, top + thickness, c);
    img.FillRect(left, bottom - thickness, right, bottom, c);
    img.FillRect(left, top, left + thickness, bottom, c);
    img.FillRect(right - thickness, top, right, bottom, c);
}

// Rolling hills with a road along the bottom, where the splash screen's little tank drives.
void Landscape(Image& img, int horizon, int road)
{
    for (int x = 0; x < img.Width(); ++x) {
        const double far = horizon - 22 + 9 * Sin(x * 0.021 + 1.3) + 5 * Sin(x * 0.057);
        const double near = horizon + 4 + 7 * Sin(x * 0.033 + 4.1) + 3 * Sin(x * 0.091 + 0.4);
        for (int y = int(far); y < road; ++y)
            img.Set(x, y, y < near ? Rgb{38, 52, 44} : Rgb{48, 66, 38});
    }
    img.FillRect(0, road, img.Width(), img.Height() - 2, {92, 72, 48});
    for (int x = 6; x < img.Width(); x += 14)
        img.FillRect(x, road + 1, x + 6, road + 2, {130, 104, 70});
}

} // namespace

Image DrawSplashLogo()
{
    Image img(520, 400);
    VerticalGradient(img, 0, 400, {14, 16, 30}, {40, 30, 34});
    Landscape(img, 350, 396);
    constexpr std::string_view title = "TREDLOK";
    constexpr int cell = 10;
    DrawTitle(img, title, (520 - TitleWidth(title, cell)) / 2, 42, cell, {255, 190, 60}, {205, 35, 20});
    // The program centres its version, credits and addresses over y 150 to 315 in dark reds, so
    // the panel behind them is plain and light.
    img.FillRect(28, 136, 492, 326, {236, 230, 214});
    Frame(img, 28, 136, 492, 326, 2, {120, 22, 18});
    Frame(img, 32, 140, 488, 322, 1, {190, 170, 150});
    // The spot where a double click sets the little tank driving shows the tank parked.
    img.Blit(DrawAnimations()[7], 53, 368, true);
    Frame(img, 0, 0, 520, 400, 2, {120, 22, 18});
    return img;
}

Image DrawCornerLogo()
{
    Image img(264, 128);
    VerticalGradient(img, 0, 114, {14, 16, 30}, {40, 30, 34});
    constexpr std::string_view title = "TREDLOK";
    constexpr int cell = 5;
    DrawTitle(img, title, (264 - TitleWidth(title, cell)) / 2, 12, cell, {255, 190, 60}, {205, 35, 20});
    // Two tanks in a duel under the title.
    const std::vector<Image> red = DrawTanks(1), blue = DrawTanks(3);
    img.Blit(red[8], 30, 56, true);
    img.Blit(blue[24], 182, 56, true);
    for (int x = 92; x < 176; x += 9)
        img.FillRect(x, 81, x + 4, 83, {255, 200, 120});
    img.Blit(DrawMissiles()[1], 178, 80, true);
    // The version line is drawn at the bottom right, in dark red: a light strip carries it.
    img.FillRect(0, 114, 264, 128, {226, 220, 204});
    img.FillRect(0, 114, 264, 115, {120, 22, 18});
    Frame(img, 0, 0, 264, 128, 1, {120, 22, 18});
    return img;
}

} // namespace datagen
