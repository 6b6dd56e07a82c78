#include "core/app/GameSession.h"

#include "clock/Timer.h"
#include "core/app/GameApp.h"
#include "core/app/Sound.h"
#include "core/base/ByteIO.h"
#include "core/base/Format.h"
#include "core/level/LevelInfo.h"
#include "core/level/World.h"
#include "core/session/ConnectWizard.h"
#include "core/session/GameMessages.h"
#include "core/session/MessageCenter.h"
#include "core/shell/Screen.h"
#include "peer/DirectPlay8.h"
#include "sound/SoundEffect.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr float kConnectTimeout = 10.0f; // s a newcomer waits for every player's answer
// Peers see a crashed host within about three seconds of each other.
constexpr float kHeldHostMessageLife = 5.0f;
constexpr std::size_t kHeldHostMessages = 8;
constexpr float kSpawnBlink = 0.1f;

// The name and player flags of a player, asked of the peer in its two steps.
HRESULT ReadPlayerInfo(IDirectPlay8Peer* peer, DPNID id, std::string& name, DWORD& flags)
{
    if (!peer)
        return E_FAIL;
    DWORD size = 0;
    HRESULT hr = peer->GetPeerInfo(id, nullptr, &size, 0);
    if (hr != DPNERR_BUFFERTOOSMALL)
        return FAILED(hr) ? hr : E_FAIL;
    if (size < sizeof(DPN_PLAYER_INFO))
        return E_FAIL;
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    auto* info = new (buffer.data()) DPN_PLAYER_INFO;
    if (FAILED(hr = peer->GetPeerInfo(id, info, &size, 0)))
        return hr;
    // The name lies inside the buffer; it is read no further than the buffer's end.
    name.clear();
    if (info->pszName) {
        const char* begin = reinterpret_cast<const char*>(buffer.data());
        const char* end = begin + size;
        if (info->pszName >= begin && info->pszName < end)
            name.assign(info->pszName, strnlen(info->pszName, static_cast<std::size_t>(end - info->pszName)));
    }
    flags = info->dwPlayerFlags;
    return S_OK;
}

void SetAnnounced(CPlayer& player, const GmAnnounce& m)
{
    player.tank.slot = m.slot;
    player.tank.colour = CPlayerColors::GetColor(m.slot);
    player.damage = m.damage;
    player.kills = m.kills;
    player.deaths = m.deaths;
}

// The local tank is dead with its timer run out, so the next tick spawns it; the start sound plays.
void ReadyToSpawn(CPlayer& local, CSoundEffect* startSound)
{
    local.tank.stateFlags = kTankDead;
    local.tank.visible = 0;
    local.stateTimer = 0.0f;
    local.blinkTimer = kSpawnBlink;
    if (startSound)
        startSound->PlayWithVolume(kVolumeOwn, 0, 0);
}

GmAnnounce AnnounceOf(const CPlayer& player)
{
    return GmAnnounce{player.tank.slot, player.damage, player.kills, player.deaths};
}

} // namespace

CGameSession::CGameSession(CGameApp& app) : m_app(app) {}

CGameSession::~CGameSession() = default;

void CGameSession::CreateMessageCenter(IGameWindow& window)
{
    m_messageCenter = std::make_unique<CMessageCenter>(window);
}

void CGameSession::ReleaseMessageCenter()
{
    m_messageCenter.reset();
}

void CGameSession::CreateWizard(const char* title)
{
    m_wizard = std::make_unique<CConnectWizard>(title, kTredlokApplicationGuid);
}

void CGameSession::ReleaseWizard()
{
    m_wizard.reset();
}

// ---- The peer ----

HRESULT CGameSession::InitializePeer()
{
    if (!m_app.m_peer)
        return E_FAIL;
    if (m_wizard)
        m_wizard->Init(m_app.m_peer.get(), m_app.m_levelInfo.get());
    return m_app.m_peer->Initialize(
        this,
        [](void* context, DWORD id, void* message) {
            return static_cast<CGameSession*>(context)->DirectPlayMessageHandler(id, message);
        },
        0);
}

void CGameSession::ClosePeer()
{
    if (m_wizard)
        m_wizard->ReleaseAddresses();
    m_awaitingWelcome = false;
    if (m_app.m_peer) {
        m_closingPeer = true;
        m_app.m_peer->CancelAsyncOperation(0, DPNCANCEL_ALL_OPERATIONS);
        m_app.m_peer->Close(0);
        m_closingPeer = false;
    }
}

