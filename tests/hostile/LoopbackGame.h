#pragma once

// Whole games in one process on 127.0.0.1: each a CGameApp with a queueing window that the caller
// pumps, connected through Game > Connect and the connect wizard as the program is, with wizard
// dialogs that create or join a game instead of a player. The hostile peer's tests and the
// game-message fuzz target both stand on it. Nothing here uses gtest, so the fuzz target can link it; every
// step reports failure as text, every wait is bounded.

#include "QueueGameWindow.h"
#include "TempGameDir.h"
#include "core/app/GameApp.h"
#include "core/session/ConnectWizard.h"
#include "core/shell/GameSettings.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace hostile {

using namespace std::chrono_literals;

// The level every loopback game plays, written into the game folder by CLoopbackFolder.
inline constexpr const char* kArenaFile = "Arena.tredloklevel";
inline constexpr std::uint32_t kArenaStamp = 0x5eed;

// The program folder of every game of the process: the built Data files and the arena level.
class CLoopbackFolder
{
  public:
    CLoopbackFolder();
    const std::string& Root() const { return m_dir.Root(); }

  private:
    test::CTempGameDir m_dir;
};

// One game as the program runs it, with a window the caller pumps on its own thread.
class CLoopbackGame
{
  public:
    explicit CLoopbackGame(std::string playerName);
    ~CLoopbackGame();
    CLoopbackGame(const CLoopbackGame&) = delete;
    CLoopbackGame& operator=(const CLoopbackGame&) = delete;

    // The main window; empty when it worked.
    std::string Start();
    // Game > Connect, with the wizard's dialogs creating `session` on the arena by `rules`, or
    // joining it (pumping `others` meanwhile, as a modal dialog's loop does); empty once the game
    // is connected.
    std::string Connect(const std::string& session, bool create, const GameSettings& rules,
                        const std::vector<CLoopbackGame*>& others);
    // Hands everything queued to the application, as the main window's event loop does.
    void Pump() { window.Pump(app); }

    CConnectWizard& Wizard() { return *app.ConnectWizard(); }
    // Active and dead with its timer run out: the next tick spawns the tank.
    bool ReadyToPlay();
    // The chat log, oldest line first.
    std::vector<std::string> Chat();
    bool ChatHas(const std::string& line);
    // The record of the player of that name, with a reference the caller releases; null if none.
    CPlayer* FindPlayer(const std::string& playerName);

    std::string name;
    test::CQueueGameWindow window; // outlives the application

  private:
    // The wizard's two pages as a player would fill them in.
    struct Dialogs : IConnectDialogs
    {
        HRESULT RunConnectDialog(CConnectWizard& wizard) override;
        HRESULT RunGamesDialog(CConnectWizard& wizard) override;
        void PostSearchEnded() override {}
        bool AskForAddress(std::string& hostName, std::uint16_t& port) override;
        void OpenSendMessage(std::function<void(const char*)>) override {}

        CLoopbackGame* game = nullptr;
        std::string session;
        GameSettings rules{};
        bool create = false;
        std::vector<CLoopbackGame*> others;
        std::string failure;
    } m_dialogs;

  public:
    CGameApp app;
};

// Pumps every game until `done` holds or `limit` runs out.
bool PumpUntil(const std::vector<CLoopbackGame*>& games, const std::function<bool()>& done,
               std::chrono::milliseconds limit = 20s);

// A session name no other process on this machine uses at the same time.
std::string UniqueSessionName(const std::string& prefix);

// `game` creates `session` on the arena with `rules` and waits until it is ready to play.
std::string CreateGame(CLoopbackGame& game, const std::string& session, const GameSettings& rules);
// `game` finds `session` on 127.0.0.1 and joins it, pumping `others` meanwhile; waits for the
// connect only, the join's messages are the caller's to wait for.
std::string JoinGame(CLoopbackGame& game, const std::string& session, const std::vector<CLoopbackGame*>& others);

} // namespace hostile
