#pragma once

#include "win/Dialog.h"

#include <string>
#include <vector>

namespace wintest {

// What is wrong with the layout of a dialog built from a control table, one line per fault: a
// control that leaves the dialog or comes nearer its edge than the table's margins allow, one that
// crosses a group box's frame or caption band, two controls that overlap.
std::vector<std::string> LayoutFaults(QWidget& dialog);

// The faults of a dialog built from `table` alone, each line led by the dialog's caption.
std::vector<std::string> TableFaults(const DialogSpec& table);

} // namespace wintest
