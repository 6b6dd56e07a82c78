// The local tank, the missiles, hits, victory and the clock inside the application: a game hosted on
// 127.0.0.1 by one peer, its time, keys and random numbers given by the test, its window pumped by the
// test. Other players are records the test puts in the roster.

#include "GameDataCopy.h"
#include "HostedGame.h"
#include "QueueGameWindow.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "clock/Timer.h"
#include "core/app/GameApp.h"
#include "core/level/World.h"
#include "core/play/Collision.h"
#include "core/session/ConnectWizard.h"
#include "core/session/MessageCenter.h"
#include "core/shell/Screen.h"
#include "keyboard/Keyboard.h"
#include "sound/SoundEffect.h"

#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Rules that the worked times and counts in the tests below rest on. 0.5 and 0.25 are exact in
// binary, so passes of 0.125 s reach the end of a timer with no rounding. What isn't set here,
// such as missileDelay, keeps its default; tests that need a limit or a victory rule change their
// own copy.
GameSettings PlayRules()
{
    GameSettings rules = DefaultGameSettings();
    rules.indestructibleTime = 0.5f;
    rules.missileReloadTime = 0.25f;
    rules.deadTime = 2.0f;
    rules.hitsToKill = 3;
    rules.missileFriendlyFire = 1;
    rules.autoRespawn = 1;
    rules.timeLimitFlag = 0;
    rules.killsForVictoryFlag = 0;
    return rules;
}

