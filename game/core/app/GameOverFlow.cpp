/*
 * Takes the game from its end to the next start: the game-over message, a short countdown, the
 * dialog with the statistics, and the messages that set up a new game. The waiting flag ties the
 * peers together: it is set at game over, cleared once a peer has loaded the level, and the host
 * sends the resume only when no record has it set. The host gives out settings and spawn points in
 * OnNextGame, and players apply them in OnNewGame. Shared state is touched under the roster lock
 * where the peer's thread may also reach it.
 */
#include "core/app/GameOverFlow.h"

#include "core/app/GameApp.h"
#include "core/base/ByteIO.h"
#include "core/level/World.h"
#include "core/session/ConnectWizard.h"
#include "core/session/GameMessages.h"
#include "core/session/GameOverDialogs.h"
#include "core/session/MessageCenter.h"
#include "peer/DirectPlay8.h"
#include "sound/SoundEffect.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <numeric>

namespace {

constexpr float kGameOverCountdown = 1.0f; // s from the end of a game to its dialog
constexpr float kRespawnBlink = 0.1f;
constexpr int kSpawnSwaps = 100;
// Serves both as the number of rows in the statistics and as the number of drop zones given out.
constexpr int kSlots = 8;

} // namespace

void CGameOverFlow::SetGameDialogs(IGameOverDialog* gameOver, IShowInfoDialog* showInfo)
{
    // Either pointer may be null; the methods here test it before use.
    m_gameOverDialog = gameOver;
    m_showInfoDialog = showInfo;
}

// ---- The game-over screen ----

void CGameOverFlow::OnGameOverMessage()
{
    // A peer that became the host while its dialog is open in the players' version is sent its own
    // GM_GAME_OVER by the migration: the open dialog turns into the host's instead.
    if (m_gameOverDialog && m_gameOverDialog->IsOpen() && !m_gameOverDialog->IsHostVersion()) {
        // The reference is taken under the lock so that the record outlives it while the dialog
        // takes over. Each exit with a record must release it again.
        CPlayer* local = nullptr;
        {
            std::lock_guard players(m_app.m_roster.Lock());
            if (m_app.m_localPlayer && m_app.m_localPlayer->host)
                local = AddRecordRef(m_app.m_localPlayer);
        }
        if (local) {
            m_gameOverDialog->HostChanged(local);
            ReleaseRecord(local);
            return;
        }
    }

    if (CSoundEffect* engine = m_app.GetSound(kSoundEngine))
        engine->StopSound();
    m_app.RemoveAllMissiles();

    std::vector<std::uint8_t> waiting;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (m_app.m_localPlayer) {
            // The flag holds the host's resume back until OnNewGame clears it. The message is
            // built under the lock and sent after it.
            m_app.m_localPlayer->waiting = 1;
            waiting = BuildGameMessage<GM_WAITING>({1});
        }
    }
    m_app.SendGameMessage(DPNID_ALL_PLAYERS_GROUP, waiting, GameMessageSendFlags(GM_WAITING));

    {
        // The resume message writes these on the peer's thread.
        std::lock_guard players(m_app.m_roster.Lock());
        // A state other than 0 is what lets OnNextGame and NobodyWaitsForTheHost act.
        m_app.m_gameOverState = 1;
        m_gameOverCountdown = kGameOverCountdown;
    }
    if (CSoundEffect* start = m_app.GetSound(kSoundGameStartOver))
        start->PlayWithVolume(kVolumeOwn, 0, 0);
}

void CGameOverFlow::UpdateGameOverCountdown(float dt)
{
    // The stopped value means that no game over is pending; it must not be counted down.
    if (m_gameOverCountdown == kTimerStopped)
        return;
    m_gameOverCountdown -= dt;
    if (m_gameOverCountdown > 0.0f)
        return;
    OpenGameOverDialog();
    // Stopping the countdown keeps the next pass from opening the dialog again.
    m_gameOverCountdown = kTimerStopped;
}

float CGameOverFlow::GameOverDue(float due) const
{
    // A countdown that is already overdue asks for a pass at once.
    if (m_gameOverCountdown != kTimerStopped)
        due = std::min(due, std::max(m_gameOverCountdown, 0.0f));
    return due;
}

