/*
 * Runs whole games inside a test and takes them through the connect wizard by script. Connect puts
 * two callbacks into the game's dialogs and issues the menu command; the wizard calls them back,
 * and the second runs the caller's step, which is HostSession or JoinSession when the call comes
 * from CreateGame or JoinGame. Open must come before any use of the wizard. Set-up steps return an
 * empty string on success and the reason on failure, and waits pass by pumping the games' queues
 * until a condition holds. Player records are read under the roster's lock.
 */
#include "LoopbackGame.h"

#include "GameDataCopy.h"
#include "core/session/MessageCenter.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace test {

TestLevel ArenaLevel(std::uint32_t stamp)
{
    TestLevel level;
    level.stamp = stamp;
    level.tilePictures = {BmpPicture(64, 64, 0x336699), BmpPicture(64, 64, 0x224466)};
    level.objectPictures = {{3, 1, BmpPicture(40, 30, 0xFF0000)}};
    return level;
}

CLoopbackFolder::CLoopbackFolder(std::uint32_t arenaStamp)
{
    CopyGameData(m_dir.Root() + "/Data");
    m_dir.Write(std::string("Levels/") + kArenaFile, ArenaLevel(arenaStamp).Write());
}

CLoopbackGame::CLoopbackGame(std::string playerName) : name(std::move(playerName)) {}

CLoopbackGame::~CLoopbackGame()
{
    // The body runs before any member is destroyed, so the shutdown still finds the window and the
    // dialogs in place.
    app.Shutdown();
}

std::string CLoopbackGame::Open()
{
    if (app.CreateMainWindow(window) != S_OK)
        return name + ": start-up failed at " + InitStepName(app.FailedInitStep());
    // Wizard() dereferences this pointer without a test, so a missing wizard has to be caught
    // here.
    if (!app.ConnectWizard())
        return name + ": no connect wizard";
    app.SetConnectDialogs(&dialogs);
    return {};
}

std::string CLoopbackGame::StartPeer()
{
    if (app.InitializePeer() != S_OK)
        return name + ": the peer did not start";
    // Success here is kWizardForward, not S_OK. Wizard() needs Open to have succeeded first.
    if (Wizard().OnConnectOK(name, &kTcpIp) != kWizardForward)
        return name + ": the wizard refused the player name";
    return {};
}

std::string CLoopbackGame::Start()
{
    if (std::string failed = Open(); !failed.empty())
        return failed;
    return StartPeer();
}

std::string CLoopbackGame::Connect(const std::function<std::string(CConnectWizard&)>& games)
{
    std::string failure;
    dialogs.connect = [&](CConnectWizard& wizard) {
        const HRESULT hr = wizard.OnConnectOK(name, &kTcpIp);
        if (hr != kWizardForward)
            failure = name + ": the wizard refused the player name";
        // Every result but forward becomes a quit, so a refused name ends the dialog as a cancel
        // would.
        return hr == kWizardForward ? hr : kWizardQuit;
    };
    dialogs.games = [&](CConnectWizard& wizard) {
        failure = games(wizard);
        if (!failure.empty())
            failure = name + ": " + failure;
        return failure.empty() ? kWizardForward : kWizardQuit;
    };
    // The wizard has to run to its end inside this call: the callbacks are removed and the outcome
    // is read straight after it.
    app.OnCommand(ID_GAME_CONNECT);
    // The callbacks refer to this call's local failure text and to its argument. Once they are
    // cleared, a later wizard run cancels instead of calling into dead references.
    dialogs.connect = nullptr;
    dialogs.games = nullptr;
    if (!failure.empty())
        return failure;
    // A wizard that ended without reaching the callbacks leaves no failure text, so the connection
    // itself has the last word.
    return app.IsConnected() ? std::string() : name + ": not connected after the wizard";
}

bool CLoopbackGame::ReadyToPlay()
{
    const PlayerView local = Local();
    // The flags must equal kTankDead exactly; one more bit set means not ready. With no local
    // record the view is inactive and the answer is false.
    return local.active && local.stateFlags == kTankDead;
}

bool CLoopbackGame::Active()
{
    return Local().active;
}

bool CLoopbackGame::AllWaitingClear()
{
    // The lock covers the whole walk along the list. An empty roster counts as clear.
    std::lock_guard players(app.Roster().Lock());
    for (const CPlayer* p = app.Roster().First(); p; p = app.Roster().Next(p))
        if (p->waiting)
            return false;
    return true;
}

namespace {

// Takes no lock itself: the caller holds the players lock while the fields are copied.
PlayerView ViewOf(const CPlayer& p)
{
    return {p.tank.slot, p.tank.colour, p.active != 0, p.tank.stateFlags, p.host != 0};
}

} // namespace