// Drives one real application by hand. Host() brings it to the first spawn, Idle() moves the clock
// and runs one pass, and Pump() hands on what was posted. Game time stands still between calls to
// Idle(), so a test decides exactly how much each timer loses. State is read through Local() and
// Tank(), which take the roster's lock, since the session also works on other threads.
class PlayTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        test::CopyGameData(dir.Root() + "/Data");
        test::TestLevel level; // 512 x 512, drop zones in a row
        level.mapWidth = level.mapHeight = 16;
        level.tilePictures = {test::BmpPicture(64, 64, 0x336699), test::BmpPicture(64, 64, 0x224466)};
        level.objectPictures = {{3, 1, test::BmpPicture(40, 30, 0xFF0000)}};
        level.objects = {{0, 900, 900}};
        dir.Write("Levels/Play.tredloklevel", level.Write());
        // The source reads `now` on each call, so changing that member is all it takes to move
        // game time.
        SetTimerSource([this] { return now; });
    }
    // The timer source is shared by the whole program and its lambda holds `this`. It has to go
    // before the fixture does, or the next reading would use a destroyed object.
    void TearDown() override { SetTimerSource({}); }

    // Hosts a game with these rules through the Game menu's Connect, and pumps until the local
    // tank waits for its first spawn.
    void Host(const GameSettings& rules)
    {
        // A fatal assertion in here only returns from Host(), so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(app.CreateMainWindow(window), S_OK) << InitStepName(app.FailedInitStep());
        // With `random` left at 3 the first spawn tries drop zone 3, which the spawn tests count
        // on.
        app.SetRandomSource([this] { return random; });
        ASSERT_NO_FATAL_FAILURE(test::HostGame(app, dialogs, rules, "Play", [this] { Pump(); }));
        // The test window's WatchKeyboard does nothing, so the keyboard is made active by hand
        // before keys are fed to it.
        keyboard().SetActive(true);
    }

    // One idle pass `seconds` after the previous one, then what it posted is handled.
    void Idle(double seconds)
    {
        // The clock moves before the pass, so OnIdle sees the whole step at once. Idle(0.0) runs a
        // pass without using up any timer, which is how tests get the first spawn with its times
        // still full.
        now += seconds;
        app.OnIdle();
        Pump();
    }
    // Handles what the window queued; the commands are kept, not run.
    void Pump()
    {
        // Handlers may post again while a batch is being worked through, so batches are taken
        // until one comes back empty.
        for (;;) {
            auto posted = window.Take();
            if (posted.empty())
                return;
            for (const auto& p : posted) {
                // Keeping a command instead of running it lets a test see that the game asked to
                // end or disconnect while the session and its records stay in place for the checks
                // that follow.
                if (p.command)
                    commands.push_back(p.command);
                else
                    app.OnGameMessage(p.type, p.ticket, p.sender);
                // Take() passed the senders' references to the caller. Each is given back only
                // after the handler has used the record.
                ReleaseRecord(p.sender);
            }
        }
    }

    // Copies one field of the local record under the roster's lock, for example
    // Local(&CPlayer::damage). Without a local player it gives a zero value, so a check for 0 or
    // false can't tell that case apart.
    template <class Field> Field Local(Field CPlayer::*field)
    {
        std::lock_guard players(app.Roster().Lock());
        return app.LocalPlayer() ? app.LocalPlayer()->*field : Field{};
    }
    // Returns a copy, so a test can keep the state from before a pass and compare it with the
    // state after. Unlike Local() it needs a local player to exist.
    TankData Tank()
    {
        std::lock_guard players(app.Roster().Lock());
        return app.LocalPlayer()->tank;
    }
    // Hands out the record itself without locking. Tests that write to it take the roster's lock
    // around the write.
    CPlayer& LocalRecord() { return *app.LocalPlayer(); }

    Keyboard& keyboard() { return *app.GetKeyboard(); }
    void Key(int qtKey, bool down)
    {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier);
        keyboard().HandleKeyEvent(event);
    }

    // Another player, as the roster holds it once it has announced itself.
    CPlayer* AddPlayer(DPNID id, const char* name, int slot, int x, int y)
    {
        return test::AddOtherPlayer(app, id, name, slot, x, y);
    }

    std::vector<std::string> Chat()
    {
        std::vector<std::string> lines;
        // The layout starts with the newest line. Inserting each one at the front turns the order
        // round, so back() is the latest line.
        for (const ChatLinePlacement& line : app.MessageCenter()->ChatLayout())
            lines.insert(lines.begin(), line.text);
        return lines;
    }
    // The list is not emptied during a test, so true means the command was posted at some time
    // since the start, not just in the last pass.
    bool Commanded(int id) { return std::count(commands.begin(), commands.end(), id) > 0; }
    bool AnyPlaying(int sound)
    {
        CSoundEffect* s = app.GetSound(sound);
        for (int i = 0; s && i < s->GetNumBuffers(); ++i)
            if (s->IsPlaying(i))
                return true;
        return false;
    }

    test::CTempGameDir dir;
    double now = 50.0;
    int random = 3;
    std::vector<int> commands;
    test::CQueueGameWindow window; // outlives the application
    test::LoopbackDialogs dialogs;
    // Declared last and therefore destroyed first, while the game directory, the dialogs and the
    // values read by the time and random sources still exist.
    CGameApp app;
};

TEST_F(PlayTest, ASpawnIsIndestructibleBlinkingAndReloadingForItsTimes)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    ASSERT_EQ(Local(&CPlayer::tank).stateFlags, kTankDead) << "waiting for the first spawn";
    // A pass of no length: the tank spawns, and both the reload and the indestructible time are
    // still whole when the loop below starts.
    Idle(0.0);
    const WorldDropZone zone = GetDropZone(*app.World(), 3);
    TankData tank = Tank();
    EXPECT_EQ(tank.x, zone.x);
    EXPECT_EQ(tank.y, zone.y);
    EXPECT_EQ(tank.direction, zone.direction);
    EXPECT_EQ(tank.stateFlags, kTankIndestructible);
    EXPECT_EQ(tank.visible, 1);
    EXPECT_EQ(tank.reloading, 1);

    // Blinking every 0.1 s; reloading ends once its timer is below zero; indestructible for 0.5 s.
    std::vector<int> visible;
    std::vector<int> reloading;
    for (int i = 0; i < 6; ++i) {
        Idle(0.125);
        visible.push_back(Tank().visible);
        reloading.push_back(Tank().reloading);
    }
    // Each pass of 0.125 s is longer than the 0.1 s blink, so visibility flips every time: 0, 1,
    // 0, 1. The fifth pass would give 0 if the blinking went on; it gives 1 because the 0.5 s were
    // used up by the fourth.
    EXPECT_EQ(visible, (std::vector<int>{0, 1, 0, 1, 1, 1}));
    // 0.25 less 0.125 is 0.125, then 0, then -0.125, so the flag falls in the third pass and not
    // in the second.
    EXPECT_EQ(reloading, (std::vector<int>{1, 1, 0, 0, 0, 0}))
        << "0.25 s: at 0 still reloading, below 0 done";
    EXPECT_EQ(Tank().stateFlags, 0u);
}

