#pragma once

#include "core/level/LevelFile.h"
#include "core/level/MaskBoxes.h"
#include "core/level/ObjectGrid.h"
#include "core/level/SpriteMaker.h"
#include "core/players/Player.h"
#include "display/Surface.h"
#include "win/HResult.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The blit flag that makes black transparent, as object pictures with their transparent byte carry it.
inline constexpr std::uint32_t kBlitKeySrc = 0x00008000;

// Collision kinds of object pictures.
inline constexpr std::uint32_t kObjectStopsAll = 3;   // tanks and missiles, by its rectangle
inline constexpr std::uint32_t kObjectStopsTanks = 1; // tanks only, pixel-exact

inline constexpr int kTankSize = 52;
inline constexpr int kMissileSize = 4;
inline constexpr int kTankPictureCount = kColourSlots * kDirectionCount * 2;
inline constexpr int kAnimationFrameCount = 11;

struct WorldObject
{
    std::int32_t x = 0; // top-left, level pixels
    std::int32_t y = 0;
    std::uint32_t picture = 0;
};

struct WorldDropZone
{
    std::int32_t x = 0; // top-left of the tank's 52 x 52 square
    std::int32_t y = 0;
    std::uint32_t direction = 0;
};

// What the world knows of an object picture; the picture and its surface live in the sprite maker.
struct WorldObjectPicture
{
    std::uint32_t kind = 0;
    std::uint32_t blitFlags = 0;
    PictureSize size;
    bool hasSurface = false; // a placed object whose picture has none is neither drawn nor hit
};

const MaskBox& GetMaskBox(int mask); // 0..64; others give the missile's box

// The view: a 512 x 512 window onto the level, which wraps around at its edges.
inline constexpr int kViewSize = 512;
inline constexpr int kScratchSize = 52;       // the collision tests' scratch surface
inline constexpr int kViewCentreOffset = 230; // puts a tank's centre at the view's centre
inline constexpr int kViewFollowMargin = 170; // a followed tank stays this far inside the view

struct ViewPoint
{
    int x = 0;
    int y = 0;
    friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

class CScreen;
class CWorldSprites;
struct Sprite;

// The game's world: the loaded level and every game picture. Main thread only.
class CWorld
{
  public:
    CWorld();
    virtual ~CWorld();
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    // The world's own pictures and surfaces, which the loaders fill and the drawing reads.
    CWorldSprites& GetSprites() { return *m_ownSprites; }
    const Sprite* GetAnimationSprite(int i) const;

    // Sends every picture to another maker instead (tests); borrowed, it must outlive the world.
    // Null returns to the world's own.
    void SetSpriteMaker(CSpriteMaker* maker);

    // Loads Levels/<fileName> beside the program. S_OK, E_FAIL or the sprite maker's error. A file
    // that cannot be opened, is no level file or has a version this game does not read leaves the
    // world as it was; any later failure leaves it unloaded.
    HRESULT LoadLevel(const char* fileName);
    HRESULT LoadLevelFromBytes(std::span<const std::uint8_t> bytes);
    void UnloadLevel();

    // The game's data files (Data/ beside the program), in the start-up's order.
    HRESULT LoadTankPictures();
    // The data file of the tank pictures that failed to load, "" when none did.
    const std::string& FailedTankFile() const { return m_failedTankFile; }
    HRESULT LoadMissiles();
    HRESULT LoadMasks();
    HRESULT LoadAnimations();

    bool IsLevelLoaded() const { return m_loaded; }
    std::uint32_t GetLevelStamp() const { return m_levelStamp; }
    const char* GetLevelName() const { return m_levelName; }
    const char* GetLevelAuthor() const { return m_author; }
    const char* GetOtherInfo() const { return m_otherInfo; }
    int GetMaxPlayers() const { return m_dropZoneCount; }
    std::uint32_t GetFileVersion() const { return m_fileVersion; }
    int GetMapWidth() const { return m_mapWidth; }
    int GetMapHeight() const { return m_mapHeight; }
    int GetTileWidth() const { return m_tileWidth; }
    int GetTileHeight() const { return m_tileHeight; }
    int GetLevelWidth() const { return m_levelWidth; }
    int GetLevelHeight() const { return m_levelHeight; }
    int GetTilePictureCount() const { return m_tilePictureCount; }
    // The tile picture index of cell (x, y); 0 outside the map.
    std::uint32_t GetTile(int x, int y) const;
    int GetObjectCount() const { return m_objectCount; }
    const WorldObject& GetObject(int i) const; // 0 <= i < GetObjectCount()
    int GetObjectPictureCount() const { return m_objectPictureCount; }
    const WorldObjectPicture& GetObjectPicture(int i) const; // 0 <= i < 255
    const WorldDropZone& GetDropZone(int i) const;           // 0 <= i < 8

