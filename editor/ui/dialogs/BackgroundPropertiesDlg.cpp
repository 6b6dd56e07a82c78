/*
 * Edits the background's pictures and sizes on copies, so the document stays as it was until
 * ApplyToDocument. LoadFromDocument must fill the copies before OnInitDialog shows them; after
 * that, changes to the pictures or the tile size lead to UpdateControls, which works out the level
 * size and refreshes the dependent controls. ApplyToDocument writes the copies back and renumbers
 * the tile map, whose cells are indexes into the picture list. Picture ids connect the old list
 * with the new one, because an index can change while the dialog is open.
 */
#include "ui/dialogs/BackgroundPropertiesDlg.h"

#include "core/TredlokEditorDoc.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/EditorDialogTables.h"

#include <algorithm>
#include <vector>

namespace {

// UDS_AUTOBUDDY pairs a spin control with the control just before it, so in the table below each
// spin row has to stay directly after its edit.
constexpr std::uint32_t kSpinStyle = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
constexpr std::uint32_t kSizeEditStyle = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr int kMinTiles = 1;
constexpr int kMinTileSize = 8;
// The upper bound for tile counts and tile pixels alike; the largest level side is therefore 255 *
// 255 = 65025 pixels.
constexpr int kMaxSize = 255;
// The smallest level the game plays: its view.
constexpr int kMinLevelSide = 512;

using D = CBackgroundPropertiesDlg;

} // namespace

const DialogSpec& BackgroundSpec()
{
    static const DialogSpec spec{
        "Background Properties",
        306,
        191,
        {
            {IDC_STATIC, ControlKind::GroupBox, "Pictures", 7, 7, 144, 178},
            {D::IDC_PICTURE_LIST, ControlKind::ListBox, "", 13, 18, 131, 117,
             LBS_SORT | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP},
            {D::IDC_ADD, ControlKind::Button, "Add", 13, 140, 41, 14, WS_TABSTOP},
            {D::IDC_CHANGE, ControlKind::Button, "Change", 58, 140, 41, 14, WS_TABSTOP},
            {D::IDC_REMOVE, ControlKind::Button, "Remove", 103, 140, 41, 14, WS_TABSTOP},
            {D::IDC_PICTURE_SIZE, ControlKind::Static, "Size: n x n pixels", 13, 157, 131, 9},
            {D::IDC_PICTURE_PATH, ControlKind::Edit, "", 13, 167, 131, 12,
             ES_READONLY | NOT_WS_BORDER | ES_AUTOHSCROLL},
            {IDC_STATIC, ControlKind::GroupBox, "Background Size in Tiles", 157, 7, 142, 34},
            {IDC_STATIC, ControlKind::Static, "Width:", 163, 22, 22, 8},
            {D::IDC_TILES_WIDE, ControlKind::Edit, "", 186, 20, 32, 14, kSizeEditStyle},
            {D::IDC_TILES_WIDE_SPIN, ControlKind::UpDown, "", 209, 20, 11, 14, kSpinStyle},
            {IDC_STATIC, ControlKind::Static, "x   Height:", 226, 22, 33, 8},
            {D::IDC_TILES_HIGH, ControlKind::Edit, "", 260, 20, 32, 14, kSizeEditStyle},
            {D::IDC_TILES_HIGH_SPIN, ControlKind::UpDown, "", 282, 20, 11, 14, kSpinStyle},
            {IDC_STATIC, ControlKind::GroupBox, "Tiles Size in Pixels", 157, 46, 142, 54},
            {IDC_STATIC, ControlKind::Static, "Width:", 163, 62, 22, 8},
            {D::IDC_TILE_WIDTH, ControlKind::Edit, "", 187, 60, 32, 14, kSizeEditStyle},
            {D::IDC_TILE_WIDTH_SPIN, ControlKind::UpDown, "", 209, 60, 11, 14, kSpinStyle},
            {IDC_STATIC, ControlKind::Static, "x   Height:", 226, 62, 33, 8},
            {D::IDC_TILE_HEIGHT, ControlKind::Edit, "", 260, 60, 32, 14, kSizeEditStyle},
            {D::IDC_TILE_HEIGHT_SPIN, ControlKind::UpDown, "", 282, 60, 11, 14, kSpinStyle},
            {D::IDC_SET_PICTURE_SIZE, ControlKind::Button, "Set Picture Size", 229, 80, 63, 14, WS_TABSTOP},
            {D::IDC_LEVEL_SIZE, ControlKind::Static, "Total level size: No Picture Loaded", 157, 105, 143, 8},
            {D::IDC_SIDE_BY_SIDE, ControlKind::CheckBox, "Use Selected Tile Side by Side", 155, 135, 113, 10,
             WS_TABSTOP},
            {D::IDC_SIZE_WARNING, ControlKind::Static, "Warning!\nAll pictures doesn't have the same size.",
             155, 147, 142, 17, SS_CENTER},
            {IDCANCEL, ControlKind::Button, "Cancel", 191, 169, 50, 14, WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "OK", 247, 169, 50, 14, WS_TABSTOP},
            {D::IDC_MIN_LEVEL_SIZE, ControlKind::Static, "(Total level size must be 512 x 512 or more)", 157,
             115, 143, 8},
        },
    };
    return spec;
}