TEST_F(PlayTest, RespawnTakesTheNextFreeZoneAndDeathEndsTheBlockedState)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    const WorldDropZone taken = GetDropZone(*app.World(), 3);
    // The other tank stands exactly on zone 3, the one the random source picks, so the spawn has
    // to move on to zone 4.
    AddPlayer(900, "Blocker", 5, taken.x, taken.y);
    app.LocalTank().blocked = true;
    Idle(0.0);
    const WorldDropZone next = GetDropZone(*app.World(), 4);
    EXPECT_EQ(Tank().x, next.x);
    EXPECT_EQ(Tank().y, next.y);
    EXPECT_FALSE(app.LocalTank().blocked);
    // Back at -1, the value a newly created record has.
    EXPECT_EQ(Local(&CPlayer::spawnPoint), -1);
}

TEST_F(PlayTest, DrivingMovesTheTankAndRunsItsEngineOnItsSlotsBuffer)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    Idle(0.0);
    const TankData start = Tank();
    const int slot = start.slot;
    // The slot is used below as the index of the engine's sound buffer, so it must not be the -1
    // of a player without one.
    ASSERT_GE(slot, 0);
    Key(Qt::Key_Up, true);
    Idle(0.001);
    const TankData moved = Tank();
    // The expected move is worked out from the state before the pass, as the step depends on the
    // direction and phase the tank had then. One pass makes one step, even if it lasts only 1 ms.
    const TankStep step = GetTankStep(start.direction, start.stepPhase);
    EXPECT_EQ(moved.x, start.x + step.dx);
    EXPECT_EQ(moved.y, start.y + step.dy);
    EXPECT_TRUE(app.GetSound(kSoundEngine)->IsPlaying(slot));
    EXPECT_TRUE(app.LocalTank().enginePlaying);
    Key(Qt::Key_Up, false);
    Idle(0.001);
    EXPECT_FALSE(app.GetSound(kSoundEngine)->IsPlaying(slot));
    EXPECT_FALSE(app.LocalTank().enginePlaying);

    // Fire once reloaded: one own missile from the muzzle, the fire sound, reloading again.
    Idle(0.3);
    // 0.302 s have passed since the spawn: more than the 0.25 s reload, less than the 0.5 s of
    // being indestructible.
    ASSERT_EQ(Tank().reloading, 0);
    Key(Qt::Key_Space, true);
    Idle(0.001);
    EXPECT_EQ(app.Missiles().Count(), 1);
    EXPECT_TRUE(AnyPlaying(kSoundFire));
    EXPECT_EQ(Tank().reloading, 1);
    Idle(0.3);
    EXPECT_EQ(app.Missiles().Count(), 1) << "holding the key fires once";
    app.RemoveAllMissiles();
    EXPECT_EQ(app.Missiles().Count(), 0);
}

