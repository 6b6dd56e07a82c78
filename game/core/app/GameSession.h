#pragma once

#include "core/players/Player.h"
#include "win/HResult.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CGameApp;
class CConnectWizard;
class CMessageCenter;
class IGameWindow;
struct DPNMSG_CREATE_PLAYER;
struct DPNMSG_DESTROY_PLAYER;
struct DPNMSG_HOST_MIGRATE;
struct DPNMSG_CONNECT_COMPLETE;
struct DPNMSG_RECEIVE;
struct ParsedGameMessage;
struct GmText;
struct GmWelcome;
struct GmAnnounce;
struct GmStateReply;

// The application's side of the peer session: the peer's events on its worker thread (players
// coming and going, the host changing, messages arriving), the hand-off of the messages the main
// thread acts on through the message centre, joining a game (hello, welcome, announce and the
// answers a newcomer waits for), and the senders of the game messages. It is a part of the
// application object, which owns it: the players, the world, the rules and the sounds it acts on
// are the application's, reached as the application's own members reach them. Main thread, except
// where a member says otherwise.
class CGameSession
{
  public:
    explicit CGameSession(CGameApp& app);
    ~CGameSession();
    CGameSession(const CGameSession&) = delete;
    CGameSession& operator=(const CGameSession&) = delete;

    // The message centre lives from the start-up to the shutdown, the wizard with the peer.
    void CreateMessageCenter(IGameWindow& window);
    void ReleaseMessageCenter();
    void CreateWizard(const char* title);
    void ReleaseWizard();
    CMessageCenter* MessageCenter() const { return m_messageCenter.get(); }
    CConnectWizard* ConnectWizard() const { return m_wizard.get(); }

    // Hands the peer this session's handler and the wizard the peer and the level list.
    HRESULT InitializePeer();
    // Leaving: the wizard's addresses go and the peer closes; the players it then reports gone are
    // not left behind.
    void ClosePeer();
    // The peer's events, on the peer's worker thread.
    HRESULT DirectPlayMessageHandler(std::uint32_t messageId, void* message);

    DPNID LocalDpnid() const { return m_localDpnid.load(); }
    DPNID HostDpnid() const { return m_hostDpnid.load(); }
    // True once after the host changed on the peer's thread: the menu follows on the main thread.
    bool TakeMenusStale() { return m_menusStale.exchange(false); }

    // The level named in the settings texts, said in the chat.
    HRESULT LoadCurrentLevel();
    // A line in the own chat, in `colour`, with the chat sound when `beep`: a GM_TEXT posted to the
    // own main window with the local record as sender. Any thread.
    void PostNotice(const char* text, COLORREF colour, bool beep);
    // The local player's colour, or the colour for no slot without a local record.
    COLORREF LocalColour();

    // The senders of the game messages the main thread sends on its own (main thread).
    void SendPosition(std::uint32_t flags);
    void SendState(std::uint32_t redrawPanel, std::uint32_t flags);
    void SendPlaySound(std::uint32_t sound, std::int32_t volume, std::int32_t buffer,
                       std::uint32_t playFlags);
    void SendStopSound(std::uint32_t sound, std::int32_t buffer);
    void SendResume(std::uint32_t gameOverState);
    // Any thread; the peer copies the message. Failures are not reported, as for every game message.
    void SendGameMessage(DPNID target, const std::vector<std::uint8_t>& message, std::uint32_t flags);
    using SendWatch =
        std::function<void(DPNID target, const std::vector<std::uint8_t>& message, std::uint32_t flags)>;
    void SetSendWatch(SendWatch watch) { m_sendWatch = std::move(watch); }

    // The game messages of joining and the chat, as the main window receives them.
    void OnTextMessage(const GmText& message);
    void OnHello(CPlayer& sender);
    void OnWelcome(const GmWelcome& message);
    void OnAnnounce(CPlayer& sender, const GmAnnounce& message);
    void OnStateReply(CPlayer& sender, const GmStateReply& message);

  private:
    HRESULT OnCreatePlayer(DPNMSG_CREATE_PLAYER& message);
    HRESULT OnDestroyPlayer(DPNMSG_DESTROY_PLAYER& message);
    HRESULT OnHostMigrate(DPNMSG_HOST_MIGRATE& message);
    void OnConnectComplete(const DPNMSG_CONNECT_COMPLETE& message);
    void OnReceive(const DPNMSG_RECEIVE& message);
    bool MaySend(const CPlayer& sender, std::uint16_t type) const;
    void ApplyAtOnce(CPlayer& sender, const ParsedGameMessage& message);
    // Under the players lock: spawns the local tank once every record of the roster is active.
    void SpawnWhenAllAnswered();
    void SendHelloToHost();
    void HoldForNewHost(const CPlayer& sender, std::span<const std::uint8_t> bytes);
    void ReplayHeldFor(DPNID newHost);

    CGameApp& m_app;
    std::unique_ptr<CMessageCenter> m_messageCenter;
    std::unique_ptr<CConnectWizard> m_wizard;
    // Tests see every game message as it goes out; empty: nobody watches.
    SendWatch m_sendWatch;
    std::atomic<DPNID> m_localDpnid{0};
    std::atomic<DPNID> m_hostDpnid{0};
    // The joiner's hello is out and no welcome has come yet: a host migration sends it again.
    std::atomic<bool> m_awaitingWelcome{false};
    // Set while this peer closes its session: the players it reports gone are not left behind.
    std::atomic<bool> m_closingPeer{false};
    // The host changed on the peer's thread; the menu follows on the main thread.
    std::atomic<bool> m_menusStale{false};
    // Hellos that reached this peer before it knew it hosts; under the players lock.
    std::vector<DPNID> m_heldHellos;
    // Host-only messages from a player who was not the host here yet. Peers notice a crashed host
    // seconds apart, so the new host's first messages can come before this peer elects it; they
    // are applied if it does, soon after. Under the players lock.
    struct HeldHostMessage
    {
        DPNID sender = 0;
        float since = 0.0f;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<HeldHostMessage> m_heldForNewHost;
};
