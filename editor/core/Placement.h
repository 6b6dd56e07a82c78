#pragma once

#include "core/TredlokEditorDoc.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>

// The placement rules and coordinate arithmetic of the editing view's tools, free of any widget so
// they can be checked on a bare document. Level coordinates are pixels from the level's top-left
// corner; client coordinates are level coordinates minus the scroll position. Rectangles are
// half-open: a rectangle holds left <= x < right, top <= y < bottom.

// Virtual-key codes the view acts on.
namespace vk {
constexpr int kBack = 8;
constexpr int kSpace = 32;
constexpr int kPrior = 33; // Page Up
constexpr int kNext = 34;  // Page Down
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kDelete = 46;
constexpr int k0 = 48;
constexpr int k9 = 57;
} // namespace vk

// A rectangle in 64 bits: positions read from a document may lie anywhere in int, and a rectangle
// built on them must neither wrap nor overflow.
struct LevelRect
{
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    std::int64_t Width() const { return right - left; }
    std::int64_t Height() const { return bottom - top; }
    bool Contains(QPoint p) const { return left <= p.x() && p.x() < right && top <= p.y() && p.y() < bottom; }
    LevelRect Moved(QPoint by) const
    {
        return {left + by.x(), top + by.y(), right + by.x(), bottom + by.y()};
    }
    LevelRect United(const LevelRect& other) const;
    // The rectangle as Qt draws it, cut to a range no painter coordinate overflows in.
    QRect ToQRect() const;
    bool operator==(const LevelRect&) const = default;
};

LevelRect CellBox(const CLevelData& doc, int column, int row);
LevelRect ObjectBox(const CLevelData& doc, QPoint topLeft, int picture);
LevelRect DropZoneSquare(QPoint topLeft);
LevelRect DropZoneArea(QPoint topLeft);

bool RectsOverlap(const LevelRect& a, const LevelRect& b);

// The cell under a client point, clamped into the map; `outside` tells whether it had to be.
QPoint PointToCell(const CLevelData& doc, QPoint client, QPoint scroll, bool* outside = nullptr);

// The level point under a client point, clamped into the level and then snapped.
QPoint PointToLevel(const CLevelData& doc, QPoint client, QPoint scroll, bool* outside = nullptr);

// Snaps down to the top-left corner of the object raster cell while Snap to Raster is on, never
// leaving the level.
void SnapToRaster(const CLevelData& doc, QPoint& point);

void MoveByArrowKey(int key, QPoint& point, int stepX, int stepY);

// The scroll position that brings `rect` (level coordinates) into the visible area of size
// `client` seen from `scroll`, with up to three of its own widths (heights) of room on the side it
// came near. Both axes are handled; a rectangle that fits the view is left wholly visible, one
// wider (higher) than the view shows its left (top) edge. The caller clamps to the scroll range.
QPoint EnsureRectVisiblePosition(const LevelRect& rect, QPoint scroll, QSize client);

// Where an object may go: inside the level, over no placed object and no set drop zone's square.
// The first rule it breaks, in that order, is the answer.
enum class ObjectPlacement {
    kFits,
    kOutsideLevel,
    kOverObject,
    kOverDropZone,
};
ObjectPlacement CheckObjectPlacement(const CLevelData& doc, const PlacedObject& object);
bool CanPlaceObject(const CLevelData& doc, const PlacedObject& object);

// The 104 x 104 area of a drop zone whose square starts at (x, y) lies inside the level, overlaps
// the area of no set drop zone, and its square overlaps no placed object.
bool CanPlaceDropZone(const CLevelData& doc, int x, int y);

// Frame positions after a key: the background frame wraps around the map, the object frame
// around the level (and is then snapped).
QPoint WrapCell(const CLevelData& doc, QPoint cell);
QPoint WrapLevelPoint(const CLevelData& doc, QPoint point);

// The rectangle of the object frame at a level point: a placed object of the selected picture
// with the objects tool, the drop-zone area with the drop-zone tool.
LevelRect ObjectFrameBox(const CLevelData& doc, QPoint position);

// Selections that name no item of their list become -1 and the frames come back inside the
// level, so nothing acts on a stale index after a document was opened or changed shape.
void ValidateSelections(CLevelData& doc);
QPoint ClampCell(const CLevelData& doc, QPoint cell);
QPoint ClampLevelPoint(const CLevelData& doc, QPoint point);

// Drop zones in use: m_nMaxPlayers, never beyond the eight the document holds.
int DropZonesInUse(const CLevelData& doc);
