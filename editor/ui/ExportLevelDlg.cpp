/*
 * Checks a level and exports it from one dialog. The first show queues OnCheckLevel, which builds
 * the CLevelExport that OnSave later writes with, so nothing can be saved before a check has run.
 * Both steps refill the list from that exporter's results. OnExportLevel hands over the document
 * before the dialog runs, and InstallEditorMessageBoxes separately gives the core's messages a box
 * to appear in.
 */
#include "ui/ExportLevelDlg.h"

#include "core/EditorMessages.h"
#include "core/TredlokEditorDoc.h"
#include "win/MessageBox.h"

#include <QFileDialog>
#include <QMetaObject>

namespace {

QString AskLevelFileName(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("Tredlok Game Level Files (*.tredloklevel)"), QStringLiteral("All Files (*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("tredloklevel"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

const DialogSpec& ExportLevelTemplate()
{
    static const DialogSpec spec{
        "Export Level",
        265,
        154,
        {
            {IDC_STATIC, ControlKind::GroupBox, "Errors / Warnings", 7, 7, 251, 115},
            {CExportLevelDlg::IDC_RESULTS, ControlKind::ListBox, "", 14, 19, 237, 95,
             LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP},
            {IDCANCEL, ControlKind::Button, "Cancel", 152, 133, 50, 14, WS_TABSTOP},
            {CExportLevelDlg::IDC_SAVE, ControlKind::Button, "Save", 208, 133, 50, 14, WS_TABSTOP},
        },
    };
    return spec;
}

CExportLevelDlg::CExportLevelDlg(QWidget* parent)
    : Dialog(ExportLevelTemplate(), parent), m_askFileName(AskLevelFileName), m_clock(CurrentExportTime)
{
    // True marks the command as handled. Any other id or notification, Cancel's included, gets
    // false.
    SetCommandHandler([this](int id, int notification) {
        if (id == IDC_SAVE && notification == BN_CLICKED) {
            OnSave();
            return true;
        }
        return false;
    });
}

CExportLevelDlg::~CExportLevelDlg() = default;

void CExportLevelDlg::showEvent(QShowEvent* event)
{
    Dialog::showEvent(event);
    // A show event comes each time the window is shown, so the flag keeps the check to the first
    // one.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

void CExportLevelDlg::OnInitDialog()
{
    EnableDlgItem(this, IDC_SAVE, false);
    // The check runs from the dialog's own loop once it is up, so the window shows before the work.
    QMetaObject::invokeMethod(
        this, [this] { OnCheckLevel(); }, Qt::QueuedConnection);
}

void CExportLevelDlg::OnCheckLevel()
{
    if (m_pDocument == nullptr)
        return;
    // Kept after the check because OnSave writes with the same exporter; a further check replaces
    // it.
    m_exporter = std::make_unique<CLevelExport>(*m_pDocument);
    const bool clean = m_exporter->CheckLevel();
    ShowResults();
    EnableDlgItem(this, IDC_SAVE, clean);
}

// Needs m_exporter to be set. The list is emptied first, so the lines after a write replace those
// of the check instead of following them.
void CExportLevelDlg::ShowResults()
{
    ListBoxResetContent(this, IDC_RESULTS);
    for (const QString& line : m_exporter->Results())
        ListBoxAddString(this, IDC_RESULTS, line);
}

void CExportLevelDlg::OnSave()
{
    if (!m_exporter)
        return;
    const QString path = m_askFileName ? m_askFileName(this) : QString();
    if (path.isEmpty())
        return;
    // Handed over just before the write, so a clock set on the dialog after the check still
    // counts.
    m_exporter->m_clock = m_clock;
    const bool written = m_exporter->WriteLevelFile(path);
    ShowResults();
    // A failed write leaves the dialog open with the new results in the list.
    if (written)
        EndDialog(IDOK);
}

void OnExportLevel(CTredlokEditorDoc& document, QWidget* owner)
{
    CExportLevelDlg dialog(owner);
    dialog.m_pDocument = &document;
    dialog.exec();
}

void InstallEditorMessageBoxes()
{
    editor::SetMessageSink([](const editor::EditorMessage& message) {
        // Also the icon for a value that no case below names.
        std::uint32_t icon = MB_ICONERROR;
        switch (message.icon) {
        case editor::MessageIcon::Stop:
            icon = MB_ICONERROR;
            break;
        case editor::MessageIcon::Exclamation:
            icon = MB_ICONEXCLAMATION;
            break;
        case editor::MessageIcon::Information:
            icon = MB_ICONINFORMATION;
            break;
        case editor::MessageIcon::Question:
            icon = MB_ICONQUESTION;
            break;
        }
        MessageBox(nullptr, message.text, message.caption, MB_OK | icon);
    });
}
