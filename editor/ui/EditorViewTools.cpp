// The editing view's tools: the mouse and the keys with the background, objects and drop-zone
// tools, and the placement of tiles, objects and drop zones under the rules of Placement.h.
#include "keyboard/Keyboard.h"
#include "ui/EditorView.h"
#include "ui/ViewHost.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The same tool numbers stand as literals 0, 1 and 2 in OnDraw and the routines it calls.
constexpr int kBackgroundTool = 0;
constexpr int kObjectsTool = 1;
constexpr int kDropZoneTool = 2;

bool InMap(const CLevelData& doc, int column, int row)
{
    // A cell has to lie within the level's size and below kMaxTiles, so a level size above that
    // limit does not widen the range.
    return column >= 0 && row >= 0 && column < std::min(doc.m_nTilesWide, kMaxTiles) &&
           row < std::min(doc.m_nTilesHigh, kMaxTiles);
}

} // namespace

int CTredlokEditorView::VirtualKey(const QKeyEvent& event)
{
    const int key = event.key();
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    // A digit of the top row is read from the key's place, not from what the layout and Shift make
    // of it ('!' with Shift, '&' on layouts whose digits need Shift).
    const std::uint8_t scanCode = keypad ? 0 : Keyboard::ScanCodeOf(event);
    // The scan codes run from DIK_1 to DIK_9 and then DIK_0, so 0 comes last and needs its own
    // case: DIK_3 gives vk::k0 + 1 + 2. For the keypad the scan code is set to 0, which falls
    // below the range, and the key value decides.
    if (scanCode >= DIK_1 && scanCode <= DIK_0)
        return scanCode == DIK_0 ? vk::k0 : vk::k0 + 1 + (scanCode - DIK_1);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 96 + (key - Qt::Key_0) : vk::k0 + (key - Qt::Key_0); // keypad: its own codes
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    // F6, for example, gives 112 + 5 = 117.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    // The keypad modifier plays no part here: with Num Lock off, the keypad's arrows come as arrow
    // keys and act like them.
    switch (key) {
    case Qt::Key_Backspace:
        return vk::kBack;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return vk::kSpace;
    case Qt::Key_PageUp:
        return vk::kPrior;
    case Qt::Key_PageDown:
        return vk::kNext;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return vk::kLeft;
    case Qt::Key_Up:
        return vk::kUp;
    case Qt::Key_Right:
        return vk::kRight;
    case Qt::Key_Down:
        return vk::kDown;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return vk::kDelete;
    default:
        return 0;
    }
}

void CTredlokEditorView::keyPressEvent(QKeyEvent* event)
{
    // Keys with Alt come as system keys, and accelerators are taken before the view sees a key.
    if ((event->modifiers() & Qt::AltModifier) || (m_host && m_host->IsAccelerator(*event))) {
        event->ignore();
        return;
    }
    // An unknown key arrives as 0 and is accepted as well, so the parent widget does not see it.
    OnKeyDown(VirtualKey(*event));
    event->accept();
}

void CTredlokEditorView::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->position().toPoint());
}

void CTredlokEditorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->position().toPoint());
}

// The second press of a double click is no press of its own: it would place or remove twice.
void CTredlokEditorView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget's own handler would pass the event to mousePressEvent.
    event->accept();
}

void CTredlokEditorView::ShowCoordinates(int x, int y)
{
    // The member starts at (-1, -1), so the first position is shown even when it is (0, 0); after
    // that an unchanged position sends no text.
    if (QPoint(x, y) == m_ptLastCoordinates)
        return;
    if (m_host)
        m_host->SetCoordinatesText(QString::asprintf(" x: %i, y: %i", x, y));
    m_ptLastCoordinates = {x, y};
}

void CTredlokEditorView::EnsureRectVisible(const LevelRect& rect)
{
    ScrollToPosition(EnsureRectVisiblePosition(rect, GetScrollPosition(), ClientSize()));
}

void CTredlokEditorView::OnMouseMove(QPoint point)
{
    CTredlokEditorDoc& doc = m_document;
    const QPoint scroll = GetScrollPosition();
    bool outside = false;
    if (doc.m_nTool == kBackgroundTool) {
        const QPoint cell = PointToCell(doc, point, scroll, &outside);
        if (outside)
            return;
        ShowCoordinates(m_ptBackgroundFrame.x(), m_ptBackgroundFrame.y());
        // While the pointer stays inside one cell, nothing is repainted. On a change the member
        // takes the new cell first and the old one is passed on, so that both are repainted.
        if (doc.m_bBackgroundFrameFollow && cell != m_ptBackgroundFrame) {
            const QPoint previous = m_ptBackgroundFrame;
            m_ptBackgroundFrame = cell;
            if (doc.m_bBackgroundUseFrame)
                InvalidateBackgroundFrame(previous.x(), previous.y(), scroll);
        }
    } else if (doc.m_nTool == kObjectsTool || doc.m_nTool == kDropZoneTool) {
        const QPoint level = PointToLevel(doc, point, scroll, &outside);
        if (outside)
            return;
        ShowCoordinates(m_ptObjectFrame.x(), m_ptObjectFrame.y());
        if (doc.m_bObjectsFrameFollow && level != m_ptObjectFrame) {
            const QPoint previous = m_ptObjectFrame;
            m_ptObjectFrame = level;
            if (doc.m_bObjectsUseFrame)
                InvalidateObjectFrame(previous.x(), previous.y(), scroll);
        }
    }
}

