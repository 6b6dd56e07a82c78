#pragma once

#include "core/LevelExport.h"
#include "win/Dialog.h"

#include <QString>
#include <functional>
#include <memory>

class CTredlokEditorDoc;

// Export Level: checks the level as soon as it opens, lists the errors and warnings, and offers
// Save only when there is no error. Save asks for a file name and writes the level file.
class CExportLevelDlg : public Dialog
{
    Q_OBJECT
  public:
    static constexpr int kTemplateId = 152;
    static constexpr int IDC_RESULTS = 1047;
    static constexpr int IDC_SAVE = 1054;

    explicit CExportLevelDlg(QWidget* parent = nullptr);
    ~CExportLevelDlg() override;

    // Set before the dialog runs; not owned.
    CTredlokEditorDoc* m_pDocument = nullptr;

    // Asks for the level file's name; an empty answer is a cancel. The save-file dialog by default.
    std::function<QString(QWidget* parent)> m_askFileName;

    // The time stamp of the written file; the system clock by default.
    std::function<std::uint32_t()> m_clock;

    void OnInitDialog();
    void OnCheckLevel();
    void OnSave();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowResults();

    std::unique_ptr<CLevelExport> m_exporter;
    bool m_initialised = false;
};

// The dialog's control table.
const DialogSpec& ExportLevelTemplate();

// The File/Export Level command: runs the dialog modally on the document. Neither marks the
// document modified nor updates its views. The dialog has no parent of its own; like every dialog
// without one it belongs to the editor's window, `owner`, and opens centred on it.
void OnExportLevel(CTredlokEditorDoc& document, QWidget* owner);

// Routes the editor core's messages to the platform's message boxes.
void InstallEditorMessageBoxes();
