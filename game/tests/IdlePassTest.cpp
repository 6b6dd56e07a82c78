// The idle pass run only when the game says something is due gives the same game as a pass run on
// every tick of about a millisecond: the same tank and missiles after every tick, the same
// messages sent in the same ticks, the same frames. Each script is played twice, once each way, in
// a game hosted on 127.0.0.1 by one peer with injected time, keys and random numbers. Messages the
// peer hands back (the own hits) are dropped, so that nothing in the game depends on the timing of
// the peer's thread.

#include "GameDataCopy.h"
#include "HostedGame.h"
#include "QueueGameWindow.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "clock/Timer.h"
#include "core/app/GameApp.h"
#include "core/level/World.h"
#include "core/shell/IdlePacer.h"
#include "keyboard/Keyboard.h"

#include <QKeyEvent>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Just over the window's shortest gap between passes, and a whole number of no delay of the rules
// or of the game's own intervals, so that no step falls exactly on a tick, where float rounding
// alone would decide it.
constexpr double kTick = 0.00103;
static_assert(kTick > CIdlePacer::kShortestGap);

enum class Pass { EveryTick, WhenDue };

// What comes after the pass of a tick: a key or a command, which the window lets the pass catch up
// to first, or a missile from the peer's thread.
struct Action
{
    int tick = 0;
    std::function<void(class CPlayedGame&)> act;
    bool handedToGame = false;
};

struct Script
{
    const char* name;
    std::function<void(GameSettings&)> rules;
    int ticks;
    std::vector<Action> actions;
};

// The window the played game draws into: it queues what the game posts and counts the frames.
struct FrameWindow : test::CQueueGameWindow
{
    std::function<void()> presented;
    HRESULT Present(display::Surface&) override
    {
        if (presented)
            presented();
        return S_OK;
    }
};

// What a played script gives: a line per tick with the local tank and the missiles after it, and
// a line per message sent and per frame, with their tick.
struct Outcome
{
    std::vector<std::string> ticks;
    std::vector<std::string> sends;
    std::vector<int> frames;
    int passes = 0;
};

class CPlayedGame
{
  public:
    CPlayedGame()
    {
        test::CopyGameData(dir.Root() + "/Data");
        test::TestLevel level; // 1024 x 1024, drop zones in a row
        level.mapWidth = level.mapHeight = 16;
        level.tilePictures = {test::BmpPicture(64, 64, 0x336699), test::BmpPicture(64, 64, 0x224466)};
        level.objectPictures = {{3, 1, test::BmpPicture(40, 30, 0xFF0000)}};
        // A wall across the way up from the spawn, for missiles to bounce off.
        level.objects = {{0, 300, 20}, {0, 340, 20}};
        dir.Write("Levels/Play.tredloklevel", level.Write());
        SetTimerSource([this] { return now; });
    }
    ~CPlayedGame() { SetTimerSource({}); }

    void Host(const GameSettings& rules)
    {
        ASSERT_EQ(app.CreateMainWindow(window), S_OK) << InitStepName(app.FailedInitStep());
        app.SetRandomSource([] { return 3; });
        ASSERT_NO_FATAL_FAILURE(test::HostGame(app, dialogs, rules, "Play", [this] { window.Pump(app); }));
        app.GetKeyboard()->SetActive(true);
    }

    Outcome Play(const Script& script, Pass pass)
    {
        Outcome out;
        int tick = 0;
        app.SetSendWatch([&](DPNID, const std::vector<std::uint8_t>& bytes, std::uint32_t) {
            std::string line = std::to_string(tick) + ":";
            for (std::uint8_t b : bytes) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02x", b);
                line += hex;
            }
            out.sends.push_back(line);
        });
        window.presented = [&] { out.frames.push_back(tick); };
        // The session's start-up ran on the real clock; the script's time starts with a pass.
        QueryTimer(TimerCommand::Reset);
        CIdlePacer pacer;
        const auto runPass = [&] {
            pacer.PassRan(now);
            app.OnIdle();
            ++out.passes;
        };
        const double start = now;
        for (tick = 1; tick <= script.ticks; ++tick) {
            now = start + tick * kTick;
            if (pass == Pass::EveryTick || now >= pacer.NextPassAt(app.NextIdleDue()))
                runPass();
            for (const Action& a : script.actions) {
                if (a.tick != tick)
                    continue;
                if (a.handedToGame && pacer.CatchUpBefore(now))
                    runPass();
                a.act(*this);
                if (a.handedToGame)
                    pacer.EventHandled();
            }
            DropPosted();
            out.ticks.push_back(std::to_string(tick) + ": " + Snapshot());
        }
        app.SetSendWatch({});
        window.presented = {};
        return out;
    }

    // The keys of the script, as the window's key events feed them.
    void Key(int qtKey, bool down)
    {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier);
        app.GetKeyboard()->HandleKeyEvent(event);
    }

    TankData Tank()
    {
        std::lock_guard players(app.Roster().Lock());
        return app.LocalPlayer()->tank;
    }

    // Another player's tank where the script wants it.
    void AddPlayer(DPNID id, int slot, int x, int y) { test::AddOtherPlayer(app, id, "Other", slot, x, y); }

    CGameApp& App() { return app; }

  private:
    void DropPosted()
    {
        for (const auto& p : window.Take())
            ReleaseRecord(p.sender);
    }

    std::string Snapshot()
    {
        const TankData t = Tank();
        std::string line = std::to_string(t.x) + "," + std::to_string(t.y) + " d" +
                           std::to_string(t.direction) + " p" + std::to_string(t.stepPhase) + " t" +
                           std::to_string(t.trackFrame) + " f" + std::to_string(t.stateFlags) + " v" +
                           std::to_string(t.visible) + " r" + std::to_string(t.reloading);
        app.Missiles().ForEach([&](const Missile& m) {
            line += " m" + std::to_string(m.ownerSlot) + "." + std::to_string(m.id) + "@" +
                    std::to_string(m.x) + "," + std::to_string(m.y) + " d" + std::to_string(m.direction) +
                    " p" + std::to_string(m.stepPhase);
            return S_OK;
        });
        line += " a" + std::to_string(app.Animations().Count());
        return line;
    }

    test::CTempGameDir dir;
    double now = 50.0;
    FrameWindow window; // outlives the application
    test::LoopbackDialogs dialogs;
    CGameApp app;
};

