#pragma once

#include "core/level/World.h"
#include "core/players/Player.h"
#include "display/Surface.h"

#include <cstdint>
#include <functional>
#include <vector>

class CScreen;

// The world's collision tests, main thread. Tank tests are pixel-exact: the candidates whose boxes
// overlap the tested tank's are drawn into the 52 x 52 scratch surface (the tested tank's square)
// and compared with its mask under the overlap only. Every position is first placed as the view
// shows it (WrapForView). The world must have its screen, scratch surface and masks.

// May a tank stand at (x, y) facing `direction`? Pass 1 tests the mask with the barrel against the
// other tanks of the roster (not the local record, not a dead one that is not waiting) and the
// rectangles of objects that stop everything; pass 2 the body alone against the pixels of objects
// that stop tanks. The caller holds the players lock. The track frame is not used.
bool TankCollides(CWorld& world, CScreen& screen, const CPlayerRoster& roster, int x, int y,
                  std::uint32_t direction, std::uint32_t trackFrame);

// Has a missile at (x, y) (its top-left) met the rectangle of an object that stops everything?
bool MissileHitsWall(const CWorld& world, int x, int y);

// The walls of the loaded level for the missile step: the rectangles of the objects that stop
// everything, in a grid of cells over the level, so that a probe looks only at those near it. It
// answers as MissileHitsWall does.
class CWallIndex
{
  public:
    // Rebuilds the index when the world's objects differ from those it was built from.
    void Refresh(const CWorld& world);
    bool HitsWall(const CWorld& world, int x, int y) const;
    int WallCount() const { return static_cast<int>(m_walls.size()); }

  private:
    struct Wall
    {
        std::int64_t left, top, width, height; // in level pixels, as placed
    };
    // The walls a level rectangle may meet, each once or more.
    template <class Visit>
    bool AnyNear(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                 Visit visit) const;

    std::vector<Wall> m_walls;
    // The grid: cell (cx, cy) lists m_cellWalls[m_cellStart[c] .. m_cellStart[c + 1]), c = cy * m_columns +
    // cx.
    std::int64_t m_originX = 0, m_originY = 0, m_cellSize = 1;
    int m_columns = 0, m_rows = 0;
    std::vector<std::uint32_t> m_cellStart;
    std::vector<std::uint32_t> m_cellWalls;
    std::vector<std::uint32_t> m_bigWalls; // walls over too many cells: always looked at
    std::uint64_t m_fingerprint = 0;
    bool m_built = false;
};

// Has a missile at (x, y) met the tank of `player`, pixel-exact? Its state is the caller's.
bool MissileHitsTank(CWorld& world, CScreen& screen, int x, int y, const CPlayer& player);

// Do the set pixels of the mask and of the scratch meet inside `r` (coordinates the two share)?
// Both are locked read-only under `r`; a lock that fails counts as a meeting, so a tank does not
// move and a missile hits. A lost mask is restored and repainted and locked again.
bool MaskOverlap(const Sprite& mask, display::Surface& scratch, display::RECT r);

// Drop zones. RandomDropZone takes `random` (the C runtime's rand in the game, seeded once at
// start-up) modulo the level's drop-zone count; both give 0 on a level without drop zones.
int RandomDropZone(const CWorld& world, const std::function<int()>& random);
int NextDropZone(const CWorld& world, int index);
WorldDropZone GetDropZone(const CWorld& world, int index);