HRESULT CGameSession::LoadCurrentLevel()
{
    if (!m_app.LocalPlayer() || !m_app.m_world)
        return E_FAIL;
    const COLORREF colour = LocalColour();
    PostNotice(Format("Loading level: '%s'", m_app.m_texts.levelName).c_str(), colour, false);
    HRESULT hr = m_app.m_world->LoadLevel(m_app.m_texts.levelName);
    if (FAILED(hr)) {
        PostNotice("Error!! Failed to load the level.", colour, true);
        m_app.m_world->UnloadLevel();
    }
    return hr;
}

// ---- Notices and senders ----

void CGameSession::PostNotice(const char* text, COLORREF colour, bool beep)
{
    if (!m_messageCenter)
        return;
    std::lock_guard players(m_app.m_roster.Lock());
    m_messageCenter->Post(m_app.m_localPlayer, BuildTextMessage(text, colour, beep ? 1 : 0));
}

COLORREF CGameSession::LocalColour()
{
    std::lock_guard players(m_app.m_roster.Lock());
    return m_app.m_localPlayer ? m_app.m_localPlayer->tank.colour : CPlayerColors::GetColor(-1);
}

void CGameSession::SendGameMessage(DPNID target, const std::vector<std::uint8_t>& message,
                                   std::uint32_t flags)
{
    if (!m_app.m_peer || message.empty())
        return;
    if (m_sendWatch)
        m_sendWatch(target, message, flags);
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(message.size()), message.data()};
    DPNHANDLE handle = 0;
    m_app.m_peer->SendTo(target, &buffer, 1, 0, nullptr, &handle, flags);
}

void CGameSession::SendPosition(std::uint32_t flags)
{
    std::vector<std::uint8_t> message;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (!m_app.m_localPlayer || !m_app.m_peer)
            return;
        const TankData& tank = m_app.m_localPlayer->tank;
        message = BuildGameMessage<GM_POSITION>(GmPosition{tank.x, tank.y, tank.direction, tank.trackFrame});
    }
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, message, flags | GameMessageSendFlags(GM_POSITION));
}

void CGameSession::SendState(std::uint32_t redrawPanel, std::uint32_t flags)
{
    std::vector<std::uint8_t> message;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (!m_app.m_localPlayer || !m_app.m_peer)
            return;
        const TankData& tank = m_app.m_localPlayer->tank;
        message =
            BuildGameMessage<GM_STATE>(GmState{tank.stateFlags, static_cast<std::uint32_t>(tank.visible),
                                               static_cast<std::uint32_t>(tank.reloading), redrawPanel});
    }
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, message, flags | GameMessageSendFlags(GM_STATE));
}

void CGameSession::SendPlaySound(std::uint32_t sound, std::int32_t volume, std::int32_t buffer,
                                 std::uint32_t playFlags)
{
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP,
                    BuildGameMessage<GM_PLAY_SOUND>(GmPlaySound{sound, volume, playFlags, buffer}),
                    GameMessageSendFlags(GM_PLAY_SOUND));
}

void CGameSession::SendStopSound(std::uint32_t sound, std::int32_t buffer)
{
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, BuildGameMessage<GM_STOP_SOUND>(GmStopSound{sound, buffer}),
                    GameMessageSendFlags(GM_STOP_SOUND));
}

void CGameSession::SendResume(std::uint32_t gameOverState)
{
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, BuildGameMessage<GM_RESUME>({gameOverState}),
                    GameMessageSendFlags(GM_RESUME));
}

void CGameSession::SendHelloToHost()
{
    const DPNID host = m_hostDpnid.load();
    if (host == 0)
        return;
    if (host == m_localDpnid.load()) {
        // This peer became the host before anybody welcomed it: it greets itself as a creator does.
        std::lock_guard players(m_app.m_roster.Lock());
        if (m_messageCenter && m_app.m_localPlayer)
            m_messageCenter->Post(m_app.m_localPlayer, BuildGameMessage<GM_HELLO>());
        return;
    }
    SendGameMessage(host, BuildGameMessage<GM_HELLO>(), GameMessageSendFlags(GM_HELLO));
}

