/*
 * Checks what Picture makes of whole image files held in memory: which formats it decodes, the
 * sizes it reports and the pixels it paints. Bytes come either from the committed fixtures or from
 * the fixtures writers, pass through DecodeBytes, and are then painted by RenderOnBlack so that
 * single pixels can be compared with SceneImage and SceneBoxes. The committed files must therefore
 * show the same scene as those two functions; a change to the scene means writing the fixtures
 * again. Damaged input is made by cutting or altering copies of good files.
 */
#include "picture/Picture.h"

#include "FixtureWriter.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace picture {
namespace {

using fixtures::Box;
using fixtures::Bytes;

// The path is relative, so the tests must run from the folder that holds tests/fixtures. A missing
// file marks the test as failed but does not stop it; the caller then gets no bytes.
Bytes ReadFixture(const std::string& name)
{
    std::ifstream in("tests/fixtures/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "fixture " << name << " is missing";
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An empty vector arrives as size 0 with a pointer that may be null, which the cut-short test
// relies on for its first length.
Picture DecodeBytes(const Bytes& bytes)
{
    return Picture::Decode(bytes.data(), bytes.size());
}

struct NamedBytes
{
    const char* what;
    Bytes bytes;
};

// The picture drawn into target on a canvas of the given size, filled black first as the game's
// surfaces are.
QImage RenderOnBlack(const Picture& picture, QSize canvas, QRect target)
{
    // Format_RGB32 is also the format of SceneImage; QImage's == treats images of different
    // formats as unequal.
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    picture.Render(painter, target);
    // The painter has to let go of the image before it is returned, since it would otherwise still
    // be active while the result is handed over.
    painter.end();
    return image;
}

// Takes the largest difference of the three channels and ignores alpha: (255, 0, 0) against (250,
// 10, 0) gives 10.
int ChannelDistance(QRgb a, QRgb b)
{
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// ---------------------------------------------------------------------------------------------

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero)
{
    struct Case
    {
        int number, numerator, denominator, expected;
    };
    // The rows pin three rules: the product is formed in 64 bits, halves round away from zero, and
    // -1 reports a zero denominator or a result outside int. As {-1, 1, 2} shows, -1 can also be a
    // true result, so it does not by itself mean failure. The 37/979 and 23/609 rows are the
    // scene's size going to HIMETRIC and back.
    const Case cases[] = {
        {1376, 96, 2540, 52}, // 52.006
        {2540, 96, 2540, 96},
        {1270, 96, 2540, 48},
        {37, 2540, 96, 979}, // 978.96
        {23, 2540, 96, 609}, // 608.54
        {979, 96, 2540, 37},
        {609, 96, 2540, 23},
        {1, 1, 2, 1}, // a half goes away from zero
        {3, 1, 2, 2},
        {-1, 1, 2, -1},
        {-3, 1, 2, -2},
        {3, -1, 2, -2},
        {-3, -1, 2, 2},
        {-3, 1, -2, 2},
        {-1376, 96, 2540, -52},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {0, 5, 7, 0},
        {2000000000, 3, 3, 2000000000}, // the product needs 64 bits
        {2000000000, 2, 4, 1000000000},
        {-2147483647 - 1, 1, 1, -2147483647 - 1},
        {5, 0, 7, 0},
        {5, 7, 0, -1}, // no denominator
        {0, 0, 0, -1},
        {2147483647, 2, 1, -1}, // the result does not fit
        {-2147483647 - 1, -1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

// ---------------------------------------------------------------------------------------------

struct FixtureSize
{
    const char* name;
    // HIMETRIC is 0.01 mm, 2540 to an inch, and the pixel size follows from it at 96 per inch. For
    // the EMF, 2775 * 96 / 2540 = 104.88 gives 105 and 1725 * 96 / 2540 = 65.2 gives 65.
    int himetricWidth, himetricHeight, width, height;
};

// Raster pictures at 96 per inch; the WMF is 555 x 345 twips; the EMF frame is 111 x 69 pixels of
// a 4-per-millimetre device, that is 27.75 x 17.25 mm.
const FixtureSize kFixtureSizes[] = {
    {"scene.bmp", 979, 609, 37, 23}, {"scene.gif", 979, 609, 37, 23}, {"scene.jpg", 979, 609, 37, 23},
    {"scene.ico", 979, 609, 37, 23}, {"scene.wmf", 979, 609, 37, 23}, {"scene.emf", 2775, 1725, 105, 65},
};

TEST(PictureDecode, EveryFormatReportsItsExtentAndPixelSize)
{
    for (const FixtureSize& f : kFixtureSizes) {
        SCOPED_TRACE(f.name);
        Picture p = DecodeBytes(ReadFixture(f.name));
        ASSERT_FALSE(p.IsEmpty());
        EXPECT_EQ(p.WidthHimetric(), f.himetricWidth);
        EXPECT_EQ(p.HeightHimetric(), f.himetricHeight);
        EXPECT_EQ(p.Width(), f.width);
        EXPECT_EQ(p.Height(), f.height);
    }
}

TEST(PictureDecode, RasterPixelSizeComesBackExactForEverySize)
{
    // Through HIMETRIC and back: any pixel size must survive, or objects would shift in levels.
    for (int w : {1, 2, 3, 4, 5, 7, 37, 52, 53, 255, 1000, 4093}) {
        // One pixel is about 26.46 HIMETRIC units, so rounding to a whole unit moves the size by
        // less than 0.02 pixel and the way back rounds to the same number: 1 becomes 26, and 26 *
        // 96 / 2540 = 0.98 becomes 1.
        QImage image(w, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        Picture p = DecodeBytes(fixtures::WriteBmp(image));
        ASSERT_FALSE(p.IsEmpty()) << w;
        EXPECT_EQ(p.Width(), w);
        EXPECT_EQ(p.Height(), 3);
    }
}

TEST(PictureDecode, RefusesWhatIsNotAPictureOfTheFormatsItReads)
{
    Bytes bmp = ReadFixture("scene.bmp");
    Bytes wmf = ReadFixture("scene.wmf");
    Bytes emf = ReadFixture("scene.emf");

    // Works on a copy, so one good file can serve several cases. The value is stored low byte
    // first, as these formats keep it.
    auto withU16 = [](Bytes b, std::size_t at, unsigned v) {
        b[at] = v & 0xFF;
        b[at + 1] = (v >> 8) & 0xFF;
        return b;
    };
    // Writes the low half first: 0x10000 becomes the bytes 0, 0, 1, 0.
    auto withU32 = [&](Bytes b, std::size_t at, std::uint32_t v) {
        return withU16(withU16(std::move(b), at, v & 0xFFFF), at + 2, v >> 16);
    };
    // The placeable header takes 22 bytes; the standard metafile header starts right after it.
    Bytes wmfWithoutPlaceable(wmf.begin() + 22, wmf.end());

    // Most rows break one field of a good file, so the offsets must follow the file layouts. In
    // the WMF, 10 is the right edge of the box, 14 the units per inch, and 22 + 6 the size in
    // 16-bit words, where 0x10000 claims 131072 bytes. In the EMF, 4 is the header's length, 32
    // the right edge of the frame, 40 the signature, 48 the file size and 80 the device's width in
    // millimetres.
    const NamedBytes cases[] = {
        {"PNG, which Qt would read", ReadFixture("scene.png")},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"one byte", Bytes{0x42}},
        {"a BMP signature alone", Bytes{'B', 'M'}},
        {"a BMP whose pixels are a JPEG",
         [&] {
             // Matching the first two bytes must not be enough for the rest to be read as whatever
             // format it turns out to be.
             Bytes b{'B', 'M'};
             Bytes jpeg = ReadFixture("scene.jpg");
             b.insert(b.end(), jpeg.begin(), jpeg.end());
             return b;
         }()},
        {"a DIB without its file header", Bytes(bmp.begin() + 14, bmp.end())},
        {"an icon directory without images", Bytes{0, 0, 1, 0, 0, 0}},
        {"a cursor", withU16(ReadFixture("scene.ico"), 2, 2)},
        {"a WMF without its placeable header", wmfWithoutPlaceable},
        {"a WMF of zero units per inch", withU16(wmf, 14, 0)},
        {"a WMF of zero width", withU16(wmf, 10, 0)},
        {"a WMF whose size runs past the bytes", withU32(wmf, 22 + 6, 0x10000)},
        {"an EMF without its signature", withU32(emf, 40, 0x12345678)},
        {"an EMF whose size runs past the bytes",
         withU32(emf, 48, static_cast<std::uint32_t>(emf.size() + 1))},
        {"an EMF header longer than the file", withU32(emf, 4, 0x7FFFFFF0)},
        {"an EMF with an empty frame", withU32(emf, 32, 0)},
        {"an EMF without a reference device", withU32(emf, 80, 0)},
    };
    for (const NamedBytes& c : cases) {
        Picture p = DecodeBytes(c.bytes);
        EXPECT_TRUE(p.IsEmpty()) << c.what;
        EXPECT_EQ(p.Width(), 0) << c.what;
        EXPECT_EQ(p.Height(), 0) << c.what;
        EXPECT_EQ(p.WidthHimetric(), 0) << c.what;
    }
    // A size of 0 has to give an empty picture both with a null pointer and with a valid one.
    EXPECT_TRUE(Picture::Decode(nullptr, 0).IsEmpty());
    EXPECT_TRUE(Picture::Decode(bmp.data(), 0).IsEmpty());
}

// Damaged files make Qt's readers complain on every call; the tests look at the results instead.
void QuietImageReaders()
{
    // The rule applies to the whole process, so tests that run later in it are quiet too.
    QLoggingCategory::setFilterRules("qt.gui.imageio.*=false");
}

TEST(PictureDecode, CutShortAnywhereGivesAPictureOrNothingButNeverMore)
{
    QuietImageReaders();
    for (const FixtureSize& f : kFixtureSizes) {
        Bytes full = ReadFixture(f.name);
        // Tries each length up to 128, where the headers lie, then each fifth one (133, 138 and so
        // on) to keep the run short. The full length is not among them.
        for (std::size_t length = 0; length < full.size(); length += length < 128 ? 1 : 5) {
            // A private copy of exactly that length, so the sanitizers see any read past it.
            Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            Picture p = DecodeBytes(cut);
            // Both outcomes are accepted, but a picture that does decode must report the full
            // size. It is then painted only to exercise the drawing of incomplete data; the pixels
            // are not compared.
            if (!p.IsEmpty()) {
                EXPECT_EQ(p.Width(), f.width) << f.name << " cut to " << length;
                EXPECT_EQ(p.Height(), f.height) << f.name << " cut to " << length;
                RenderOnBlack(p, {40, 40}, {0, 0, 40, 40});
            }
        }
    }
}

TEST(PictureDecode, MetafilesCutShortDoNotDecode)
{
    for (const char* name : {"scene.wmf", "scene.emf"}) {
        Bytes full = ReadFixture(name);
        // Metafiles state their own size, so even one lost byte must be noticed. Losing 2 bytes
        // takes one whole WMF word, losing 1 leaves an odd length.
        for (std::size_t length : {full.size() / 2, full.size() - 2, full.size() - 1}) {
            Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_TRUE(DecodeBytes(cut).IsEmpty()) << name << " cut to " << length;
        }
    }
}

TEST(PictureDecode, SurvivesCorruptedBytes)
{
    QuietImageReaders();
    // Deterministic damage to the headers and the first records, where the readers take sizes
    // and counts from.
    std::uint32_t state = 12345;
    // A linear congruential generator whose unsigned state wraps by design. The upper 16 bits are
    // used because the low bits of such a generator repeat quickly. The state runs on through all
    // rounds and fixtures, so changing the list or the round count changes the damage done
    // afterwards.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (const FixtureSize& f : kFixtureSizes) {
        Bytes full = ReadFixture(f.name);
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = full;
            std::size_t span = std::min<std::size_t>(damaged.size(), 160);
            // The right side of the assignment is evaluated first, so the first draw gives the new
            // byte and the second its position. Hits may fall on the same position.
            for (int hit = 0; hit < 3; ++hit)
                damaged[next() % span] = static_cast<std::uint8_t>(next());
            Picture p = DecodeBytes(damaged);
            if (!p.IsEmpty())
                RenderOnBlack(p, {40, 40}, {0, 0, 40, 40});
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST(PictureRender, LosslessRasterAtItsOwnSizeIsPixelIdentical)
{
    QImage scene = fixtures::SceneImage();
    for (const char* name : {"scene.bmp", "scene.gif", "scene.ico"}) {
        Picture p = DecodeBytes(ReadFixture(name));
        ASSERT_FALSE(p.IsEmpty()) << name;
        // The target has the picture's own size, so nothing is scaled and the whole image can be
        // compared. The second GIF frame has red and blue swapped and would fail here.
        QImage drawn = RenderOnBlack(p, scene.size(), {0, 0, p.Width(), p.Height()});
        EXPECT_EQ(drawn, scene) << name << " (a GIF shows its first frame)";
    }
}

TEST(PictureRender, RasterStretchesWithoutBlending)
{
    Picture p = DecodeBytes(ReadFixture("scene.bmp"));
    QImage scene = fixtures::SceneImage();
    // 111 x 69 is exactly three times 37 x 23, so each scene pixel must fill a 3 x 3 block;
    // smoothing would show up at the edges of the boxes.
    QImage drawn = RenderOnBlack(p, {111, 69}, {0, 0, 111, 69});
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ASSERT_EQ(drawn.pixel(x, y), scene.pixel(x / 3, y / 3)) << x << "," << y;
}

// Every format lands the scene's boxes where they belong, upright and unmirrored, whatever the
// target: stretched, squeezed, off the canvas origin.
TEST(PictureRender, EveryFormatPlacesTheSceneInTheTarget)
{
    struct Target
    {
        QSize canvas;
        QRect rect;
    };
    const Target targets[] = {
        {{37, 23}, {0, 0, 37, 23}},
        {{160, 100}, {7, 11, 148, 69}}, // 4 x 3 times, offset
        {{60, 60}, {20, 20, 37, 23}},
    };
    for (const FixtureSize& f : kFixtureSizes) {
        Picture p = DecodeBytes(ReadFixture(f.name));
        ASSERT_FALSE(p.IsEmpty()) << f.name;
        // JPEG is lossy, metafiles are drawn with smooth edges; the points below stay off the edges.
        int tolerance = std::string(f.name) == "scene.jpg" ? 60 : 8;
        for (const Target& t : targets) {
            QImage drawn = RenderOnBlack(p, t.canvas, t.rect);
            double sx = t.rect.width() / double(fixtures::kWidth),
                   sy = t.rect.height() / double(fixtures::kHeight);
            // Takes a point in scene units, not in the picture's own pixels, so the larger EMF is
            // probed at the same places. In the second target sx is 4 and sy is 3, and (30, 4)
            // lands on pixel (7 + 120, 11 + 12) = (127, 23).
            auto at = [&](double x, double y) {
                return drawn.pixel(t.rect.left() + int(x * sx), t.rect.top() + int(y * sy));
            };
            for (const Box& b : fixtures::SceneBoxes()) {
                QRgb centre = at((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0);
                EXPECT_LE(ChannelDistance(centre, b.colour), tolerance)
                    << f.name << " box at " << b.left << "," << b.top << " in " << t.rect.x() << ","
                    << t.rect.y() << " " << t.rect.width() << "x" << t.rect.height();
            }
            // Background inside the picture, and the canvas outside the target, stay black.
            for (QPointF bg : {QPointF(30, 4), QPointF(2, 12), QPointF(22, 19)})
                EXPECT_LE(ChannelDistance(at(bg.x(), bg.y()), qRgb(0, 0, 0)), tolerance) << f.name;
            // Looks just left of the target, which exists only when the target is offset. No
            // tolerance applies, since nothing may be painted there.
            if (t.rect.left() > 0) {
                EXPECT_EQ(drawn.pixel(t.rect.left() - 1, t.rect.center().y()), qRgb(0, 0, 0)) << f.name;
            }
        }
    }
}

// A rectangle at 50..150 of a 200-unit frame must land at 50..150 of 200 pixels, not on the box
// that the drawing itself covers.
TEST(PictureRender, MetafilesMapTheirFrameNotTheirDrawingOntoTheTarget)
{
    std::vector<Box> middle = {{50, 20, 150, 80, qRgb(255, 0, 0)}};
    // The same rectangle moved by the frame's origin: 1000 + 50 = 1050 and -300 + 20 = -280. Once
    // the origin is taken off, it must land where the others do.
    std::vector<Box> middleFromOrigin = {{1050, -280, 1150, -220, qRgb(255, 0, 0)}};
    const NamedBytes cases[] = {
        {"WMF", fixtures::WriteWmf(200, 100, 96, middle)},
        {"WMF in twips", fixtures::WriteWmf(200, 100, 1440, middle)},
        {"WMF whose frame starts off the origin",
         fixtures::WriteWmf(200, 100, 96, middleFromOrigin, {}, {1000, -300})},
        {"EMF", fixtures::WriteEmf(200, 100, {1920, 1440, 508, 381}, middle)},
        {"EMF on a coarse device", fixtures::WriteEmf(200, 100, {1280, 1024, 320, 256}, middle)},
    };
    for (const NamedBytes& c : cases) {
        Picture p = DecodeBytes(c.bytes);
        ASSERT_FALSE(p.IsEmpty()) << c.what;
        QImage drawn = RenderOnBlack(p, {200, 100}, {0, 0, 200, 100});
        // The probes keep 2 or 3 pixels away from the edges at 50 and 150, where smoothing may
        // blend colours. Were the drawing's own box stretched over the target, 20 and 180 would be
        // red.
        for (int x : {52, 100, 147})
            EXPECT_EQ(drawn.pixel(x, 50), qRgb(255, 0, 0)) << c.what << " x " << x;
        for (int x : {47, 20, 180, 152})
            EXPECT_EQ(drawn.pixel(x, 50), qRgb(0, 0, 0)) << c.what << " x " << x;
        for (int y : {17, 83})
            EXPECT_EQ(drawn.pixel(100, y), qRgb(0, 0, 0)) << c.what << " y " << y;
    }
}

bool IsYellowish(QRgb c)
{
    // The limits let in blended edge pixels of yellow text on black, such as (128, 128, 0), while
    // the blue limit keeps out white and grey.
    return qRed(c) > 120 && qGreen(c) > 120 && qBlue(c) < 100;
}

// QRect's right and bottom are the last column and row inside it, hence <=. The area must lie
// within the image. The test is a plain function pointer, so a lambda passed here cannot capture
// anything.
int CountPixels(const QImage& image, QRect area, bool (*test)(QRgb))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Text needs a font the converter can find; characters that are markup, or not ASCII, are text.
TEST(PictureRender, MetafileTextIsDrawnWhereItStands)
{
    // The bytes \xe9 are Latin-1 letters beyond ASCII, and the ampersand, angle brackets and
    // quotes are special in XML. The text's top is at 40, so its cell covers rows 40 to 80.
    std::vector<fixtures::Text> text = {{20, 40, 40, "Q&A <\xe9t\xe9> \"x\"", qRgb(255, 255, 0)}};
    const NamedBytes cases[] = {
        {"WMF", fixtures::WriteWmf(400, 100, 96, {}, text)},
        {"EMF", fixtures::WriteEmf(400, 100, {1920, 1440, 508, 381}, {}, text)},
    };
    for (const NamedBytes& c : cases) {
        Picture p = DecodeBytes(c.bytes);
        ASSERT_FALSE(p.IsEmpty()) << c.what;
        QImage drawn = RenderOnBlack(p, {400, 100}, {0, 0, 400, 100});
        // A count rather than exact pixels, because the glyph shapes depend on the font that is
        // found. Rows 0 to 24 lie above the text and must stay free of it.
        EXPECT_GT(CountPixels(drawn, {20, 30, 300, 60}, IsYellowish), 200) << c.what;
        EXPECT_EQ(CountPixels(drawn, {0, 0, 400, 25}, IsYellowish), 0) << c.what;
    }
}

// Markup inside a metafile's text must not reach the SVG: here it would draw a file from disk
// over the upper part of the picture.
TEST(PictureRender, MarkupInMetafileTextLoadsNothing)
{
    const std::string image = "<image x=\"0\" y=\"0\" width=\"400\" height=\"60\" "
                              "xlink:href=\"tests/fixtures/scene.png\" href=\"tests/fixtures/scene.png\"/>";
    // Each string closes the element it might be placed in and opens it again at the end, so the
    // SVG would stay well formed if the text went in unescaped. The EMF string also ends and
    // reopens a CDATA section.
    std::vector<fixtures::Text> wmfText = {{10, 80, 10, "</text>" + image + "<text>", qRgb(255, 255, 0)}};
    std::vector<fixtures::Text> emfText = {
        {10, 80, 10, "]]></text>" + image + "<text><![CDATA[", qRgb(255, 255, 0)}};
    const NamedBytes cases[] = {
        {"WMF", fixtures::WriteWmf(400, 100, 96, {}, wmfText)},
        {"EMF", fixtures::WriteEmf(400, 100, {1920, 1440, 508, 381}, {}, emfText)},
    };
    // The mask drops alpha, which is set in every RGB32 pixel.
    auto notBlack = [](QRgb c) { return (c & 0xFFFFFF) != 0; };
    for (const NamedBytes& c : cases) {
        Picture p = DecodeBytes(c.bytes);
        QImage drawn = RenderOnBlack(p, {400, 100}, {0, 0, 400, 100});
        // The text starts at row 80, so anything in rows 0 to 59 could only come from the image
        // element.
        EXPECT_EQ(CountPixels(drawn, {0, 0, 400, 60}, notBlack), 0) << c.what;
    }
}

TEST(PictureRender, EmptyPictureOrEmptyTargetDrawsNothing)
{
    QImage black(20, 20, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(RenderOnBlack(Picture(), {20, 20}, {0, 0, 20, 20}), black);
    Picture p = DecodeBytes(ReadFixture("scene.wmf"));
    // A target of zero width is empty although its height is 10.
    EXPECT_EQ(RenderOnBlack(p, {20, 20}, {5, 5, 0, 10}), black);
    EXPECT_TRUE(Picture().IsEmpty());
    EXPECT_EQ(Picture().Width(), 0);
    EXPECT_EQ(Picture().HeightHimetric(), 0);
}

TEST(PictureRender, CopiesOutliveTheBytesAndTheOriginal)
{
    QImage scene = fixtures::SceneImage();
    Picture copy;
    {
        Bytes bytes = ReadFixture("scene.bmp");
        Picture original = DecodeBytes(bytes);
        copy = original;
        // Overwriting the buffer shows up a picture that still points into it, which might
        // otherwise draw correctly from memory not yet reused.
        std::fill(bytes.begin(), bytes.end(), 0xAA);
    }
    // Both the bytes and the original are gone by now, so the copy must hold, or share ownership
    // of, all it needs.
    EXPECT_EQ(RenderOnBlack(copy, scene.size(), {0, 0, 37, 23}), scene);
}

} // namespace
} // namespace picture