// Every missile is tested against its own shooter too (friendly fire on here): a shot in any of the
// 32 directions must leave the muzzle clear of the tank that fires it and fly off.
TEST_F(PlayTest, AShotInEveryDirectionFliesOffWithoutHittingItsTank)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    Idle(0.0);
    Idle(1.0); // indestructible time over
    ASSERT_EQ(Tank().stateFlags, 0u);
    const TankData start = Tank();
    for (std::uint32_t d = 0; d < kDirectionCount; ++d) {
        {
            std::lock_guard players(app.Roster().Lock());
            // Set directly instead of by turning, so the tank keeps its place and every shot
            // starts from the same spot.
            LocalRecord().tank.direction = d;
        }
        Key(Qt::Key_Space, true);
        Idle(0.001);
        ASSERT_EQ(app.Missiles().Count(), 1) << "direction " << d << " fires";
        for (int step = 0; step < 12; ++step)
            Idle(PlayRules().missileDelay);
        // A hit on the shooter would have destroyed the missile.
        EXPECT_EQ(app.Missiles().Count(), 1) << "direction " << d << ": the missile hit its own tank";
        Key(Qt::Key_Space, false);
        app.RemoveAllMissiles();
        // Reloading ends only below zero, so waiting exactly the reload time might not be enough.
        // The extra 0.05 s makes sure the next direction can fire; the key was released above
        // because holding it doesn't fire again.
        Idle(PlayRules().missileReloadTime + 0.05f);
    }
    // Hits come back to the shooter through the session; give them the time to arrive.
    const auto end = std::chrono::steady_clock::now() + 300ms;
    // This waits in real time because the session's threads don't follow the test's clock. Only
    // Pump() runs, so game time stays where it is.
    while (std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(5ms);
    }
    for (const std::string& line : Chat())
        EXPECT_EQ(line.find("by yourself"), std::string::npos) << line;
    EXPECT_EQ(Local(&CPlayer::damage), 0u);
    EXPECT_EQ(Tank().x, start.x);
    EXPECT_EQ(Tank().y, start.y);
}

TEST_F(PlayTest, PausingStopsTheTankAndResumingGivesBackItsState)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    Idle(0.0);
    Idle(1.0); // indestructible time over
    ASSERT_EQ(Tank().stateFlags, 0u);
    app.OnPause();
    // The spawn's own protection was over, so the indestructible flag seen here comes from the
    // pause.
    EXPECT_EQ(Tank().stateFlags, kTankPaused | kTankIndestructible);
    const TankData paused = Tank();
    Key(Qt::Key_Up, true);
    Idle(0.2);
    EXPECT_EQ(Tank().x, paused.x);
    EXPECT_EQ(Tank().y, paused.y);
    EXPECT_EQ(Tank().stateFlags, kTankPaused | kTankIndestructible) << "the stopped timer never ends it";
    // The same call pauses and resumes. Resuming brings back the flags from before the pause, here
    // 0, and not a fresh indestructible time.
    app.OnPause();
    EXPECT_EQ(Tank().stateFlags, 0u);
    EXPECT_EQ(Tank().visible, 1);
}

