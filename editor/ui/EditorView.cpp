/*
 * Paints the level in a scrolling window and works out which part to repaint. Client coordinates
 * are level coordinates minus the scroll position: painting translates the painter by it, and
 * invalidation subtracts it from level boxes. Drawing goes from back to front: background cells
 * and their frame, objects, raster dots, drop zones, then the object frame. The document's tool
 * number (0 background, 1 objects, 2 drop zones) and its options decide what appears, and a layer
 * argument separates pictures from frames.
 */
#include "ui/EditorView.h"

#include "ui/RasterColors.h"
#include "ui/ViewHost.h"
#include "ui/dialogs/DirectionPainter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>

namespace {

// Records with no picture: what a cell or an object shows whose number names no record. One each,
// as cells and objects show them at different sizes.
const CTile& MissingTile()
{
    static const CTile missing;
    return missing;
}

const CObjectPicture& MissingObject()
{
    static const CObjectPicture missing;
    return missing;
}

const QFont& DropZoneFont()
{
    static const QFont font = [] {
        // The sans-serif faces resolve to Liberation Sans, metric-compatible with them.
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(13);
        f.setBold(true);
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    }();
    return font;
}

// The first value of a raster walk over [from, to): the raster line at or before `from`, plus
// `phase`.
int RasterStart(int from, int step, int phase)
{
    // `from` must not be negative and `step` not 0. With from 70 and step 32, phase 0 gives 64 and
    // phase 16 gives 80; from 90 with phase 16 also gives 80, which lies before `from`, so points
    // have to be tested against the clip box.
    return from - (from % step) + phase;
}

} // namespace