// Each row ties an edit and its spin control to a range and to the field that holds the value. The
// base class gets these addresses before the fields are initialized: their initializers set them
// to 0 after its constructor has run, so a value stored through the pointers during that
// constructor would be lost.
CBackgroundPropertiesDlg::CBackgroundPropertiesDlg(QWidget* parent)
    : CPictureListDlg(BackgroundSpec(), parent,
                      {
                          // In the order the dialog reads them.
                          {IDC_TILES_HIGH, IDC_TILES_HIGH_SPIN, kMinTiles, kMaxSize, &m_nTilesHigh},
                          {IDC_TILES_WIDE, IDC_TILES_WIDE_SPIN, kMinTiles, kMaxSize, &m_nTilesWide},
                          {IDC_TILE_HEIGHT, IDC_TILE_HEIGHT_SPIN, kMinTileSize, kMaxSize, &m_nTileHeight},
                          {IDC_TILE_WIDTH, IDC_TILE_WIDTH_SPIN, kMinTileSize, kMaxSize, &m_nTileWidth},
                      })
{
    SetCommandHandler([this](int id, int notification) { return OnCommand(id, notification); });
}

void CBackgroundPropertiesDlg::LoadFromDocument(CTredlokEditorDoc& doc)
{
    // The dialog works with the document's own counter, not a copy, so the document has to outlive
    // the dialog's use of it.
    SetIdCounter(doc.m_pIdCounter.get());
    m_nTilesHigh = doc.m_nTilesHigh;
    m_nTilesWide = doc.m_nTilesWide;
    m_nTileHeight = doc.m_nTileHeight;
    m_nTileWidth = doc.m_nTileWidth;
    m_bSideBySide = doc.m_bTileSideBySide;
    std::array<PictureEntry, kMaxEntries> entries;
    // The clamp keeps a bad count in the document from running past the end of the entries array.
    const int count = std::clamp(doc.m_nBackgroundPictureCount, 0, kMaxEntries);
    for (int i = 0; i < count; ++i)
        doc.m_backgroundPictures[static_cast<std::size_t>(i)].ToEntry(entries[static_cast<std::size_t>(i)]);
    SetEntries(entries, count);
}

void CBackgroundPropertiesDlg::ApplyToDocument(CTredlokEditorDoc& doc) const
{
    // The fields are public and may hold anything, so the ranges are applied again here: 0 tiles
    // become 1, a tile size of 4 becomes 8, and 300 becomes 255.
    doc.m_nTilesHigh = std::clamp(m_nTilesHigh, kMinTiles, kMaxSize);
    doc.m_nTilesWide = std::clamp(m_nTilesWide, kMinTiles, kMaxSize);
    doc.m_nTileHeight = std::clamp(m_nTileHeight, kMinTileSize, kMaxSize);
    doc.m_nTileWidth = std::clamp(m_nTileWidth, kMinTileSize, kMaxSize);
    doc.m_bTileSideBySide = m_bSideBySide;

    // Old index -> new index by picture id; a cell of a picture that is gone, or of no picture in
    // use, becomes empty.
    const int oldCount = std::clamp(doc.m_nBackgroundPictureCount, 0, kMaxEntries);
    // This has to be built before the old pictures are cleared, since their ids are read from the
    // document. Example: the old ids are 5, 6, 7 and picture 5 was removed, so the new list is 6,
    // 7. Then old index 0 maps to kEmptyCell, 1 to 0 and 2 to 1.
    std::vector<int> renumber(static_cast<std::size_t>(oldCount), kEmptyCell);
    for (int old = 0; old < oldCount; ++old) {
        const auto id = static_cast<int>(doc.m_backgroundPictures[static_cast<std::size_t>(old)].m_nId);
        for (int i = 0; i < m_nPictureCount; ++i) {
            if (Entry(i).nId == id) {
                renumber[static_cast<std::size_t>(old)] = i;
                break;
            }
        }
    }
    if (doc.m_tileMap) {
        // The whole map is walked, not just the part inside the new tile counts. Negative cells
        // are left as they are, and an index at or beyond the old count becomes kEmptyCell. Each
        // cell is looked up once, so a new index is never renumbered again.
        for (auto& column : *doc.m_tileMap) {
            for (int& cell : column) {
                if (cell >= 0)
                    cell = cell < oldCount ? renumber[static_cast<std::size_t>(cell)] : kEmptyCell;
            }
        }
    }

    // Clearing all the old slots first matters when the list gets shorter: going from 5 pictures
    // to 3 leaves slots 3 and 4 cleared.
    for (int i = 0; i < oldCount; ++i)
        doc.m_backgroundPictures[static_cast<std::size_t>(i)].Clear();
    doc.m_nBackgroundPictureCount = m_nPictureCount;
    for (int i = 0; i < m_nPictureCount; ++i)
        doc.m_backgroundPictures[static_cast<std::size_t>(i)].FromEntry(Entry(i));

    // The selection stays an index of the background list whichever tool is current; the tool
    // bar's list is refilled for the current tool only.
    doc.m_nSelBackground = SelectionInList(doc.m_nSelBackground, doc.m_nBackgroundPictureCount);
    // The callback is optional. It runs after the pictures, their count and the selection are
    // settled, so it does not see a half-changed list.
    if (doc.m_updateItemCombo)
        doc.m_updateItemCombo();
    doc.UpdateAllViewsAndModify();
}

