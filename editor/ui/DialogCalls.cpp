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
    OnExportLevel(document, parent);
}

void RunAboutBox(QWidget* parent)
{
    ShowAboutBox(parent);
}