TEST_F(PlayTest, HitsAndKillsAreBookedWithTheirLinesCountersAndExplosions)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    Idle(0.0);
    Idle(1.0);
    CPlayer& local = LocalRecord();
    const int slot = Local(&CPlayer::tank).slot;

    // The local player shoots itself three times (friendly fire on, Hits to Kill 3).
    for (int i = 0; i < 3; ++i)
        app.OnHit(local, GmHit{app.LocalDpnid(), 300, 300});
    Pump();
    const auto chat = Chat();
    ASSERT_GE(chat.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(chat.end() - 3, chat.end()),
              (std::vector<std::string>{"You've been hit by yourself. (33% damage)",
                                        "You've been hit by yourself. (66% damage)",
                                        "You've been killed by yourself."}));
    {
        std::lock_guard players(app.Roster().Lock());
        EXPECT_EQ(local.damage, 0u);
        // Kills are counted at the victim's slot and deaths at the shooter's. For a player who
        // kills himself both are his own slot.
        EXPECT_EQ(local.kills.Get(slot), 1u);
        EXPECT_EQ(local.kills.Get(kSlotTotal), 0u) << "killing oneself is no kill";
        EXPECT_EQ(local.deaths.Get(slot), 1u);
        EXPECT_EQ(local.deaths.Get(kSlotTotal), 1u);
        EXPECT_TRUE(local.tank.stateFlags & kTankDead);
        EXPECT_EQ(local.tank.visible, 0);
        // The kill loads deadTime, 2.0 s, into the state timer. No pass has run since, so nothing
        // has been taken off it.
        EXPECT_EQ(local.stateTimer, 2.0f);
    }
    EXPECT_EQ(app.Animations().Count(), 3) << "two small explosions and a big one";
    EXPECT_TRUE(AnyPlaying(kSoundSmallExplosion));
    EXPECT_TRUE(AnyPlaying(kSoundBigExplosion));

    // Between two others: no line for a hit, a line for the kill; a stranger's id changes nothing.
    CPlayer* ann = AddPlayer(901, "Ann", 5, 100, 100);
    CPlayer* bob = AddPlayer(902, "Bob", 6, 200, 200);
    app.OnHit(*ann, GmHit{902, 210, 210});
    // Four calls but only three that count: the unknown id adds no damage, so Bob dies with the
    // last call.
    app.OnHit(*ann, GmHit{12345, 210, 210});
    app.OnHit(*ann, GmHit{902, 210, 210});
    app.OnHit(*ann, GmHit{902, 210, 210});
    Pump();
    EXPECT_EQ(Chat().back(), "Player 'Ann' has killed player 'Bob'.");
    std::lock_guard players(app.Roster().Lock());
    // Bob has slot 6 and Ann slot 5, so the kill stands at 6 in her counters and the death at 5 in
    // his.
    EXPECT_EQ(ann->kills.Get(6), 1u);
    EXPECT_EQ(ann->kills.Get(kSlotTotal), 1u);
    EXPECT_EQ(bob->deaths.Get(5), 1u);
    EXPECT_EQ(bob->damage, 0u);
    EXPECT_EQ(bob->tank.stateFlags, 0u) << "only the victim's own peer changes its state";
}

TEST_F(PlayTest, VictoryIsTheHostsAndANewHostStillEndsTheGame)
{
    GameSettings rules = PlayRules();
    rules.killsForVictoryFlag = 1;
    rules.killsForVictory = 10;
    rules.minusForDeaths = 1;
    ASSERT_NO_FATAL_FAILURE(Host(rules));
    Idle(0.0);
    CPlayer* ann = AddPlayer(901, "Ann", 5, 100, 100);
    {
        std::lock_guard players(app.Roster().Lock());
        ann->kills.Set(kSlotTotal, 10);
        ann->deaths.Set(kSlotTotal, 2);
    }
    app.SetScoresChanged();
    Idle(0.001);
    EXPECT_FALSE(Commanded(ID_GAME_ENDCURRENTGAME)) << "10 kills less 2 deaths is 8";

    {
        std::lock_guard players(app.Roster().Lock());
        // 12 kills less 2 deaths is 10, which reaches killsForVictory. From here on only the
        // missing host role holds the end back.
        ann->kills.Set(kSlotTotal, 12);
        LocalRecord().host = 0;
    }
    app.SetScoresChanged();
    Idle(0.001);
    EXPECT_FALSE(Commanded(ID_GAME_ENDCURRENTGAME)) << "a peer that is not the host waits for the host";
    EXPECT_TRUE(app.ScoresChanged());
    {
        std::lock_guard players(app.Roster().Lock());
        LocalRecord().host = 1;
    }
    // SetScoresChanged() isn't called again. The flag left standing by the pass as non-host is
    // what makes the new host look at the scores.
    Idle(0.001);
    EXPECT_TRUE(Commanded(ID_GAME_ENDCURRENTGAME)) << "once it is the host, it ends the game";
    EXPECT_FALSE(app.ScoresChanged());
}

