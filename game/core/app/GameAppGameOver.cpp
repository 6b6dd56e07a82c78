// CGameApp at the end of a game: the game-over screen, the host's choice of the next game, every
// peer's start of it and the host's resume; the Game Over and Show Information dialogs.

#include "core/app/GameApp.h"
#include "core/base/ByteIO.h"
#include "core/level/World.h"
#include "core/session/ConnectWizard.h"
#include "core/session/GameMessages.h"
#include "core/session/GameOverDialogs.h"
#include "core/session/MessageCenter.h"
#include "peer/DirectPlay8.h"
#include "sound/SoundEffect.h"

#include <array>
#include <mutex>
#include <numeric>

namespace {

constexpr float kGameOverCountdown = 1.0f; // s from the end of a game to its dialog
constexpr float kRespawnBlink = 0.1f;
constexpr int kSpawnSwaps = 100;
constexpr int kSlots = 8;

std::uint32_t LayoutFlags(std::uint16_t type)
{
    const GameMessageLayout* layout = FindGameMessageLayout(type);
    return layout ? layout->sendFlags : 0;
}

} // namespace

void CGameApp::SetGameDialogs(IGameOverDialog* gameOver, IShowInfoDialog* showInfo)
{
    m_gameOverDialog = gameOver;
    m_showInfoDialog = showInfo;
}

// ---- The game-over screen ----

void CGameApp::OnGameOverMessage()
{
    // A peer that became the host while its dialog is open in the players' version is sent its own
    // GM_GAME_OVER by the migration: the open dialog turns into the host's instead.
    if (m_gameOverDialog && m_gameOverDialog->IsOpen() && !m_gameOverDialog->IsHostVersion()) {
        CPlayer* local = nullptr;
        {
            std::lock_guard players(m_roster.Lock());
            if (m_localPlayer && m_localPlayer->host)
                local = AddRecordRef(m_localPlayer);
        }
        if (local) {
            m_gameOverDialog->HostChanged(local);
            ReleaseRecord(local);
            return;
        }
    }

    if (CSoundEffect* engine = GetSound(kSoundEngine))
        engine->StopSound();
    RemoveAllMissiles();

    std::vector<std::uint8_t> waiting;
    {
        std::lock_guard players(m_roster.Lock());
        if (m_localPlayer) {
            m_localPlayer->waiting = 1;
            waiting = BuildWaiting(1);
        }
    }
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, waiting, LayoutFlags(GM_WAITING));

    {
        // The resume message writes these on the peer's thread.
        std::lock_guard players(m_roster.Lock());
        m_gameOverState = 1;
        m_gameOverCountdown = kGameOverCountdown;
    }
    if (CSoundEffect* start = GetSound(kSoundGameStartOver))
        start->PlayWithVolume(kVolumeOwn, 0, 0);
}

void CGameApp::OpenGameOverDialog()
{
    if (!m_gameOverDialog)
        return;
    m_gameOverDialog->SetLevelName(m_texts.levelName);
    m_gameOverDialog->SetSettings(m_currentSettings);
    CollectStatistics();
    CPlayer* local = nullptr;
    bool host = false;
    {
        std::lock_guard players(m_roster.Lock());
        local = AddRecordRef(m_localPlayer);
        host = local && local->host;
    }
    m_gameOverDialog->Show(local, host);
    ReleaseRecord(local);
}

void CGameApp::CollectStatistics()
{
    if (!m_gameOverDialog)
        return;
    for (int slot = 0; slot < kSlots; ++slot)
        m_gameOverDialog->ClearPlayer(slot);
    std::lock_guard players(m_roster.Lock());
    for (const CPlayer* p = m_roster.First(); p; p = m_roster.Next(p)) {
        if (!p->active || p->tank.slot < 0 || p->tank.slot >= kSlots)
            continue;
        m_gameOverDialog->SetPlayerName(p->name, p->tank.slot);
        m_gameOverDialog->SetKills(p->kills, p->tank.slot);
        m_gameOverDialog->SetDeaths(p->deaths, p->tank.slot);
    }
}

void CGameApp::CloseGameDialogs()
{
    if (m_gameOverDialog && m_gameOverDialog->IsOpen())
        m_gameOverDialog->Close();
    if (m_showInfoDialog && m_showInfoDialog->IsOpen())
        m_showInfoDialog->Close();
}

// ---- The next game ----

