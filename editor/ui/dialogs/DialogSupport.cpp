/*
 * Gives the editor's dialogs shared helpers for messages, number input, control replacement and
 * lists. Controls are looked up by id on each call. Except in ReadDlgInt, which reports bad input
 * to the user, a missing control is passed over without a message.
 */
#include "ui/dialogs/DialogSupport.h"

#include "core/EditorMessages.h"
#include "win/MessageBox.h"

#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

void EditorDialogMessage(QWidget* owner, const QString& text)
{
    MessageBox(owner, text, editor::kEditorCaption, MB_OK);
}

// An empty result means that the user has been told and the field is focused and selected for
// retyping; 0 is a valid value.
std::optional<int> ReadDlgInt(QWidget* dialog, int id)
{
    bool translated = false;
    const int value = GetDlgItemInt(dialog, id, &translated, true);
    if (translated)
        return value;
    MessageBox(dialog, QStringLiteral("Please enter an integer."), editor::kEditorCaption,
               MB_OK | MB_ICONEXCLAMATION);
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(dialog, id))) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
    return std::nullopt;
}

bool SubclassDlgItem(QWidget* dialog, int id, QWidget& replacement)
{
    QWidget* old = GetDlgItem(dialog, id);
    if (!old || old == &replacement)
        return false;
    replacement.setParent(dialog);
    // The name carries the control's id, so later lookups by id find the replacement.
    replacement.setObjectName(old->objectName());
    replacement.setProperty("winStyle", old->property("winStyle"));
    replacement.setFont(old->font());
    replacement.setGeometry(old->geometry());
    replacement.setEnabled(old->isEnabled());
    replacement.stackUnder(old);
    // The replacement goes right behind the old control in the tab order and inherits its place
    // once that is deleted.
    if (old->focusPolicy() != Qt::NoFocus)
        QWidget::setTabOrder(old, &replacement);
    delete old;
    // setParent hides a widget, so it must be shown again.
    replacement.setVisible(true);
    return true;
}

// Selection 4 of 3 items becomes 0; with no items it is -1.
int SelectionInList(int selection, int count)
{
    if (selection >= 0 && selection < count)
        return selection;
    return count > 0 ? 0 : -1;
}

void NotifyEverySelectionChange(Dialog& dialog, int listId)
{
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(&dialog, listId))) {
        // With the dialog as context, the connection ends when the dialog does, so the captured
        // reference is not used afterwards.
        QObject::connect(list, &QListWidget::itemSelectionChanged, &dialog,
                         [&dialog, listId] { dialog.Command(listId, LBN_SELCHANGE); });
    }
}

void ListBoxReplaceString(QWidget* dialog, int listId, int index, const QString& text)
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(dialog, listId));
    if (list && index >= 0 && index < list->count())
        list->item(index)->setText(text);
}