void CGameOverFlow::OpenGameOverDialog()
{
    if (!m_gameOverDialog)
        return;
    // Name, settings and statistics are handed over before Show, so the dialog has its contents
    // when it appears.
    m_gameOverDialog->SetLevelName(m_app.m_texts.levelName);
    m_gameOverDialog->SetSettings(m_app.m_currentSettings);
    CollectStatistics();
    CPlayer* local = nullptr;
    bool host = false;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        // The extra reference keeps the record usable for Show after the lock is gone.
        local = AddRecordRef(m_app.m_localPlayer);
        host = local && local->host;
    }
    m_gameOverDialog->Show(local, host);
    ReleaseRecord(local);
}

void CGameOverFlow::CollectStatistics()
{
    if (!m_gameOverDialog)
        return;
    // All rows are emptied first, so a player who has left does not keep a row from an earlier
    // game.
    for (int slot = 0; slot < kSlots; ++slot)
        m_gameOverDialog->ClearPlayer(slot);
    std::lock_guard players(m_app.m_roster.Lock());
    for (const CPlayer* p = m_app.m_roster.First(); p; p = m_app.m_roster.Next(p)) {
        // The slot is used as a row number, so records outside 0..7 are left out.
        if (!p->active || p->tank.slot < 0 || p->tank.slot >= kSlots)
            continue;
        m_gameOverDialog->SetPlayerName(p->name, p->tank.slot);
        m_gameOverDialog->SetKills(p->kills, p->tank.slot);
        m_gameOverDialog->SetDeaths(p->deaths, p->tank.slot);
    }
}

void CGameOverFlow::CloseGameDialogs()
{
    if (m_gameOverDialog && m_gameOverDialog->IsOpen())
        m_gameOverDialog->Close();
    if (m_showInfoDialog && m_showInfoDialog->IsOpen())
        m_showInfoDialog->Close();
}

// ---- The next game ----

void CGameOverFlow::OnNextGame(const GmNewGame& message)
{
    {
        // Ignored unless this peer is the host and the game-over screen is still on, so a late
        // request cannot restart a running game.
        std::lock_guard players(m_app.m_roster.Lock());
        if (!m_app.m_localPlayer || !m_app.m_localPlayer->host || m_app.m_gameOverState == 0)
            return;
    }
    // Only the preferred settings change here; the current ones follow in OnNewGame, for the host
    // as for the others.
    m_app.m_preferredSettings = message.settings;
    CopyTextField(m_app.m_texts.levelName, sizeof m_app.m_texts.levelName, message.levelName);

    // Every player gets a drop zone of its own: a permutation of the eight.
    std::array<std::int32_t, kSlots> spawn{};
    std::iota(spawn.begin(), spawn.end(), 0);
    for (int i = 0; i < kSpawnSwaps; ++i) {
        // Works for a random source that returns negative numbers too: -3 % 8 is -3, plus 8 is 5;
        // and 5 becomes 13, which the last remainder brings back to 5.
        const int a = ((m_app.m_random() % kSlots) + kSlots) % kSlots;
        const int b = ((m_app.m_random() % kSlots) + kSlots) % kSlots;
        // Swapping only reorders the numbers 0..7, even when a equals b, so no two players get the
        // same zone.
        std::swap(spawn[static_cast<std::size_t>(a)], spawn[static_cast<std::size_t>(b)]);
    }

    GmNewGame next;
    next.levelStamp = message.levelStamp;
    next.settings = message.settings;
    next.levelName = m_app.m_texts.levelName;
    std::lock_guard players(m_app.m_roster.Lock());
    std::size_t i = 0;
    // The session admits eight players at most; a ninth record would find no zone and gets none.
    for (const CPlayer* p = m_app.m_roster.First(); p && i < spawn.size(); p = m_app.m_roster.Next(p), ++i) {
        // The zones go out in roster order, not by slot; the rest of the message is the same for
        // all.
        next.spawnPoint = spawn[i];
        // The host's own record gets its message through the session like the others.
        m_app.SendGameMessage(p->dpnid, BuildGameMessage<GM_NEW_GAME>(next),
                              GameMessageSendFlags(GM_NEW_GAME));
    }
}