TEST_F(PlayTest, TheClockCountsDownTheTimeLimitInTheTitle)
{
    GameSettings rules = PlayRules();
    rules.timeLimitFlag = 1;
    rules.timeLimit = 900.0f;
    ASSERT_NO_FATAL_FAILURE(Host(rules));
    // The clock stood still while hosting, so 899.999 s of the 900 are left. Fractions are
    // dropped, which shows 14:59 and not 15:00.
    Idle(0.001);
    EXPECT_EQ(std::string(app.Title()), "Tredlok - 14:59");
    Idle(0.5);
    EXPECT_EQ(std::string(app.Title()), "Tredlok - 14:59") << "refreshed once a second";
    Idle(0.5);
    EXPECT_EQ(std::string(app.Title()), "Tredlok - 14:58");
    EXPECT_FALSE(Commanded(ID_GAME_ENDCURRENTGAME));
    // 901.001 s since the start, past the limit of 900.
    Idle(900.0);
    EXPECT_TRUE(Commanded(ID_GAME_ENDCURRENTGAME)) << "the host ends the game at the end time";
}

TEST_F(PlayTest, WithoutATimeLimitTheClockCountsUp)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    // Fractions are dropped here too: 0.001 s shows 0:00, 1.001 s shows 0:01 and 61.001 s shows
    // 1:01.
    Idle(0.001);
    EXPECT_EQ(std::string(app.Title()), "Tredlok - 0:00");
    Idle(1.0);
    EXPECT_EQ(std::string(app.Title()), "Tredlok - 0:01");
    Idle(60.0);
    EXPECT_EQ(std::string(app.Title()), "Tredlok - 1:01");
}

TEST_F(PlayTest, APeerThatHearsFromNobodyTimesOutAndDisconnects)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    {
        std::lock_guard players(app.Roster().Lock());
        LocalRecord().tank.stateFlags = kTankConnecting;
        LocalRecord().stateTimer = 0.25f;
    }
    Idle(0.125);
    EXPECT_TRUE(Local(&CPlayer::active));
    // Two passes of 0.125 s bring the 0.25 s to exactly 0, and that is enough to time out, while
    // reloading still goes on at 0.
    Idle(0.125);
    EXPECT_FALSE(Local(&CPlayer::active));
    EXPECT_TRUE(Commanded(ID_GAME_DISCONNECT));
    EXPECT_EQ(Chat().back(), "Timeout! You haven't received answers from all active players.");
}

} // namespace

