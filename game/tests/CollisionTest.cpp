/*
 * Checks which contacts count as collisions for tanks and missiles, the index that speeds up the
 * wall test, and the choice of drop zones. Most tests load a small level built in memory, some
 * repaint the tank mask for direction 0 so that known pixels are solid, and then try positions a
 * pixel to either side of an edge. Rectangles are half-open, so shapes that merely touch do not
 * meet. Other tanks come from a Roster, whose lock is held around each tank test.
 */
#include "core/play/Collision.h"

#include "CollisionWorld.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using test::CCollisionWorld;
using test::TestLevel;

// A roster the tests fill; the records are the roster's.
struct Roster
{
    // Sets up the whole record before inserting it under the roster's lock. The lock is taken in
    // here, so the tests add their tanks before they lock the roster themselves.
    CPlayer* Add(int x, int y, std::uint32_t direction, bool local = false, std::uint32_t flags = 0,
                 bool waiting = false)
    {
        // Each tank of a roster gets its own id, counting up from 1.
        CPlayer* p = CPlayer::Create(next++, "P", local, false, 0);
        p->tank.x = x;
        p->tank.y = y;
        p->tank.direction = direction;
        p->tank.stateFlags = flags;
        p->waiting = waiting ? 1 : 0;
        std::lock_guard lock(roster.Lock());
        roster.Insert(p);
        return p;
    }
    CPlayerRoster roster;
    DPNID next = 1;
};

class CollisionTest : public testing::Test
{
  protected:
    // Tries a tank against the level's objects alone: no test adds a tank to the fixture's own
    // roster, and those that need other tanks make a local one.
    bool Collides(int x, int y, std::uint32_t d)
    {
        std::lock_guard lock(players.roster.Lock());
        return TankCollides(w.world, w.screen, players.roster, x, y, d, 0);
    }

    CCollisionWorld w;
    Roster players;
};

// Objects far away from where the tanks are tried, so that the level exists.
const std::vector<LevelPlacedObjectRecord> kFarObject = {{0, 900, 900}};

TEST_F(CollisionTest, TanksCollideOnlyWhereTheirSolidPixelsMeet)
{
    ASSERT_TRUE(w.Load(CCollisionWorld::Level(
        16, {CCollisionWorld::Picture(3, test::BmpPicture(8, 8, 0xFFFFFF))}, kFarObject)));
    // Facing up, only the left half of the box {10, 0, 42, 40} is solid.
    w.ClearMask(0);
    w.PaintMask(0, {10, 0, 26, 40}, true);

    struct Case
    {
        int otherX;
        bool collides;
    };
    // The tested tank at x 100 is solid over 110..126. Another at 120 is solid over 130..146, so
    // the boxes overlap but the pixels do not; at 105 it covers 115..131 and they meet. At 84 its
    // solid part ends at 110, just touching, and at 99 it covers 109..125.
    for (const Case c :
         {Case{120, false}, Case{105, true}, Case{84, false}, Case{99, true}, Case{200, false}}) {
        // A new roster for each case, so a tank from an earlier one cannot block.
        Roster r;
        r.Add(c.otherX, 100, 0);
        std::lock_guard lock(r.roster.Lock());
        EXPECT_EQ(TankCollides(w.world, w.screen, r.roster, 100, 100, 0, 0), c.collides)
            << "other tank at x " << c.otherX;
    }
}

// The other tank stands 10 pixels to the right in every case, well inside the tested tank's box,
// so the state of its record alone decides the answer.
TEST_F(CollisionTest, WhoBlocksTheTestedTank)
{
    ASSERT_TRUE(w.Load(CCollisionWorld::Level(
        16, {CCollisionWorld::Picture(3, test::BmpPicture(8, 8, 0xFFFFFF))}, kFarObject)));
    struct Case
    {
        const char* who;
        bool local;
        std::uint32_t flags;
        bool waiting;
        bool blocks;
    };
    const Case cases[] = {
        {"a live tank", false, 0, false, true},
        {"the local record", true, 0, false, false},
        {"a dead tank", false, kTankDead, false, false},
        {"a dead tank whose player waits in the game-over screen", false, kTankDead, true, true},
        {"a record that has not announced itself", false, kTankConnecting, false, true},
        {"an indestructible tank", false, kTankIndestructible, false, true},
    };
    for (const Case& c : cases) {
        Roster r;
        r.Add(110, 100, 0, c.local, c.flags, c.waiting);
        std::lock_guard lock(r.roster.Lock());
        EXPECT_EQ(TankCollides(w.world, w.screen, r.roster, 100, 100, 0, 0), c.blocks) << c.who;
    }
}

