#pragma once

#include "core/app/GameOverFlow.h"
#include "core/app/GameSession.h"
#include "core/app/Render.h"
#include "core/app/Sound.h"
#include "core/play/Animation.h"
#include "core/play/Collision.h"
#include "core/play/LocalTank.h"
#include "core/play/Missile.h"
#include "core/players/Player.h"
#include "core/shell/GameSettings.h"
#include "core/shell/GameWindow.h"
#include "core/shell/SettingsStore.h"
#include "win/HResult.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPlayerColors;
class CScreen;
class CSoundDevice;
class CSoundEffect;
class CLevelInfo;
class CWorld;
class Keyboard;
class IDirectPlay8Peer;
class IConnectDialogs;
class IGameOverDialog;
class IShowInfoDialog;

namespace display {
class Surface;
}

// The steps of the start-up, in their order; the name of the one that failed is what a failed
// start-up reports.
enum class InitStep {
    None,
    Window,
    Display,
    Keyboard,
    Sound,
    LoadSounds,
    LoadLogos,
    DirectPlay,
    ChatSurface,
    ViewSurfaces,
    TankPictures,
    Missiles,
    Masks,
    Animations,
};
const char* InitStepName(InitStep step);

// The game's one application object: it owns every object and device of the game from start-up to
// shutdown, and the main window's handlers are its members. Its concerns are grouped below in the
// same order in the public interface and in the state: the start-up, the settings, the window's
// handlers and the Game menu, connecting, the session, the players and the level, the frame, the
// sounds, the play, and the end of a game. The session's message handling and the game-over flow
// are classes of their own that it owns and forwards to; the window and the tests call them by the
// names below. Main thread only, except where a member says otherwise.
class CGameApp
{
  public:
    // ---- Start-up and shutdown (GameApp.cpp) ----

    // Default rules, then the registry.
    CGameApp();
    ~CGameApp();
    CGameApp(const CGameApp&) = delete;
    CGameApp& operator=(const CGameApp&) = delete;

    // The one instance while it lives; the peer's handler and the dialogs reach it through this.
    static CGameApp* Instance();

    // Takes the window (which must outlive the application object), sets its title and menu, starts
    // the timer and runs InitGame.
    HRESULT CreateMainWindow(IGameWindow& window);
    HRESULT InitGame();
    bool IsInitializing() const { return m_initializing; }
    // The step InitGame stopped at, InitStep::None when it did not fail.
    InitStep FailedInitStep() const { return m_failedStep; }
    // What the failed step could not do, naming the file it could not load.
    std::string FailedInitText() const;
    // Releases everything, in the order that keeps the peer's threads away from what goes.
    HRESULT Shutdown();

    IGameWindow* Window() const { return m_window; }
    const char* Title() const { return m_title; }
    void SetTitle(const char* title);
    Keyboard* GetKeyboard() const { return m_keyboard.get(); }
    // The seconds the last idle pass covered.
    float Dt() const { return m_dt; }

    // ---- Settings (GameApp.cpp) ----

    // The registry (Quillmoor/Tredlok): the four texts and the preferred rules.
    HRESULT LoadSettings();
    HRESULT SaveSettings();
    const SettingsTexts& Texts() const { return m_texts; }
    SettingsTexts& Texts() { return m_texts; }
    // The rules of the game in progress, and those this player offers when it hosts.
    GameSettings& CurrentSettings() { return m_currentSettings; }
    GameSettings& PreferredSettings() { return m_preferredSettings; }

    // ---- The main window's handlers and the Game menu (GameApp.cpp) ----

    void OnIdle(); // one idle pass; the window runs it only when no modal dialog runs
    // Seconds from the start of the last idle pass until the next one has something to do: a
    // send, a frame, an animation frame, a turn or step of the tank or a missile, a timer of the
    // rules, the clock or a countdown. 0 when it is due at once: a key changed, or the pass retries
    // something on every run. Running the pass earlier changes nothing; the window sleeps until
    // then, or until input or a posted message comes. kNothingDue when nothing is.
    float NextIdleDue();
    static constexpr float kNothingDue = 3600.0f;
    void OnCommand(int id); // a menu command or accelerator
    void OnDestroy();       // the window is going: the loop ends
    void OnLButtonDblClk(int x, int y);
    int OnGetPlayerCount() const { return m_roster.PlayerCount(); }
    // A posted game message, handed to the part of the game it concerns; the window releases the
    // sender's reference afterwards.
    void OnGameMessage(std::uint16_t type, std::uint32_t ringSlot, CPlayer* sender);

