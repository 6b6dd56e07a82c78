#include "RasterColors.h"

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
