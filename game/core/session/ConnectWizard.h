#pragma once

#include "core/shell/GameSettings.h"
#include "peer/DirectPlay8.h"
#include "win/HResult.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CLevelInfo;
class CConnectWizard;

// The game's sessions: searches find only these, hosting creates them.
inline constexpr GUID kTredlokApplicationGuid{
    0x7FA68501, 0x5CA1, 0x4017, {0xAE, 0x9D, 0x47, 0xB6, 0xC6, 0xD9, 0xA5, 0x62}};

// Outcomes of a wizard dialog besides an error (negative).
inline constexpr HRESULT kWizardForward = 0x01000001; // connected or hosting: the wizard is done
inline constexpr HRESULT kWizardBack = 0x01000002;    // back to the previous dialog
inline constexpr HRESULT kWizardQuit = 0x01000003;    // cancelled

inline constexpr std::size_t kWizardTextSize = 260; // every text buffer of the wizard, zero byte included
inline constexpr std::size_t kMaxPlayerNameChars = 32;
inline constexpr const char* kWizardMessageCaption = "Tredlok";

// The dialogs of connecting and chatting, shown by the program's window code and faked by tests.
// The wizard core holds the state, the list of found games and every call to the peer; the dialogs
// hold the controls and the message boxes.
class IConnectDialogs
{
  public:
    virtual ~IConnectDialogs() = default;

    // Runs Multiplayer Connect (10001) or Multiplayer Games (10002) modally and returns its result:
    // an error, kWizardForward, kWizardBack or kWizardQuit. Main thread.
    virtual HRESULT RunConnectDialog(CConnectWizard& wizard) = 0;
    virtual HRESULT RunGamesDialog(CConnectWizard& wizard) = 0;

    // The host search ended without the search button (the peer ended it). Called on the peer's
    // thread with no lock of the wizard held; must not wait for the main thread.
    virtual void PostSearchEnded() = 0;

    // Asks the user for the host to search or join: a name or address (empty: the local network)
    // and a port (0: the default ports). False when the user cancelled. Main thread.
    virtual bool AskForAddress(std::string& hostName, std::uint16_t& port) = 0;

    // Opens the modeless Send Message dialog (10008) unless it is open; its Send hands the typed
    // line to `send`, which is kept while the dialog is open. Main thread.
    virtual void OpenSendMessage(std::function<void(const char* text)> send) = 0;
};

// A service provider as the Connect dialog lists it.
struct WizardProvider
{
    std::string name;
    GUID guid;
};

// A listed game as the Games dialog shows it: the session it is, by instance, and its line.
struct WizardGameLine
{
    GUID instance;
    std::string text;
};

// The connect wizard: puts the game's peer into a session, by joining a game found on the network
// or by hosting a new one. One instance lives from start-up to shutdown; its peer is lent anew for
// every run. Main thread, except WizardMessageHandler, IsHost and SetHost (any thread).
class CConnectWizard
{
  public:
    using MillisecondClock = std::function<std::uint32_t()>;

    CConnectWizard(const char* title, const GUID& application);
    virtual ~CConnectWizard();
    CConnectWizard(const CConnectWizard&) = delete;
    CConnectWizard& operator=(const CConnectWizard&) = delete;

    // Lends the peer and the level header reader for the next run, and hooks the peer's addressing
    // prompt to the dialogs' AskForAddress.
    void Init(IDirectPlay8Peer* peer, CLevelInfo* levelInfo);
    // The window code's dialogs; must outlive the wizard's use of them.
    void SetDialogs(IConnectDialogs* dialogs) { m_dialogs = dialogs; }
    // Tests drive the clock that ages the list of found games.
    void SetMillisecondClock(MillisecondClock clock) { m_clock = std::move(clock); }

    // Runs the dialogs: Connect, then Games (Back returns to Connect). Returns the last dialog's
    // result; kWizardForward means the peer hosts or joined. Forgets the peer before it returns.
    HRESULT DoConnectWizard(bool startAtGamesDialog);
    void ReleaseAddresses();
    // Every peer event, on the peer's thread. Always S_OK.
    HRESULT WizardMessageHandler(void* userContext, DWORD messageType, void* message);

    void SetPlayerName(const char* name);
    void SetSessionName(const char* name);
    void SetLevelName(const char* name);
    void SetProvider(const char* name);
    const char* GetPlayerName() const { return m_playerName; }
    const char* GetSessionName() const { return m_sessionName; }
    const char* GetLevelName() const { return m_levelName; }
    const char* GetProvider() const { return m_providerName; }
    const char* GetTitle() const { return m_title; }
    void SetSettings(const GameSettings& settings) { m_settings = settings; }
    GameSettings GetSettings() const { return m_settings; }
    // Whether this peer hosts the session: set when it creates a game, cleared when it joins one,
    // and following host migration.
    bool IsHost() const { return m_host.load(); }
    void SetHost(bool host) { m_host.store(host); }
    IDirectPlay8Peer* Peer() const { return m_peer; }

