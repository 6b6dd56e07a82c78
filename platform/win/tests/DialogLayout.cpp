#include "DialogLayout.h"

#include "win/Dialog.h"

#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <algorithm>

namespace wintest {

namespace {

struct Control
{
    QWidget* widget;
    QRect rect;
    std::string name;
};

std::string Describe(const QWidget* w)
{
    QString text = w->property("text").toString();
    if (auto* box = qobject_cast<const QGroupBox*>(w))
        text = box->title();
    return "control " + w->objectName().toStdString() + " (" + w->metaObject()->className() + " \"" +
           text.left(24).toStdString() + "\")";
}

std::string ToString(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The room inside a group box as it is drawn, in its parent's coordinates: the box alone is drawn
// (the controls in it are its siblings, so none of them), and the room is what lies inside every
// pixel of its frame and caption.
QRect DrawnRoom(QWidget& box)
{
    const QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    if (w < 8 || h < 8)
        return {};
    const QRgb ground = image.pixel(w / 2, h * 3 / 4);
    auto painted = [&](int x, int y) { return image.pixel(x, y) != ground; };
    // From each side inwards: the line after the last one in that half that holds a painted pixel,
    // looked for along the middle half of the line, where no corner of the frame lies.
    auto holdsPaint = [&](bool row, int at) {
        const int length = row ? w : h;
        for (int k = length / 4; k < length * 3 / 4; ++k)
            if (painted(row ? k : at, row ? at : k))
                return true;
        return false;
    };
    auto inner = [&](bool row, int from, int step) {
        const int half = (row ? h : w) / 2;
        int edge = from;
        for (int i = 0, at = from; i < half; ++i, at += step)
            if (holdsPaint(row, at))
                edge = at + step;
        return edge;
    };
    int top = inner(true, 0, 1);
    const int bottom = inner(true, h - 1, -1);
    const int left = inner(false, 0, 1);
    const int right = inner(false, w - 1, -1);
    // The caption may reach further in than the frame's top line: every painted pixel above the
    // room's top counts, across the whole width.
    for (int y = 0; y < h / 2; ++y)
        for (int x = left; x <= right; ++x)
            if (painted(x, y))
                top = std::max(top, y + 1);
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(box.pos());
}

} // namespace

std::vector<std::string> LayoutFaults(QWidget& dialog)
{
    std::vector<Control> controls;
    std::vector<Control> boxes;
    for (QObject* child : dialog.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || w->isHidden() || w->objectName().isEmpty())
            continue;
        Control c{w, w->geometry(), Describe(w)};
        (qobject_cast<QGroupBox*>(w) ? boxes : controls).push_back(c);
    }
    std::vector<std::string> faults;
    const QRect inside = DialogControlArea(dialog);
    for (const std::vector<Control>* list : {&controls, &boxes})
        for (const Control& c : *list)
            if (!inside.contains(c.rect))
                faults.push_back(c.name + " at " + ToString(c.rect) + " leaves the dialog's room " +
                                 ToString(inside));
    for (const Control& box : boxes) {
        const QRect room = DrawnRoom(*box.widget);
        for (const Control& c : controls)
            if (c.rect.intersects(box.rect) && !room.contains(c.rect))
                faults.push_back(c.name + " at " + ToString(c.rect) + " crosses the frame or caption of " +
                                 box.name + " whose room is " + ToString(room));
    }
    // A text that does not quite fit may take a font one pixel smaller; any smaller blurs.
    for (const Control& c : controls)
        if (c.widget->font().pixelSize() < dialog.font().pixelSize() - 1)
            faults.push_back(c.name + " at " + ToString(c.rect) + " takes a font of " +
                             std::to_string(c.widget->font().pixelSize()) + " pixels, the dialog's is " +
                             std::to_string(dialog.font().pixelSize()));
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (controls[i].rect.intersects(controls[j].rect))
                faults.push_back(controls[i].name + " at " + ToString(controls[i].rect) + " overlaps " +
                                 controls[j].name + " at " + ToString(controls[j].rect));
    return faults;
}

std::vector<std::string> TableFaults(const DialogSpec& table)
{
    Dialog dialog(table);
    std::vector<std::string> faults = LayoutFaults(dialog);
    for (std::string& fault : faults)
        fault = std::string(table.caption) + ": " + fault;
    return faults;
}

} // namespace wintest
