#pragma once

#include "win/Dialog.h"

// The control tables of the editor's property dialogs and About box: each dialog is built from its
// own, and the layout test walks them all (with Export Level's, ExportLevelDlg.h).
const DialogSpec& AboutSpec();
const DialogSpec& BackgroundSpec();
const DialogSpec& LevelSpec();
const DialogSpec& ObjectsSpec();