CTredlokEditorView::CTredlokEditorView(CTredlokEditorDoc& document, CViewHost* host, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document), m_host(host)
{
    setObjectName(QStringLiteral("view"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive just while a button is held, and the frames could not
    // follow the mouse.
    viewport()->setMouseTracking(true);
    // Qt does not clear the viewport before a paint, so paintEvent and OnDraw together must cover
    // the whole exposed area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QPoint CTredlokEditorView::GetScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CTredlokEditorView::ScrollToPosition(QPoint position)
{
    // The scroll bars keep the position within the scroll range.
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

QSize CTredlokEditorView::ClientSize() const
{
    return viewport()->size();
}

void CTredlokEditorView::SetScrollSizes()
{
    const QSize level = m_document.GetLevelSize();
    const QSize client = ClientSize();
    // A level 2000 pixels wide in a client area of 600 gives the range 0 to 1400, a page of 600
    // and a line step of 20. A level that fits gives the range 0 to 0, which hides the bar.
    auto setBar = [](QScrollBar* bar, int total, int visible) {
        bar->setRange(0, std::max(0, total - visible));
        bar->setPageStep(std::max(1, visible));
        bar->setSingleStep(std::max(1, total / 100));
    };
    setBar(horizontalScrollBar(), level.width(), client.width());
    setBar(verticalScrollBar(), level.height(), client.height());
}

void CTredlokEditorView::OnInitialUpdate()
{
    OnUpdate(nullptr);
}

void CTredlokEditorView::OnUpdate(const std::pair<int, int>* selectionChange)
{
    SetScrollSizes();
    // Without a selection change the level itself may have changed: the frames are clamped before
    // the repaint so that they are not drawn outside it.
    if (!selectionChange) {
        m_pictures.Clear(); // pictures may have been replaced
        ClampFrames();
        viewport()->update();
        return;
    }
    // The two pictures may differ in size, so the repaint covers the boxes of both at the frame's
    // place.
    const LevelRect previous = ObjectBox(m_document, m_ptObjectFrame, selectionChange->first);
    const LevelRect current = ObjectBox(m_document, m_ptObjectFrame, selectionChange->second);
    Invalidate(previous.United(current), GetScrollPosition());
}

void CTredlokEditorView::ClampFrames()
{
    m_ptBackgroundFrame = ClampCell(m_document, m_ptBackgroundFrame);
    m_ptObjectFrame = ClampLevelPoint(m_document, m_ptObjectFrame);
}

QColor CTredlokEditorView::WindowColor() const
{
    return QGuiApplication::palette().color(QPalette::Base);
}

void CTredlokEditorView::Invalidate(const LevelRect& levelBox, QPoint offset)
{
    viewport()->update(levelBox.Moved(-offset).ToQRect());
}

void CTredlokEditorView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPoint scroll = GetScrollPosition();
    const QSize level = m_document.GetLevelSize();
    // Beside and below the level the window shows its own colour.
    const QRegion outside =
        QRegion(event->rect()) - QRegion(QRect(-scroll.x(), -scroll.y(), level.width(), level.height()));
    for (const QRect& rect : outside)
        painter.fillRect(rect, WindowColor());
    // The translation comes after the outside is filled, as that region is in client coordinates.
    // From here the painter takes level coordinates, and the exposed rectangle is moved to match:
    // with a scroll of 100, client x 0 is level x 100.
    painter.translate(-scroll);
    OnDraw(painter, event->rect().translated(scroll));
}

void CDrawContext::Frame(const QRect& rect, const QColor& color) const
{
    switch (layer) {
    case DrawLayer::All:
        FrameRect(painter, rect, color);
        break;
    case DrawLayer::Pictures:
        break;
    case DrawLayer::Frames:
        if (!rect.isEmpty()) {
            // The line runs along the middle of the border pixels, so that it covers them at any scale.
            painter.save();
            painter.setPen(QPen(color, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            // A rectangle from 10 to 42 becomes a line from 10.5 to 41.5, whose width of 1 covers
            // 10 to 11 and 41 to 42.
            painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
            painter.restore();
        }
        break;
    }
}

void CTredlokEditorView::OnDraw(QPainter& painter, QRect clipBox, DrawLayer layer)
{
    const CTredlokEditorDoc& doc = m_document;
    const QSize level = doc.GetLevelSize();
    // Cutting the box to the level keeps the raster walks below at coordinates from 0 up, as
    // RasterStart needs.
    clipBox = clipBox.intersected(QRect(QPoint(0, 0), level));
    if (clipBox.isEmpty())
        return;
    painter.save();
    // A clip that the caller has set on the painter is narrowed, not replaced.
    painter.setClipRect(clipBox, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    CDrawContext dc{painter, clipBox, layer};
    const QPoint origin(0, 0);
    const int clipRight = clipBox.x() + clipBox.width();
    const int clipBottom = clipBox.y() + clipBox.height();

    if (doc.m_bShowBackground || doc.m_nTool == 0) {
        if (dc.Pictures()) {
            // The counters are 64 bits wide because the last step goes past the clip box and could
            // overflow an int near its limit. They start on cell borders, so the divisions below
            // are exact: x 64 with tiles 32 wide is column 2.
            for (std::int64_t y = RasterStart(clipBox.y(), doc.m_nTileHeight, 0); y < clipBottom;
                 y += doc.m_nTileHeight) {
                for (std::int64_t x = RasterStart(clipBox.x(), doc.m_nTileWidth, 0); x < clipRight;
                     x += doc.m_nTileWidth) {
                    const int column = static_cast<int>(x / doc.m_nTileWidth);
                    const int row = static_cast<int>(y / doc.m_nTileHeight);
                    const int picture = doc.m_bTileSideBySide ? doc.m_nSelBackground : doc.Cell(column, row);
                    DrawTile(dc, picture, column, row, origin);
                }
            }
        }
        DrawBackgroundFrame(dc, m_ptBackgroundFrame.x(), m_ptBackgroundFrame.y(), origin);
    } else if (dc.Pictures()) {
        // With the background hidden the level area still has to be filled, as Qt does not erase
        // it.
        painter.fillRect(clipBox, WindowColor());
    }

    if (dc.Pictures() && (doc.m_bShowObjects || doc.m_nTool == 1)) {
        // List order is drawing order: where two objects overlap, the later entry covers the
        // earlier.
        for (const PlacedObject& object : doc.m_placedObjects)
            DrawObject(dc, object.nPicture, object.ptTopLeft.x(), object.ptTopLeft.y(), origin);
    }

    if (dc.Pictures() && doc.m_bObjectsRasterDots && (doc.m_nTool == 1 || doc.m_nTool == 2)) {
        const int width = doc.m_nRasterWidth;
        const int height = doc.m_nRasterHeight;
        // The phase puts the dots in the middle of the raster cells: with a width of 16 they fall
        // on x 8, 24, 40.
        for (std::int64_t y = RasterStart(clipBox.y(), height, height / 2); y < clipBottom; y += height) {
            for (std::int64_t x = RasterStart(clipBox.x(), width, width / 2); x < clipRight; x += width)
                DrawObjectRasterDot(dc, static_cast<int>(x), static_cast<int>(y));
        }
    }

    if (doc.m_bShowDropZones || doc.m_nTool == 2) {
        for (int zone = 0; zone < kDropZoneCount; ++zone) {
            if (doc.m_dropZones[static_cast<std::size_t>(zone)].IsSet())
                DrawDropZone(dc, zone, origin);
        }
    }

    DrawObjectFrame(dc, m_ptObjectFrame.x(), m_ptObjectFrame.y(), origin);
    painter.restore();
}

void CTredlokEditorView::DrawTile(CDrawContext& dc, int picture, int column, int row, QPoint offset)
{
    const CTredlokEditorDoc& doc = m_document;
    const QRect rect = CellBox(doc, column, row).Moved(-offset).ToQRect();
    if (picture >= 0) {
        if (!dc.RectVisible(rect))
            return;
        // A number beyond the records in use shows as a picture that is not loaded.
        const bool known = picture < std::min(doc.m_nBackgroundPictureCount, kMaxPictures);
        const CPictureRecord& record = known
                                           ? static_cast<const CPictureRecord&>(
                                                 doc.m_backgroundPictures[static_cast<std::size_t>(picture)])
                                           : MissingTile();
        dc.painter.drawImage(rect.topLeft(), m_pictures.Get(record, rect.size()));
        return;
    }
    dc.painter.fillRect(rect, WindowColor());
    if (doc.m_bBackgroundRasterDots && doc.m_nTool == 0) {
        // (left + right) / 2 with right exclusive.
        const QPoint centre((std::int64_t{rect.x()} * 2 + rect.width()) / 2,
                            (std::int64_t{rect.y()} * 2 + rect.height()) / 2);
        dc.painter.fillRect(QRect(centre, QSize(1, 1)), GetRasterColor(doc.m_nBackgroundRasterColor));
    }
}

void CTredlokEditorView::DrawBackgroundFrame(CDrawContext& dc, int column, int row, QPoint offset)
{
    const CTredlokEditorDoc& doc = m_document;
    if (doc.m_nTool != 0 || !doc.m_bBackgroundUseFrame)
        return;
    const QRect rect = CellBox(doc, column, row).Moved(-offset).ToQRect();
    if (dc.RectVisible(rect))
        dc.Frame(rect, GetRasterColor(doc.m_nBackgroundRasterColor));
}

void CTredlokEditorView::DrawObject(CDrawContext& dc, int picture, int x, int y, QPoint offset)
{
    const CTredlokEditorDoc& doc = m_document;
    const QRect rect = ObjectBox(doc, {x, y}, picture).Moved(-offset).ToQRect();
    if (!dc.RectVisible(rect))
        return;
    const bool known = picture >= 0 && picture < std::min(doc.m_nObjectPictureCount, kMaxPictures);
    const CObjectPicture& record =
        known ? doc.m_objectPictures[static_cast<std::size_t>(picture)] : MissingObject();
    dc.painter.drawImage(rect.topLeft(), m_pictures.Get(record, rect.size()));
}

void CTredlokEditorView::DrawObjectFrame(CDrawContext& dc, int x, int y, QPoint offset)
{
    const CTredlokEditorDoc& doc = m_document;
    if ((doc.m_nTool != 1 && doc.m_nTool != 2) || !doc.m_bObjectsUseFrame)
        return;
    const QRect rect = ObjectFrameBox(doc, {x, y}).Moved(-offset).ToQRect();
    if (!dc.RectVisible(rect))
        return;
    const QColor color = GetRasterColor(doc.m_nObjectsRasterColor);
    dc.Frame(rect, color);
    // The drop-zone tool also outlines the square in which the zone's direction and number would
    // be drawn.
    if (doc.m_nTool == 2)
        dc.Frame(DropZoneSquare({x, y}).Moved(-offset).ToQRect(), color);
}

void CTredlokEditorView::DrawObjectRasterDot(CDrawContext& dc, int x, int y)
{
    const CTredlokEditorDoc& doc = m_document;
    if ((doc.m_nTool != 1 && doc.m_nTool != 2) || !doc.m_bObjectsRasterDots)
        return;
    if (dc.PtVisible({x, y}))
        dc.painter.fillRect(QRect(x, y, 1, 1), GetRasterColor(doc.m_nObjectsRasterColor));
}

void CTredlokEditorView::DrawDropZone(CDrawContext& dc, int zone, QPoint offset)
{
    if (zone < 0 || zone >= kDropZoneCount)
        return;
    const CTredlokEditorDoc& doc = m_document;
    const CDropZone& dropZone = doc.m_dropZones[static_cast<std::size_t>(zone)];
    const QRect area = DropZoneArea(dropZone.GetPosition()).Moved(-offset).ToQRect();
    if (!dc.RectVisible(area))
        return;
    if (dc.Pictures()) {
        const QRect square = DropZoneSquare(dropZone.GetPosition()).Moved(-offset).ToQRect();
        QPainter& painter = dc.painter;
        // The painter draws nothing for a direction outside 0 to 31.
        CDirectionPainter().Draw(painter, square.x(), square.y(), dropZone.GetDirection());

        // The clip to the square is undone before the area is framed below; otherwise that frame
        // would be cut to the square too.
        painter.save();
        painter.setClipRect(square, Qt::IntersectClip);
        painter.setFont(DropZoneFont());
        painter.setPen(QColor(255, 255, 255));
        const QString number = QString::number(zone + 1);
        for (const Qt::Alignment corner : {Qt::AlignLeft | Qt::AlignTop, Qt::AlignRight | Qt::AlignTop,
                                           Qt::AlignLeft | Qt::AlignBottom, Qt::AlignRight | Qt::AlignBottom})
            painter.drawText(square, static_cast<int>(corner), number);
        painter.restore();
    }

    dc.Frame(area, GetRasterColor(doc.m_nObjectsRasterColor));
}

void CTredlokEditorView::InvalidateBackgroundFrame(int column, int row, QPoint offset)
{
    const CTredlokEditorDoc& doc = m_document;
    if (doc.m_nTool != 0 || !doc.m_bBackgroundUseFrame)
        return;
    // The union with the cell held in the member makes the call work either way: with the old cell
    // after the member has changed, or with the new one before it changes. InvalidateObjectFrame
    // follows the same rule.
    const LevelRect both =
        CellBox(doc, column, row).United(CellBox(doc, m_ptBackgroundFrame.x(), m_ptBackgroundFrame.y()));
    Invalidate(both, offset);
}

void CTredlokEditorView::InvalidateObjectFrame(int x, int y, QPoint offset)
{
    const CTredlokEditorDoc& doc = m_document;
    if ((doc.m_nTool != 1 && doc.m_nTool != 2) || !doc.m_bObjectsUseFrame)
        return;
    const LevelRect both = ObjectFrameBox(doc, {x, y}).United(ObjectFrameBox(doc, m_ptObjectFrame));
    Invalidate(both, offset);
}

void CTredlokEditorView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    SetScrollSizes();
}

void CTredlokEditorView::scrollContentsBy(int dx, int dy)
{
    // Moves the pixels already drawn and repaints the strip uncovered; this works because what is
    // drawn stands at fixed level positions.
    viewport()->scroll(dx, dy);
}
