/*
 * Ties the game's parts together: start-up, connection, the idle pass, menu commands, posted
 * messages and shutdown. CreateMainWindow must come first, since it stores the window and runs
 * InitGame, whose steps build on one another and leave a failed one in m_failedStep. OnIdle then
 * drives the game by countdown timers, and NextIdleDue tells when the next pass will have
 * something to do. The roster lock guards the local player's record where it is read or released
 * here. Shutdown takes the parts down again, ending the session while the things it uses still
 * exist.
 */
#include "core/app/GameApp.h"

#include "clock/Timer.h"
#include "core/app/GameSession.h"
#include "core/level/LevelInfo.h"
#include "core/level/World.h"
#include "core/session/ConnectWizard.h"
#include "core/session/GameMessages.h"
#include "core/session/MessageCenter.h"
#include "core/shell/GamePaths.h"
#include "core/shell/Screen.h"
#include "keyboard/Keyboard.h"
#include "peer/DirectPlay8.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEffect.h"
#include "win/MessageBoxFlags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The last CGameApp constructed; null until then and once that object is destroyed.
CGameApp* g_app = nullptr;

std::string& FileVersionStore()
{
    static std::string version;
    return version;
}

constexpr const char* kTitle = "Tredlok";
constexpr float kPositionInterval = 0.02f;
constexpr float kFrameInterval = 0.033f;

// Copies a text into a fixed field, cut to fit and always terminated.
template <std::size_t N> void CopyText(char (&field)[N], const char* text)
{
    // An 8-byte field takes at most 7 characters, so "Tredlok" just fits and leaves field[7] for
    // the terminator; a longer text is cut after its seventh character.
    std::size_t n = text ? strnlen(text, N - 1) : 0;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// One step of the start-up: a member that makes something, and the name a failure reports.
template <class Object> struct InitStepOf
{
    InitStep step;
    HRESULT (Object::*run)();
};

// Runs the steps in order; the first failure is returned and its step kept in `failed`.
template <class Object, std::size_t N>
HRESULT RunInitSteps(Object& object, const InitStepOf<Object> (&steps)[N], InitStep& failed)
{
    for (const InitStepOf<Object>& s : steps) {
        HRESULT hr = (object.*s.run)();
        if (FAILED(hr)) {
            // Written only on failure, so after a full run the caller's value, InitStep::None from
            // InitGame, stays.
            failed = s.step;
            return hr;
        }
    }
    return S_OK;
}

} // namespace

void SetFileVersion(std::string version)
{
    FileVersionStore() = std::move(version);
}
const std::string& FileVersion()
{
    return FileVersionStore();
}

const char* InitStepName(InitStep step)
{
    switch (step) {
    case InitStep::None:
        return "none";
    case InitStep::Window:
        return "the main window";
    case InitStep::Display:
        return "the display";
    case InitStep::Keyboard:
        return "the keyboard";
    case InitStep::Sound:
        return "the sound device";
    case InitStep::LoadSounds:
        return "the sounds (Data/Sounds.dat)";
    case InitStep::LoadLogos:
        return "the logos (Data/Logos.dat)";
    case InitStep::DirectPlay:
        return "the peer session";
    case InitStep::ChatSurface:
        return "the chat surface";
    case InitStep::ViewSurfaces:
        return "the view surfaces";
    case InitStep::TankPictures:
        return "the tank pictures (Data/Tank0.dat to Tank7.dat)";
    case InitStep::Missiles:
        return "the missiles (Data/Missiles.dat)";
    case InitStep::Masks:
        return "the collision masks (Data/Masks.dat)";
    case InitStep::Animations:
        return "the animations (Data/Animations.dat)";
    }
    return "unknown";
}

std::string CGameApp::FailedInitText() const
{
    // The world names the exact tank file when it knows it; otherwise the general name stands. The
    // world is null when the start-up failed before making it.
    if (m_failedStep == InitStep::TankPictures && m_world && !m_world->FailedTankFile().empty())
        return "the tank pictures (Data/" + m_world->FailedTankFile() + ")";
    return InitStepName(m_failedStep);
}

CGameApp::CGameApp()
{
    g_app = this;
    CopyText(m_title, kTitle);
    m_texts = DefaultSettingsTexts();
    m_preferredSettings = DefaultGameSettings();
    // The defaults go in first, because the result of LoadSettings is not looked at here.
    LoadSettings();
}