    // Modal dialogs run their own loop: no idle pass while one is open. Every modal exec of the game
    // is wrapped in a CModalScope.
    bool InModalDialog() const { return m_modalDepth > 0; }
    class CModalScope
    {
      public:
        explicit CModalScope(CGameApp& app) : m_app(app) { ++m_app.m_modalDepth; }
        ~CModalScope() { --m_app.m_modalDepth; }
        CModalScope(const CModalScope&) = delete;
        CModalScope& operator=(const CModalScope&) = delete;

      private:
        CGameApp& m_app;
    };

    // The Game menu's commands.
    void OnConnect();
    void OnDisconnect();
    void OnPause();
    void OnSendMessage();
    void OnEndCurrentGame();
    void OnShowInfo();
    void UpdateMenus();

    // ---- Connecting and leaving (GameApp.cpp, GameAppConnect.cpp) ----

    // The window code's wizard dialogs, addressing prompt and Send Message dialog (given to the
    // wizard too); they must outlive their use. Without them Connect ends at once, not connected,
    // and Send Message opens nothing.
    void SetConnectDialogs(IConnectDialogs* dialogs);
    HRESULT DoConnect();
    // The heart of DoConnect: hands the wizard the four names and the preferred rules, runs it as a
    // modal dialog, and takes the names back when it connected and the rules back in every case.
    // True when the wizard connected or hosts.
    bool RunConnectWizard();
    void Disconnect();
    // OnSendMessage's body: opens the Send Message dialog unless it is open. Its Send goes out as
    // GM_TEXT in the local player's colour.
    void OpenSendMessageDialog();
    HRESULT SendChatText(const char* text);

    bool IsConnected() const { return m_connected; }
    bool JoinFailed() const { return m_joinFailed; }
    // DPNERR_CONNECTIONLOST once the peer reported the session gone.
    HRESULT SessionLostCode() const { return m_sessionLostCode; }

    // ---- The session (GameSession.cpp) ----

    IDirectPlay8Peer* Peer() const { return m_peer.get(); }
    HRESULT InitializePeer() { return m_session.InitializePeer(); }
    // The peer's events, on the peer's worker thread.
    HRESULT DirectPlayMessageHandler(std::uint32_t messageId, void* message)
    {
        return m_session.DirectPlayMessageHandler(messageId, message);
    }
    HRESULT LoadCurrentLevel() { return m_session.LoadCurrentLevel(); }
    CMessageCenter* MessageCenter() const { return m_session.MessageCenter(); }
    CConnectWizard* ConnectWizard() const { return m_session.ConnectWizard(); }
    DPNID LocalDpnid() const { return m_session.LocalDpnid(); }
    DPNID HostDpnid() const { return m_session.HostDpnid(); }

    // A line in the own chat, in `colour`, with the chat sound when `beep`. Any thread.
    void PostNotice(const char* text, COLORREF colour, bool beep)
    {
        m_session.PostNotice(text, colour, beep);
    }
    // The local player's colour, or the colour for no slot without a local record.
    COLORREF LocalColour() { return m_session.LocalColour(); }

    // The senders of the game messages the main thread sends on its own (main thread).
    void SendPosition(std::uint32_t flags = 0) { m_session.SendPosition(flags); }
    void SendState(std::uint32_t redrawPanel, std::uint32_t flags = 0)
    {
        m_session.SendState(redrawPanel, flags);
    }
    void SendPlaySound(std::uint32_t sound, std::int32_t volume, std::int32_t buffer, std::uint32_t playFlags)
    {
        m_session.SendPlaySound(sound, volume, buffer, playFlags);
    }
    void SendStopSound(std::uint32_t sound, std::int32_t buffer) { m_session.SendStopSound(sound, buffer); }
    void SendResume(std::uint32_t gameOverState) { m_session.SendResume(gameOverState); }
    // Any thread; the peer copies the message. Failures are not reported, as for every game message.
    void SendGameMessage(DPNID target, const std::vector<std::uint8_t>& message, std::uint32_t flags)
    {
        m_session.SendGameMessage(target, message, flags);
    }
    // Tests see every game message as it goes out; empty: nobody watches.
    using SendWatch = CGameSession::SendWatch;
    void SetSendWatch(SendWatch watch) { m_session.SetSendWatch(std::move(watch)); }