void CGameApp::OnNextGame(const GmNewGame& message)
{
    {
        std::lock_guard players(m_roster.Lock());
        if (!m_localPlayer || !m_localPlayer->host || m_gameOverState == 0)
            return;
    }
    m_preferredSettings = message.settings;
    CopyTextField(m_texts.levelName, sizeof m_texts.levelName, message.levelName);

    // Every player gets a drop zone of its own: a permutation of the eight.
    std::array<std::int32_t, kSlots> spawn{};
    std::iota(spawn.begin(), spawn.end(), 0);
    for (int i = 0; i < kSpawnSwaps; ++i) {
        const int a = ((m_random() % kSlots) + kSlots) % kSlots;
        const int b = ((m_random() % kSlots) + kSlots) % kSlots;
        std::swap(spawn[static_cast<std::size_t>(a)], spawn[static_cast<std::size_t>(b)]);
    }

    GmNewGame next;
    next.levelStamp = message.levelStamp;
    next.settings = message.settings;
    next.levelName = m_texts.levelName;
    std::lock_guard players(m_roster.Lock());
    std::size_t i = 0;
    // The session admits eight players at most; a ninth record would find no zone and gets none.
    for (const CPlayer* p = m_roster.First(); p && i < spawn.size(); p = m_roster.Next(p), ++i) {
        next.spawnPoint = spawn[i];
        // The host's own record gets its message through the session like the others.
        SendGameMessage(p->dpnid, BuildNewGame(next), LayoutFlags(GM_NEW_GAME));
    }
}

void CGameApp::OnNewGame(const GmNewGame& message)
{
    std::vector<std::uint8_t> score;
    {
        std::lock_guard players(m_roster.Lock());
        CPlayer* local = m_localPlayer;
        if (!local)
            return;
        CopyTextField(m_texts.levelName, sizeof m_texts.levelName, message.levelName);
        m_currentSettings = message.settings;
        local->spawnPoint = message.spawnPoint;
        local->damage = 0;
        local->kills.SetAll(0);
        local->deaths.SetAll(0);
        local->tank.stateFlags = kTankDead;
        local->tank.visible = 0;
        local->stateTimer = 0.0f;
        local->blinkTimer = kRespawnBlink;
        score = BuildScore(GmScore{local->damage, local->kills, local->deaths});
    }
    if (m_wizard)
        m_wizard->SetLevelName(m_texts.levelName);
    // To every player, this one too: each takes the zeros as they come back.
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, score, LayoutFlags(GM_SCORE));
    m_scoresChanged = true;
    m_scorePanelRedraw = true;

    LoadCurrentLevel();
    // The host compares the stamp of its own message like every other peer.
    if (m_world && m_world->IsLevelLoaded() && m_world->GetLevelStamp() != message.levelStamp) {
        PostNotice("Error!! Level not the same as the Host level.", LocalColour(), true);
        m_world->UnloadLevel();
    }
    if (!m_world || !m_world->IsLevelLoaded()) {
        OnDisconnect();
        return;
    }
    std::vector<std::uint8_t> waiting;
    {
        std::lock_guard players(m_roster.Lock());
        if (!m_localPlayer)
            return;
        m_localPlayer->waiting = 0;
        waiting = BuildWaiting(0);
    }
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, waiting, LayoutFlags(GM_WAITING));
}

bool CGameApp::NobodyWaitsForTheHost()
{
    std::lock_guard players(m_roster.Lock());
    if (m_gameOverState == 0 || !m_localPlayer || !m_localPlayer->host)
        return false;
    for (const CPlayer* p = m_roster.First(); p; p = m_roster.Next(p))
        if (p->waiting)
            return false;
    return true;
}

void CGameApp::ResumeWhenNobodyWaits()
{
    // Sent again on every pass until the own copy has come back and ended the game-over screen.
    if (NobodyWaitsForTheHost())
        SendResume(0);
}

// ---- Show Information ----

void CGameApp::OnShowInfo()
{
    if (!m_showInfoDialog)
        return;
    IShowInfoDialog& info = *m_showInfoDialog;
    if (m_world && m_world->IsLevelLoaded()) {
        info.SetLevelName(m_world->GetLevelName());
        info.SetAuthor(m_world->GetLevelAuthor());
        info.SetOtherInfo(m_world->GetOtherInfo());
        info.SetMaxPlayers(m_world->GetMaxPlayers());
        info.SetActivePlayers(m_roster.PlayerCount());
        info.SetVersion(m_world->GetFileVersion());
        info.SetMapSize(m_world->GetMapWidth(), m_world->GetMapHeight());
        info.SetTileSize(m_world->GetTileWidth(), m_world->GetTileHeight());
        info.SetSettings(m_currentSettings);
    } else {
        info.SetLevelName("-");
        info.SetAuthor("-");
        info.SetOtherInfo("-");
        info.SetMaxPlayers(0);
        info.SetActivePlayers(0);
        info.SetVersion(0);
        info.SetMapSize(0, 0);
        info.SetTileSize(0, 0);
        info.SetSettings(m_preferredSettings);
    }
    info.Create();
}