// Resets the local record, loads the level and only then reports ready. A missing local player
// ends it early, and a level that fails to load or does not match leads to a disconnect.
void CGameOverFlow::OnNewGame(const GmNewGame& message)
{
    std::vector<std::uint8_t> score;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        CPlayer* local = m_app.m_localPlayer;
        if (!local)
            return;
        CopyTextField(m_app.m_texts.levelName, sizeof m_app.m_texts.levelName, message.levelName);
        m_app.m_currentSettings = message.settings;
        local->spawnPoint = message.spawnPoint;
        local->damage = 0;
        local->kills.SetAll(0);
        local->deaths.SetAll(0);
        // A dead tank with its timer at zero makes UpdateLocalPlayer call Respawn on its next
        // active pass, which then uses the spawn point set above.
        local->tank.stateFlags = kTankDead;
        local->tank.visible = 0;
        local->stateTimer = 0.0f;
        local->blinkTimer = kRespawnBlink;
        score = BuildGameMessage<GM_SCORE>(GmScore{local->damage, local->kills, local->deaths});
    }
    if (m_app.ConnectWizard())
        m_app.ConnectWizard()->SetLevelName(m_app.m_texts.levelName);
    // To every player, this one too: each takes the zeros as they come back.
    m_app.SendGameMessage(DPNID_ALL_PLAYERS_GROUP, score, GameMessageSendFlags(GM_SCORE));
    // The scores were reset, so the victory test must look at them again.
    m_app.m_scoresChanged = true;
    m_app.m_scorePanelRedraw = true;

    m_app.LoadCurrentLevel();
    // The host compares the stamp of its own message like every other peer.
    CWorld* world = m_app.m_world.get();
    if (world && world->IsLevelLoaded() && world->GetLevelStamp() != message.levelStamp) {
        m_app.PostNotice("Error!! Level not the same as the Host level.", m_app.LocalColour(), true);
        // Unloading sends a mismatch down the same path as a failed load: the next test finds no
        // level and disconnects.
        world->UnloadLevel();
    }
    if (!world || !world->IsLevelLoaded()) {
        m_app.OnDisconnect();
        return;
    }
    std::vector<std::uint8_t> waiting;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        // The lock was not held during the load, so the local player may have gone and is looked
        // up again.
        if (!m_app.m_localPlayer)
            return;
        // Cleared only after the level is in place, so the host does not resume while this peer is
        // still loading.
        m_app.m_localPlayer->waiting = 0;
        waiting = BuildGameMessage<GM_WAITING>({0});
    }
    m_app.SendGameMessage(DPNID_ALL_PLAYERS_GROUP, waiting, GameMessageSendFlags(GM_WAITING));
}

bool CGameOverFlow::NobodyWaitsForTheHost()
{
    std::lock_guard players(m_app.m_roster.Lock());
    if (m_app.m_gameOverState == 0 || !m_app.m_localPlayer || !m_app.m_localPlayer->host)
        return false;
    // One waiting record is enough to hold the resume back, whether or not that player is active.
    for (const CPlayer* p = m_app.m_roster.First(); p; p = m_app.m_roster.Next(p))
        if (p->waiting)
            return false;
    return true;
}

void CGameOverFlow::ResumeWhenNobodyWaits()
{
    // Sent again on every pass until the own copy has come back and ended the game-over screen.
    if (NobodyWaitsForTheHost())
        m_app.SendResume(0);
}

// ---- Show Information ----

void CGameOverFlow::OnShowInfo()
{
    if (!m_showInfoDialog)
        return;
    IShowInfoDialog& info = *m_showInfoDialog;
    // A loaded level is shown with the settings of the current game. Without one, placeholders and
    // the preferred settings fill the fields, so nothing from an earlier opening remains.
    if (const CWorld* world = m_app.m_world.get(); world && world->IsLevelLoaded()) {
        info.SetLevelName(world->GetLevelName());
        info.SetAuthor(world->GetLevelAuthor());
        info.SetOtherInfo(world->GetOtherInfo());
        info.SetMaxPlayers(world->GetMaxPlayers());
        info.SetActivePlayers(m_app.m_roster.PlayerCount());
        info.SetVersion(world->GetFileVersion());
        info.SetMapSize(world->GetMapWidth(), world->GetMapHeight());
        info.SetTileSize(world->GetTileWidth(), world->GetTileHeight());
        info.SetSettings(m_app.m_currentSettings);
    } else {
        info.SetLevelName("-");
        info.SetAuthor("-");
        info.SetOtherInfo("-");
        info.SetMaxPlayers(0);
        info.SetActivePlayers(0);
        info.SetVersion(0);
        info.SetMapSize(0, 0);
        info.SetTileSize(0, 0);
        info.SetSettings(m_app.m_preferredSettings);
    }
    info.Create();
}
