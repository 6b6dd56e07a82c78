/*
 * Converts between client points, map cells and level points, and decides whether an object or a
 * drop zone fits where the user wants it. The placement checks turn each item into a LevelRect
 * through the box functions and compare those with RectsOverlap. Sums are made in 64 bits and
 * clamped before they go back to int. The functions keep no state; they read the document passed
 * in, and only ValidateSelections changes it.
 */
#include "core/Placement.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Keeps painter coordinates far from int's edges; nothing on screen lies anywhere near.
constexpr std::int64_t kDrawLimit = std::int64_t{1} << 30;

int ToDrawCoordinate(std::int64_t value)
{
    // Clamped while still 64 bits wide, as a cast alone could wrap: 5000000000 becomes 1073741824.
    return static_cast<int>(std::clamp(value, -kDrawLimit, kDrawLimit));
}

// The new scroll position on one axis: `start`/`size` the rectangle, `view`/`extent` the visible
// span, `scroll` the position on entry.
std::int64_t EnsureSpanVisible(std::int64_t start, std::int64_t size, std::int64_t view, std::int64_t extent,
                               std::int64_t scroll)
{
    // Touching an edge of the view already counts as near it, so the view moves before the
    // rectangle is cut off.
    const std::int64_t end = start + size;
    const bool nearStart = start <= view;
    const bool nearEnd = end >= view + extent;
    if (!nearStart && !nearEnd)
        return scroll;
    if (size >= extent)
        return start; // it cannot fit: show where it begins
    // Three of its own sizes of room, but never so much that it leaves the view: at most half of
    // what is left beside it.
    const std::int64_t room = std::min(3 * size, (extent - size) / 2);
    // Exactly one side is near here, as a span near both would be at least as large as the view.
    // With a view of 200 at 0 and a span from 195 to 205, room is min(30, 95) = 30 and the result
    // 205 + 30 - 200 = 35, which shows 35 to 235. Near the level's start the result can be
    // negative.
    return nearStart ? start - room : end + room - extent;
}

} // namespace

