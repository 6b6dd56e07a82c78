/*
 * Edits copies of the object pictures and the raster size. LoadFromDocument passes the pictures as
 * entries to the base class, and this class adds the object type, the black-transparent box and
 * the two buttons that set the raster. A click on a type button or the box changes the selected
 * entry at once. The document's pictures and raster change only in ApplyToDocument, after OK,
 * which also gives placed objects their new picture index or removes them.
 */
#include "ui/dialogs/ObjectsPropertiesDlg.h"

#include "core/TredlokEditorDoc.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/EditorDialogTables.h"

#include <algorithm>
#include <vector>

namespace {

// UDS_AUTOBUDDY pairs a spin with the control before it, so in the table each spin must directly
// follow its edit.
constexpr std::uint32_t kSpinStyle = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
constexpr std::uint32_t kSizeEditStyle = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr int kMinRaster = 3;
constexpr int kMaxRaster = 255;
// The type buttons are addressed as IDC_STOPS_ALL + index, so their ids must follow each other
// without a gap, in the order of the type indexes.
constexpr int kTypeCount = 3;

using D = CObjectsPropertiesDlg;

} // namespace

const DialogSpec& ObjectsSpec()
{
    // WS_GROUP on the first radio button opens the group in which the three exclude each other,
    // and WS_GROUP on Cancel ends it.
    static const DialogSpec spec{
        "Objects Properties",
        308,
        189,
        {
            {IDC_STATIC, ControlKind::GroupBox, "Pictures", 7, 7, 144, 175},
            {D::IDC_PICTURE_LIST, ControlKind::ListBox, "", 13, 18, 131, 113,
             LBS_SORT | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP},
            {D::IDC_PICTURE_SIZE, ControlKind::Static, "Size: n x n pixels", 13, 153, 131, 9},
            {D::IDC_PICTURE_PATH, ControlKind::Edit, "", 13, 163, 131, 13,
             ES_READONLY | NOT_WS_BORDER | ES_AUTOHSCROLL},
            {IDC_STATIC, ControlKind::GroupBox, "Raster", 157, 7, 144, 53},
            {IDC_STATIC, ControlKind::Static, "Width:", 163, 22, 22, 8},
            {D::IDC_RASTER_WIDTH, ControlKind::Edit, "", 186, 20, 32, 14, kSizeEditStyle},
            {D::IDC_RASTER_WIDTH_SPIN, ControlKind::UpDown, "", 209, 20, 11, 14, kSpinStyle},
            {IDC_STATIC, ControlKind::Static, "x   Height:", 227, 22, 33, 8},
            {D::IDC_RASTER_HEIGHT, ControlKind::Edit, "", 261, 20, 32, 14, kSizeEditStyle},
            {D::IDC_RASTER_HEIGHT_SPIN, ControlKind::UpDown, "", 283, 20, 11, 14, kSpinStyle},
            {D::IDC_SET_PICTURE_SIZE, ControlKind::Button, "Set Picture Size", 233, 39, 63, 14, WS_TABSTOP},
            {D::IDC_TYPE_GROUP, ControlKind::GroupBox, "Type of Object", 157, 63, 144, 47},
            {D::IDC_STOPS_ALL, ControlKind::RadioButton, "Stops Tanks && Missile", 164, 74, 85, 10,
             WS_GROUP | WS_TABSTOP},
            {D::IDC_STOPS_TANKS, ControlKind::RadioButton, "Stops Tanks Only", 164, 85, 72, 10},
            {D::IDC_STOPS_NONE, ControlKind::RadioButton, "Stops None (Cosmetica)", 164, 96, 92, 10},
            {IDCANCEL, ControlKind::Button, "Cancel", 193, 168, 50, 14, WS_GROUP | WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "OK", 251, 168, 50, 14, WS_TABSTOP},
            {D::IDC_ADD, ControlKind::Button, "Add", 13, 136, 41, 14, WS_TABSTOP},
            {D::IDC_CHANGE, ControlKind::Button, "Change", 58, 136, 41, 14, WS_TABSTOP},
            {D::IDC_REMOVE, ControlKind::Button, "Remove", 103, 136, 41, 14, WS_TABSTOP},
            {D::IDC_SET_DROPZONE_SIZE, ControlKind::Button, "Set DropZone Size", 161, 39, 67, 14, WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static,
             "Objects that stops missiles will always be treated as squares by the game.", 162, 143, 131, 17},
            {IDC_STATIC, ControlKind::GroupBox, "Remeber !!", 157, 132, 144, 31},
            {D::IDC_BLACK_TRANSPARENT, ControlKind::CheckBox, "Use Black as Transparant Color in Game", 157,
             116, 144, 10, WS_TABSTOP},
        },
    };
    return spec;
}