void CTredlokEditorView::OnLButtonDown(QPoint point)
{
    OnButtonDown(point, true);
}

void CTredlokEditorView::OnRButtonDown(QPoint point)
{
    OnButtonDown(point, false);
}

void CTredlokEditorView::OnButtonDown(QPoint point, bool place)
{
    CTredlokEditorDoc& doc = m_document;
    doc.SetModifiedFlag();
    const QPoint scroll = GetScrollPosition();
    bool outside = false;
    if (doc.m_nTool == kBackgroundTool) {
        // Side by side, each cell shows the selected picture instead of its own, so a press leaves
        // the map alone.
        if (doc.m_bTileSideBySide)
            return;
        const QPoint cell = PointToCell(doc, point, scroll, &outside);
        if (outside)
            return;
        if (place)
            PlaceTile(cell.x(), cell.y());
        else
            ClearTile(cell.x(), cell.y());
    } else if (doc.m_nTool == kObjectsTool || doc.m_nTool == kDropZoneTool) {
        const QPoint level = PointToLevel(doc, point, scroll, &outside);
        if (outside)
            return;
        if (doc.m_nTool == kObjectsTool && place)
            PlaceObject(level.x(), level.y());
        else if (doc.m_nTool == kObjectsTool)
            RemoveObjectsAt(level.x(), level.y());
        else if (place)
            PlaceDropZone(level.x(), level.y());
        else
            RemoveDropZonesAt(level.x(), level.y());
    }
}

// Works in two steps: first the key's action at the frame's present place, then the move of that
// frame. The actions use the frame's place even when the frame is switched off, whereas the move
// ends early in that case.
void CTredlokEditorView::OnKeyDown(int key)
{
    CTredlokEditorDoc& doc = m_document;
    const int tool = doc.m_nTool;
    if (tool != kBackgroundTool && tool != kObjectsTool && tool != kDropZoneTool)
        return;

    // The key's action.
    if (key == vk::kBack || key == vk::kDelete) {
        if (tool == kBackgroundTool)
            ClearTile(m_ptBackgroundFrame.x(), m_ptBackgroundFrame.y());
        else if (tool == kObjectsTool)
            RemoveObjectsAt(m_ptObjectFrame.x(), m_ptObjectFrame.y());
        else
            RemoveDropZonesAt(m_ptObjectFrame.x(), m_ptObjectFrame.y());
    } else if (key == vk::kSpace) {
        if (tool == kBackgroundTool)
            PlaceTile(m_ptBackgroundFrame.x(), m_ptBackgroundFrame.y());
        else if (tool == kObjectsTool)
            PlaceObject(m_ptObjectFrame.x(), m_ptObjectFrame.y());
        else
            PlaceDropZone(m_ptObjectFrame.x(), m_ptObjectFrame.y());
    } else if (key == vk::kPrior || key == vk::kNext) {
        if (m_host)
            m_host->SendMessage(key == vk::kPrior ? WM_SELECTNEXTITEM : WM_SELECTPREVITEM, 0, 0);
    } else if (key >= vk::k0 && key <= vk::k9) {
        // The digit 0 stands for item 10, the others for themselves. Keypad digits have codes of
        // their own and select nothing.
        const int item = key == vk::k0 ? 10 : key - vk::k0;
        // With the drop-zone tool a digit above the number of zones is ignored instead of being
        // sent to the host.
        const bool offered = tool != kDropZoneTool || item <= kDropZoneCount;
        if (offered && m_host)
            m_host->SendMessage(WM_SELECTITEM, item, 0);
    }

    // The frame movement, for every key.
    if (tool == kBackgroundTool) {
        if (!doc.m_bBackgroundUseFrame)
            return;
        QPoint cell = m_ptBackgroundFrame;
        MoveByArrowKey(key, cell, 1, 1);
        if (cell == m_ptBackgroundFrame)
            return;
        cell = WrapCell(doc, cell);
        // Scrolling comes first because the boxes are then invalidated with the new scroll
        // position. The member is set last: InvalidateBackgroundFrame still needs the old cell in
        // it to repaint both.
        EnsureRectVisible(CellBox(doc, cell.x(), cell.y()));
        InvalidateBackgroundFrame(cell.x(), cell.y(), GetScrollPosition());
        m_ptBackgroundFrame = cell;
        ShowCoordinates(cell.x(), cell.y());
        return;
    }
    if (!doc.m_bObjectsUseFrame)
        return;
    QPoint position = m_ptObjectFrame;
    // With snapping, one press moves the frame by a whole raster cell: from x 48 with a raster
    // width of 16 to 64 or 32.
    if (doc.m_bSnapToRaster)
        MoveByArrowKey(key, position, doc.m_nRasterWidth, doc.m_nRasterHeight);
    else
        MoveByArrowKey(key, position, 1, 1);
    position = WrapLevelPoint(doc, position);
    // The comparison follows the wrapping, so a move that ends where it began is dropped.
    if (position == m_ptObjectFrame)
        return;
    EnsureRectVisible(ObjectFrameBox(doc, position));
    InvalidateObjectFrame(position.x(), position.y(), GetScrollPosition());
    m_ptObjectFrame = position;
    ShowCoordinates(position.x(), position.y());
}

