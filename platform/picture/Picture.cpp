#include "picture/Picture.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace picture {

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t d = denominator;
    bool negative = (product < 0) != (d < 0);
    std::uint64_t p = static_cast<std::uint64_t>(product < 0 ? -product : product);
    std::uint64_t q = static_cast<std::uint64_t>(d < 0 ? -d : d);
    std::uint64_t rounded = (p + q / 2) / q;
    if (rounded > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
        return -1;
    std::int64_t result = negative ? -static_cast<std::int64_t>(rounded) : static_cast<std::int64_t>(rounded);
    return static_cast<int>(result);
}

struct Picture::Data {
    int himetricWidth = 0;
    int himetricHeight = 0;
    QImage image;
};

Picture Picture::Decode(const std::uint8_t*, std::size_t)
{
    return {};
}

int Picture::WidthHimetric() const { return m_data ? m_data->himetricWidth : 0; }
int Picture::HeightHimetric() const { return m_data ? m_data->himetricHeight : 0; }
int Picture::Width() const { return m_data ? MulDiv(m_data->himetricWidth, 96, 2540) : 0; }
int Picture::Height() const { return m_data ? MulDiv(m_data->himetricHeight, 96, 2540) : 0; }

void Picture::Render(QPainter&, const QRect&) const {}

} // namespace picture
