#include "DialogCalls.h"

#include "AboutDlg.h"
#include "BackgroundPropertiesDlg.h"
#include "ExportLevelDlg.h"
#include "LevelPropertiesDlg.h"
#include "ObjectsPropertiesDlg.h"

void RunBackgroundProperties(QWidget* parent, CTredlokEditorDoc& document)
{
    OnBackgroundProperties(parent, document);
}

void RunObjectsProperties(QWidget* parent, CTredlokEditorDoc& document)
{
    OnObjectsProperties(parent, document);
}

void RunLevelProperties(QWidget* parent, CTredlokEditorDoc& document)
{
    OnLevelProperties(parent, document);
}

void RunExportLevel(QWidget* parent, CTredlokEditorDoc& document)
{
    (void)parent; // the dialog centres on the active window itself
    OnExportLevel(document);
}

void RunAboutBox(QWidget* parent)
{
    ShowAboutBox(parent);
}