TEST_F(CollisionTest, WallsCountByTheirRectangleAgainstTheSolidPixelsOfTheTank)
{
    // A kind-3 picture that is black and transparent all over still stops the tank by its rectangle.
    ASSERT_TRUE(w.Load(CCollisionWorld::Level(16, {CCollisionWorld::Picture(3, test::BmpPicture(10, 10, 0))},
                                              {{0, 300, 300}})));
    // Facing up the box is {10, 0, 42, 40}; its top-left corner 10 x 10 is clear.
    w.PaintMask(0, {10, 0, 20, 10}, false);
    struct Case
    {
        int x, y;
        bool collides;
        const char* why;
    };
    // At x 290 the wall lies over mask columns 10..20 and rows 0..10, all clear; at 288 it covers
    // 12..22 and reaches solid columns 20 and 21. At 258 the box ends at 300 where the wall
    // begins, at 259 it ends at 301. The last two use x 280, which puts the wall over columns
    // 20..30, past the clear corner, so only the row matters.
    const Case cases[] = {
        {300 - 10, 300, false, "the wall covers only the clear corner of the mask"},
        {300 - 12, 300, true, "the wall reaches solid pixels"},
        {300 - 42, 300, false, "only the box edges touch (half-open rectangles)"},
        {300 - 41, 300, true, "one column inside the box"},
        {280, 300 + 10, false, "the wall is above the box"},
        {280, 300 + 9, true, "one row into the box"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Collides(c.x, c.y, 0), c.collides) << c.why;
}

TEST_F(CollisionTest, ObjectsThatStopTanksOnlyCountTheirLitPixelsAgainstTheBody)
{
    // 20 x 20, lit only in its right half.
    const auto halfLit = test::PatternBmp(20, 20, [](int x, int) { return x >= 10 ? 0xFFFFFFu : 0u; });
    // Black pixels must not count whether or not the picture is marked transparent, so both turns
    // expect the same answers.
    for (bool transparent : {true, false}) {
        CCollisionWorld world;
        ASSERT_TRUE(world.Load(CCollisionWorld::Level(16, {CCollisionWorld::Picture(1, halfLit, transparent)},
                                                      {{0, 300, 300}})));
        // Facing up: the barrel box is {10, 0, 42, 40}, the body box {10, 13, 42, 40}.
        Roster r;
        // The fixture's Collides would test its own world; this one tests the world made for this
        // turn.
        const auto collides = [&](int x, int y) {
            std::lock_guard lock(r.roster.Lock());
            return TankCollides(world.world, world.screen, r.roster, x, y, 0, 0);
        };
        // The object's lit half spans x 310..320, y 300..320.
        EXPECT_FALSE(collides(200, 300)) << "far away";
        // The body spans x 279..311 and y 293..320, so its last column, 310, lies on the first lit
        // column.
        EXPECT_TRUE(collides(310 - 41, 300 - 20))
            << "body's right column over the lit half, transparent " << transparent;
        // Ten pixels further left the body ends at 301 and meets only the object's black column
        // 300.
        EXPECT_FALSE(collides(300 - 41, 300 - 20))
            << "body over the black half only, transparent " << transparent;
        // Only the barrel reaches the object: rows 0..12 of the tank lie over it, the body starts at 13.
        EXPECT_FALSE(collides(300, 320 - 13)) << "barrel only";
        // With the tank at y 306 the body begins at 319, the object's last row; at 307 it began at
        // 320, just below it.
        EXPECT_TRUE(collides(300, 320 - 14)) << "the body's top row";
    }
}

TEST_F(CollisionTest, AMaskThatCannotBeLockedCountsAsACollision)
{
    ASSERT_TRUE(w.Load(CCollisionWorld::Level(
        16, {CCollisionWorld::Picture(3, test::BmpPicture(8, 8, 0xFFFFFF))}, {{0, 300, 300}})));
    display::Surface& mask = *w.world.GetSprites().GetSprite({SpriteSet::Mask, 0})->surface;
    // Nothing of the mask is solid, so the wall is never met, unless the mask cannot be read.
    w.ClearMask(0);
    // The box ends at 301 and overlaps the wall by one column, so the cleared mask is what makes
    // this false.
    EXPECT_FALSE(Collides(300 - 41, 300, 0));
    display::HDC dc = nullptr;
    // Holding the mask's device context keeps the collision test from reading its pixels.
    ASSERT_EQ(mask.GetDC(dc), S_OK);
    EXPECT_TRUE(Collides(300 - 41, 300, 0)) << "busy mask";
    mask.ReleaseDC(dc);

    // A lost mask is restored, repainted from its (empty) picture and tested: nothing solid is left.
    mask.SimulateLoss();
    EXPECT_FALSE(Collides(300 - 41, 300, 0));
    // The collision test itself brought the mask back.
    EXPECT_EQ(mask.IsLost(), S_OK);
}

TEST_F(CollisionTest, MissilesMeetWallsByRectangleAndTanksByPixel)
{
    ASSERT_TRUE(
        w.Load(CCollisionWorld::Level(16,
                                      {CCollisionWorld::Picture(3, test::BmpPicture(10, 10, 0)),
                                       CCollisionWorld::Picture(1, test::BmpPicture(10, 10, 0xFFFFFF))},
                                      {{0, 300, 300}, {1, 500, 500}})));
    // A missile is 4 x 4, so from 297 it reaches 301 and overlaps the wall's corner by one pixel,
    // while from 296 it ends at 300.
    EXPECT_TRUE(MissileHitsWall(w.world, 297, 297)) << "a black, transparent corner still hits";
    EXPECT_FALSE(MissileHitsWall(w.world, 296, 300)) << "edges touch only";
    EXPECT_TRUE(MissileHitsWall(w.world, 309, 309));
    EXPECT_FALSE(MissileHitsWall(w.world, 310, 305));
    EXPECT_FALSE(MissileHitsWall(w.world, 502, 502)) << "objects that stop tanks only let missiles pass";

    Roster r;
    CPlayer* target = r.Add(100, 100, 0);
    w.ClearMask(0);
    w.PaintMask(0, {20, 20, 30, 30}, true);
    // The solid patch lies at 120..130 in the level. A missile at 118 covers 118..122 and meets
    // it; one at 112 ends at 116, still over clear pixels.
    EXPECT_TRUE(MissileHitsTank(w.world, w.screen, 118, 118, *target));
    EXPECT_FALSE(MissileHitsTank(w.world, w.screen, 112, 112, *target))
        << "inside the box, over clear pixels";
    EXPECT_FALSE(MissileHitsTank(w.world, w.screen, 100 + 42, 120, *target)) << "outside the box";
}

TEST_F(CollisionTest, ContactsAcrossTheLevelEdgeAreSeenWhereTheViewShowsThem)
{
    // A 1024-pixel level with a wall at its left edge; the view straddles the right edge.
    ASSERT_TRUE(w.Load(CCollisionWorld::Level(
        16, {CCollisionWorld::Picture(3, test::BmpPicture(20, 20, 0xFFFFFF))}, {{0, 0, 300}})));
    w.world.SetViewOrigin(800, 100);
    // The box spans 993..1025, so its last column wraps round to column 0, where the wall stands.
    EXPECT_TRUE(Collides(1024 - 41, 300, 0)) << "tank at the right edge, wall at the left";
    EXPECT_TRUE(MissileHitsWall(w.world, 1022, 305));
    Roster r;
    CPlayer* target = r.Add(0, 200, 0);
    // The missile's x is 1032, which is 8 once wrapped; it covers 8..12 and meets the tank's box,
    // which starts at 10.
    EXPECT_TRUE(MissileHitsTank(w.world, w.screen, 1024 - 4 + 12, 210, *target));
}

// Compares the index with the plain wall test at thousands of positions instead of listing
// expected answers. The seed is fixed so that a failure can be repeated.
TEST_F(CollisionTest, TheWallIndexAnswersAsTheWallTest)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pos(-40, 1030), size(1, 90);
    std::vector<TestLevel::ObjectPicture> pictures;
    // Pictures 2 and 5 get kind 1, which missiles pass, so the index must leave their objects out.
    for (int i = 0; i < 6; ++i)
        pictures.push_back(
            CCollisionWorld::Picture(i % 3 == 2 ? 1 : 3, test::BmpPicture(size(gen), size(gen), 0x808080)));
    std::vector<LevelPlacedObjectRecord> objects;
    for (int i = 0; i < 120; ++i)
        objects.push_back({static_cast<std::uint16_t>(i % 6), pos(gen), pos(gen)});
    // One wall over too many cells of the index, partly off the level.
    pictures.push_back(CCollisionWorld::Picture(3, test::BmpPicture(1000, 300, 0x808080)));
    // Picture 6 is the one just added; its wall spans x -500..500 and y 700..1000.
    objects.push_back({6, -500, 700});
    ASSERT_TRUE(w.Load(CCollisionWorld::Level(16, pictures, objects)));

    CWallIndex index;
    for (ViewPoint origin : {ViewPoint{0, 0}, ViewPoint{700, 900}, ViewPoint{1000, 20}}) {
        w.world.SetViewOrigin(origin.x, origin.y);
        // The index is refreshed after each move of the view, before it is asked anything.
        index.Refresh(w.world);
        for (int i = 0; i < 4000; ++i) {
            // The remainder keeps its sign, so -40..-1 stay negative and positions left of the
            // level are compared too; 1024..1030 become 0..6.
            const int x = pos(gen) % 1024, y = pos(gen) % 1024;
            ASSERT_EQ(index.HitsWall(w.world, x, y), MissileHitsWall(w.world, x, y))
                << x << ", " << y << " view " << origin.x << ", " << origin.y;
        }
    }

    // Another level is seen at the next refresh.
    ASSERT_TRUE(w.Load(
        CCollisionWorld::Level(16, {CCollisionWorld::Picture(3, test::BmpPicture(8, 8, 1))}, {{0, 50, 50}})));
    index.Refresh(w.world);
    // One wall: nothing of the previous level's many objects is left in the index.
    EXPECT_EQ(index.WallCount(), 1);
    EXPECT_TRUE(index.HitsWall(w.world, 52, 52));
}

TEST_F(CollisionTest, DropZones)
{
    ASSERT_TRUE(w.Load(
        CCollisionWorld::Level(16, {CCollisionWorld::Picture(3, test::BmpPicture(8, 8, 1))}, kFarObject)));
    EXPECT_EQ(NextDropZone(w.world, 7), 0);
    EXPECT_EQ(NextDropZone(w.world, 3), 4);
    // The expected value folds a negative number into 0..7 as well: -3 leaves remainder -3, plus 8
    // is 5. 1234567 gives 7.
    for (int r : {0, 1, 7, 8, 15, 1234567, -3})
        EXPECT_EQ(RandomDropZone(w.world, [r] { return r; }), ((r % 8) + 8) % 8) << r;
    EXPECT_EQ(GetDropZone(w.world, 2).x, 200);
    EXPECT_EQ(GetDropZone(w.world, 9).x, 0) << "an index outside the zones gives an empty zone";

    // A world into which no level was loaded.
    CWorld empty;
    EXPECT_EQ(RandomDropZone(empty, [] { return 5; }), 0) << "no level, no division by zero";
    EXPECT_EQ(NextDropZone(empty, 0), 0);
}

} // namespace