// ---- The peer's events (the peer's worker thread) ----

HRESULT CGameSession::DirectPlayMessageHandler(std::uint32_t messageId, void* message)
{
    if (message) {
        HRESULT hr = S_OK;
        switch (messageId) {
        case DPN_MSGID_CREATE_PLAYER:
            hr = OnCreatePlayer(*static_cast<DPNMSG_CREATE_PLAYER*>(message));
            break;
        case DPN_MSGID_DESTROY_PLAYER:
            hr = OnDestroyPlayer(*static_cast<DPNMSG_DESTROY_PLAYER*>(message));
            break;
        case DPN_MSGID_HOST_MIGRATE:
            hr = OnHostMigrate(*static_cast<DPNMSG_HOST_MIGRATE*>(message));
            break;
        case DPN_MSGID_CONNECT_COMPLETE:
            OnConnectComplete(*static_cast<const DPNMSG_CONNECT_COMPLETE*>(message));
            break;
        case DPN_MSGID_TERMINATE_SESSION:
            m_app.m_sessionLostCode = DPNERR_CONNECTIONLOST;
            if (m_app.m_window)
                m_app.m_window->PostQuit(0);
            break;
        case DPN_MSGID_RECEIVE:
            OnReceive(*static_cast<const DPNMSG_RECEIVE*>(message));
            break;
        default:
            break;
        }
        if (FAILED(hr))
            return hr;
    }
    return m_wizard ? m_wizard->WizardMessageHandler(&m_app, messageId, message) : S_OK;
}

HRESULT CGameSession::OnCreatePlayer(DPNMSG_CREATE_PLAYER& message)
{
    std::string name;
    DWORD flags = 0;
    if (HRESULT hr = ReadPlayerInfo(m_app.m_peer.get(), message.dpnidPlayer, name, flags); FAILED(hr))
        return hr;
    const bool local = (flags & DPNPLAYER_LOCAL) != 0;
    const bool host = (flags & DPNPLAYER_HOST) != 0;
    CPlayer* player =
        CPlayer::Create(message.dpnidPlayer, name.c_str(), local, host, CPlayerColors::GetColor(-1));
    m_app.m_scorePanelRedraw = true;
    if (host)
        m_hostDpnid = message.dpnidPlayer;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (local) {
            m_localDpnid = message.dpnidPlayer;
            ReleaseRecord(m_app.m_localPlayer);
            m_app.m_localPlayer = AddRecordRef(player);
            m_awaitingWelcome = false;
            m_heldHellos.clear();
            m_heldForNewHost.clear();
        }
        m_app.m_roster.Insert(player); // a new record: the roster takes over the creator's reference
        message.pvPlayerContext = player;
        // The creating peer greets itself; a joiner greets the host once its connect completes.
        if (local && m_wizard && m_wizard->IsHost() && m_messageCenter)
            m_messageCenter->Post(player, BuildGameMessage<GM_HELLO>());
    }
    return S_OK;
}

HRESULT CGameSession::OnDestroyPlayer(DPNMSG_DESTROY_PLAYER& message)
{
    auto* player = static_cast<CPlayer*>(message.pvPlayerContext);
    if (!player)
        return S_OK;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (player->active && player != m_app.m_localPlayer && m_app.m_connected)
            PostNotice(Format("Player '%.32s' has been disconnected from the game.", player->name).c_str(),
                       player->tank.colour, true);
        if (m_app.m_colors && m_app.m_roster.Contains(player))
            m_app.m_colors->Release(player->tank.slot);
        m_app.m_roster.Unlink(player);
        message.pvPlayerContext = nullptr;
        // A newcomer that only waited for the one who left has all its answers now.
        if (!m_closingPeer)
            SpawnWhenAllAnswered();
    }
    m_app.m_scorePanelRedraw = true;
    return S_OK;
}