CGameApp::~CGameApp()
{
    // When the start-up failed, Shutdown did not run: the peer's thread still goes before anything
    // its handler may touch.
    if (m_peer) {
        m_peer->Close(0);
        m_peer.reset();
    }
    {
        std::lock_guard players(m_roster.Lock());
        ReleaseRecord(m_localPlayer);
        m_localPlayer = nullptr;
    }
    // A later instance may have taken the place over, and it must stay registered.
    if (g_app == this)
        g_app = nullptr;
}

CGameApp* CGameApp::Instance()
{
    return g_app;
}

HRESULT CGameApp::LoadSettings()
{
    return ::LoadSettings(m_texts, m_preferredSettings);
}

HRESULT CGameApp::SaveSettings()
{
    const HRESULT hr = ::SaveSettings(m_texts, m_preferredSettings);
    // The player is not troubled with it, but the loss is said somewhere.
    if (FAILED(hr))
        std::fprintf(
            stderr,
            "Tredlok: the settings could not be saved (error 0x%08X); the player name and rules are lost\n",
            static_cast<unsigned>(hr));
    return hr;
}

void CGameApp::SetTitle(const char* title)
{
    CopyText(m_title, title);
    // The copy is kept even without a window; CreateMainWindow shows it later.
    if (m_window)
        m_window->SetTitle(m_title);
}

// ---- Start-up ----

HRESULT CGameApp::CreateMainWindow(IGameWindow& window)
{
    m_window = &window;
    m_window->SetTitle(m_title);
    UpdateMenus();
    QueryTimer(TimerCommand::Start);
    return InitGame();
}

HRESULT CGameApp::InitGame()
{
    // Cleared first, so that a step left in m_failedStep belongs to this run.
    m_failedStep = InitStep::None;
    if (!m_window) {
        m_failedStep = InitStep::Window;
        return E_FAIL;
    }
    m_window->PaintNow();

    m_session.CreateMessageCenter(*m_window);
    m_colors = std::make_unique<CPlayerColors>();
    // The world must exist before the steps run: InitDisplay hands it the screen, and the picture
    // steps are members of it.
    m_world = std::make_unique<CWorld>();
    m_levelInfo = std::make_unique<CLevelInfo>();
    // The Game Over and Show Information dialogs are widgets: the program hands them in
    // (SetGameDialogs) once the window exists.
    m_nextMissileId = 1;

    static constexpr InitStepOf<CGameApp> kDevices[] = {
        {InitStep::Display, &CGameApp::InitDisplay},
        {InitStep::Keyboard, &CGameApp::InitKeyboard},
        {InitStep::Sound, &CGameApp::InitSound},
    };
    static constexpr InitStepOf<CGameApp> kFiles[] = {
        {InitStep::LoadSounds, &CGameApp::LoadSounds},
        {InitStep::LoadLogos, &CGameApp::LoadLogos},
        {InitStep::DirectPlay, &CGameApp::InitDirectPlay},
    };
    static constexpr InitStepOf<CWorld> kWorldPictures[] = {
        {InitStep::ViewSurfaces, &CWorld::CreateViewSurfaces},
        {InitStep::TankPictures, &CWorld::LoadTankPictures},
        {InitStep::Missiles, &CWorld::LoadMissiles},
        {InitStep::Masks, &CWorld::LoadMasks},
        {InitStep::Animations, &CWorld::LoadAnimations},
    };

    HRESULT hr = RunInitSteps(*this, kDevices, m_failedStep);
    if (FAILED(hr))
        return hr;
    SetupLogos();
    if (FAILED(hr = RunInitSteps(*this, kFiles, m_failedStep)))
        return hr;
    // This step takes an argument and belongs to the message center, so it fits none of the step
    // tables and its name is set by hand.
    if (FAILED(hr = m_session.MessageCenter()->CreateChatSurface(*m_screen))) {
        m_failedStep = InitStep::ChatSurface;
        return hr;
    }
    // The world's view surfaces (CreateViewSurfaces) are created here, before the pictures.
    if (FAILED(hr = RunInitSteps(*m_world, kWorldPictures, m_failedStep)))
        return hr;

    m_initializing = false;
    return S_OK;
}

