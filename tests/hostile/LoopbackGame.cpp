/*
 * Runs whole games inside one process and connects them by answering the connect wizard's dialogs
 * from code. CreateGame and JoinGame call Start, which makes the window and installs the dialogs,
 * then Connect, which stores the request in m_dialogs and issues ID_GAME_CONNECT; the dialog
 * callbacks carry it out and leave any error text in m_dialogs.failure. Waiting goes through
 * PumpUntil, which pumps the listed games in turn on the calling thread.
 */
#include "LoopbackGame.h"

#include "GameDataCopy.h"
#include "LoopbackSession.h"
#include "core/session/MessageCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace hostile {

namespace {

const WizardProvider kTcpIp{kTcpIpProviderName, CLSID_DP8SP_TCPIP};

} // namespace

CLoopbackFolder::CLoopbackFolder()
{
    test::CopyGameData(m_dir.Root() + "/Data");
    m_dir.Write(std::string("Levels/") + kArenaFile, test::ArenaLevel(kArenaStamp).Write());
}

bool CLoopbackGame::Dialogs::AskForAddress(std::string& hostName, std::uint16_t& port)
{
    hostName = "127.0.0.1"; // never the local network's broadcast
    port = 0;
    return true;
}

CLoopbackGame::CLoopbackGame(std::string playerName) : name(std::move(playerName)) {}

CLoopbackGame::~CLoopbackGame()
{
    // Runs while window and m_dialogs still exist, since members are destroyed after this body;
    // app goes first of them, being declared last.
    app.Shutdown();
}

std::string CLoopbackGame::Start()
{
    if (app.CreateMainWindow(window) != S_OK)
        return name + ": start-up failed at " + InitStepName(app.FailedInitStep());
    if (!app.ConnectWizard())
        return name + ": no connect wizard";
    app.SetConnectDialogs(&m_dialogs);
    return {};
}

std::string CLoopbackGame::Connect(const std::string& session, bool create, const GameSettings& rules,
                                   const std::vector<CLoopbackGame*>& others)
{
    m_dialogs.game = this;
    m_dialogs.create = create;
    m_dialogs.session = session;
    m_dialogs.rules = rules;
    m_dialogs.others = others;
    // Cleared before the command, because text left from an earlier attempt would be taken for
    // this one's result.
    m_dialogs.failure.clear();
    app.OnCommand(ID_GAME_CONNECT);
    if (!m_dialogs.failure.empty())
        return m_dialogs.failure;
    return app.IsConnected() ? std::string() : name + ": not connected after the wizard";
}

HRESULT CLoopbackGame::Dialogs::RunConnectDialog(CConnectWizard& wizard)
{
    const HRESULT hr = wizard.OnConnectOK(game->name, &kTcpIp);
    if (hr != kWizardForward)
        failure = game->name + ": the wizard refused the player name";
    // Any result but kWizardForward becomes kWizardQuit, as nobody is there to type another name.
    return hr == kWizardForward ? hr : kWizardQuit;
}

HRESULT CLoopbackGame::Dialogs::RunGamesDialog(CConnectWizard& wizard)
{
    const auto fail = [&](const std::string& what) {
        failure = game->name + ": " + what;
        return kWizardQuit;
    };
    if (create) {
        wizard.SetSessionName(session.c_str());
        wizard.SetSettings(rules);
        if (!wizard.ReadTypedLevel("Arena"))
            return fail("the arena level was not found");
        wizard.AcceptLevel();
        return wizard.HostGame() == S_OK ? kWizardForward : fail("hosting failed");
    }
    if (wizard.StartSearch() != S_OK)
        return fail("the search did not start");
    GUID instance{};
    // This stage pumps just the games in `others`; the joining game is added for the connect
    // below.
    const bool found =
        test::FindSessionByName(wizard, session, instance, [&](const auto& done) { return PumpUntil(others, done); });
    wizard.StopSearch();
    if (!found)
        return fail("'" + session + "' was not found on 127.0.0.1");
    if (wizard.JoinGame(instance) != S_OK)
        return fail("the join did not start");
    // PollConnect returning true means only that the attempt ended; `result` tells how.
    HRESULT result = E_FAIL;
    std::vector<CLoopbackGame*> all = others;
    all.push_back(game);
    if (!PumpUntil(all, [&] { return wizard.PollConnect(result); }))
        return fail("the connect never completed");
    return result == S_OK ? kWizardForward : fail("the connect failed");
}

bool CLoopbackGame::ReadyToPlay()
{
    std::lock_guard players(app.Roster().Lock());
    const CPlayer* local = app.LocalPlayer();
    // An equality test, so a further flag beside kTankDead makes this false.
    return local && local->active && local->tank.stateFlags == kTankDead;
}

std::vector<std::string> CLoopbackGame::Chat()
{
    std::vector<std::string> lines;
    // Inserting at the front reverses the layout: C, B, A becomes A, B, C. Without a message
    // center the list stays empty.
    if (app.MessageCenter())
        for (const ChatLinePlacement& line : app.MessageCenter()->ChatLayout())
            lines.insert(lines.begin(), line.text);
    return lines;
}

bool CLoopbackGame::ChatHas(const std::string& line)
{
    const std::vector<std::string> chat = Chat();
    return std::find(chat.begin(), chat.end(), line) != chat.end();
}

CPlayer* CLoopbackGame::FindPlayer(const std::string& playerName)
{
    std::lock_guard players(app.Roster().Lock());
    for (CPlayer* p = app.Roster().First(); p; p = app.Roster().Next(p))
        if (playerName == p->name)
            return AddRecordRef(p);
    // A match returns from inside the loop, so its reference is taken while the roster lock is
    // still held.
    return nullptr;
}

bool PumpUntil(const std::vector<CLoopbackGame*>& games, const std::function<bool()>& done,
               std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested after the pump and before the clock, so it is checked at least once
    // even with a zero limit, and work done by the last pump still counts.
    for (;;) {
        for (CLoopbackGame* game : games)
            game->Pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
}

std::string UniqueSessionName(const std::string& prefix)
{
    // The pid separates processes and the counter separates calls: "x" gives "x 4711.1", then "x
    // 4711.2".
    static std::atomic<int> counter{0};
    return prefix + " " + std::to_string(getpid()) + "." + std::to_string(++counter);
}

std::string CreateGame(CLoopbackGame& game, const std::string& session, const GameSettings& rules)
{
    if (std::string failed = game.Start(); !failed.empty())
        return failed;
    if (std::string failed = game.Connect(session, true, rules, {}); !failed.empty())
        return failed;
    // Connect returns once the game is connected, which can be before the local player is active,
    // so the creator is pumped further.
    if (!PumpUntil({&game}, [&] { return game.ReadyToPlay(); }))
        return game.name + ": the creator never welcomed itself";
    return {};
}

std::string JoinGame(CLoopbackGame& game, const std::string& session, const std::vector<CLoopbackGame*>& others)
{
    if (std::string failed = game.Start(); !failed.empty())
        return failed;
    // The settings are a filler: RunGamesDialog reads the rules only when it creates a game.
    return game.Connect(session, false, GameSettings{}, others);
}

} // namespace hostile