HRESULT CGameSession::OnHostMigrate(DPNMSG_HOST_MIGRATE& message)
{
    auto* player = static_cast<CPlayer*>(message.pvPlayerContext);
    std::string name;
    DWORD flags = 0;
    if (!player) {
        // A player whose record could not be made: nothing to mark, but the host is still known.
        m_hostDpnid = message.dpnidNewHost;
        return S_OK;
    }
    if (HRESULT hr = ReadPlayerInfo(m_app.m_peer.get(), message.dpnidNewHost, name, flags); FAILED(hr))
        return hr;
    std::string notice;
    COLORREF colour = 0;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (!m_app.m_roster.Contains(player)) { // gone in a close that ran beside this call
            m_hostDpnid = message.dpnidNewHost;
            return S_OK;
        }
        player->host = (flags & DPNPLAYER_HOST) ? 1 : 0;
        player->local = (flags & DPNPLAYER_LOCAL) ? 1 : 0;
        const bool localIsHost = player == m_app.m_localPlayer && player->host;
        // Whether this peer hosts now, not whether somebody does.
        if (m_wizard)
            m_wizard->SetHost(localIsHost);
        if (player == m_app.m_localPlayer) {
            // In the game-over screen the new host must take over the next game: the open Game
            // Over dialog is told (WM_HOSTCHANGED), else this peer enters the screen as host.
            if (m_app.m_gameOverState != 0 && m_messageCenter)
                m_messageCenter->Post(player, BuildGameMessage<GM_GAME_OVER>());
            notice = "You're now the host.";
            for (DPNID id : m_heldHellos)
                if (CPlayer* joiner = m_app.m_roster.Find(id); joiner && m_messageCenter)
                    m_messageCenter->Post(joiner, BuildGameMessage<GM_HELLO>());
            m_heldHellos.clear();
        } else {
            notice = Format("Player '%.32s' is now the host.", player->name);
        }
        colour = player->tank.colour;
    }
    m_app.m_scorePanelRedraw = true;
    m_hostDpnid = message.dpnidNewHost;
    // The menu belongs to the main thread: it is brought up to date when the notice gets there.
    m_menusStale = true;
    PostNotice(notice.c_str(), colour, false);
    // A hello the old host took with it is said again to the new one.
    if (m_awaitingWelcome)
        SendHelloToHost();
    ReplayHeldFor(message.dpnidNewHost);
    // A new host in the game-over screen may be the one to send the resume now.
    if (m_app.m_window)
        m_app.m_window->WakeIdle();
    return S_OK;
}

void CGameSession::HoldForNewHost(const CPlayer& sender, std::span<const std::uint8_t> bytes)
{
    std::lock_guard players(m_app.m_roster.Lock());
    if (&sender == m_app.m_localPlayer)
        return;
    if (m_heldForNewHost.size() >= kHeldHostMessages)
        m_heldForNewHost.erase(m_heldForNewHost.begin());
    m_heldForNewHost.push_back({sender.dpnid, QueryTimer(TimerCommand::AbsoluteTime),
                                std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

void CGameSession::ReplayHeldFor(DPNID newHost)
{
    std::vector<HeldHostMessage> held;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        held.swap(m_heldForNewHost);
    }
    const float now = QueryTimer(TimerCommand::AbsoluteTime);
    for (const HeldHostMessage& m : held) {
        // Only what the new host itself said, in its order, and only while the change of host
        // can explain why it came early.
        if (m.sender != newHost || !(now - m.since <= kHeldHostMessageLife))
            continue;
        DPNMSG_RECEIVE receive;
        receive.dpnidSender = m.sender;
        {
            std::lock_guard players(m_app.m_roster.Lock());
            receive.pvPlayerContext = m_app.m_roster.Find(m.sender);
        }
        receive.pReceiveData = m.bytes.data();
        receive.dwReceiveDataSize = static_cast<DWORD>(m.bytes.size());
        OnReceive(receive);
    }
}

void CGameSession::OnConnectComplete(const DPNMSG_CONNECT_COMPLETE& message)
{
    if (message.hResultCode != S_OK || m_hostDpnid.load() == 0)
        return;
    m_awaitingWelcome = true;
    SendHelloToHost();
}

bool CGameSession::MaySend(const CPlayer& sender, std::uint16_t type) const
{
    if (IsHostOnlyMessage(type))
        return m_hostDpnid.load() != 0 && sender.dpnid == m_hostDpnid.load();
    if (IsLocalOnlyMessage(type))
        return &sender == m_app.m_localPlayer;
    return true;
}

void CGameSession::OnReceive(const DPNMSG_RECEIVE& message)
{
    auto* context = static_cast<CPlayer*>(message.pvPlayerContext);
    if (!context || !message.pReceiveData)
        return;
    const std::span<const std::uint8_t> bytes(message.pReceiveData, message.dwReceiveDataSize);
    ParsedGameMessage parsed;
    if (ParseGameMessage(bytes, parsed) != GameMessageStatus::Ok)
        return;
    // Closing the peer reports every player gone at once, even one whose message is still being
    // handled on the peer's thread: the sender's record is used only while the roster holds it,
    // and kept alive until this call is done with it.
    CPlayer* sender = nullptr;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (m_app.m_roster.Contains(context))
            sender = AddRecordRef(context);
    }
    if (!sender)
        return;
    const std::unique_ptr<CPlayer, void (*)(CPlayer*)> held(sender, ReleaseRecord<CPlayer>);
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (!MaySend(*sender, parsed.type)) {
            if (IsHostOnlyMessage(parsed.type))
                HoldForNewHost(*sender, bytes);
            return;
        }
    }
    if (parsed.type == GM_WELCOME)
        m_awaitingWelcome = false;
    if (IsQueuedMessage(parsed.type)) {
        if (m_messageCenter)
            m_messageCenter->Post(sender, bytes);
        return;
    }
    ApplyAtOnce(*sender, parsed);
    // Positions, states and sounds wait for the next frame; the rest that change what the idle pass
    // is waiting for wake it.
    if (m_app.m_window && HasGameMessageRule(parsed.type, kWakesIdle))
        m_app.m_window->WakeIdle();
}