HRESULT CGameApp::InitDisplay()
{
    m_screen = std::make_unique<CScreen>(*m_window);
    m_world->SetScreen(m_screen.get());
    HRESULT hr = m_screen->Create();
    if (FAILED(hr))
        return hr;
    m_screen->ClearBackBuffer(0);
    m_scorePanel.reset();
    if (FAILED(hr = m_screen->CreateSurface(m_scorePanel, screen_layout::kScorePanelWidth,
                                            screen_layout::kScorePanelHeight)))
        return hr;
    m_scorePanelRedraw = true;
    return S_OK;
}

HRESULT CGameApp::InitKeyboard()
{
    m_keyboard = std::make_unique<Keyboard>();
    m_window->WatchKeyboard(*m_keyboard);
    // Not an error: the keyboard is acquired again whenever a read fails.
    m_keyboard->Acquire();
    return S_OK;
}

HRESULT CGameApp::InitDirectPlay()
{
    m_session.CreateWizard(m_title);
    // The peer is only made here; OnConnect calls InitializePeer before it starts a connection.
    m_peer = std::make_unique<IDirectPlay8Peer>();
    return S_OK;
}

// ---- Connecting and leaving ----

HRESULT CGameApp::DoConnect()
{
    // Cleared before the wizard runs, so a failure left by an earlier attempt does not count. A
    // wizard that succeeds still ends in Disconnect when the flag was set meanwhile.
    m_joinFailed = false;
    const bool connected = RunConnectWizard();
    // Saved before the outcome is looked at, so settings changed by then are kept after a failed
    // attempt too.
    SaveSettings();
    if (connected && !m_joinFailed)
        m_connected = true;
    else
        Disconnect();
    m_logoRedraw = true;
    UpdateMenus();
    return S_OK;
}

void CGameApp::Disconnect()
{
    m_gameOver.CloseGameDialogs();
    SetTitle("Tredlok");
    {
        // The two flags change together under the roster lock, and the block ends before
        // UpdateMenus, which takes the same lock itself.
        std::lock_guard players(m_roster.Lock());
        m_connected = false;
        m_gameOverState = 0;
    }
    UpdateMenus();
    m_logoRedraw = true;
    StopAllSounds();
    RemoveAllMissiles();
    m_animations.RemoveAllAnimations();
    m_session.ClosePeer();
}

void CGameApp::OnDisconnect()
{
    {
        // Posted before Disconnect closes the session; without an active local player there is no
        // colour to show it in and no notice.
        std::lock_guard players(m_roster.Lock());
        if (m_localPlayer && m_localPlayer->active)
            PostNotice("You've been disconnected from the game.", m_localPlayer->tank.colour, false);
    }
    Disconnect();
    if (m_world)
        m_world->UnloadLevel();
}

// ---- Shutdown ----

HRESULT CGameApp::Shutdown()
{
    ShutdownKeyboard();
    // The peer's worker threads play and stop sounds: the session is closed and its threads gone
    // before the sounds and their device are released.
    ShutdownDirectPlay();
    for (auto& sound : m_sounds)
        sound.reset();
    m_soundDevice.reset();
    m_screen.reset();
    m_session.ReleaseMessageCenter();
    m_colors.reset();
    m_world.reset();
    m_levelInfo.reset();
    for (Sprite& logo : m_logos)
        logo.surface.reset();
    m_scorePanel.reset();
    SaveSettings();
    return S_OK;
}

void CGameApp::ShutdownDirectPlay()
{
    // Disconnect still uses the sounds, the animations and the window, so Shutdown calls this
    // while they exist.
    Disconnect();
    m_peer.reset();
    {
        std::lock_guard players(m_roster.Lock());
        ReleaseRecord(m_localPlayer);
        m_localPlayer = nullptr;
    }
    m_session.ReleaseWizard();
    // Shown last, after the peer and the wizard are gone; another code, or no window, ends without
    // a message.
    if (m_sessionLostCode == DPNERR_CONNECTIONLOST && m_window)
        m_window->ShowMessageBox("The DirectPlay session was lost. Tredlok will now quit.", kTitle,
                                 MB_OK | MB_ICONERROR);
}

