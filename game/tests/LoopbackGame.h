#pragma once

// Whole games inside a test, on 127.0.0.1: each a CGameApp with a queueing window that the test
// pumps on its own thread, entering a session through the connect wizard as the program does, with
// wizard dialogs that create or join a game instead of a player. The game's session tests, the
// hostile peer's tests and the game-message fuzz target all stand on it. Nothing here uses gtest,
// so the fuzz target can link it; every step reports failure as text, every wait is bounded.

#include "LoopbackDialogs.h"
#include "PumpUntil.h"
#include "QueueGameWindow.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/app/GameApp.h"
#include "core/session/ConnectWizard.h"
#include "core/shell/GameSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test {

// The level every loopback game plays, as the wizard's level field names it and as its file.
inline constexpr const char* kArenaName = "Arena";
inline constexpr const char* kArenaFile = "Arena.tredloklevel";

// A small arena: two tile pictures and one object picture, the rest as TestLevel makes it.
TestLevel ArenaLevel(std::uint32_t stamp);

// The program folder of every game of the process while it lives: the built Data files and the
// arena level with this stamp.
class CLoopbackFolder
{
  public:
    explicit CLoopbackFolder(std::uint32_t arenaStamp);
    const std::string& Root() const { return m_dir.Root(); }

  private:
    CTempGameDir m_dir;
};

// What a test reads of one player record, copied under the players lock.
struct PlayerView
{
    int slot = -1;
    COLORREF colour = 0;
    bool active = false;
    std::uint32_t stateFlags = 0;
    bool host = false;
};

// One game as the program runs it, with a window the test pumps on its own thread.
class CLoopbackGame
{
  public:
    explicit CLoopbackGame(std::string playerName);
    ~CLoopbackGame();
    CLoopbackGame(const CLoopbackGame&) = delete;
    CLoopbackGame& operator=(const CLoopbackGame&) = delete;

    // The main window, with `dialogs` as the wizard's; empty when it worked.
    std::string Open();
    // The wizard's first page done by hand: the peer is initialised and the player named.
    std::string StartPeer();
    // Open, then StartPeer.
    std::string Start();
    // Game > Connect as the user gives it: the Connect dialog takes the player's name, the Games
    // dialog runs `games` (an empty text goes forward, a failure quits); empty once connected.
    std::string Connect(const std::function<std::string(CConnectWizard&)>& games);
    // Hands everything queued to the application, as the main window's event loop does.
    void Pump() { window.Pump(app); }

    CConnectWizard& Wizard() { return *app.ConnectWizard(); }
    // Active and dead with its timer run out: the next tick spawns the tank.
    bool ReadyToPlay();
    // The local record is active.
    bool Active();
    // No record of the roster waits for the next game.
    bool AllWaitingClear();
    PlayerView Local();
    // `read` applied to the local record under the players lock.
    template <class Read> auto Local(Read read)
    {
        std::lock_guard players(app.Roster().Lock());
        return read(*app.LocalPlayer());
    }
    // Every record of the roster by its player's name.
    std::map<std::string, PlayerView> Roster();
    // The chat log, oldest line first.
    std::vector<std::string> Chat();
    bool ChatHas(const std::string& line);
    // The record of the player of that name, with a reference the caller releases; null if none.
    CPlayer* FindPlayer(const std::string& playerName);

    std::string name;
    CQueueGameWindow window; // outlives the application
    LoopbackDialogs dialogs; // outlive the application
    CGameApp app;
};

// A pump that hands every game its queue, in this order.
std::function<void()> PumpOf(const std::vector<CLoopbackGame*>& games);
// Pumps every game until `done` holds or `limit` runs out.
bool PumpUntil(const std::vector<CLoopbackGame*>& games, const std::function<bool()>& done,
               std::chrono::milliseconds limit = kPatience);

// A session name no other process on this machine uses at the same time.
std::string UniqueSessionName(const std::string& prefix);

// The Games dialog's two ways in. Hosting names the session, takes `rules` (when given; else the
// wizard's own) and the typed level. Joining searches 127.0.0.1 for `session` and joins it while the
// search runs, calling `pump` as a modal dialog's loop does, until the connect completes.
std::string HostSession(CConnectWizard& wizard, const std::string& session,
                        const std::optional<GameSettings>& rules, const char* level = kArenaName);
std::string JoinSession(CConnectWizard& wizard, const std::string& session,
                        const std::function<void()>& pump);

// `game` opens, creates `session` on the arena with `rules` through Game > Connect and waits until
// it is ready to play.
std::string CreateGame(CLoopbackGame& game, const std::string& session, const GameSettings& rules);
// `game` opens, finds `session` on 127.0.0.1 and joins it through Game > Connect, pumping `others`
// meanwhile; waits for the connect only, the join's messages are the caller's to wait for.
std::string JoinGame(CLoopbackGame& game, const std::string& session,
                     const std::vector<CLoopbackGame*>& others);

} // namespace test