    // ---- The players, the level and the game in progress ----

    CPlayerRoster& Roster() { return m_roster; }
    CPlayer* LocalPlayer() const { return m_localPlayer; }
    CPlayerColors* PlayerColors() const { return m_colors.get(); }
    CWorld* World() const { return m_world.get(); }
    CLevelInfo* LevelInfo() const { return m_levelInfo.get(); }

    // 0 while a game is played, else the game-over screen's.
    std::uint32_t GameOverState() const { return m_gameOverState; }
    float GameStartTime() const { return m_gameStartTime; }
    float GameEndTime() const { return m_gameEndTime; }
    bool ScoresChanged() const { return m_scoresChanged; }
    void SetScoresChanged() { m_scoresChanged = true; }

    // ---- The frame (Render.cpp); a frame draws what changed since the one before ----

    HRESULT RenderFrame();
    // CPU time spent in RenderFrame and in showing its frames, for the figures.
    double FrameSeconds() const { return m_frameSeconds; }
    void AddFrameSeconds(double seconds) { m_frameSeconds += seconds; }
    HRESULT DrawLogos();
    HRESULT DrawPlayfieldFrame();
    HRESULT DrawScorePanel();
    HRESULT DrawTankList();
    HRESULT DrawMissileList();
    HRESULT DrawAnimationList();
    HRESULT DrawSplashAnimations();
    HRESULT DrawGameOverOverlay();
    void SetupLogos();
    HRESULT LoadLogos();

    CScreen* Screen() const { return m_screen.get(); }
    const Sprite& Logo(int index) const { return m_logos[static_cast<std::size_t>(index)]; }
    display::Surface* ScorePanelSurface() const { return m_scorePanel.get(); }
    CAnimationList& Animations() { return m_animations; }
    void SetLogoRedraw() { m_logoRedraw = true; }
    void SetScorePanelRedraw() { m_scorePanelRedraw = true; }
    bool LogoRedraw() const { return m_logoRedraw; }
    bool ScorePanelRedraw() const { return m_scorePanelRedraw; }

    // ---- Sounds (Sound.cpp); they may be played from any thread once loaded ----

    HRESULT LoadSounds();
    void StopAllSounds();
    CSoundEffect* GetSound(int index) const; // null outside 0..6 or when not loaded

    // ---- Play: the local tank, collision, missiles, hits, victory and the clock (GameAppPlay.cpp,
    // GameAppHits.cpp) ----

    // One tick of the local tank; S_OK on every path.
    HRESULT UpdateLocalPlayer();
    void PollKeyboard();
    // Puts the local tank on the first free drop zone from its spawn point (a random one when it
    // has none) and centres the view on it; false, and the tank unmoved, when every zone is taken.
    bool Respawn();
    void SetPause(bool on);
    void UpdateView();
    // The world's tank test against the roster and the level, under the players lock.
    bool TankCollides(int x, int y, std::uint32_t direction, std::uint32_t trackFrame);
    // The drop-zone generator (std::rand unless a test gives its own; empty restores it).
    void SetRandomSource(std::function<int()> random);

    // Moves the missiles one tick; true on the tick in which the fire key went down.
    bool UpdateMissiles();
    void FireMissile(const TankData& tank);
    // Any thread: a received GM_MISSILE (own false) and GM_MISSILE_GONE; the position is brought
    // into the level.
    void AddMissile(std::int32_t x, std::int32_t y, std::uint32_t direction, std::uint32_t stepPhase,
                    std::int32_t ownerSlot, bool own, std::uint32_t id);
    void RemoveMissileById(std::int32_t ownerSlot, std::uint32_t id);
    // At game over and disconnect; announces the own missiles gone.
    void RemoveAllMissiles();
    CMissileList& Missiles() { return m_missiles; }
    CLocalTank& LocalTank() { return m_localTank; }

    // A GM_HIT from `shooter` as the main window receives it, on every peer.
    void OnHit(CPlayer& shooter, const GmHit& hit);
    void CheckVictory();
    void UpdateClock();
    // NextIdleDue's part for the play: the position send, the local tank, its timers, the
    // missiles, the clock and the victory test; never later than `due`.
    float PlayDue(float due);

    // ---- The end of a game (GameOverFlow.cpp) ----

