#pragma once

#include "core/Placement.h"
#include "core/TredlokEditorDoc.h"
#include "ui/PictureCache.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <utility>

class CViewHost;
class QPainter;

// What a drawing pass draws. The screen draws everything at once; printing draws the pictures
// into one picture that is scaled onto the page, and then the frames as lines over it, so that a
// frame one level pixel wide stays whole however small the page shows it.
enum class DrawLayer { All, Pictures, Frames };

// Where a drawing routine draws: a painter whose coordinates are level coordinates minus the
// routine's offset, and the part of it that is exposed, in the painter's coordinates. Nothing is
// drawn whose rectangle misses the clip box.
struct CDrawContext
{
    QPainter& painter;
    QRect clip;
    DrawLayer layer = DrawLayer::All;

    bool RectVisible(const QRect& rect) const { return rect.intersects(clip); }
    bool PtVisible(QPoint point) const { return clip.contains(point); }
    bool Pictures() const { return layer != DrawLayer::Frames; }
    // A frame one pixel wide just inside rect.
    void Frame(const QRect& rect, const QColor& color) const;
};

// The editing view: the level at one screen pixel per level pixel in a scrolling window, and the
// three tools that edit it with the mouse and the keys. The scroll position is the view's own
// (levels reach 65025 x 65025 pixels and more); only the exposed part is painted, translated by it.
class CTredlokEditorView : public QAbstractScrollArea
{
    Q_OBJECT

  public:
    CTredlokEditorView(CTredlokEditorDoc& document, CViewHost* host, QWidget* parent = nullptr);

    CTredlokEditorDoc& GetDocument() { return m_document; }

    // Scroll position in level pixels, kept within the scroll range.
    QPoint GetScrollPosition() const;
    void ScrollToPosition(QPoint position);
    // The client area in which the level shows.
    QSize ClientSize() const;

    // Framework calls: the scroll range follows the level; hint 0 repaints all, a selection change
    // of the objects tool ({previous, new} object picture) only the object frame.
    void OnInitialUpdate();
    void OnUpdate(const std::pair<int, int>* selectionChange = nullptr);

    // Draws the level's part inside clipBox (level coordinates) on a painter in level coordinates.
    void OnDraw(QPainter& painter, QRect clipBox, DrawLayer layer = DrawLayer::All);

    // Drawing routines; `offset` is subtracted from level coordinates.
    void DrawTile(CDrawContext& dc, int picture, int column, int row, QPoint offset);
    void DrawBackgroundFrame(CDrawContext& dc, int column, int row, QPoint offset);
    void DrawObject(CDrawContext& dc, int picture, int x, int y, QPoint offset);
    void DrawObjectFrame(CDrawContext& dc, int x, int y, QPoint offset);
    void DrawObjectRasterDot(CDrawContext& dc, int x, int y);
    void DrawDropZone(CDrawContext& dc, int zone, QPoint offset);

    // Repaint, without erasing, the union of the given frame and the current one (client
    // coordinates: offset = scroll position).
    void InvalidateBackgroundFrame(int column, int row, QPoint offset);
    void InvalidateObjectFrame(int x, int y, QPoint offset);

    // The tools. Points are client coordinates; keys are virtual-key codes.
    void OnMouseMove(QPoint point);
    void OnLButtonDown(QPoint point);
    void OnRButtonDown(QPoint point);
    void OnKeyDown(int key);

    void PlaceTile(int column, int row);
    void ClearTile(int column, int row);
    void PlaceObject(int x, int y);
    void RemoveObjectsAt(int x, int y);
    void PlaceDropZone(int x, int y);
    void RemoveDropZonesAt(int x, int y);
    void ShowCoordinates(int x, int y);
    void EnsureRectVisible(const LevelRect& rect);

    // Brings the frames back inside the level after a document was opened or resized.
    void ClampFrames();

    QPoint m_ptLastCoordinates{-1, -1};
    QPoint m_ptBackgroundFrame{0, 0};
    QPoint m_ptObjectFrame{0, 0};

    // The virtual-key code of a key event, or 0 for a key the view does not know.
    static int VirtualKey(const QKeyEvent& event);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Every press marks the document modified; then the left button places, the right removes.
    void OnButtonDown(QPoint point, bool place);
    void SetScrollSizes();
    void Invalidate(const LevelRect& levelBox, QPoint offset);
    QColor WindowColor() const;

    CTredlokEditorDoc& m_document;
    CViewHost* m_host;
    CPictureCache m_pictures;
};