    // --- Multiplayer Connect ---
    // The peer's service providers, in the peer's order.
    HRESULT EnumProviders(std::vector<WizardProvider>& out);
    // The line of `providers` to select: the one equal to the provider name, else 0; -1 when empty.
    int PreferredProviderIndex(const std::vector<WizardProvider>& providers) const;
    // OK: takes the typed name (cut to 32 characters) and the chosen provider. S_FALSE when the name
    // is empty (the dialog says so and stays); kWizardForward when done; otherwise an error that
    // ends the dialog, among them DPNERR_DOESNOTEXIST when no provider was chosen.
    HRESULT OnConnectOK(std::string_view typedName, const WizardProvider* provider);
    std::uint32_t ExpiryTimeMs() const { return m_expiryMs; }

    // --- Multiplayer Games ---
    bool IsSearching() const { return m_searching.load(); }
    // Starts the host search; on failure the search is off again and the error returned.
    HRESULT StartSearch();
    // Stops the search and cancels the running enumeration.
    void StopSearch();
    // Timer 1: drops games not heard of for longer than the expiry time.
    void ExpireGames();
    // Timer 1: when the list changed since the last call, clears the mark, fills `lines` with the
    // listed games and returns true.
    bool TakeGameList(std::vector<WizardGameLine>& lines);
    // Joins the listed game with this instance. S_FALSE when no such game is listed (any more);
    // S_OK when the connect runs (its end is seen by PollConnect); otherwise the error.
    HRESULT JoinGame(const GUID& instance);
    bool IsConnecting() const { return m_connecting; }
    // Timer 2: true once the connect has completed, with its result; connecting is then over.
    bool PollConnect(HRESULT& result);
    // Gives up the running connect, if any.
    void CancelConnect();
    // Hosts a session with the game name, the chosen level's player count and migration. The
    // search must have been stopped before.
    HRESULT HostGame();

    // --- Create Game ---
    // The typed level name with the level extension becomes the level name; true when its header
    // reads (a level for eight players). A name that leaves no room for the extension is refused.
    bool ReadTypedLevel(std::string_view typedLevel);
    // OK with a readable level: the level's player count is the session's limit; hosts migrate.
    void AcceptLevel();
    std::uint32_t MaxPlayers() const { return m_maxPlayers; }
    bool MigrateHost() const { return m_migrateHost; }

  private:
    struct GameNode
    {
        bool hasDesc = false;
        DPN_APPLICATION_DESC desc;
        std::unique_ptr<IDirectPlay8Address> hostAddress;
        std::unique_ptr<IDirectPlay8Address> deviceAddress;
        std::string text;
        std::uint32_t lastSeen = 0;
        bool valid = false;
    };

    HRESULT OnEnumHostsResponse(const DPNMSG_ENUM_HOSTS_RESPONSE& response);
    HRESULT SetLocalPlayerInfo();
    void FreeGameList();
    std::uint32_t NowMs() const;

    IDirectPlay8Peer* m_peer = nullptr;
    CLevelInfo* m_levelInfo = nullptr;
    IConnectDialogs* m_dialogs = nullptr;
    MillisecondClock m_clock;
    const GUID m_application;

    std::uint32_t m_maxPlayers = 0;
    char m_title[kWizardTextSize] = {};
    char m_providerName[kWizardTextSize] = {};
    char m_sessionName[kWizardTextSize] = {};
    char m_levelName[kWizardTextSize] = {};
    char m_playerName[kWizardTextSize] = {};
    GameSettings m_settings{};
    bool m_migrateHost = false;
    std::unique_ptr<IDirectPlay8Address> m_deviceAddress;
    std::unique_ptr<IDirectPlay8Address> m_hostAddress;
    std::uint32_t m_expiryMs = 0;
    std::atomic<bool> m_host{false};

    // The games found: guarded by the list lock on every thread, with the changed mark.
    mutable std::mutex m_listLock;
    std::list<GameNode> m_games;
    bool m_listChanged = false;
    std::atomic<bool> m_searching{false};
    std::atomic<DPNHANDLE> m_enumHandle{0};

    // The running connect; its completion is signalled by the peer's thread.
    bool m_connecting = false;
    DPNHANDLE m_connectHandle = 0;
    std::mutex m_connectLock;
    bool m_connectSignalled = false;
    HRESULT m_connectResult = S_OK;
};

// Makes a level name end with the level files' extension (".tredloklevel", compared byte for byte).
// False, leaving the buffer as it was, when the result would not fit `size` bytes with its zero byte.
bool AppendLevelExtensionTo(char* name, std::size_t size);

// Takes a typed level name (cut to fit, a zero byte ends it) with the level files' extension into
// `levelName` and reads that level's header into `levelInfo`; true when it reads. A name that leaves
// no room for the extension is refused and `levelName` is left as it was.
bool ReadTypedLevel(CLevelInfo* levelInfo, std::string_view typedLevel, char (&levelName)[kWizardTextSize]);

// Send of the Send Message dialog: the line as GM_TEXT in `colour` with the beep, to every player
// and back to this peer (not guaranteed), where the chat log shows it like everybody else's.
HRESULT SendChatLine(IDirectPlay8Peer& peer, const char* text, std::uint32_t colour);
