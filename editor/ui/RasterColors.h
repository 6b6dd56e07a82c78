#pragma once

#include <QColor>

class QPainter;
class QRect;

// The eight raster colours in the order of the Raster Color menus: black, red, green, blue,
// yellow, magenta, cyan, white.
constexpr int kRasterColorCount = 8;

// The colour of a raster colour index. An index outside the table (only a damaged document could
// hold one) gives black rather than reading beside the table.
QColor GetRasterColor(int index);

// Outlines rect one pixel wide, inside it, as frames and outlines are drawn.
void FrameRect(QPainter& painter, const QRect& rect, const QColor& color);