void CGameSession::ApplyAtOnce(CPlayer& sender, const ParsedGameMessage& message)
{
    std::lock_guard players(m_app.m_roster.Lock());
    if (const auto* m = std::get_if<GmResume>(&message.body)) {
        m_app.m_gameOverState = m->gameOverState;
        if (m->gameOverState == 0) {
            if (CSoundEffect* sound = m_app.GetSound(kSoundGameStartOver))
                sound->PlayWithVolume(kVolumeOwn, 0, 0);
            m_app.m_gameStartTime = QueryTimer(TimerCommand::AbsoluteTime);
            m_app.m_gameEndTime = m_app.m_gameStartTime + m_app.m_currentSettings.timeLimit;
            QueryTimer(TimerCommand::Reset);
        }
    } else if (const auto* m = std::get_if<GmPosition>(&message.body)) {
        sender.tank.x = m->x;
        sender.tank.y = m->y;
        sender.tank.direction = m->direction;
        sender.tank.trackFrame = m->trackFrame;
    } else if (const auto* m = std::get_if<GmState>(&message.body)) {
        sender.tank.stateFlags = m->stateFlags;
        sender.tank.visible = m->visible ? 1 : 0;
        sender.tank.reloading = m->reloading ? 1 : 0;
        if (m->redrawPanel)
            m_app.m_scorePanelRedraw = true;
    } else if (const auto* m = std::get_if<GmPlaySound>(&message.body)) {
        CSoundEffect* sound = m_app.GetSound(static_cast<int>(m->sound));
        if (!sound)
            return;
        if (m->buffer < 0)
            sound->PlayWithVolume(m->volume, m->playFlags, 0);
        else if (m->buffer < sound->GetNumBuffers())
            sound->PlayOnBuffer(m->buffer, m->volume, m->playFlags, 0);
    } else if (const auto* m = std::get_if<GmStopSound>(&message.body)) {
        CSoundEffect* sound = m_app.GetSound(static_cast<int>(m->sound));
        if (!sound)
            return;
        if (m->buffer < 0)
            sound->StopSound();
        else if (m->buffer < sound->GetNumBuffers())
            sound->StopBuffer(m->buffer);
    } else if (const auto* m = std::get_if<GmScore>(&message.body)) {
        sender.damage = m->damage;
        sender.kills = m->kills;
        sender.deaths = m->deaths;
        m_app.m_scoresChanged = true;
        m_app.m_scorePanelRedraw = true;
    } else if (const auto* m = std::get_if<GmWaiting>(&message.body)) {
        sender.waiting = m->waiting ? 1 : 0;
        // A peer clears its flag once it has loaded the next level with its tank dead, and sends
        // no state until it respawns: the state stored here is still its tank of the last game,
        // which would otherwise block, and push aside, a respawn on the new level.
        if (!m->waiting && m_app.m_gameOverState != 0) {
            sender.tank.stateFlags = kTankDead;
            sender.tank.visible = 0;
        }
    } else if (const auto* m = std::get_if<GmMissile>(&message.body)) {
        // A peer adds and removes only missiles of its own colour. The missile list takes the
        // missiles lock after the players lock.
        if (m->ownerSlot == sender.tank.slot)
            m_app.AddMissile(m->x, m->y, m->direction, m->stepPhase, m->ownerSlot, false, m->id);
    } else if (const auto* m = std::get_if<GmMissileGone>(&message.body)) {
        if (m->ownerSlot == sender.tank.slot)
            m_app.RemoveMissileById(m->ownerSlot, m->id);
    }
}