Action Press(int tick, int key)
{
    return {tick, [key](CPlayedGame& g) { g.Key(key, true); }, true};
}
Action Release(int tick, int key)
{
    return {tick, [key](CPlayedGame& g) { g.Key(key, false); }, true};
}
Action Pause(int tick)
{
    return {tick, [](CPlayedGame& g) { g.App().OnCommand(ID_GAME_PAUSE); }, true};
}

// The spawn faces the way the level's drop zone says; these put things relative to it.
Action OtherTankAhead(int tick, int distance)
{
    return {tick, [distance](CPlayedGame& g) {
                const TankData t = g.Tank();
                int x = t.x, y = t.y;
                for (int i = 0; i < distance; ++i) {
                    const TankStep& s = GetTankStep(t.direction, static_cast<std::uint32_t>(i));
                    x += s.dx;
                    y += s.dy;
                }
                g.AddPlayer(900, 5, x, y);
            }};
}
Action PeersMissile(int tick, int x, int y, std::uint32_t direction)
{
    return {tick, [=](CPlayedGame& g) { g.App().AddMissile(x, y, direction, 1, 6, false, 77); }};
}

void FastRules(GameSettings& r)
{
    r.indestructibleTime = 0.3f;
    r.missileReloadTime = 0.2f;
    r.missileAirTime = 0.6f;
    r.killsForVictoryFlag = 0;
    r.timeLimitFlag = 0;
}

const Script kScripts[] = {
    {"spawn, blink, and drive forward and back",
     FastRules,
     900,
     {Press(5, Qt::Key_Up), Release(300, Qt::Key_Up), Press(420, Qt::Key_Down), Release(700, Qt::Key_Down)}},
    {"turning while driving, and both drive keys at once",
     [](GameSettings& r) {
         FastRules(r);
         r.tankRotateDelay = 0.05f;
     },
     900,
     {Press(3, Qt::Key_Up), Press(80, Qt::Key_Right), Release(260, Qt::Key_Right), Press(300, Qt::Key_Left),
      Press(330, Qt::Key_Down), Release(500, Qt::Key_Left), Release(600, Qt::Key_Up),
      Release(650, Qt::Key_Down)}},
    {"fire, hold through the reload, fire again; the missiles bounce and run out of air",
     FastRules,
     1400,
     {Press(400, Qt::Key_Space), Release(405, Qt::Key_Space), Press(450, Qt::Key_Space),
      Release(700, Qt::Key_Space), Press(720, Qt::Key_Space), Press(730, Qt::Key_Right),
      Release(760, Qt::Key_Space), Release(800, Qt::Key_Right)}},
    {"a tank in the way blocks the drive, a missile hits it",
     FastRules,
     900,
     {OtherTankAhead(2, 70), Press(5, Qt::Key_Up), Release(200, Qt::Key_Up), Press(400, Qt::Key_Space),
      Release(410, Qt::Key_Space)}},
    {"a peer's missile comes between passes and flies from then on",
     FastRules,
     800,
     {PeersMissile(37, 500, 500, 3), PeersMissile(251, 200, 600, 17), Press(260, Qt::Key_Left),
      Release(300, Qt::Key_Left)}},
    {"pausing stops the tank and its timers, resuming gives them back",
     FastRules,
     900,
     {Press(4, Qt::Key_Up), Pause(100), Press(150, Qt::Key_Space), Release(160, Qt::Key_Space), Pause(400),
      Release(600, Qt::Key_Up)}},
};

// The first line that differs, or nothing.
std::string FirstDifference(const std::vector<std::string>& every, const std::vector<std::string>& due)
{
    for (std::size_t i = 0; i < std::max(every.size(), due.size()); ++i) {
        const std::string a = i < every.size() ? every[i] : "(none)";
        const std::string b = i < due.size() ? due[i] : "(none)";
        if (a != b)
            return "line " + std::to_string(i) + ": every tick " + a + " / when due " + b;
    }
    return {};
}

TEST(IdlePass, RunWhenDueGivesTheSameGameAsOnEveryTick)
{
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.name);
        GameSettings rules = DefaultGameSettings();
        script.rules(rules);
        Outcome outcomes[2];
        for (Pass pass : {Pass::EveryTick, Pass::WhenDue}) {
            CPlayedGame game;
            ASSERT_NO_FATAL_FAILURE(game.Host(rules));
            outcomes[pass == Pass::WhenDue] = game.Play(script, pass);
        }
        const Outcome& every = outcomes[0];
        const Outcome& due = outcomes[1];
        EXPECT_EQ(FirstDifference(every.ticks, due.ticks), "");
        EXPECT_EQ(FirstDifference(every.sends, due.sends), "");
        EXPECT_EQ(every.frames, due.frames);
        EXPECT_GT(every.sends.size(), 10u) << "the script sends";
        // The point of it: far fewer passes than ticks.
        EXPECT_LT(due.passes * 2, every.passes) << due.passes << " passes when due";
    }
}

} // namespace
