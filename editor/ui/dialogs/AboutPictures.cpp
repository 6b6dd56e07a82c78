/*
 * Paints the two pictures at the size the caller asks for. Each function first raises a size that
 * is too small to a minimum, then draws from back to front, so later strokes cover earlier ones.
 * Details scale with the size by integer division.
 */
#include "ui/dialogs/AboutPictures.h"

#include "ui/dialogs/DirectionPainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

QImage DrawEditorIcon(int side)
{
    side = std::max(side, 8);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Four tiles of the level, with the raster between them.
    const int half = side / 2;
    const QColor tiles[] = {QColor(74, 122, 58), QColor(96, 140, 70), QColor(96, 140, 70),
                            QColor(74, 122, 58)};
    // i % 2 is the column and i / 2 the row, so i = 2 is the lower left tile. With a side of 33
    // the tiles end at pixel 31, and the black frame covers pixel 32.
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect((i % 2) * half, (i / 2) * half, half, half), tiles[i]);
    painter.setPen(QPen(QColor(0, 0, 255), 1));
    painter.drawLine(half, 0, half, side - 1);
    painter.drawLine(0, half, side - 1, half);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(0, 0, side - 1, side - 1);
    // The tank of the direction pictures, turned to the upper right, with its black ground keyed out.
    QImage tank = LoadDirectionBitmap(kFirstDirectionBitmap + 4).convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked out of the test, so a pure black pixel inside the tank turns transparent
    // too. ARGB32 lets a scan line be read as an array of QRgb.
    for (int y = 0; y < tank.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(tank.scanLine(y));
        for (int x = 0; x < tank.width(); ++x) {
            if ((line[x] & 0xFFFFFFu) == 0)
                line[x] = 0;
        }
    }
    const int inset = side / 8;
    painter.drawImage(QRect(inset, inset, side - 2 * inset, side - 2 * inset), tank);
    return image;
}

QImage DrawAboutLogo(QSize size)
{
    size = size.expandedTo(QSize(16, 8));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(24, 40, 24));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Tank tracks run across the bottom of the plate.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 84, 52));
    // At a height of 36 a block is 6 pixels high, starts at row 29 and repeats every 12 pixels,
    // which leaves row 35 to the frame.
    const int trackHeight = std::max(2, size.height() / 6);
    for (int x = 0; x < size.width(); x += trackHeight * 2)
        painter.drawRect(x, size.height() - trackHeight - 1, trackHeight, trackHeight);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    const QString name = QStringLiteral("QUILLMOOR");
    // The largest size at which the name fits the plate.
    int pixels = std::max(6, size.height() * 11 / 18);
    // A height of 36 starts at 36 * 11 / 18 = 22 pixels and goes down by one until the name leaves
    // 6 pixels of the width free. At 6 it stops, even if the name is still too wide.
    for (font.setPixelSize(pixels);
         pixels > 6 && QFontMetrics(font).horizontalAdvance(name) > size.width() - 6;
         font.setPixelSize(--pixels)) {
    }
    painter.setFont(font);
    painter.setPen(QColor(220, 196, 96));
    painter.drawText(QRect(0, 0, size.width(), size.height() - trackHeight), Qt::AlignCenter, name);
    painter.setPen(QPen(QColor(220, 196, 96), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return image;
}