    // ---- The view and the drawing (WorldView.cpp), main thread ----

    // The screen every draw goes through; borrowed, it must outlive the world. Set it before
    // CreateViewSurfaces.
    void SetScreen(CScreen* screen) { m_screen = screen; }
    // The 512 x 512 view and the 52 x 52 collision scratch, without colour keys. E_FAIL without a
    // screen, else the screen's failure.
    HRESULT CreateViewSurfaces();
    display::Surface* GetViewSurface() const { return m_viewSurface.get(); }
    display::Surface* GetScratchSurface() const { return m_scratchSurface.get(); }

    int GetViewOriginX() const { return m_viewOriginX; }
    int GetViewFarX() const { return m_viewFarX; }
    int GetViewFarY() const { return m_viewFarY; }
    // Places the origin as given, far corner 512 further.
    void SetViewOrigin(int x, int y);
    // Places the origin brought into the level (0..W-1, 0..H-1) and returns it.
    ViewPoint SetViewOriginWrapped(int x, int y);
    ViewPoint CenterViewOn(int tankX, int tankY);
    // Moves the view so that the tank's square stays 170 pixels inside each edge.
    ViewPoint FollowTank(int tankX, int tankY);
    // A level position in the strip the view shows a second time past the level's right or bottom
    // edge is moved to where the view shows it.
    void WrapForView(int& x, int& y) const;

    // Blits the sprite at its own size into the view (view coordinates), clipped; nothing outside
    // the view and nothing for a sprite without a surface. S_OK or the screen's failure.
    HRESULT BltToView(int left, int top, int right, int bottom, const Sprite* sprite, std::uint32_t flags);
    // The same into the scratch surface (52 x 52).
    HRESULT BltToScratch(int left, int top, int right, int bottom, const Sprite* sprite, std::uint32_t flags);

    // Begins a frame of the view: the tiles and objects, or "No Level Loaded!" on black. The level
    // is kept drawn as it lies around the origin, so a frame gives back to it only the spots that
    // the last frame drew tanks, missiles and explosions on, and a scroll draws only the strips it
    // brings into view; anything else written to the view since the last PresentView redraws it all.
    HRESULT DrawLevel();
    // The next DrawLevel draws the level afresh from its tiles and PresentView copies all of the
    // view, as for a view never drawn.
    void InvalidateView() { m_levelDrawn = m_viewHoldsLevel = m_viewShowsNoLevel = false; }
    // These draw at once onto the view; each spot drawn is noted for PresentView and the next frame.
    HRESULT DrawTank(TankData tank);
    HRESULT DrawMissile(int slot, int x, int y);
    HRESULT DrawAnimation(int x, int y, int frame);
    // The view onto the back buffer at (8, 8)-(520, 520): the spots that changed since the last
    // present, or all of it after a scroll, a new level, or when `whole` (the back buffer was
    // cleared or drawn on over the view).
    HRESULT PresentView(bool whole = false);

