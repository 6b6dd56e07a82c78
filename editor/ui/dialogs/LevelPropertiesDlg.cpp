/*
 * Edits copies of a level's texts and of its drop zones' directions. LoadFromDocument fills the
 * members, OnInitDialog shows them, and ApplyToDocument writes them back after OK. The list's
 * selection decides which zone the direction edit, the spin and the preview work on, and a new
 * direction goes at once into m_dropZones and the zone's line. m_bBusy is set while the controls
 * are read, so that a focus change caused by an error box does not start a second read.
 */
#include "ui/dialogs/LevelPropertiesDlg.h"

#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/DirectionStatic.h"
#include "ui/dialogs/EditorDialogTables.h"
#include "win/AnsiText.h"
#include "win/UpDown.h"

#include <algorithm>

namespace {

constexpr int kLastDirection = 31;

using D = CLevelPropertiesDlg;

// The edit control's line breaks are "\r\n" in the document, as the old edit control gave them.
QString FromDocumentText(const std::string& text)
{
    return AnsiToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Breaks are first reduced to "\n", so a text that already holds "\r\n" does not come out with
// "\r\r\n".
std::string ToDocumentText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QStringToAnsi(text);
}

} // namespace

const DialogSpec& LevelSpec()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const DialogSpec spec{
        "Level Properties",
        306,
        215,
        {
            {IDC_STATIC, ControlKind::GroupBox, "Level Info", 7, 7, 292, 88},
            {D::IDC_LEVEL_NAME, ControlKind::Edit, "", 68, 17, 223, 14,
             WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "OK", 249, 193, 50, 14, WS_TABSTOP},
            {IDCANCEL, ControlKind::Button, "Cancel", 195, 193, 50, 14, WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "Name of Level:", 14, 19, 49, 8},
            {IDC_STATIC, ControlKind::Static, "Author:", 14, 36, 49, 8, SS_RIGHT},
            {IDC_STATIC, ControlKind::Static, "Other Info:", 29, 52, 34, 8},
            {D::IDC_AUTHOR, ControlKind::Edit, "", 68, 34, 223, 14, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
            {D::IDC_OTHER_INFO, ControlKind::Edit, "", 68, 51, 223, 39,
             ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
            {D::IDC_DIRECTION_PREVIEW, ControlKind::Picture, "", 175, 123, 39, 36},
            {IDC_STATIC, ControlKind::GroupBox, "Drop Zones", 7, 99, 211, 88},
            {D::IDC_DROPZONE_LIST, ControlKind::ListBox, "", 14, 110, 127, 69,
             LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP},
            {D::IDC_DIRECTION, ControlKind::Edit, "", 179, 165, 32, 14,
             WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
            {D::IDC_DIRECTION_SPIN, ControlKind::UpDown, "", 203, 165, 11, 14,
             UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
            {IDC_STATIC, ControlKind::Static, "Direction:", 146, 166, 31, 8},
        },
    };
    return spec;
}

CLevelPropertiesDlg::CLevelPropertiesDlg(QWidget* parent)
    : Dialog(LevelSpec(), parent), m_pPreview(new CDirectionStatic)
{
    // The preview is created without a parent. SubclassDlgItem makes it a child of the dialog;
    // when it fails, the next line does, so the dialog owns the preview either way.
    if (!SubclassDlgItem(this, IDC_DIRECTION_PREVIEW, *m_pPreview))
        m_pPreview->setParent(this);
    NotifyEverySelectionChange(*this, IDC_DROPZONE_LIST);
    if (auto* spin = findChild<UpDown*>(QString::number(IDC_DIRECTION_SPIN), Qt::FindDirectChildrenOnly)) {
        // The handler gets the position before the step, so the new direction is position + delta.
        // SetSelectedDirection clamps it: 31 with a delta of 1 stays 31.
        spin->SetDeltaPosHandler([this](int position, int delta) {
            SetSelectedDirection(position + delta);
            return false;
        });
    }
    SetCommandHandler([this](int id, int notification) { return OnCommand(id, notification); });
}

void CLevelPropertiesDlg::LoadFromDocument(const CTredlokEditorDoc& doc)
{
    m_strAuthor = FromDocumentText(doc.m_strAuthor);
    m_strLevelName = FromDocumentText(doc.m_strLevelName);
    m_strOtherInfo = FromDocumentText(doc.m_strOtherInfo);
    m_dropZones = doc.m_dropZones;
}

void CLevelPropertiesDlg::ApplyToDocument(CTredlokEditorDoc& doc) const
{
    doc.m_strAuthor = ToDocumentText(m_strAuthor);
    doc.m_strLevelName = ToDocumentText(m_strLevelName);
    doc.m_strOtherInfo = ToDocumentText(m_strOtherInfo);
    doc.m_dropZones = m_dropZones;
    // Zones beyond the player limit are cleared in the document only, not in the dialog's copy.
    // With a limit of 4, zones 4 to 7 are cleared; a negative limit counts as 0 and clears them
    // all, and 8 or more clears none.
    for (int i = std::max(doc.m_nMaxPlayers, 0); i < kDropZoneCount; ++i)
        doc.m_dropZones[static_cast<std::size_t>(i)].ClearSet();
    doc.UpdateAllViewsAndModify();
}

bool CLevelPropertiesDlg::OnInitDialog()
{
    // The edits must show the loaded texts before UpdateControls runs, because it first reads the
    // edits back into the members and would otherwise replace the texts with empty ones.
    ShowFields();
    if (auto* spin = findChild<UpDown*>(QString::number(IDC_DIRECTION_SPIN), Qt::FindDirectChildrenOnly)) {
        spin->SetRange32(0, kLastDirection);
        spin->SetPos(0);
    }
    FillDropZoneList(kDropZoneCount);
    UpdateControls();
    return true;
}

int CLevelPropertiesDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

// The lines stand in zone order, so the line number is the zone's index. No selection gives -1,
// which callers must test before indexing m_dropZones.
int CLevelPropertiesDlg::SelectedZone() const
{
    const int line = ListBoxGetCurSel(this, IDC_DROPZONE_LIST);
    return line >= 0 && line < kDropZoneCount ? line : -1;
}

QString CLevelPropertiesDlg::DescribeDropZone(int zone) const
{
    if (zone < 0 || zone >= kDropZoneCount)
        return {};
    const CDropZone& z = m_dropZones[static_cast<std::size_t>(zone)];
    if (!z.IsSet())
        return QStringLiteral("%1: Not Active !").arg(zone + 1);
    // The user sees zones counted from 1: index 2 with direction 8 at 100,50 reads "3: Direction -
    // 8, Pos - 100,50".
    return QStringLiteral("%1: Direction - %2, Pos - %3,%4")
        .arg(zone + 1)
        .arg(z.GetDirection())
        .arg(z.GetX())
        .arg(z.GetY());
}

void CLevelPropertiesDlg::FillDropZoneList(int)
{
    ListBoxResetContent(this, IDC_DROPZONE_LIST);
    for (int i = 0; i < kDropZoneCount; ++i)
        ListBoxInsertString(this, IDC_DROPZONE_LIST, i, DescribeDropZone(i));
}

// The texts are stored before the direction is parsed, so they are up to date even when the result
// is false. In that case m_nDirection keeps its former value and the user has already seen the
// message.
bool CLevelPropertiesDlg::ReadControls()
{
    m_strAuthor = GetDlgItemText(this, IDC_AUTHOR);
    m_strLevelName = GetDlgItemText(this, IDC_LEVEL_NAME);
    m_strOtherInfo = GetDlgItemText(this, IDC_OTHER_INFO);
    const std::optional<int> direction = ReadDlgInt(this, IDC_DIRECTION);
    if (!direction)
        return false;
    m_nDirection = *direction;
    return true;
}

void CLevelPropertiesDlg::ShowFields()
{
    // Only what differs is written, so the caret of an edit being typed in stays where it is.
    auto show = [this](int id, const QString& text) {
        if (GetDlgItemText(this, id) != text)
            SetDlgItemText(this, id, text);
    };
    show(IDC_AUTHOR, m_strAuthor);
    show(IDC_LEVEL_NAME, m_strLevelName);
    show(IDC_OTHER_INFO, m_strOtherInfo);
    SetDlgItemInt(this, IDC_DIRECTION, m_nDirection);
}

void CLevelPropertiesDlg::UpdateControls()
{
    if (m_bBusy)
        return;
    // Keeps what was typed in the text edits, since ShowFields below writes the members back. The
    // result is not needed: the direction just read gives way to that of the selected zone, or to
    // 0.
    ReadWhileBusy(m_bBusy, [this] { return ReadControls(); });
    m_nDirection = 0;
    const int s = SelectedZone();
    // OnCommand compares the selection with this value, so a second report of the same change does
    // nothing.
    m_nShownZone = s;
    const bool active = s >= 0 && m_dropZones[static_cast<std::size_t>(s)].IsSet();
    if (active) {
        m_nDirection = m_dropZones[static_cast<std::size_t>(s)].GetDirection();
        m_pPreview->SetDirection(m_nDirection);
        m_pPreview->update();
    }
    // Without a set zone the direction controls are disabled and the edit shows 0; the preview
    // keeps the picture it had.
    for (int id : {int(IDC_DIRECTION), int(IDC_DIRECTION_SPIN), int(IDC_DIRECTION_PREVIEW)})
        EnableDlgItem(this, id, active);
    ShowFields();
}

// Updates the zone, its line and the preview, but leaves m_nDirection and the edit to the caller.
// It tests only that a zone is selected, not that the zone is set; OnOK makes that test itself
// before calling.
void CLevelPropertiesDlg::SetSelectedDirection(int direction)
{
    direction = std::clamp(direction, 0, kLastDirection);
    const int s = SelectedZone();
    if (s < 0)
        return;
    m_dropZones[static_cast<std::size_t>(s)].SetDirection(direction);
    ListBoxReplaceString(this, IDC_DROPZONE_LIST, s, DescribeDropZone(s));
    m_pPreview->SetDirection(direction);
    m_pPreview->update();
}

void CLevelPropertiesDlg::OnDirectionKillFocus()
{
    // The error box of a running read takes the focus from the edit and would lead here again; a
    // dialog that is not visible has nothing to update.
    if (m_bBusy || !isVisible())
        return;
    ReadWhileBusy(m_bBusy, [this] { return ReadControls(); });
    // A typed 40 becomes 31, which goes to the zone and, through ShowFields, back into the edit.
    m_nDirection = std::clamp(m_nDirection, 0, kLastDirection);
    SetSelectedDirection(m_nDirection);
    ShowFields();
}

void CLevelPropertiesDlg::OnOK()
{
    // With a direction that is no integer the dialog stays open; ReadDlgInt has shown the message
    // and put the focus in the edit.
    if (!ReadWhileBusy(m_bBusy, [this] { return ReadControls(); }))
        return;
    // Enter ends the dialog without the focus leaving the direction edit: a direction typed there
    // still reaches the selected zone.
    const int s = SelectedZone();
    // An unset zone is skipped, because the 0 in its disabled edit is a filler and not its
    // direction.
    if (s >= 0 && m_dropZones[static_cast<std::size_t>(s)].IsSet()) {
        m_nDirection = std::clamp(m_nDirection, 0, kLastDirection);
        SetSelectedDirection(m_nDirection);
    }
    EndDialog(IDOK);
}

bool CLevelPropertiesDlg::OnCommand(int id, int notification)
{
    if (id == IDC_DROPZONE_LIST) {
        if (notification == LBN_SELCHANGE && SelectedZone() != m_nShownZone)
            UpdateControls();
        return true;
    }
    if (id == IDC_DIRECTION && notification == EN_KILLFOCUS) {
        OnDirectionKillFocus();
        return true;
    }
    if (id == IDOK && notification == BN_CLICKED) {
        OnOK();
        return true;
    }
    return false;
}

bool OnLevelProperties(QWidget* parent, CTredlokEditorDoc& doc)
{
    return RunPropertiesDialog<CLevelPropertiesDlg>(parent, doc);
}