    // The two modeless dialogs, given by the window's side once the game has started; null takes
    // them back (before they go).
    void SetGameDialogs(IGameOverDialog* gameOver, IShowInfoDialog* showInfo)
    {
        m_gameOver.SetGameDialogs(gameOver, showInfo);
    }
    float GameOverCountdown() const { return m_gameOver.GameOverCountdown(); }

  private:
    // The session's handling and the game-over flow act on the players, the world, the rules and
    // the devices below as the application's own bodies do; they are parts of it, split out to be
    // read and owned as concepts of their own, not layers behind an interface.
    friend class CGameSession;
    friend class CGameOverFlow;
    class CMissileEvents;
    friend class CMissileEvents;
    // Hooks the missile list's announcement of own missiles that leave it.
    struct CMissileGone
    {
        explicit CMissileGone(CGameApp& app);
    };

    // Start-up and shutdown.
    HRESULT InitDisplay();
    HRESULT InitKeyboard();
    HRESULT InitSound();
    HRESULT InitDirectPlay();
    void ShutdownDirectPlay();
    void ShutdownKeyboard();

    // The play's helpers.
    LevelSize CurrentLevelSize() const;
    void PlaySound(int index, std::int32_t volume);
    void StartSmallExplosion(int x, int y, std::int32_t volume);
    void StartBigExplosion(int x, int y, std::int32_t volume);
    bool ConnectTimeout(CPlayer& local, float dt);
    void UpdateEngineSound(const CPlayer& local, bool moving);
    bool MissileHitsTanks(const Missile& missile);

    // The state, by concern as above. The members are destroyed from the last up: the parts that
    // use the players, the world and the screen go before them, and the peer, whose threads play
    // sounds, before the sounds.

    // The run of the program.
    char m_title[260] = {};
    IGameWindow* m_window = nullptr;
    bool m_initializing = true;
    InitStep m_failedStep = InitStep::None;
    float m_dt = 0.0f;
    std::uint32_t m_keyChangesSeen = 0; // the keyboard's change count at the last idle pass
    int m_modalDepth = 0;

    // Settings.
    SettingsTexts m_texts;
    GameSettings m_preferredSettings{};
    GameSettings m_currentSettings{};

    // Devices.
    std::unique_ptr<Keyboard> m_keyboard;
    std::unique_ptr<CSoundDevice> m_soundDevice;
    std::array<std::unique_ptr<CSoundEffect>, kSoundCount> m_sounds;
    std::unique_ptr<IDirectPlay8Peer> m_peer;

    // The players and the level.
    CPlayerRoster m_roster; // its lock is the players lock
    CPlayer* m_localPlayer = nullptr;
    std::unique_ptr<CPlayerColors> m_colors;
    std::unique_ptr<CWorld> m_world;
    std::unique_ptr<CLevelInfo> m_levelInfo;

    // The game in progress.
    bool m_connected = false;
    bool m_joinFailed = false;
    HRESULT m_sessionLostCode = S_OK;
    std::uint32_t m_gameOverState = 0;
    float m_gameStartTime = 0.0f;
    float m_gameEndTime = 0.0f;
    float m_clockTimer = 0.0f;
    bool m_scoresChanged = false;

    // The frame.
    std::unique_ptr<CScreen> m_screen;
    float m_renderTimer = 0.0f;
    CAnimationList m_animations; // its lock is the animations lock
    std::array<Sprite, kLogoCount> m_logos;
    std::unique_ptr<display::Surface> m_scorePanel;
    bool m_logoRedraw = false;
    int m_playfieldFrameShown = -1; // the frame around the view: -1 none, 0 without a level, 1 with
    bool m_overlayShown = false;    // the last frame showed the game-over text
    double m_frameSeconds = 0.0;
    HRESULT DrawFrame();
    bool m_scorePanelRedraw = false;

    // Connecting and the session.
    IConnectDialogs* m_connectDialogs = nullptr;
    CGameSession m_session{*this};

    // The play.
    float m_positionTimer = 0.0f;
    std::uint32_t m_nextMissileId = 1;
    CLocalTank m_localTank;
    CMissileList m_missiles;
    CMissileGone m_missileGone{*this};
    CWallIndex m_wallIndex;
    std::function<int()> m_random = std::rand;

    // The end of a game.
    CGameOverFlow m_gameOver{*this};
};

// The program's FileVersion text, shown on both logos. Set once by the program entry.
void SetFileVersion(std::string version);
const std::string& FileVersion();