// Each row ties an edit and its spin to the range 3 to 255 and to the member that holds the value.
CObjectsPropertiesDlg::CObjectsPropertiesDlg(QWidget* parent)
    : CPictureListDlg(
          ObjectsSpec(), parent,
          {
              {IDC_RASTER_HEIGHT, IDC_RASTER_HEIGHT_SPIN, kMinRaster, kMaxRaster, &m_nRasterHeight},
              {IDC_RASTER_WIDTH, IDC_RASTER_WIDTH_SPIN, kMinRaster, kMaxRaster, &m_nRasterWidth},
          })
{
    SetCommandHandler([this](int id, int notification) { return OnCommand(id, notification); });
}

void CObjectsPropertiesDlg::LoadFromDocument(CTredlokEditorDoc& doc)
{
    // Only the plain pointer is handed over, so the document must outlive the dialog's use of the
    // counter.
    SetIdCounter(doc.m_pIdCounter.get());
    m_nRasterHeight = doc.m_nRasterHeight;
    m_nRasterWidth = doc.m_nRasterWidth;
    std::array<PictureEntry, kMaxEntries> entries;
    // Keeps the loop inside the entries array even when the document's count is negative or too
    // large.
    const int count = std::clamp(doc.m_nObjectPictureCount, 0, kMaxEntries);
    for (int i = 0; i < count; ++i)
        doc.m_objectPictures[static_cast<std::size_t>(i)].ToEntry(entries[static_cast<std::size_t>(i)]);
    SetEntries(entries, count);
}

void CObjectsPropertiesDlg::ApplyToDocument(CTredlokEditorDoc& doc) const
{
    // The range is enforced again here, whatever the members hold: 300 is stored as 255 and 0 as
    // 3.
    doc.m_nRasterHeight = std::clamp(m_nRasterHeight, kMinRaster, kMaxRaster);
    doc.m_nRasterWidth = std::clamp(m_nRasterWidth, kMinRaster, kMaxRaster);

    const int oldCount = std::clamp(doc.m_nObjectPictureCount, 0, kMaxEntries);
    // Placed objects name their picture by index, and indexes shift when a picture is removed. The
    // old index is turned into the picture's id, and the id is looked up among the dialog's
    // entries. With ids 10, 11 and 12 and 11 removed, old index 2 becomes 1 and old index 1 gives
    // -1. An index outside the old list also gives -1.
    auto newIndexOf = [&](int old) {
        if (old < 0 || old >= oldCount)
            return -1;
        const auto id = static_cast<int>(doc.m_objectPictures[static_cast<std::size_t>(old)].m_nId);
        for (int i = 0; i < m_nPictureCount; ++i) {
            if (Entry(i).nId == id)
                return i;
        }
        return -1;
    };
    // Must run before the document's pictures are cleared below, since newIndexOf reads the old
    // ids from them. An object whose picture is gone is erased, and erase returns the next one, so
    // the iterator advances only in the other branch.
    for (auto object = doc.m_placedObjects.begin(); object != doc.m_placedObjects.end();) {
        const int index = newIndexOf(object->nPicture);
        if (index < 0) {
            object = doc.m_placedObjects.erase(object);
        } else {
            object->nPicture = index;
            ++object;
        }
    }

    // All old slots are emptied first, so that a shorter list leaves nothing behind: going from 5
    // pictures to 3, slots 3 and 4 stay empty.
    for (int i = 0; i < oldCount; ++i)
        doc.m_objectPictures[static_cast<std::size_t>(i)].Clear();
    doc.m_nObjectPictureCount = m_nPictureCount;
    for (int i = 0; i < m_nPictureCount; ++i)
        doc.m_objectPictures[static_cast<std::size_t>(i)].FromEntry(Entry(i));

    // Uses the new count, so it has to come after the list is replaced: a selection of 4 with 3
    // pictures left becomes 0, and with none left -1.
    doc.m_nSelObject = SelectionInList(doc.m_nSelObject, doc.m_nObjectPictureCount);
    // The combo is refreshed once pictures, count and selection agree; a document without this
    // callback skips the step.
    if (doc.m_updateItemCombo)
        doc.m_updateItemCombo();
    doc.UpdateAllViewsAndModify();
}

bool CObjectsPropertiesDlg::OnInitDialog()
{
    ShowFields();
    InitRangeEdits();
    FillPictureList();
    UpdateControls();
    return true;
}

int CObjectsPropertiesDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CObjectsPropertiesDlg::ReadOtherControls()
{
    // Stays -1 when no button is ticked, which is the state UpdateControls shows without a
    // selected picture.
    m_nObjectType = -1;
    for (int i = 0; i < kTypeCount; ++i) {
        if (IsDlgButtonChecked(this, IDC_STOPS_ALL + i))
            m_nObjectType = i;
    }
    m_bBlackTransparent = IsDlgButtonChecked(this, IDC_BLACK_TRANSPARENT) ? 1 : 0;
}

