#pragma once

#include <QMenu>

// A Raster Color submenu whose items are colour bars instead of texts: the current colour carries
// a check mark at the left, the highlighted bar an inverted outline.
class CColorMenu : public QMenu
{
    Q_OBJECT

  public:
    // Item size: twice the menu-button width by its height, as the platform's metrics give them.
    static constexpr int kMenuButtonSize = 19;
    static constexpr int kMenuCheckWidth = 13;

    explicit CColorMenu(const QString& title, QWidget* parent = nullptr);

    // Turns the item of command `id` into the bar of raster colour `colorIndex`; its text is gone.
    void MakeColorItem(int id, int colorIndex);

    // Draws one item into rect; `checked` and `selected` as the item stands.
    void DrawItem(QPainter& painter, const QRect& rect, int colorIndex, bool checked, bool selected) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
