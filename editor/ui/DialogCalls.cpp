/*
 * Forwards the calls for the editor's modal dialogs to the functions that run them, so that
 * callers can do without the dialogs' own headers.
 */
#include "ui/DialogCalls.h"

#include "ui/ExportLevelDlg.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/BackgroundPropertiesDlg.h"
#include "ui/dialogs/LevelPropertiesDlg.h"
#include "ui/dialogs/ObjectsPropertiesDlg.h"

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
    // Here the document comes first and the parent second.
    OnExportLevel(document, parent);
}

void RunAboutBox(QWidget* parent)
{
    ShowAboutBox(parent);
}
