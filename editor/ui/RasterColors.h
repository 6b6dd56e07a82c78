#pragma once

#include <QColor>

// The eight raster colours in the order of the Raster Color menus: black, red, green, blue,
// yellow, magenta, cyan, white.
constexpr int kRasterColorCount = 8;

// The colour of a raster colour index. An index outside the table (only a damaged document could
// hold one) gives black rather than reading beside the table.
QColor GetRasterColor(int index);
