/*
 * Paints the tool bar's icons from simple shapes instead of image files. ToolBarIcon makes a
 * transparent pixmap, Draw picks the shapes by command id, and Page supplies the sheet of paper
 * that several icons share. Later shapes cover earlier ones, so the order of calls within a case
 * matters.
 */
#include "ui/ToolBarImages.h"

#include "ui/CommandIds.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kSize = 15;

// The top right corner is cut by running from (x + 6, y) to (x + 9, y + 3). The brush stays white
// afterwards, so a case that fills another shape next must set its own.
void Page(QPainter& p, int x, int y)
{
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon(
        {QPoint(x, y), QPoint(x + 6, y), QPoint(x + 9, y + 3), QPoint(x + 9, y + 12), QPoint(x, y + 12)}));
}

void Draw(QPainter& p, int id)
{
    p.setPen(QPen(Qt::black, 1));
    switch (id) {
    case id::kFileNew:
        Page(p, 3, 1);
        break;
    case id::kFileOpen:
        p.setBrush(QColor(230, 200, 80));
        p.drawRect(1, 4, 12, 9);
        p.drawLine(2, 3, 6, 3);
        break;
    case id::kFileSave:
        p.setBrush(QColor(40, 60, 160));
        // With a one-pixel outline drawRect reaches one pixel past its size: 1 + 12 ends at pixel
        // 13, which leaves a free edge in the 15-pixel square.
        p.drawRect(1, 1, 12, 12);
        p.setBrush(Qt::white);
        p.drawRect(4, 2, 6, 4);
        break;
    case id::kEditCut:
        p.drawLine(3, 1, 10, 9);
        p.drawLine(11, 1, 4, 9);
        p.drawEllipse(1, 9, 4, 4);
        p.drawEllipse(9, 9, 4, 4);
        break;
    case id::kEditCopy:
        Page(p, 1, 0);
        Page(p, 5, 2);
        break;
    case id::kEditPaste:
        p.setBrush(QColor(160, 110, 50));
        p.drawRect(1, 2, 10, 12);
        Page(p, 5, 2);
        break;
    case id::kFilePrint:
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(Qt::lightGray);
        p.drawRect(1, 6, 13, 6);
        break;
    case id::kBackgroundTool:
        p.setBrush(QColor(90, 170, 90));
        p.drawRect(1, 1, 12, 12);
        p.drawLine(5, 1, 5, 13);
        p.drawLine(9, 1, 9, 13);
        p.drawLine(1, 5, 13, 5);
        p.drawLine(1, 9, 13, 9);
        break;
    case id::kObjectsTool:
        p.setBrush(QColor(170, 120, 60));
        p.drawRect(2, 4, 10, 8);
        p.drawLine(2, 4, 5, 1);
        p.drawLine(12, 4, 13, 1);
        p.drawLine(5, 1, 13, 1);
        break;
    case id::kDropZoneTool:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::red, 1));
        p.drawRect(1, 1, 12, 12);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(4, 4, 6, 6);
        break;
    case id::kAppAbout:
        p.setBrush(QColor(255, 255, 200));
        p.drawEllipse(1, 1, 12, 12);
        p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("?"));
        break;
    default:
        break;
    }
}

} // namespace

QIcon ToolBarIcon(int id)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    {
        // The painter has its own block so that it is finished before the pixmap goes into the
        // icon.
        QPainter painter(&pixmap);
        Draw(painter, id);
    }
    return QIcon(pixmap);
}
