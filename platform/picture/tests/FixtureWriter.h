#pragma once

// Writers of small image files, byte by byte, for the picture tests and the committed fixtures.
// Each format is written the way its own programs lay it out, so the tests see real files.

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <cstdint>
#include <string>
#include <vector>

namespace picture::fixtures {

using Bytes = std::vector<std::uint8_t>;

// A filled rectangle, right and bottom exclusive, in the units of the picture it belongs to.
struct Box
{
    int left, top, right, bottom;
    QRgb colour;
};

// The scene every fixture shows: on black, 37 x 23 pixels, boxes that tell top from bottom and
// left from right.
constexpr int kWidth = 37;
constexpr int kHeight = 23;
std::vector<Box> SceneBoxes();
QImage SceneImage(); // Format_RGB32, the boxes on black

Bytes WriteBmp(const QImage& image);                        // 24 bits, bottom-up rows
Bytes WriteIco(const QImage& image);                        // one 32-bit image with its AND mask
Bytes WriteGif(const std::vector<QImage>& frames);          // 4-colour palette from the first frame
Bytes WriteWithQt(const QImage& image, const char* format); // "jpeg", "png"

// A line of text in a metafile: its top-left corner and character height in logical units.
struct Text
{
    int x, y, height;
    std::string text;
    QRgb colour;
};

// Placeable metafile: a bounding box of width x height units from origin, unitsPerInch, the boxes
// drawn with a null pen in logical units equal to those units, then the texts in Times New Roman.
Bytes WriteWmf(int width, int height, int unitsPerInch, const std::vector<Box>& boxes,
               const std::vector<Text>& texts = {}, QPoint origin = {});

// Enhanced metafile: logical units are the reference device's pixels (MM_TEXT), the frame is
// width x height of those pixels converted to 0.01 mm through the device's size. Texts are written
// as UTF-16 of their Latin-1 bytes.
struct EmfDevice
{
    int pixelsX, pixelsY;
    int millimetresX, millimetresY;
};
Bytes WriteEmf(int width, int height, EmfDevice device, const std::vector<Box>& boxes,
               const std::vector<Text>& texts = {});

} // namespace picture::fixtures
