#include "ui/dialogs/DirectionPainter.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <array>
#include <mutex>

const CDirectionPainter::Row CDirectionPainter::kTable[kDirections] = {
    {153, 0, 0}, {154, 0, 0}, {155, 0, 0}, {156, 0, 0}, {157, 0, 0}, {158, 0, 0}, {159, 0, 0}, {160, 0, 0},
    {161, 0, 0}, {160, 0, 1}, {159, 0, 1}, {158, 0, 1}, {157, 0, 1}, {156, 0, 1}, {155, 0, 1}, {154, 0, 1},
    {153, 0, 1}, {154, 1, 1}, {155, 1, 1}, {156, 1, 1}, {157, 1, 1}, {158, 1, 1}, {159, 1, 1}, {160, 1, 1},
    {161, 1, 0}, {160, 1, 0}, {159, 1, 0}, {158, 1, 0}, {157, 1, 0}, {156, 1, 0}, {155, 1, 0}, {154, 1, 0},
};

namespace {

// Colours of the 16-colour palette the bitmaps keep to.
const QColor kBlack(0, 0, 0);
const QColor kDarkGrey(128, 128, 128);
const QColor kLightGrey(192, 192, 192);
const QColor kWhite(255, 255, 255);

// A tank pointing up, turned `steps` 1/32 turns clockwise about the picture's centre. No
// antialiasing, so every pixel is one of the palette's colours.
QImage DrawTank(int steps)
{
    const int size = kDirectionBitmapSize;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(kBlack);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QTransform turn;
    turn.translate(size / 2.0, size / 2.0);
    turn.rotate(steps * 360.0 / CDirectionPainter::kDirections);
    painter.setTransform(turn);
    painter.setPen(Qt::NoPen);

    // Coordinates about the centre, y growing downwards: the barrel points to -y.
    auto fill = [&](const QRectF& rect, const QColor& colour) {
        painter.setBrush(colour);
        painter.drawPolygon(QPolygonF(rect));
    };
    fill(QRectF(-15, -17, 8, 34), kDarkGrey);  // left track
    fill(QRectF(7, -17, 8, 34), kDarkGrey);    // right track
    fill(QRectF(-8, -14, 16, 28), kLightGrey); // hull
    fill(QRectF(-2, -24, 4, 18), kWhite);      // barrel
    painter.setBrush(kDarkGrey);
    painter.drawEllipse(QPointF(0, 2), 6.5, 6.5); // turret
    painter.setBrush(kWhite);
    painter.drawEllipse(QPointF(0, 2), 2.5, 2.5); // hatch
    return image;
}

} // namespace

QImage LoadDirectionBitmap(std::uint32_t id)
{
    if (id < kFirstDirectionBitmap || id > kLastDirectionBitmap)
        return {};
    static std::array<QImage, kLastDirectionBitmap - kFirstDirectionBitmap + 1> bitmaps;
    static std::once_flag drawn;
    std::call_once(drawn, [] {
        for (std::size_t i = 0; i < bitmaps.size(); ++i)
            bitmaps[i] = DrawTank(static_cast<int>(i));
    });
    return bitmaps[id - kFirstDirectionBitmap];
}

void CDirectionPainter::Draw(QPainter& dc, int x, int y, int direction) const
{
    if (direction < 0 || direction >= kDirections)
        return;
    const Row& row = kTable[direction];
    const QImage bitmap = LoadDirectionBitmap(row.bitmap);
    if (bitmap.isNull())
        return;
    // A copy of the pixels, mirrored in place: the picture covers x .. x + w - 1 whichever way it
    // is turned.
    const QImage picture = bitmap.mirrored(row.mirrorHorizontally != 0, row.mirrorVertically != 0);
    const QPainter::CompositionMode mode = dc.compositionMode();
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    dc.drawImage(QPoint(x, y), picture);
    dc.setCompositionMode(mode);
}