// An empty rectangle is not ignored: uniting with a default one stretches the result to the
// level's origin.
LevelRect LevelRect::United(const LevelRect& other) const
{
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

QRect LevelRect::ToQRect() const
{
    const int l = ToDrawCoordinate(left);
    const int t = ToDrawCoordinate(top);
    const int r = ToDrawCoordinate(right);
    const int b = ToDrawCoordinate(bottom);
    // The right edge is exclusive, so right minus left is the width: 0 to 32 gives a width of 32,
    // and QRect's own right() is then 31.
    return QRect(l, t, r - l, b - t);
}

LevelRect CellBox(const CLevelData& doc, int column, int row)
{
    // Column and row are not checked against the map. Column 2 with tiles 32 wide spans 64 to 96.
    const std::int64_t left = std::int64_t{column} * doc.m_nTileWidth;
    const std::int64_t top = std::int64_t{row} * doc.m_nTileHeight;
    return {left, top, left + doc.m_nTileWidth, top + doc.m_nTileHeight};
}

LevelRect ObjectBox(const CLevelData& doc, QPoint topLeft, int picture)
{
    const QSize size = doc.GetObjectPictureSize(picture);
    return {topLeft.x(), topLeft.y(), std::int64_t{topLeft.x()} + size.width(),
            std::int64_t{topLeft.y()} + size.height()};
}

LevelRect DropZoneSquare(QPoint topLeft)
{
    return {topLeft.x(), topLeft.y(), std::int64_t{topLeft.x()} + CDropZone::kSize,
            std::int64_t{topLeft.y()} + CDropZone::kSize};
}

LevelRect DropZoneArea(QPoint topLeft)
{
    const LevelRect square = DropZoneSquare(topLeft);
    return {square.left - CDropZone::kMargin, square.top - CDropZone::kMargin,
            square.right + CDropZone::kMargin, square.bottom + CDropZone::kMargin};
}

QPoint PointToCell(const CLevelData& doc, QPoint client, QPoint scroll, bool* outside)
{
    bool corrected = false;
    const std::int64_t x = std::int64_t{client.x()} + scroll.x();
    const std::int64_t y = std::int64_t{client.y()} + scroll.y();
    // Floor division, so a point left of the level is below column 0 and gets corrected.
    auto cellOf = [&](std::int64_t v, int size, int count) {
        // Plain division truncates toward zero, so -5 / 32 would give 0 and pass for a point
        // inside column 0.
        std::int64_t cell = v >= 0 ? v / size : -1;
        if (cell < 0) {
            corrected = true;
            cell = 0;
        } else if (cell >= count) {
            corrected = true;
            cell = count - 1;
        }
        return static_cast<int>(cell);
    };
    const QPoint cell(cellOf(x, doc.m_nTileWidth, doc.m_nTilesWide),
                      cellOf(y, doc.m_nTileHeight, doc.m_nTilesHigh));
    if (outside)
        *outside = corrected;
    return cell;
}

QPoint PointToLevel(const CLevelData& doc, QPoint client, QPoint scroll, bool* outside)
{
    bool corrected = false;
    const QSize level = doc.GetLevelSize();
    auto clampAxis = [&](std::int64_t v, int extent) {
        if (v < 0) {
            corrected = true;
            return 0;
        }
        if (v >= extent) {
            corrected = true;
            return extent - 1;
        }
        return static_cast<int>(v);
    };
    QPoint point(clampAxis(std::int64_t{client.x()} + scroll.x(), level.width()),
                 clampAxis(std::int64_t{client.y()} + scroll.y(), level.height()));
    // Snapping comes after the clamp, which gives it a point within the level: at a width of 100
    // and a raster of 30, x = 250 becomes 99 and then 90. `outside` reports the clamp only, not a
    // shift by the raster.
    SnapToRaster(doc, point);
    if (outside)
        *outside = corrected;
    return point;
}

void SnapToRaster(const CLevelData& doc, QPoint& point)
{
    if (!doc.m_bSnapToRaster)
        return;
    const QSize level = doc.GetLevelSize();
    auto snapAxis = [](int v, int raster, int extent) {
        if (raster <= 0)
            return v;
        v = (v / raster) * raster;
        // Only a point beyond the level gets here: with a raster of 30 and an extent of 100, 125
        // is cut to 120 and stepped back to 90. The second condition stops at 0 when the level is
        // smaller than one raster cell.
        while (v >= extent && v >= raster)
            v -= raster;
        return v;
    };
    point.setX(snapAxis(point.x(), doc.m_nRasterWidth, level.width()));
    point.setY(snapAxis(point.y(), doc.m_nRasterHeight, level.height()));
}

// Other keys leave the point alone. The result is kept within int but not within the level;
// WrapCell and WrapLevelPoint deal with a step over the edge.
void MoveByArrowKey(int key, QPoint& point, int stepX, int stepY)
{
    switch (key) {
    case vk::kLeft:
        point.setX(ClampToInt(std::int64_t{point.x()} - stepX));
        break;
    case vk::kUp:
        point.setY(ClampToInt(std::int64_t{point.y()} - stepY));
        break;
    case vk::kRight:
        point.setX(ClampToInt(std::int64_t{point.x()} + stepX));
        break;
    case vk::kDown:
        point.setY(ClampToInt(std::int64_t{point.y()} + stepY));
        break;
    default:
        break;
    }
}

QPoint EnsureRectVisiblePosition(const LevelRect& rect, QPoint scroll, QSize client)
{
    // The visible span begins at the scroll position, so that value serves as both `view` and
    // `scroll`.
    const std::int64_t x = EnsureSpanVisible(rect.left, rect.Width(), scroll.x(), client.width(), scroll.x());
    const std::int64_t y =
        EnsureSpanVisible(rect.top, rect.Height(), scroll.y(), client.height(), scroll.y());
    return {ClampToInt(x), ClampToInt(y)};
}

bool RectsOverlap(const LevelRect& a, const LevelRect& b)
{
    // Strict comparisons, so rectangles that only share an edge do not overlap: 0 to 32 and 32 to
    // 64 may lie side by side.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every placed object is compared, with no exception for the one being checked: an object still in
// the list collides with itself, so one being moved has to be taken out first.
ObjectPlacement CheckObjectPlacement(const CLevelData& doc, const PlacedObject& object)
{
    const LevelRect box = ObjectBox(doc, object.ptTopLeft, object.nPicture);
    const QSize level = doc.GetLevelSize();
    if (box.left < 0 || box.top < 0 || box.right > level.width() || box.bottom > level.height())
        return ObjectPlacement::kOutsideLevel;
    for (const PlacedObject& placed : doc.m_placedObjects) {
        if (RectsOverlap(box, ObjectBox(doc, placed.ptTopLeft, placed.nPicture)))
            return ObjectPlacement::kOverObject;
    }
    // Only the square blocks an object; it may stand in the margin around it.
    for (const CDropZone& zone : doc.m_dropZones) {
        if (zone.IsSet() && RectsOverlap(box, DropZoneSquare(zone.GetPosition())))
            return ObjectPlacement::kOverDropZone;
    }
    return ObjectPlacement::kFits;
}

bool CanPlaceObject(const CLevelData& doc, const PlacedObject& object)
{
    return CheckObjectPlacement(doc, object) == ObjectPlacement::kFits;
}

bool CanPlaceDropZone(const CLevelData& doc, int x, int y)
{
    const LevelRect area = DropZoneArea({x, y});
    const QSize level = doc.GetLevelSize();
    if (area.left < 0 || area.top < 0 || area.right > level.width() || area.bottom > level.height())
        return false;
    // Both rectangles include their margin, so the squares of two zones end up at least two
    // margins apart on one axis. A zone that is still set counts against its own new position.
    for (const CDropZone& zone : doc.m_dropZones) {
        if (zone.IsSet() && RectsOverlap(area, DropZoneArea(zone.GetPosition())))
            return false;
    }
    const LevelRect square = DropZoneSquare({x, y});
    for (const PlacedObject& placed : doc.m_placedObjects) {
        if (RectsOverlap(square, ObjectBox(doc, placed.ptTopLeft, placed.nPicture)))
            return false;
    }
    return true;
}

QPoint WrapCell(const CLevelData& doc, QPoint cell)
{
    // Jumps to the opposite edge and does not carry the overshoot over: with 10 columns, -3 gives
    // 9 and 12 gives 0.
    auto wrap = [](int v, int count) { return v < 0 ? count - 1 : (v >= count ? 0 : v); };
    return {wrap(cell.x(), doc.m_nTilesWide), wrap(cell.y(), doc.m_nTilesHigh)};
}

QPoint WrapLevelPoint(const CLevelData& doc, QPoint point)
{
    const QSize level = doc.GetLevelSize();
    auto wrap = [](int v, int extent) { return v < 0 ? extent - 1 : (v >= extent ? 0 : v); };
    QPoint wrapped(wrap(point.x(), level.width()), wrap(point.y(), level.height()));
    // The last pixel is rarely a raster corner, so the snap follows the wrap: in a level 100 wide
    // with a raster of 30, -1 wraps to 99 and snaps to 90.
    SnapToRaster(doc, wrapped);
    return wrapped;
}

LevelRect ObjectFrameBox(const CLevelData& doc, QPoint position)
{
    if (doc.m_nTool == 2)
        return DropZoneArea(position);
    return ObjectBox(doc, position, doc.m_nSelObject);
}

int DropZonesInUse(const CLevelData& doc)
{
    // A negative player count gives 0, so the result can bound a loop or an index.
    return std::clamp(doc.m_nMaxPlayers, 0, kDropZoneCount);
}

void ValidateSelections(CLevelData& doc)
{
    auto validate = [](int& selection, int count) {
        if (selection < -1 || selection >= count)
            selection = -1;
    };
    // The stored counts are clamped to the array size first; otherwise a count that is too large
    // would let an index past the end through. With 3 pictures, 2 stays and 3 becomes -1.
    validate(doc.m_nSelBackground, std::clamp(doc.m_nBackgroundPictureCount, 0, kMaxPictures));
    validate(doc.m_nSelObject, std::clamp(doc.m_nObjectPictureCount, 0, kMaxPictures));
    validate(doc.m_nSelDropZone, DropZonesInUse(doc));
}

QPoint ClampCell(const CLevelData& doc, QPoint cell)
{
    // At least 1 is assumed for each side, since std::clamp needs an upper bound not below the
    // lower one; a map without columns gives column 0.
    return {std::clamp(cell.x(), 0, std::max(doc.m_nTilesWide, 1) - 1),
            std::clamp(cell.y(), 0, std::max(doc.m_nTilesHigh, 1) - 1)};
}

// Unlike PointToLevel this does not snap, so the point may lie off the raster.
QPoint ClampLevelPoint(const CLevelData& doc, QPoint point)
{
    const QSize level = doc.GetLevelSize();
    return {std::clamp(point.x(), 0, std::max(level.width(), 1) - 1),
            std::clamp(point.y(), 0, std::max(level.height(), 1) - 1)};
}