void CTredlokEditorView::PlaceTile(int column, int row)
{
    CTredlokEditorDoc& doc = m_document;
    const int selected = doc.m_nSelBackground;
    // A negative selection, one beyond the picture limit or a cell outside the map leaves the
    // cells as they were.
    if (selected < 0 || selected >= kMaxPictures || !InMap(doc, column, row))
        return;
    doc.Cell(column, row) = selected;
    Invalidate(CellBox(doc, column, row), GetScrollPosition());
    doc.SetModifiedFlag();
}

void CTredlokEditorView::ClearTile(int column, int row)
{
    CTredlokEditorDoc& doc = m_document;
    if (!InMap(doc, column, row))
        return;
    doc.Cell(column, row) = kEmptyCell;
    Invalidate(CellBox(doc, column, row), GetScrollPosition());
    doc.SetModifiedFlag();
}

void CTredlokEditorView::PlaceObject(int x, int y)
{
    CTredlokEditorDoc& doc = m_document;
    const int selected = doc.m_nSelObject;
    if (selected < 0)
        return;
    const PlacedObject candidate{QPoint(x, y), selected};
    if (selected < kMaxPictures && CanPlaceObject(doc, candidate)) {
        // The new object goes to the front of the list, and OnDraw draws from the front, so older
        // objects would lie over it if they overlapped.
        doc.m_placedObjects.push_front(candidate);
        Invalidate(ObjectBox(doc, candidate.ptTopLeft, selected), GetScrollPosition());
    }
    doc.SetModifiedFlag();
}

void CTredlokEditorView::RemoveObjectsAt(int x, int y)
{
    CTredlokEditorDoc& doc = m_document;
    const QPoint point(x, y);
    const QPoint scroll = GetScrollPosition();
    // The loop does not stop at the first hit, so overlapping objects under the point go together.
    // The call to erase returns the next element, hence the iterator is advanced by hand just when
    // nothing was removed.
    for (auto it = doc.m_placedObjects.begin(); it != doc.m_placedObjects.end();) {
        // The box is worked out before the erase, since `it` no longer refers to the object
        // afterwards and the repaint still needs the box.
        const LevelRect box = ObjectBox(doc, it->ptTopLeft, it->nPicture);
        if (!box.Contains(point)) {
            ++it;
            continue;
        }
        it = doc.m_placedObjects.erase(it);
        Invalidate(box, scroll);
        doc.SetModifiedFlag();
    }
}

void CTredlokEditorView::PlaceDropZone(int x, int y)
{
    CTredlokEditorDoc& doc = m_document;
    const int selected = doc.m_nSelDropZone;
    if (selected < 0 || selected >= kDropZoneCount)
        return;
    CDropZone& zone = doc.m_dropZones[static_cast<std::size_t>(selected)];
    // The copy restores the zone if the new place is refused, and supplies the direction if it is
    // accepted.
    const CDropZone kept = zone;
    const QPoint scroll = GetScrollPosition();
    if (zone.IsSet()) {
        // The old area has to be invalidated while the zone still has its position.
        Invalidate(DropZoneArea(zone.GetPosition()), scroll);
        // The reset comes before CanPlaceDropZone, so that the check sees the document without
        // this zone at its former place.
        zone.Reset();
    }
    if (CanPlaceDropZone(doc, x, y)) {
        zone.Set(x, y, kept.GetDirection());
        Invalidate(DropZoneArea(zone.GetPosition()), scroll);
    } else {
        zone = kept;
    }
    doc.SetModifiedFlag();
}

void CTredlokEditorView::RemoveDropZonesAt(int x, int y)
{
    CTredlokEditorDoc& doc = m_document;
    const QPoint scroll = GetScrollPosition();
    for (CDropZone& zone : doc.m_dropZones) {
        if (!zone.IsSet())
            continue;
        // The whole area counts as a hit, not just the square with the number. It is worked out
        // before the reset, as the repaint needs it afterwards.
        const LevelRect area = DropZoneArea(zone.GetPosition());
        if (!area.Contains({x, y}))
            continue;
        zone.Reset();
        Invalidate(area, scroll);
        doc.SetModifiedFlag();
    }
}