  private:
    HRESULT TakeLevel(const LevelFileData& file);
    // Takes the placed objects and files them in the grid, once their pictures are taken.
    HRESULT TakeObjects(const LevelPlacedObjects& stored, bool centred);
    HRESULT LoadPictureFile(const std::string& fileName, int count,
                            const std::function<SpriteId(int)>& target);
    HRESULT LoadDataBlock(SpriteId id, std::span<const std::uint8_t> bytes);
    // Blits the sprite with its top-left at (left, top) of `target`, cut to `clip`; a blit into the
    // view is noted as a spot of the frame.
    HRESULT BltClipped(display::Surface* target, const display::RECT& clip, std::int64_t left,
                       std::int64_t top, int width, int height, const Sprite* sprite, std::uint32_t flags);
    // Where the view shows level position (x, y), as its top-left corner.
    void PlaceInView(int x, int y, std::int64_t& left, std::int64_t& top) const;
    HRESULT DrawAt(int x, int y, int width, int height, const Sprite* sprite, std::uint32_t flags,
                   int* left = nullptr, int* top = nullptr);
    void NoteSpot(const display::RECT& spot);
    // The paused mark of a tank whose square's top-left lies at (left, top) of the view.
    HRESULT DrawPausedMark(int left, int top, std::uint32_t pixel);
    // Draws the tiles and objects that the view shows inside `area` (view coordinates) onto
    // `target`, a surface of the view's size, and nothing outside it.
    HRESULT DrawLevelArea(display::Surface& target, const display::RECT& area);
    // Brings m_level to the view's origin: moved and its new strips drawn after a small scroll,
    // drawn whole otherwise. `moved` tells whether its picture changed.
    HRESULT UpdateLevelPicture(bool& moved);
    HRESULT CopyFromLevel(const display::RECT& spot);

    int m_levelWidth = 0;
    int m_levelHeight = 0;
    char m_levelName[kLevelNameField] = {};
    char m_author[kLevelAuthorField] = {};
    char m_otherInfo[kLevelOtherInfoField] = {};
    int m_viewOriginX = 0;
    int m_viewOriginY = 0;
    int m_viewFarX = kViewSize;
    int m_viewFarY = kViewSize;
    CScreen* m_screen = nullptr;
    std::unique_ptr<display::Surface> m_viewSurface;
    std::unique_ptr<display::Surface> m_scratchSurface;
    // The level alone as the view shows it at m_levelAt, and the surface a scroll builds the next
    // one on. The view is that picture with the last frame's spots drawn over it.
    std::unique_ptr<display::Surface> m_level;
    std::unique_ptr<display::Surface> m_levelSpare;
    ViewPoint m_levelAt;
    bool m_levelDrawn = false;
    bool m_viewHoldsLevel = false;           // the view is m_level with m_shownSpots drawn over it
    bool m_viewWhole = true;                 // the next present copies all of the view
    bool m_viewShowsNoLevel = false;         // the view is "No Level Loaded!" as DrawLevel drew it
    bool m_viewUnchanged = false;            // DrawLevel found the view as it was shown
    bool m_frameOfLevel = false;             // DrawLevel began this frame with a level
    std::vector<display::RECT> m_spots;      // drawn over the level in this frame
    std::vector<display::RECT> m_shownSpots; // drawn in the last frame presented
    std::function<HRESULT(display::Surface&)> m_repaintLevel; // a lost level picture drawn again
    std::string m_failedTankFile;
    bool m_loaded = false;
    std::uint32_t m_levelStamp = 0;
    std::uint32_t m_fileVersion = 0;
    int m_dropZoneCount = 0;
    int m_mapWidth = 0;
    int m_mapHeight = 0;
    int m_tileWidth = 0;
    int m_tileHeight = 0;
    std::vector<std::uint8_t> m_tileMap; // as the file stores it: [y * m_mapWidth + x]
    int m_tilePictureCount = 0;
    std::array<bool, kLevelMaxPictures> m_tileHasSurface = {};
    std::vector<WorldObject> m_objects;
    CObjectGrid m_objectGrid;                     // the objects by where they stand
    PictureSize m_objectReach;                    // the largest picture of a placed object
    std::vector<std::uint32_t> m_objectsNearView; // DrawLevel's, kept to spare an allocation a frame
    int m_objectCount = 0;
    std::array<WorldObjectPicture, kLevelMaxPictures> m_objectPictures = {};
    int m_objectPictureCount = 0;
    std::array<WorldDropZone, kLevelMaxPlayers> m_dropZones = {};
    std::unique_ptr<CWorldSprites> m_ownSprites;
    CSpriteMaker* m_sprites = nullptr;
};