void CGameApp::ShutdownKeyboard()
{
    m_keyboard.reset();
}

// ---- The main window's handlers ----

void CGameApp::OnIdle()
{
    m_dt = QueryTimer(TimerCommand::ElapsedTime);
    // Noted at the start of the pass: a key change during the rest of it makes the count differ
    // from this value, and NextIdleDue then asks for another pass at once.
    if (m_keyboard)
        m_keyChangesSeen = m_keyboard->Changes();
    // While not connected the animations are drawn on the splash logo, which then needs drawing.
    if (m_animations.UpdateAnimations(m_dt) && !m_connected)
        m_logoRedraw = true;
    if (m_gameOverState == 0) {
        // The timer is set back to the full interval, not advanced by it, so an overrun is
        // dropped: 0.005 left and 0.03 elapsed give -0.025, one send, and 0.02 again.
        m_positionTimer -= m_dt;
        if (m_positionTimer < 0.0f) {
            SendPosition();
            m_positionTimer = kPositionInterval;
        }
        // Each of these does nothing without a local player.
        if (FAILED(UpdateLocalPlayer()))
            OnDestroy();
        CheckVictory();
        UpdateClock();
    } else {
        m_gameOver.UpdateGameOverCountdown(m_dt);
        m_gameOver.ResumeWhenNobodyWaits();
    }
    m_renderTimer -= m_dt;
    if (m_renderTimer < 0.0f) {
        if (FAILED(RenderFrame()))
            OnDestroy();
        m_renderTimer = kFrameInterval;
    }
}

float CGameApp::NextIdleDue()
{
    // A result of 0 asks for a pass at once; kNothingDue is the start value when no timer has set
    // a time.
    if (m_keyboard && m_keyboard->Changes() != m_keyChangesSeen)
        return 0.0f;
    // The timers below act once they are below zero (or at zero, as each says); a pass just at
    // the time finds nothing, and the next one acts.
    float due = kNothingDue;
    // Away from a game a frame draws nothing new until the logo is to be drawn again.
    if (m_connected || m_logoRedraw)
        due = std::max(m_renderTimer, 0.0f);
    // The time found so far is passed on from timer to timer: while connected, a render timer of
    // 0.012 enters here as 0.012 and one of -0.004 as 0.
    due = m_animations.NextFrameDue(due);
    if (m_gameOverState == 0)
        return PlayDue(due);
    due = m_gameOver.GameOverDue(due);
    // The resume goes out on every pass until its own copy ends the game-over screen.
    return m_gameOver.NobodyWaitsForTheHost() ? 0.0f : due;
}

void CGameApp::OnCommand(int id)
{
    switch (id) {
    case ID_GAME_EXIT:
        if (m_window)
            m_window->PostQuit(0);
        break;
    case ID_GAME_DISCONNECT:
        OnDisconnect();
        break;
    case ID_GAME_CONNECT:
        OnConnect();
        break;
    case ID_GAME_SENDMESSAGE:
        OnSendMessage();
        break;
    case ID_GAME_PAUSE:
        OnPause();
        break;
    case ID_GAME_ENDCURRENTGAME:
        OnEndCurrentGame();
        break;
    case ID_GAME_SHOWINFO:
        OnShowInfo();
        break;
    default:
        break;
    }
}

void CGameApp::OnDestroy()
{
    if (m_window)
        m_window->PostQuit(0);
}

void CGameApp::OnLButtonDblClk(int x, int y)
{
    // While connected the splash logo is not shown, so the spot has no meaning then.
    if (m_connected || !IsInSplashSpot(x, y))
        return;
    m_animations.AddAnimation(screen_layout::kSplashSpotLeft, screen_layout::kSplashSpotTop, 4, 0, 7, 10, -34,
                              0.075f);
    m_logoRedraw = true;
}

