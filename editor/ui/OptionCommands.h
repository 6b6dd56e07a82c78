#pragma once

#include "core/TredlokEditorDoc.h"

#include <optional>
#include <vector>

class QComboBox;

// The editing options and tool commands of the Level, Background, Objects and View menus: the
// document's handlers and their update handlers, driven by one table.
struct CommandState
{
    bool enabled = true;
    bool checked = false;
};

// Runs the command: toggles a flag, sets the tool or a raster colour, then refills the item combo
// (tools only), redraws every view and marks the document modified. False for an id that is no
// option or tool command.
bool OnOptionCommand(CTredlokEditorDoc& doc, int id);

// The state of the command's menu item and tool-bar button; nothing for an id outside the table.
std::optional<CommandState> OptionCommandState(const CLevelData& doc, int id);

// Every id the two functions above serve, in menu order.
const std::vector<int>& OptionCommandIds();

// Refills the item combo for the current tool and makes the tool's selection valid: the
// background pictures, the object pictures or "Drop Zone #i" for the zones in use.
void UpdateItemCombo(CLevelData& doc, QComboBox& combo);
