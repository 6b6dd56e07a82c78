/*
 * Shows colours as menu items by painting the whole menu itself. An action becomes a colour bar
 * when it is given a raster colour number as a dynamic property; the paint handler looks for that
 * property and draws either the bar or the action's text. A private style fixes the item size, so
 * the rectangles handed to the drawing code suit the bars. The actions must already be in the
 * menu, with their command ids as data, when they are turned into bars.
 */
#include "ui/ColorMenu.h"

#include "ui/RasterColors.h"

#include <QAction>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

const char* const kColorIndexProperty = "colorIndex";

// Gives every item of the menu the size of a colour bar.
class ColorItemStyle : public QProxyStyle
{
  public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_MenuItem)
            return {2 * CColorMenu::kMenuButtonSize, CColorMenu::kMenuButtonSize};
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

// A one-pixel line from `from` up to but excluding `to`, diagonal or straight.
void DrawExclusiveLine(QPainter& painter, QPoint from, QPoint to, const QColor& color)
{
    const QPoint delta = to - from;
    // The longer axis gives the number of pixels; when both points coincide it is 0 and the loop,
    // with its division, is skipped. From (4, 7) to (7, 10) it sets (4, 7), (5, 8) and (6, 9).
    const int steps = std::max(std::abs(delta.x()), std::abs(delta.y()));
    for (int i = 0; i < steps; ++i) {
        const QPoint p(from.x() + delta.x() * i / steps, from.y() + delta.y() * i / steps);
        painter.fillRect(QRect(p, QSize(1, 1)), color);
    }
}

} // namespace

CColorMenu::CColorMenu(const QString& title, QWidget* parent) : QMenu(title, parent)
{
    auto* style = new ColorItemStyle;
    // setStyle does not take ownership, so the menu as parent deletes the style.
    style->setParent(this);
    setStyle(style);
}

void CColorMenu::MakeColorItem(int id, int colorIndex)
{
    for (QAction* action : actions()) {
        if (action->data().toInt() != id)
            continue;
        action->setText(QString());
        action->setProperty(kColorIndexProperty, colorIndex);
        return;
    }
}

void CColorMenu::DrawItem(QPainter& painter, const QRect& rect, int colorIndex, bool checked,
                          bool selected) const
{
    const QColor color = GetRasterColor(colorIndex);
    const QRect bar(QPoint(rect.left() + kMenuCheckWidth + 4, rect.top() + 1),
                    QPoint(rect.right(), rect.bottom() - 1));
    painter.fillRect(bar, color);
    if (checked) {
        const QColor ink = palette().color(QPalette::WindowText);
        const int l = rect.left();
        const int t = rect.top();
        // Two strokes, each repeated twice one pixel lower, meet at x = 6 and make a check mark
        // three pixels thick.
        static constexpr int kSegments[6][4] = {{4, 7, 7, 10}, {4, 8, 7, 11},  {4, 9, 7, 12},
                                                {6, 9, 11, 4}, {6, 10, 11, 5}, {6, 11, 11, 6}};
        for (const auto& s : kSegments)
            DrawExclusiveLine(painter, {l + s[0], t + s[1]}, {l + s[2], t + s[3]}, ink);
    }
    // An unselected bar is framed in its own colour, so its outline blends in.
    const QColor frame =
        selected ? QColor(255 - color.red(), 255 - color.green(), 255 - color.blue()) : color;
    FrameRect(painter, bar, frame);
}

void CColorMenu::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    for (QAction* action : actions()) {
        const QRect rect = actionGeometry(action);
        if (!rect.intersects(event->rect()))
            continue;
        const QVariant index = action->property(kColorIndexProperty);
        if (!index.isValid()) {
            // Not (yet) a colour item: its text, as a plain menu shows it.
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect.adjusted(kMenuCheckWidth + 4, 0, 0, 0),
                             Qt::AlignVCenter | Qt::TextShowMnemonic, action->text());
            continue;
        }
        DrawItem(painter, rect, index.toInt(), action->isChecked(), action == activeAction());
    }
}