void CGameApp::OnGameMessage(std::uint16_t type, std::uint32_t ringSlot, CPlayer* sender)
{
    // The session only marks the menus as stale; they are updated here, ahead of the returns
    // below, so a dropped message still refreshes them.
    if (m_session.TakeMenusStale())
        UpdateMenus();
    CMessageCenter* center = m_session.MessageCenter();
    if (!center)
        return;
    // A slot freed or reused since the post, or holding another message, is dropped.
    const std::vector<std::uint8_t> bytes = center->TakeSlot(ringSlot, type, sender);
    ParsedGameMessage message;
    // An empty result covers a dropped slot; a message that does not parse is ignored without a
    // reply.
    if (bytes.empty() || ParseGameMessage(bytes, message) != GameMessageStatus::Ok)
        return;
    // Text is handled before the sender check, so the last words of a player who has left still
    // reach the session.
    if (const auto* text = std::get_if<GmText>(&message.body)) {
        m_session.OnTextMessage(*text);
        return;
    }
    // Everything else acts on its sender: one that has left the session since is not acted for.
    {
        // The pointer is compared before it is used: Contains tells whether the record is still in
        // the roster, so a stale sender is not followed.
        std::lock_guard players(m_roster.Lock());
        if (!sender || (sender != m_localPlayer && !m_roster.Contains(sender)))
            return;
    }
    // Each std::get below needs the kind of body that belongs to its type; another kind would
    // throw std::bad_variant_access.
    switch (type) {
    case GM_HELLO:
        m_session.OnHello(*sender);
        break;
    case GM_WELCOME:
        m_session.OnWelcome(std::get<GmWelcome>(message.body));
        break;
    case GM_ANNOUNCE:
        m_session.OnAnnounce(*sender, std::get<GmAnnounce>(message.body));
        break;
    case GM_STATE_REPLY:
        m_session.OnStateReply(*sender, std::get<GmStateReply>(message.body));
        break;
    case GM_GAME_OVER:
        m_gameOver.OnGameOverMessage();
        break;
    case GM_NEXT_GAME:
        m_gameOver.OnNextGame(std::get<GmNewGame>(message.body));
        break;
    case GM_NEW_GAME:
        m_gameOver.OnNewGame(std::get<GmNewGame>(message.body));
        break;
    case GM_HIT:
        OnHit(*sender, std::get<GmHit>(message.body));
        break;
    default:
        break;
    }
}

// ---- The Game menu ----

void CGameApp::OnConnect()
{
    if (m_connected)
        return;
    if (SUCCEEDED(InitializePeer()))
        DoConnect();
}

void CGameApp::OnPause()
{
    bool paused = false;
    {
        std::lock_guard players(m_roster.Lock());
        if (!m_localPlayer)
            return;
        // Only the flag is read under the lock; SetPause runs after the lock is released and gets
        // the opposite state.
        paused = (m_localPlayer->tank.stateFlags & kTankPaused) != 0;
    }
    SetPause(!paused);
}

void CGameApp::OnShowInfo()
{
    m_gameOver.OnShowInfo();
}

void CGameApp::OnSendMessage()
{
    OpenSendMessageDialog();
}

void CGameApp::OnEndCurrentGame()
{
    bool host = false;
    {
        std::lock_guard players(m_roster.Lock());
        host = m_localPlayer && m_localPlayer->host;
    }
    // Only the host ends the game for everyone. The test repeats what the menu state already says,
    // since a command may still arrive.
    if (!host || !m_peer)
        return;
    const std::vector<std::uint8_t> message = BuildGameMessage<GM_GAME_OVER>();
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(message.size()), message.data()};
    DPNHANDLE handle = 0;
    // Nothing is changed here directly: without DPNSEND_NOLOOPBACK a DirectPlay send to the
    // all-players group also comes back to the sender, so the host's own copy ends its game
    // through OnGameMessage, as it does for the others.
    m_peer->SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
}

// Takes the roster lock, so the callers here release it first. Without a local player the command
// that ends the current game stays disabled.
void CGameApp::UpdateMenus()
{
    if (!m_window)
        return;
    bool host = false;
    {
        std::lock_guard players(m_roster.Lock());
        host = m_localPlayer && m_localPlayer->host;
    }
    m_window->EnableMenuCommand(ID_GAME_CONNECT, !m_connected);
    for (int id : {ID_GAME_DISCONNECT, ID_GAME_PAUSE, ID_GAME_SENDMESSAGE, ID_GAME_SHOWINFO})
        m_window->EnableMenuCommand(id, m_connected);
    m_window->EnableMenuCommand(ID_GAME_ENDCURRENTGAME, m_connected && host);
}
