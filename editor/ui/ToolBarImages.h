#pragma once

#include <QIcon>

// The 15 x 15 images of the main tool bar's buttons, drawn here, one for each command id of the
// tool bar (New, Open, Save, Cut, Copy, Paste, Print, the three tools and About). Null for an id
// without an image.
QIcon ToolBarIcon(int id);
