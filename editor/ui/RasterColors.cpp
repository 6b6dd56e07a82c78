/*
 * Maps raster colour indexes to opaque colours and draws one-pixel outlines from four filled
 * strips.
 */
#include "ui/RasterColors.h"

#include <QPainter>
#include <QRect>
#include <array>

QColor GetRasterColor(int index)
{
    static constexpr std::array<QRgb, kRasterColorCount> kTable = {
        0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    if (index < 0 || index >= kRasterColorCount)
        return QColor(Qt::black);
    return QColor::fromRgb(kTable[static_cast<std::size_t>(index)]);
}

void FrameRect(QPainter& painter, const QRect& rect, const QColor& color)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    // QRect's bottom() and right() are the last pixels inside: a 10 by 5 rectangle at the origin
    // gets its lines at row 4 and column 9.
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}