void CGameSession::OnTextMessage(const GmText& message)
{
    if (m_messageCenter)
        m_messageCenter->AddChatLine(message);
    if (message.beep)
        if (CSoundEffect* sound = m_app.GetSound(kSoundChatBeep))
            sound->PlayWithVolume(kVolumeOwn, 0, 0);
}

void CGameSession::OnHello(CPlayer& sender)
{
    const float now = QueryTimer(TimerCommand::AbsoluteTime);
    GmWelcome welcome;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (!m_app.m_localPlayer || !m_app.m_colors)
            return;
        if (!m_app.m_localPlayer->host) {
            // A joiner may see the old host go before this peer does: its hello waits here until
            // this peer knows whether it hosts now.
            if (std::find(m_heldHellos.begin(), m_heldHellos.end(), sender.dpnid) == m_heldHellos.end())
                m_heldHellos.push_back(sender.dpnid);
            return;
        }
        if (&sender == m_app.m_localPlayer) {
            // The game is being created: its level and rules are the ones chosen in the wizard.
            welcome.settings = m_wizard ? m_wizard->GetSettings() : m_app.m_preferredSettings;
            welcome.levelName = m_wizard ? m_wizard->GetLevelName() : m_app.m_texts.levelName;
            m_app.m_gameStartTime = now;
            m_app.m_gameEndTime = now + welcome.settings.timeLimit;
        } else {
            // Newcomers play by the rules of the game in progress, whoever hosts it now.
            welcome.settings = m_app.m_currentSettings;
            welcome.levelName = m_app.m_texts.levelName;
        }
        // A player that says hello again keeps the slot it was given.
        welcome.slot = sender.tank.slot >= 0 ? sender.tank.slot : m_app.m_colors->Allocate();
        welcome.elapsed = now - m_app.m_gameStartTime;
        welcome.gameOverState = m_app.m_gameOverState;
        welcome.levelStamp = m_app.m_world ? m_app.m_world->GetLevelStamp() : 0;
        sender.tank.slot = welcome.slot;
        sender.tank.colour = CPlayerColors::GetColor(welcome.slot);
    }
    m_app.m_scorePanelRedraw = true;
    SendGameMessage(sender.dpnid, BuildGameMessage<GM_WELCOME>(welcome), GameMessageSendFlags(GM_WELCOME));
}

void CGameSession::OnWelcome(const GmWelcome& message)
{
    const float now = QueryTimer(TimerCommand::AbsoluteTime);
    {
        std::lock_guard players(m_app.m_roster.Lock());
        CPlayer* local = m_app.m_localPlayer;
        // Only a newcomer is welcomed; a second welcome would undo its join.
        if (!local || local->active)
            return;
        m_app.m_currentSettings = message.settings;
        m_app.m_gameOverState = message.gameOverState;
        m_app.m_gameStartTime = now - message.elapsed;
        m_app.m_gameEndTime = m_app.m_gameStartTime + m_app.m_currentSettings.timeLimit;
        local->tank.slot = message.slot;
        local->tank.colour = CPlayerColors::GetColor(message.slot);
        local->tank.stateFlags = kTankConnecting;
        local->tank.visible = 0;
        local->stateTimer = kConnectTimeout;
        local->blinkTimer = 0.0f;
        local->reloadTimer = 0.0f;
        local->damage = 0;
        local->kills.SetAll(0);
        local->deaths.SetAll(0);
        local->spawnPoint = -1;
        QueryTimer(TimerCommand::Reset);
        if (m_app.m_colors)
            m_app.m_colors->MarkUsed(message.slot);
    }
    m_app.m_scoresChanged = true;
    m_app.m_scorePanelRedraw = true;

    CopyTextField(m_app.m_texts.levelName, sizeof m_app.m_texts.levelName, message.levelName);
    if (m_wizard)
        m_wizard->SetLevelName(m_app.m_texts.levelName);
    m_app.LoadCurrentLevel();

    const bool created = m_wizard && m_wizard->IsHost();
    if (m_app.m_world && m_app.m_world->IsLevelLoaded() &&
        m_app.m_world->GetLevelStamp() != message.levelStamp && !created) {
        PostNotice("Error!! Level not the same as the Host level.", LocalColour(), true);
        m_app.m_world->UnloadLevel();
    }
    if (!m_app.m_world || !m_app.m_world->IsLevelLoaded()) {
        m_app.m_joinFailed = true;
        m_app.OnDisconnect();
        return;
    }

    std::vector<std::uint8_t> announce;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        announce = BuildGameMessage<GM_ANNOUNCE>(AnnounceOf(*m_app.m_localPlayer));
    }
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, announce, GameMessageSendFlags(GM_ANNOUNCE));

    std::lock_guard players(m_app.m_roster.Lock());
    CPlayer* local = m_app.m_localPlayer;
    local->active = 1;
    PostNotice("You've joined the game.", local->tank.colour, false);
    // The creator answers nobody: it spawns on the next tick.
    if (local->host)
        ReadyToSpawn(*local, m_app.GetSound(kSoundGameStartOver));
}

