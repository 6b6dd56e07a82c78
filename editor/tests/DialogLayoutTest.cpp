// Every dialog table of the editor, laid out as the designer sees it: no control leaves its
// dialog, crosses a group box's frame or caption, or lies on another.
#include "DialogLayout.h"

#include "ui/ExportLevelDlg.h"
#include "ui/dialogs/EditorDialogTables.h"

#include <gtest/gtest.h>

namespace {

const DialogSpec& (*const kTables[])() = {
    AboutSpec, BackgroundSpec, ExportLevelTemplate, LevelSpec, ObjectsSpec,
};

TEST(DialogLayout, EveryTableOfTheEditorLaysOutClear)
{
    for (auto table : kTables)
        for (const std::string& fault : wintest::TableFaults(table()))
            ADD_FAILURE() << fault;
}

} // namespace
