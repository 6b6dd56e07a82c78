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

// Puts `replacement` where the control `id` stands: same place, id, style bits and tab position; the
// old control is deleted. The replacement becomes a child of `dialog`. Returns the replacement, or
// null (and deletes it) when there is no such control.
QWidget* SubclassDlgItem(QWidget* dialog, int id, QWidget* replacement);

// The selection rule of the tool-bar list: an index inside the list stays, anything else becomes the
// first item, or -1 when the list is empty.
int SelectionInList(int selection, int count);