PlayerView CLoopbackGame::Local()
{
    std::lock_guard players(app.Roster().Lock());
    const CPlayer* p = app.LocalPlayer();
    return p ? ViewOf(*p) : PlayerView{};
}

std::map<std::string, PlayerView> CLoopbackGame::Roster()
{
    std::map<std::string, PlayerView> roster;
    std::lock_guard players(app.Roster().Lock());
    // Records that share a name share an entry, and the one visited last stays.
    app.Roster().ForEach([&](CPlayer& p) { roster[p.name] = ViewOf(p); });
    return roster;
}

std::vector<std::string> CLoopbackGame::Chat()
{
    std::vector<std::string> lines;
    // The layout gives the newest line first, so inserting each at the front turns it round: "b",
    // "a" becomes "a", "b". Without a message center the list is empty.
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
    // The reference is added while the lock is still held, so the record cannot be let go between
    // being found and being counted.
    std::lock_guard players(app.Roster().Lock());
    for (CPlayer* p = app.Roster().First(); p; p = app.Roster().Next(p))
        if (playerName == p->name)
            return AddRecordRef(p);
    return nullptr;
}

std::function<void()> PumpOf(const std::vector<CLoopbackGame*>& games)
{
    // The list of pointers is copied, not the games, so the games must outlive the returned
    // function.
    return [games] {
        for (CLoopbackGame* game : games)
            game->Pump();
    };
}

bool PumpUntil(const std::vector<CLoopbackGame*>& games, const std::function<bool()>& done,
               std::chrono::milliseconds limit)
{
    return PumpUntil(PumpOf(games), done, limit);
}

std::string UniqueSessionName(const std::string& prefix)
{
    static std::atomic<int> counter{0};
    // The process id separates processes and the counter separates calls within one: prefix "Duel"
    // in process 1234 gives "Duel 1234.1", then "Duel 1234.2". The " (" that JoinSession looks for
    // keeps "Duel 1234.1" from matching "Duel 1234.10".
    return prefix + " " + std::to_string(getpid()) + "." + std::to_string(++counter);
}

std::string HostSession(CConnectWizard& wizard, const std::string& session,
                        const std::optional<GameSettings>& rules, const char* level)
{
    wizard.SetSessionName(session.c_str());
    if (rules)
        wizard.SetSettings(*rules);
    if (!wizard.ReadTypedLevel(level))
        return std::string("the level '") + level + "' was not found";
    wizard.AcceptLevel();
    return wizard.HostGame() == S_OK ? std::string() : "hosting failed";
}

std::string JoinSession(CConnectWizard& wizard, const std::string& session, const std::function<void()>& pump)
{
    if (wizard.StartSearch() != S_OK)
        return "the search did not start";
    // A game line is the session's name followed by " (". The end of a search empties the list of
    // games found, so the join starts while the search runs.
    GUID instance{};
    std::vector<WizardGameLine> lines;
    const bool found = PumpUntil(pump, [&] {
        if (wizard.TakeGameList(lines))
            for (const WizardGameLine& line : lines)
                if (line.text.starts_with(session + " (")) {
                    instance = line.instance;
                    return true;
                }
        return false;
    });
    std::string failure;
    HRESULT result = E_FAIL;
    if (!found)
        failure = "'" + session + "' was not found on 127.0.0.1";
    else if (wizard.JoinGame(instance) != S_OK)
        failure = "the join did not start";
    else if (!PumpUntil(pump, [&] { return wizard.PollConnect(result); }))
        failure = "the connect never completed";
    else if (result != S_OK)
        failure = "the connect failed";
    // Reached on success and on failure alike, so a search that was started is stopped either way.
    wizard.StopSearch();
    return failure;
}

std::string CreateGame(CLoopbackGame& game, const std::string& session, const GameSettings& rules)
{
    if (std::string failed = game.Open(); !failed.empty())
        return failed;
    if (std::string failed = game.Connect([&](CConnectWizard& w) { return HostSession(w, session, rules); });
        !failed.empty())
        return failed;
    // A connected game is not yet a playable one; its queued messages must still be handled, which
    // this wait does by pumping.
    if (!PumpUntil({&game}, [&] { return game.ReadyToPlay(); }))
        return game.name + ": the creator never welcomed itself";
    return {};
}

std::string JoinGame(CLoopbackGame& game, const std::string& session,
                     const std::vector<CLoopbackGame*>& others)
{
    if (std::string failed = game.Open(); !failed.empty())
        return failed;
    // Connect returns only when the join has ended, and the games are pumped on the test's own
    // thread. Without the others in this pump their queues, the host's included, would stand still
    // meanwhile.
    std::vector<CLoopbackGame*> all = others;
    all.push_back(&game);
    return game.Connect([&](CConnectWizard& w) { return JoinSession(w, session, PumpOf(all)); });
}

} // namespace test
