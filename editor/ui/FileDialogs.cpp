#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

namespace {

enum Column { kName, kSize, kKind, kDate, kColumns };

// The room the dialog leaves a name, in average characters.
constexpr int kNameCharacters = 40;

} // namespace

void ShowColumnsWhole(QFileDialog& dialog)
{
    // The dialog of the desktop, where there is one, lays itself out.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    if (header->count() < kColumns)
        return;
    header->setStretchLastSection(false);
    header->setSectionResizeMode(kName, QHeaderView::Stretch);
    for (int column : {kSize, kKind, kDate})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    const QFontMetrics metrics(view->font());
    // The widest texts of the other columns: a size, a kind and a date and time as the view shows them.
    const int others = metrics.horizontalAdvance(QStringLiteral("1023.9 KiB")) +
                       metrics.horizontalAdvance(QStringLiteral("tredloklevel File")) +
                       metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00 AM")) +
                       6 * metrics.averageCharWidth();
    const int name = kNameCharacters * metrics.averageCharWidth() + view->iconSize().width();
    const int besideView = std::max(0, dialog.sizeHint().width() - view->sizeHint().width());
    const QSize wanted(besideView + name + others, dialog.sizeHint().height() + 8 * metrics.lineSpacing());
    dialog.resize(dialog.size().expandedTo(wanted));
}

QString RunFileDialog(QFileDialog& dialog)
{
    ShowColumnsWhole(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}