bool CBackgroundPropertiesDlg::OnInitDialog()
{
    // The order counts: the fields go into the controls before UpdateControls reads the controls
    // back, and CheckPictureSizes sets m_bSizesDiffer before UpdateControls shows or hides the
    // warning by it.
    ShowFields();
    SetDlgItemText(
        this, IDC_MIN_LEVEL_SIZE,
        QStringLiteral("(Total level size must be %1 x %2 or more)").arg(kMinLevelSide).arg(kMinLevelSide));
    InitRangeEdits();
    FillPictureList();
    CheckPictureSizes();
    UpdateControls();
    return true;
}

int CBackgroundPropertiesDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CBackgroundPropertiesDlg::ReadOtherControls()
{
    m_bSideBySide = IsDlgButtonChecked(this, IDC_SIDE_BY_SIDE) ? 1 : 0;
}

void CBackgroundPropertiesDlg::ShowOtherFields()
{
    CheckDlgButton(this, IDC_SIDE_BY_SIDE, m_bSideBySide != 0);
}

void CBackgroundPropertiesDlg::UpdateControls()
{
    // When the controls cannot be read, the level size, the picture controls and the warning stay
    // as they were.
    if (!ReadControlsForUpdate())
        return;
    // Tiles of 32 pixels in 20 columns give a level width of 640.
    m_nLevelHeight = m_nTileHeight * m_nTilesHigh;
    m_nLevelWidth = m_nTileWidth * m_nTilesWide;
    SetDlgItemText(this, IDC_LEVEL_SIZE,
                   QStringLiteral("Total level size: %1 x %2 pixels").arg(m_nLevelWidth).arg(m_nLevelHeight));
    UpdatePictureControls(SelectedPicture());
    ShowDlgItem(this, IDC_SIZE_WARNING, m_bSizesDiffer);
}

// Comparing each picture with the first is enough, since all are equal when each equals that one.
// An empty list or a single picture gives false. Only the flag is set here; UpdateControls has to
// follow to show it.
void CBackgroundPropertiesDlg::CheckPictureSizes()
{
    m_bSizesDiffer = false;
    for (int i = 1; i < m_nPictureCount; ++i) {
        if (Entry(i).nWidth != Entry(0).nWidth || Entry(i).nHeight != Entry(0).nHeight)
            m_bSizesDiffer = true;
    }
}

void CBackgroundPropertiesDlg::OnPicturesChanged()
{
    CheckPictureSizes();
    UpdateControls();
}

void CBackgroundPropertiesDlg::OnSetPictureSize()
{
    const int s = SelectedPicture();
    if (s < 0)
        return;
    // A picture of 300 x 6 pixels gives tiles of 255 x 8. The new values must be shown before
    // UpdateControls, which would otherwise read the old numbers back from the edits.
    m_nTileWidth = std::clamp(Entry(s).nWidth, kMinTileSize, kMaxSize);
    m_nTileHeight = std::clamp(Entry(s).nHeight, kMinTileSize, kMaxSize);
    ShowFields();
    UpdateControls();
}

bool CBackgroundPropertiesDlg::OnCommand(int id, int notification)
{
    // The commands shared by the picture list dialogs are tried first; only what they leave is
    // compared with this dialog's own button. False means that the command was not handled.
    if (HandleCommonCommand(id, notification))
        return true;
    if (id == IDC_SET_PICTURE_SIZE && notification == BN_CLICKED) {
        OnSetPictureSize();
        return true;
    }
    return false;
}

bool OnBackgroundProperties(QWidget* parent, CTredlokEditorDoc& doc)
{
    return RunPropertiesDialog<CBackgroundPropertiesDlg>(parent, doc);
}
