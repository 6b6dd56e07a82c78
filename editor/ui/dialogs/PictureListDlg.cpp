/*
 * Edits a list of at most 255 pictures together with integer edits that have a fixed range, on
 * copies that the caller takes afterwards. Commands enter through HandleCommonCommand; an add,
 * change or removal alters the entry table and the list box in step and then calls
 * OnPicturesChanged, which by default refreshes the controls. Text goes into the fields through
 * ReadControls and back through ShowFields. The busy flag keeps a read from starting while a
 * message raised by another read is open.
 */
#include "ui/dialogs/PictureListDlg.h"

#include "core/OlePicture.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/PictureFileDialog.h"
#include "win/UpDown.h"

#include <QFileInfo>
#include <algorithm>

// An entry's own file name and folder preset the dialog; a null entry, as Add passes, leaves both
// empty. An entry without a path presets its title but no folder.
std::optional<QString> ChoosePictureForEntry(const PictureEntry* entry)
{
    PictureFileRequest request;
    request.title = QStringLiteral("Choose Picture to Load");
    if (entry) {
        request.fileName = entry->strTitle;
        if (!entry->strPath.isEmpty())
            request.initialFolder = QFileInfo(entry->strPath).absolutePath();
    }
    return ChoosePictureFile(request);
}

CPictureListDlg::CPictureListDlg(const DialogSpec& spec, QWidget* parent, std::vector<RangeEdit> edits)
    : Dialog(spec, parent), m_rangeEdits(std::move(edits))
{
    NotifyEverySelectionChange(*this, IDC_PICTURE_LIST);
}

bool CPictureListDlg::ReadControls()
{
    // Edits are read in order and written one by one: when the third has no number, the first two
    // fields already hold their new values and ReadOtherControls has not run.
    for (const RangeEdit& edit : m_rangeEdits) {
        const std::optional<int> value = ReadDlgInt(this, edit.id);
        if (!value)
            return false;
        *edit.field = *value;
    }
    ReadOtherControls();
    return true;
}

void CPictureListDlg::ShowFields()
{
    for (const RangeEdit& edit : m_rangeEdits)
        SetDlgItemInt(this, edit.id, *edit.field);
    ShowOtherFields();
}

void CPictureListDlg::InitRangeEdits()
{
    for (const RangeEdit& edit : m_rangeEdits) {
        if (auto* spin = findChild<UpDown*>(QString::number(edit.spin), Qt::FindDirectChildrenOnly)) {
            spin->SetRange32(edit.low, edit.high);
            spin->SetPos(*edit.field);
        }
    }
}

bool CPictureListDlg::ReadControlsForUpdate()
{
    // A message box runs its own event loop, so UpdateControls can be entered again while one is
    // up. The outcome of the read below is dropped: a bad number stops the fields after it, not
    // the update.
    if (m_bBusy)
        return false;
    ReadWhileBusy(m_bBusy, [this] { return ReadControls(); });
    return true;
}

void CPictureListDlg::ClampRangeFields()
{
    for (const RangeEdit& edit : m_rangeEdits)
        *edit.field = std::clamp(*edit.field, edit.low, edit.high);
}

void CPictureListDlg::ClampEdit(int id)
{
    const auto edit = std::find_if(m_rangeEdits.begin(), m_rangeEdits.end(),
                                   [id](const RangeEdit& range) { return range.id == id; });
    // The focus also leaves an edit when the dialog closes or a message box comes up; neither is
    // the user leaving it.
    if (m_bBusy || !isVisible() || edit == m_rangeEdits.end())
        return;
    // The other fields are read too before ShowFields writes them back; otherwise it would
    // overwrite text typed elsewhere with stale values. With a range of 1 to 20, a typed 50
    // becomes 20.
    ReadWhileBusy(m_bBusy, [this] { return ReadControls(); });
    *edit->field = std::clamp(*edit->field, edit->low, edit->high);
    ShowFields();
    UpdateControls();
}

void CPictureListDlg::OnOK()
{
    if (!ReadWhileBusy(m_bBusy, [this] { return ReadControls(); }))
        return;
    ClampRangeFields();
    ShowFields();
    EndDialog(IDOK);
}

void CPictureListDlg::SetEntries(const std::array<PictureEntry, kMaxEntries>& entries, int count)
{
    m_entries = entries;
    m_nPictureCount = std::clamp(count, 0, kMaxEntries);
    // Entries past the count are cleared, so a count of 3 leaves entries 3 to 254 empty whatever
    // the caller passed in them.
    std::fill(m_entries.begin() + m_nPictureCount, m_entries.end(), PictureEntry{});
}

int CPictureListDlg::SelectedPicture() const
{
    const int line = ListBoxGetCurSel(this, IDC_PICTURE_LIST);
    return line >= 0 && line < m_nPictureCount ? line : -1;
}

void CPictureListDlg::FillPictureList()
{
    ListBoxResetContent(this, IDC_PICTURE_LIST);
    for (int i = 0; i < m_nPictureCount; ++i)
        ListBoxInsertString(this, IDC_PICTURE_LIST, i, Entry(i).strTitle);
}