// The game draws each frame in part: the spots of the view and the strips of a scroll that changed,
// the score panel, chat and frame only when they change. Through a game that spawns, blinks, drives
// and scrolls, fires, explodes, chats, pauses and ends, every such frame must show what the same
// frame drawn whole shows.
TEST_F(PlayTest, EveryFrameDrawnInPartShowsWhatTheFrameDrawnWholeShows)
{
    ASSERT_NO_FATAL_FAILURE(Host(PlayRules()));
    // Stays null until the step that adds the player. The lambdas capture the pointer by reference
    // and so see it once it is set; steps that use it must come after that one.
    CPlayer* ann = nullptr;
    const auto idle = [this](int passes, double seconds) {
        for (int i = 0; i < passes; ++i)
            Idle(seconds);
    };
    const auto moveAnn = [&](int dx, int dy) {
        std::lock_guard players(app.Roster().Lock());
        ann->tank.x += dx;
        ann->tank.y += dy;
    };
    struct Step
    {
        const char* what;
        std::function<void()> play;
    };
    // The steps play one continuous game, each starting from the state and held keys the previous
    // one left, so their order matters.
    const Step steps[] = {
        {"the first spawn", [&] { Idle(0.0); }},
        {"the spawn blinks", [&] { Idle(0.125); }},
        {"and shows again", [&] { Idle(0.125); }},
        {"another player comes",
         [&] {
             ann = AddPlayer(901, "Ann", 5, Tank().x + 120, Tank().y + 40);
             // The record was put in the roster directly, so the panel is told to redraw by hand.
             app.SetScorePanelRedraw();
             Idle(0.04);
         }},
        {"the tank drives",
         [&] {
             Key(Qt::Key_Up, true);
             idle(10, 0.02);
         }},
        {"it turns as it drives",
         [&] {
             Key(Qt::Key_Left, true);
             idle(12, 0.02);
             Key(Qt::Key_Left, false);
         }},
        {"it drives on, the view following it",
         [&] {
             const ViewPoint before{app.World()->GetViewOriginX(), app.World()->GetViewFarY() - kViewSize};
             idle(150, 0.02);
             // Makes sure the view really scrolled; otherwise this step would pass without testing
             // a scroll at all.
             EXPECT_FALSE((ViewPoint{app.World()->GetViewOriginX(), app.World()->GetViewFarY() - kViewSize} ==
                           before));
         }},
        {"it stops and the other player moves",
         [&] {
             Key(Qt::Key_Up, false);
             moveAnn(7, -3);
             Idle(0.04);
         }},
        {"a shot",
         [&] {
             Idle(0.3);
             Key(Qt::Key_Space, true);
             Idle(0.001);
             Key(Qt::Key_Space, false);
         }},
        {"the missile flies", [&] { idle(6, PlayRules().missileDelay); }},
        {"an explosion over the other player",
         [&] {
             app.Animations().AddAnimation(ann->tank.x, ann->tank.y, 0, 0, 2, 6, 0, 0.075f);
             Idle(0.04);
         }},
        {"the explosion goes on", [&] { idle(3, 0.08); }},
        {"and ends", [&] { idle(4, 0.08); }},
        {"a chat line",
         [&] {
             app.MessageCenter()->AddChatLine(GmText{display::RGB(0, 200, 255), 0, "Ann: over here"});
             Idle(0.04);
         }},
        {"the scores change",
         [&] {
             {
                 std::lock_guard players(app.Roster().Lock());
                 ann->kills.Set(kSlotTotal, 3);
             }
             app.SetScorePanelRedraw();
             Idle(0.04);
         }},
        {"the other player pauses",
         [&] {
             {
                 std::lock_guard players(app.Roster().Lock());
                 // No redraw is asked for here, so the partial frame has to pick up the pause by
                 // itself.
                 ann->tank.stateFlags = kTankPaused;
             }
             Idle(0.04);
         }},
        {"the game ends",
         [&] {
             // Pump() only keeps commands, so this one is given to the application directly. The
             // end comes back through the session in real time, hence the wait of at most 5 s.
             app.OnCommand(ID_GAME_ENDCURRENTGAME);
             const auto end = std::chrono::steady_clock::now() + 5s;
             while (app.GameOverState() == 0 && std::chrono::steady_clock::now() < end) {
                 Pump();
                 std::this_thread::sleep_for(2ms);
             }
             ASSERT_NE(app.GameOverState(), 0u);
             Idle(0.04);
         }},
        {"the game-over screen stays", [&] { Idle(0.04); }},
    };
    const display::Surface& back = *app.Screen()->BackBuffer();
    for (const Step& step : steps) {
        ASSERT_NO_FATAL_FAILURE(step.play()) << step.what;
        ASSERT_EQ(app.RenderFrame(), S_OK) << step.what;
        // A deep copy is needed because `back` refers to the surface that the second RenderFrame
        // draws over.
        const QImage partial = back.Image().copy();
        // These three calls make the next frame a whole one. No pass runs between the two frames,
        // so game state and time are the same and a difference can only come from the drawing. The
        // whole frame is also what the next step's partial drawing builds on, so an error in one
        // step isn't carried into the next.
        app.SetLogoRedraw();
        app.SetScorePanelRedraw();
        app.World()->InvalidateView();
        ASSERT_EQ(app.RenderFrame(), S_OK) << step.what;
        EXPECT_TRUE(partial == back.Image()) << step.what;
    }
}