void CGameSession::OnAnnounce(CPlayer& sender, const GmAnnounce& message)
{
    std::vector<std::uint8_t> reply;
    std::string notice;
    COLORREF colour = 0;
    {
        std::lock_guard players(m_app.m_roster.Lock());
        if (&sender == m_app.m_localPlayer)
            return;
        SetAnnounced(sender, message);
        sender.tank.stateFlags = kTankDead;
        sender.tank.visible = 0;
        if (m_app.m_colors)
            m_app.m_colors->MarkUsed(message.slot);
        sender.active = 1;
        m_app.m_scorePanelRedraw = true;
        if (m_app.m_localPlayer) {
            const CPlayer& local = *m_app.m_localPlayer;
            reply = BuildGameMessage<GM_STATE_REPLY>(GmStateReply{
                AnnounceOf(local), local.tank.x, local.tank.y, local.tank.direction, local.tank.trackFrame,
                local.tank.stateFlags, static_cast<std::uint32_t>(local.tank.visible),
                static_cast<std::uint32_t>(local.tank.reloading)});
        }
        notice = Format("Player '%.32s' has joined the game.", sender.name);
        colour = sender.tank.colour;
    }
    SendGameMessage(sender.dpnid, reply, GameMessageSendFlags(GM_STATE_REPLY));
    PostNotice(notice.c_str(), colour, true);
}

void CGameSession::OnStateReply(CPlayer& sender, const GmStateReply& message)
{
    std::lock_guard players(m_app.m_roster.Lock());
    // Answers count only while this peer is still coming in.
    if (!m_app.m_localPlayer || &sender == m_app.m_localPlayer ||
        !(m_app.m_localPlayer->tank.stateFlags & kTankConnecting))
        return;
    SetAnnounced(sender, message.player);
    sender.tank.stateFlags = message.stateFlags;
    sender.tank.visible = message.visible ? 1 : 0;
    sender.tank.reloading = message.reloading ? 1 : 0;
    sender.tank.x = message.x;
    sender.tank.y = message.y;
    sender.tank.direction = message.direction;
    sender.tank.trackFrame = message.trackFrame;
    if (m_app.m_colors)
        m_app.m_colors->MarkUsed(message.player.slot);
    sender.active = 1;
    m_app.m_scorePanelRedraw = true;
    SpawnWhenAllAnswered();
}

void CGameSession::SpawnWhenAllAnswered()
{
    std::lock_guard players(m_app.m_roster.Lock());
    CPlayer* local = m_app.m_localPlayer;
    if (!local || !local->active || !(local->tank.stateFlags & kTankConnecting) ||
        !m_app.m_roster.Contains(local))
        return;
    for (const CPlayer* p = m_app.m_roster.First(); p; p = m_app.m_roster.Next(p))
        if (!p->active)
            return;
    ReadyToSpawn(*local, m_app.GetSound(kSoundGameStartOver));
    QueryTimer(TimerCommand::Reset);
}
