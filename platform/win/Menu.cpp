/*
 * Turns one menu text into an action, splitting it at the first tab into the label and the
 * shortcut.
 */
#include "win/Menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

QAction* AddMenuCommand(QMenu* menu, int id, const QString& text)
{
    qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // The menu owns the action as its parent; with a null menu the caller must delete it.
    auto* action = new QAction(tab < 0 ? text : text.left(tab), menu);
    action->setObjectName(QString::number(id));
    action->setData(id);
    if (tab >= 0) {
        QString keys = text.mid(tab + 1).trimmed();
        if (keys.compare(QLatin1String("ESC"), Qt::CaseInsensitive) == 0)
            keys = QStringLiteral("Esc");
        action->setShortcut(QKeySequence::fromString(keys, QKeySequence::PortableText));
    }
    if (menu)
        menu->addAction(action);
    return action;
}