void CObjectsPropertiesDlg::ShowOtherFields()
{
    // A type index outside the table (a record of an unknown type) ticks no button.
    CheckRadioButton(this, IDC_STOPS_ALL, IDC_STOPS_NONE, IDC_STOPS_ALL + m_nObjectType);
    CheckDlgButton(this, IDC_BLACK_TRANSPARENT, m_bBlackTransparent != 0);
}

void CObjectsPropertiesDlg::UpdateControls()
{
    // On false the update stops here, and type, check box and enabled states stay as they were.
    if (!ReadControlsForUpdate())
        return;
    const int s = SelectedPicture();
    if (s >= 0) {
        // The entry may replace what was read from the buttons without losing a choice, because
        // OnObjectType and OnBlackTransparent store each click in the entry at once.
        m_nObjectType = Entry(s).nTypeIndex;
        m_bBlackTransparent = Entry(s).bBlackTransparent;
    } else {
        // No selection: a type of -1 ticks no button, the box is cleared, and both are disabled
        // below.
        m_nObjectType = -1;
        m_bBlackTransparent = 0;
    }
    UpdatePictureControls(s);
    for (int id : {int(IDC_TYPE_GROUP), int(IDC_STOPS_ALL), int(IDC_STOPS_TANKS), int(IDC_STOPS_NONE),
                   int(IDC_BLACK_TRANSPARENT)})
        EnableDlgItem(this, id, s >= 0);
    ShowFields();
}

// A new picture starts as type 0, the "Stops Tanks && Missile" button, with black not transparent.
void CObjectsPropertiesDlg::InitNewEntry(PictureEntry& entry)
{
    entry.nTypeIndex = 0;
    entry.bBlackTransparent = 0;
}

void CObjectsPropertiesDlg::OnSetPictureSize()
{
    const int s = SelectedPicture();
    if (s < 0)
        return;
    // Sizes outside the raster's range take the nearest limit: a picture of 300 x 2 gives a raster
    // of 255 x 3.
    m_nRasterWidth = std::clamp(Entry(s).nWidth, kMinRaster, kMaxRaster);
    m_nRasterHeight = std::clamp(Entry(s).nHeight, kMinRaster, kMaxRaster);
    // UpdateControls starts with ReadControlsForUpdate, so the new size has to be in the edits
    // before it is called.
    ShowFields();
    UpdateControls();
}

// Needs no selected picture, unlike OnSetPictureSize, because the size is a constant.
void CObjectsPropertiesDlg::OnSetDropZoneSize()
{
    m_nRasterWidth = CDropZone::kSize;
    m_nRasterHeight = CDropZone::kSize;
    ShowFields();
    UpdateControls();
}

void CObjectsPropertiesDlg::OnObjectType(int id)
{
    const int s = SelectedPicture();
    // The range test keeps the index stored below between that of the first and that of the last
    // type button.
    if (s < 0 || id < IDC_STOPS_ALL || id > IDC_STOPS_NONE)
        return;
    m_entries[static_cast<std::size_t>(s)].nTypeIndex = id - IDC_STOPS_ALL;
}

void CObjectsPropertiesDlg::OnBlackTransparent()
{
    // The automatic check box has already changed its state.
    m_bBlackTransparent = IsDlgButtonChecked(this, IDC_BLACK_TRANSPARENT) ? 1 : 0;
    const int s = SelectedPicture();
    if (s >= 0)
        m_entries[static_cast<std::size_t>(s)].bBlackTransparent = m_bBlackTransparent;
}

bool CObjectsPropertiesDlg::OnCommand(int id, int notification)
{
    // The base class gets each command first; only what it leaves is looked at here, and of that
    // only clicks.
    if (HandleCommonCommand(id, notification))
        return true;
    if (notification != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_SET_PICTURE_SIZE:
        OnSetPictureSize();
        return true;
    case IDC_SET_DROPZONE_SIZE:
        OnSetDropZoneSize();
        return true;
    case IDC_BLACK_TRANSPARENT:
        OnBlackTransparent();
        return true;
    case IDC_STOPS_ALL:
    case IDC_STOPS_TANKS:
    case IDC_STOPS_NONE:
        OnObjectType(id);
        return true;
    default:
        return false;
    }
}

// On Cancel the result is false and ApplyToDocument is not called, so no placed object is erased.
bool OnObjectsProperties(QWidget* parent, CTredlokEditorDoc& doc)
{
    return RunPropertiesDialog<CObjectsPropertiesDlg>(parent, doc);
}
