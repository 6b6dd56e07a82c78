#include "ui/LevelPrint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kLevelPixelsPerInch = 96.0;

// The picture of the level has at most this many pixels on its longer side: a 1280-pixel level keeps
// every pixel, and even a level of the largest size gets some 200 dots an inch across an A4 page,
// while the picture stays within 64 MiB.
constexpr int kLargestSide = 4096;

} // namespace

QRectF PrintTarget(QSize level, const QRect& page, int dotsPerInch)
{
    if (level.isEmpty() || page.isEmpty() || dotsPerInch <= 0)
        return {};
    const double scale = std::min({dotsPerInch / kLevelPixelsPerInch, double(page.width()) / level.width(),
                                   double(page.height()) / level.height()});
    return QRectF(page.topLeft(), QSizeF(level.width() * scale, level.height() * scale));
}

QImage RenderLevel(QSize level, QSize pixels, const LevelDrawer& draw)
{
    if (level.isEmpty() || pixels.isEmpty())
        return {};
    const double scale =
        std::min({1.0, double(pixels.width()) / level.width(), double(pixels.height()) / level.height(),
                  double(kLargestSide) / std::max(level.width(), level.height())});
    const QSize size(std::max(1, int(std::lround(level.width() * scale))),
                     std::max(1, int(std::lround(level.height() * scale))));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(double(size.width()) / level.width(), double(size.height()) / level.height());
    draw(painter, QRect(QPoint(0, 0), level));
    return image;
}

void PrintLevel(QPainter& painter, const QRect& page, int dotsPerInch, QSize level,
                const LevelDrawer& pictures, const LevelDrawer& lines)
{
    const QRectF target = PrintTarget(level, page, dotsPerInch);
    if (target.isEmpty())
        return;
    const QImage image =
        RenderLevel(level, QSize(int(std::ceil(target.width())), int(std::ceil(target.height()))), pictures);
    if (image.isNull())
        return;
    painter.drawImage(target, image);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / level.width(), target.height() / level.height());
    const QRect all(QPoint(0, 0), level);
    painter.setClipRect(all, Qt::IntersectClip);
    lines(painter, all);
    painter.restore();
}