void CPictureListDlg::UpdatePictureControls(int selection)
{
    m_nShownSelection = selection;
    EnableDlgItem(this, IDC_ADD, m_nPictureCount < kMaxEntries);
    const bool selected = selection >= 0;
    QString size;
    QString path;
    if (selected) {
        const PictureEntry& entry = Entry(selection);
        size = entry.nWidth == 0 && entry.nHeight == 0
                   ? QStringLiteral("Invaldid Picture! (Check the path)")
                   : QStringLiteral("Size: %1 x %2 pixels").arg(entry.nWidth).arg(entry.nHeight);
        path = entry.strPath;
    }
    SetDlgItemText(this, IDC_PICTURE_SIZE, size);
    SetDlgItemText(this, IDC_PICTURE_PATH, path);
    for (int id : {IDC_REMOVE, IDC_CHANGE, IDC_SET_PICTURE_SIZE})
        EnableDlgItem(this, id, selected);
}

bool CPictureListDlg::LoadPictureSize(const QString& path, PictureEntry& entry)
{
    COlePicture picture;
    if (picture.LoadFromFile(path)) {
        entry.nWidth = picture.m_nWidth;
        entry.nHeight = picture.m_nHeight;
        return true;
    }
    EditorDialogMessage(this, QStringLiteral("Could not load the picture!\nNot a supported format."));
    return false;
}

void CPictureListDlg::OnAddPicture()
{
    // "Add" is disabled at the limit, but a click that still arrives must not write past the table.
    if (m_nPictureCount >= kMaxEntries || !m_pIdCounter)
        return;
    const std::optional<QString> path = ChoosePictureForEntry(nullptr);
    if (!path)
        return;
    PictureEntry entry;
    if (!LoadPictureSize(*path, entry))
        return;
    // The id is drawn only after the picture has loaded, so a cancelled choice or an unreadable
    // file uses up no number.
    entry.nId = static_cast<int>(m_pIdCounter->Next());
    entry.strPath = *path;
    entry.strTitle = QFileInfo(*path).fileName();
    InitNewEntry(entry);
    const int index = m_nPictureCount;
    m_entries[static_cast<std::size_t>(index)] = entry;
    ListBoxInsertString(this, IDC_PICTURE_LIST, index, entry.strTitle);
    ListBoxSetCurSel(this, IDC_PICTURE_LIST, index);
    // The count grows after the line is selected: until then SelectedPicture gives -1 for the new
    // line. OnPicturesChanged runs with both in place.
    ++m_nPictureCount;
    OnPicturesChanged();
}

void CPictureListDlg::OnChangePicture()
{
    const int s = SelectedPicture();
    if (s < 0)
        return;
    PictureEntry& entry = m_entries[static_cast<std::size_t>(s)];
    const std::optional<QString> path = ChoosePictureForEntry(&entry);
    if (!path)
        return;
    // Loaded into a copy, so a file that gives no picture leaves the entry as it was.
    PictureEntry changed = entry;
    if (!LoadPictureSize(*path, changed))
        return;
    // The id and the fields beyond the file stay as they were; only size, path and title change.
    changed.strPath = *path;
    changed.strTitle = QFileInfo(*path).fileName();
    entry = changed;
    ListBoxReplaceString(this, IDC_PICTURE_LIST, s, entry.strTitle);
    ListBoxSetCurSel(this, IDC_PICTURE_LIST, s);
    OnPicturesChanged();
}

void CPictureListDlg::OnRemovePicture()
{
    const int s = SelectedPicture();
    if (s < 0) {
        EditorDialogMessage(this, QStringLiteral("No picture selected!"));
        return;
    }
    // Removing entry 1 of 4 moves entries 2 and 3 down to 1 and 2, then clears slot 3. Refilling
    // the list leaves nothing selected.
    std::move(m_entries.begin() + s + 1, m_entries.begin() + m_nPictureCount, m_entries.begin() + s);
    --m_nPictureCount;
    m_entries[static_cast<std::size_t>(m_nPictureCount)] = PictureEntry{};
    FillPictureList();
    OnPicturesChanged();
}

bool CPictureListDlg::HandleCommonCommand(int id, int notification)
{
    if (id == IDC_PICTURE_LIST) {
        if (notification == LBN_SELCHANGE && SelectedPicture() != m_nShownSelection)
            UpdateControls();
        return true;
    }
    // Tested before the id switch: a focus loss for an id without a range edit is taken here too,
    // and ClampEdit then does nothing.
    if (notification == EN_KILLFOCUS) {
        ClampEdit(id);
        return true;
    }
    if (notification != BN_CLICKED)
        return false;
    switch (id) {
    case IDOK:
        OnOK();
        return true;
    case IDC_ADD:
        OnAddPicture();
        return true;
    case IDC_CHANGE:
        OnChangePicture();
        return true;
    case IDC_REMOVE:
        OnRemovePicture();
        return true;
    default:
        return false;
    }
}
