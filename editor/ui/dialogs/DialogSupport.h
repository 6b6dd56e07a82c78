#pragma once

#include "win/Dialog.h"

#include <QString>
#include <optional>

class QWidget;

// What the editor's property dialogs share: the data exchange of their integer edits, their message
// boxes, and putting a control class of our own in the place of a control the table made.

// The editor's own boxes: caption "Tredlok Level Editor", an OK button and no icon.
void EditorDialogMessage(QWidget* owner, const QString& text);

// Reads an edit as a whole number. A text that is none is refused as the framework refused it:
// "Please enter an integer.", the edit gets the focus and its text is selected.
std::optional<int> ReadDlgInt(QWidget* dialog, int id);

// Runs `read` with `busy` set: a message box it raises moves the focus, and a handler that sees
// `busy` does not take that for the user leaving an edit.
template <class Read> bool ReadWhileBusy(bool& busy, Read read)
{
    busy = true;
    const bool result = read();
    busy = false;
    return result;
}

// Puts `replacement` where the control `id` stands: same place, id, style bits, font and tab
// position; the old control is deleted and the replacement becomes a child of `dialog`. False, with
// nothing changed, when there is no such control.
bool SubclassDlgItem(QWidget* dialog, int id, QWidget& replacement);

// A list box also reports LBN_SELCHANGE when its selection changes but its current line does not
// (a click on the line the list made current when it took the focus). The dialog may hear of one
// change twice, so its handler acts only when the selection differs from the one it shows.
void NotifyEverySelectionChange(Dialog& dialog, int listId);

// Replaces the text of a list box line in place, keeping the selection.
void ListBoxReplaceString(QWidget* dialog, int listId, int index, const QString& text);

// A property command of the document: the dialog gets copies of the document's values, and only OK
// gives them back. True when OK was pressed.
template <class PropertiesDialog, class Document> bool RunPropertiesDialog(QWidget* parent, Document& doc)
{
    PropertiesDialog dialog(parent);
    dialog.LoadFromDocument(doc);
    if (dialog.DoModal() != IDOK)
        return false;
    dialog.ApplyToDocument(doc);
    return true;
}

// The selection rule of the tool-bar list: an index inside the list stays, anything else becomes the
// first item, or -1 when the list is empty.
int SelectionInList(int selection, int count);
