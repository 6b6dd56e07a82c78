#pragma once

#include <QImage>
#include <QString>

// The sample levels' pictures, drawn pixel by pixel from integer hashes so every run writes the
// same bytes.
namespace levelgen {

QImage GrassTile(int size);
QImage SandTile(int size);
QImage StoneTile(int size, int shade);
QImage MetalTile(int size);
QImage BrickWall(int width, int height);
QImage MetalBar(int width, int height);
QImage Rock(int width, int height, unsigned seed); // on black, which the game leaves out
QImage Flowers(int size, unsigned seed);           // on black
QImage Crater(int size);                           // on black

// Writes a 24-bit BMP; false when the file cannot be written.
bool SaveBmp(const QImage& image, const QString& path);

} // namespace levelgen
