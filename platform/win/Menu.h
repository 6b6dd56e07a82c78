#pragma once

#include <QString>

class QAction;
class QMenu;

// Adds a command to a menu from its resource text: "&Pause\tP" gives the entry "&Pause" with the
// shortcut P, "E&xit\tESC" one with Escape, "&Background/&Properties\tShift+B" Shift+B. The action
// carries the command id as its objectName and its data.
QAction* AddMenuCommand(QMenu* menu, int id, const QString& text);
