#pragma once

class CTredlokEditorDoc;
class QWidget;

// The modal dialogs behind the menu commands. Each returns when its dialog has closed; the
// properties dialogs change the document (and redraw it and mark it modified) only on OK; the
// export never marks it.
void RunBackgroundProperties(QWidget* parent, CTredlokEditorDoc& document);
void RunObjectsProperties(QWidget* parent, CTredlokEditorDoc& document);
void RunLevelProperties(QWidget* parent, CTredlokEditorDoc& document);
void RunExportLevel(QWidget* parent, CTredlokEditorDoc& document);
void RunAboutBox(QWidget* parent);
