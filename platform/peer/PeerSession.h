#pragma once

// One initialisation of a peer: its sockets, its worker thread and the session it takes part in.
// A peer object makes a new one at every Initialize, so that a worker still finishing a handler
// call after Close never touches the next session.

#include "peer/AnswerThrottle.h"
#include "peer/DirectPlay8.h"
#include "peer/Wire.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <enet/enet.h>
#include <enet/time.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

class PeerSession : public std::enable_shared_from_this<PeerSession>
{
  public:
    using Clock = std::chrono::steady_clock;

    PeerSession(const void* owner, void* userContext, PFNDPNMESSAGEHANDLER handler);

    // The session whose handler call runs on this thread, if any: a handler still running after
    // Close reaches its own session through it.
    static PeerSession* Dispatching();
    const void* Owner() const { return m_owner; }
    ~PeerSession();

    HRESULT Start();
    HRESULT Close();
    // Waits until a worker that Close left to finish its handler call has ended; not on the worker.
    void WaitForWorker();
    bool WorkerEnded();

    HRESULT EnumHosts(const GUID& application, std::vector<ENetAddress> targets,
                      std::optional<ENetAddress> bind, const IDirectPlay8Address* device, DWORD count,
                      DWORD retryIntervalMs, DWORD timeoutMs, void* userContext, DPNHANDLE* handle);
    HRESULT SetLocalName(std::string name);
    HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* buffer, DWORD* bufferSize);
    HRESULT Host(const DPN_APPLICATION_DESC& desc, std::optional<ENetAddress> bind, void* playerContext);
    HRESULT Connect(const DPN_APPLICATION_DESC& desc, ENetAddress host, std::optional<ENetAddress> bind,
                    void* playerContext, void* asyncContext, DPNHANDLE* handle);
    HRESULT SendTo(DPNID target, peerwire::Bytes message, DWORD flags);
    HRESULT Cancel(DPNHANDLE handle, DWORD flags);
    bool IsClosed();

    // Called by ENet inside service, on the worker thread, for every datagram.
    int Intercept(ENetHost* host, ENetEvent* event);

  private:
    enum class Phase { Idle, Joining, Live, Terminated };

    // An ENet connection and what it is to this peer.
    struct Link
    {
        enum class Role {
            Prospect,   // host: connected, has not asked to join yet
            Joiner,     // host: the joiner being admitted
            Unverified, // a joiner's connection the host has not told us of (yet)
            Pending,    // a joiner's connection the host vouched for; not a player yet
            ToHost,     // joiner: the connection to the host
            ToMember,   // joiner: connection to a player, not accepted yet
            Accepted,   // joiner: connection to a player, accepted
            Player,
        };
        Role role = Role::Prospect;
        DPNID id = 0;
        std::string name;
        Clock::time_point since;
        Clock::time_point heard;           // when anything last came from it; never, until it connects
        std::deque<peerwire::Bytes> early; // messages from it before it is a player here
        // The last direct datagram's count, sent (kept here while the link has no route) and heard.
        std::uint32_t directSent = 0;
        std::optional<std::uint32_t> directHeard;
    };

    using Role = Link::Role;

    struct Player
    {
        Player() = default;
        Player(DPNID i, std::string n, ENetPeer* l = nullptr) : id(i), name(std::move(n)), link(l) {}
        DPNID id = 0;
        std::string name;
        // The direct connection; null for the local player and for one this peer has no connection
        // to, whose messages go through the host.
        ENetPeer* link = nullptr;
        // The players it last said it hears, and in which epoch; none until it says.
        std::optional<std::set<DPNID>> hears;
        std::uint32_t hearsEpoch = 0;
        // Where the host sees it: a late direct connection must come from there.
        std::uint32_t ip = 0;
        std::uint16_t port = 0;
    };

    struct Opening
    { // datagrams that open our home router's way back to a joiner
        ENetAddress to;
        DPNID from = 0;
        int remaining = 0;
        Clock::time_point next;
    };

    struct EnumHit
    {
        DPN_APPLICATION_DESC desc;
        IDirectPlay8Address sender;
        IDirectPlay8Address device;
        DWORD roundTripMs = 0;
    };

    // A received message's bytes: its own copy, or still in ENet's packet, which the worker keeps
    // until it has dispatched the message.
    struct Payload
    {
        Payload() = default;
        Payload(peerwire::Bytes bytes) : owned(std::move(bytes)) {}
        static Payload Borrow(peerwire::View bytes)
        {
            Payload p;
            p.borrowed = bytes;
            return p;
        }
        peerwire::View View() const { return borrowed.empty() ? peerwire::View(owned) : borrowed; }
        peerwire::Bytes owned;
        peerwire::View borrowed;
    };

    struct Event
    {
        DWORD type = 0;
        DPNID player = 0;
        DWORD reason = DPNDESTROYPLAYERREASON_NORMAL;
        HRESULT result = S_OK;
        DPNHANDLE handle = 0;
        void* context = nullptr; // completion's user context, or a new player's first context
        Payload data;
        std::shared_ptr<EnumHit> hit;
    };

    struct EnumOp
    {
        DPNHANDLE handle = 0;
        void* context = nullptr;
        GUID application;
        std::vector<ENetAddress> targets;
        std::uint32_t token = 0;
        DWORD remaining = 0; // queries still to send; INFINITE: no end
        DWORD intervalMs = 0;
        DWORD timeoutMs = 0;
        Clock::time_point nextSend;
        std::optional<Clock::time_point> endAt;
        IDirectPlay8Address device;
    };

    struct Joining
    {
        DPNHANDLE handle = 0;
        void* asyncContext = nullptr;
        void* playerContext = nullptr;
        GUID application;
        GUID instance;
        ENetPeer* hostLink = nullptr;
        bool accepted = false;
        bool readySent = false;
        Clock::time_point acceptedAt; // players not reached directly by then are reached through the host
        std::map<DPNID, std::string> names; // from the host's roster
    };

    struct HostJoin
    { // host: the join in progress
        ENetPeer* link = nullptr;
        DPNID id = 0;
        Clock::time_point started;
    };

    // The worker, its timers and the handler calls (PeerSession.cpp).
    void Run();
    void RunLoop(std::unique_lock<std::mutex>& lock);
    bool ServiceNetwork(std::unique_lock<std::mutex>& lock, bool searchReadable); // true: more to take
    void RunTimers(Clock::time_point now);
    int PollTimeoutMs(Clock::time_point now) const;
    void WatchSockets();
    void DestroyRetiredHosts();
    void Queue(Event e);
    DPNHANDLE NewHandle();
    void Wake();
    void DispatchOne(std::unique_lock<std::mutex>& lock);
    void Deliver(Event& e, void* playerContext);

    // Links: datagrams outside ENet, connecting, sending, what arrives on each (PeerLinks.cpp).
    void HandleEnetEvent(const ENetEvent& e);
    void OnConnect(ENetPeer* peer, std::uint32_t data);
    void OnReceive(ENetPeer* peer, std::uint8_t channel, peerwire::View packet);
    void OnDisconnect(ENetPeer* peer, std::uint32_t code);
    void OnQuery(ENetHost* host, peerwire::View datagram);
    void OnResponse(peerwire::View datagram);
    int OnDirect(ENetHost* host, ENetEvent* event, peerwire::View datagram);
    void AppData(ENetPeer* peer, Link& link, peerwire::View message);
    ENetHost* BindSessionHost(std::optional<ENetAddress> bind);
    HRESULT OpenSessionSocket(std::optional<ENetAddress> bind);
    ENetPeer* Dial(const ENetAddress& to, std::uint32_t data, Link::Role role, DPNID id);
    void Send(ENetPeer* peer, const peerwire::Bytes& packet, bool reliable = true);
    void Send(ENetPeer* peer, ENetPacket* packet);
    void Drop(ENetPeer* peer, std::uint32_t code);
    void DropAllLinks();
    void RetireSessionHost();

    // Joining, on the host, the joiner and the other players (PeerJoin.cpp).
    void OnJoinRequest(ENetPeer* peer, Link& link, peerwire::View packet);
    void AbortHostJoin(ENetPeer* peer, HRESULT refuse);
    void OnIntroduced(peerwire::View packet);
    void OnJoinReady(ENetPeer* peer);
    void OnJoinAccept(Link& link, peerwire::View packet);
    void SendReadyWhenAccepted();
    void OnAdmitted(peerwire::View packet);
    void FailJoin(HRESULT result);
    void OnPending(peerwire::View packet);
    void OnPlayerJoined(peerwire::View packet);
    void OnPendingAbort(peerwire::View packet);
    void AdmitLink(ENetPeer* peer, Link& link);

    // Membership: who hears whom, the host's removals, relaying, migration, losing the session
    // (PeerMembership.cpp).
    bool Hears(DPNID id, Clock::time_point now) const;
    bool Hears(const Player& p, Clock::time_point now) const;
    std::vector<DPNID> HeardList(Clock::time_point now) const;
    bool HeardUnchanged(Clock::time_point now) const;
    bool Direct(const Player& p, Clock::time_point now) const;
    bool Quorum(const std::set<DPNID>& side) const;
    void RunMembership(Clock::time_point now);
    void SendHeard(Clock::time_point now);
    void HostRemovesQuiet(Clock::time_point now);
    void Elect(Clock::time_point now);
    void BecomeHost(const std::set<DPNID>& side);
    void GoOnWithout(const std::vector<DPNID>& gone);
    void OnHeard(Link& link, peerwire::View packet);
    void OnRemove(peerwire::View packet);
    void OnMigrate(Link& link, peerwire::View packet);
    void OnRelay(Link& link, std::uint8_t channel, peerwire::View packet);
    void OnRelayed(peerwire::View packet);
    void RemovePlayers(const std::vector<DPNID>& ids, DWORD reason);
    void Depart(const std::vector<DPNID>& ids, DWORD reason, std::uint32_t dropCode);
    void ResetElection();
    void SendOpenings(Clock::time_point now);
    void SendApp(const Player& p, const peerwire::Bytes& message, ENetPacket* packet, Clock::time_point now);
    struct DirectBatch;
    HRESULT SendThroughLinks(DPNID target, peerwire::Bytes& message, DWORD flags, const DirectBatch& skip);
    void RefreshRoutes(Clock::time_point now);
    void KeepRouteCounts();
    void ClearRoutes();
    void Terminate();

    bool IsHost() const { return m_phase == Phase::Live && m_hostId == m_localId; }
    bool FromHost(const Link& link) const { return link.role == Link::Role::Player && link.id == m_hostId; }

    const void* const m_owner;
    void* const m_userContext;
    const PFNDPNMESSAGEHANDLER m_handler;

    std::mutex m_lock;
    std::thread m_worker;
    std::thread::id m_workerId;
    bool m_workerEnded = false;
    std::condition_variable m_workerExit;
    int m_wakeFd = -1;
    // What the worker waits on: the wake, the session's socket and the search socket.
    static constexpr std::uint32_t kWakeSource = 0, kSessionSource = 1, kSearchSource = 2;
    int m_pollFd = -1;
    ENetHost* m_watched[2] = {};
    int m_watchedFd[2] = {-1, -1};
    bool m_watchStale = true;
    bool m_closed = false;
    bool m_inHandler = false;
    DWORD m_inHandlerType = 0;
    DPNID m_inHandlerPlayer = 0;

    ENetHost* m_sessionHost = nullptr;
    // The session socket's own descriptor for direct datagrams, which a sender uses after it let go
    // of the lock; it stays open until the last such sender is done with it.
    struct DirectSocket
    {
        explicit DirectSocket(int f) : fd(f) {}
        DirectSocket(const DirectSocket&) = delete;
        DirectSocket& operator=(const DirectSocket&) = delete;
        ~DirectSocket();
        const int fd;
    };
    std::shared_ptr<const DirectSocket> m_directSocket;
    // Held by a sender from the moment it numbers its datagrams until they are out, so that the
    // numbers go out in order; never taken with m_lock or m_routesLock held.
    std::mutex m_sendOrder;

    // The players reached directly, as the worker last judged them, so that a message that need
    // not arrive goes to them without the sender waiting for m_lock, which the worker holds while
    // it services the links. Brought up to date before the handler hears of any change to the
    // session and at every timer step.
    struct Route
    {
        DPNID id = 0;
        ENetPeer* link = nullptr; // which link it is, looked at only under m_lock
        sockaddr_in to{};
        std::uint32_t connection = 0; // the link's ENet connect id, by which the receiver knows it
        std::uint32_t mtu = 0;
        std::uint32_t sent = 0; // the last datagram's count
    };
    struct Routes
    {
        bool live = false;
        std::vector<Route> direct; // in the order of the players' ids
        std::size_t others = 0;    // remote players reached only through ENet or the host
        std::shared_ptr<const DirectSocket> socket;
    };
    // Taken last: with m_lock or m_sendOrder held, and neither is taken while it is held.
    std::mutex m_routesLock;
    Routes m_routes;
    std::vector<Route> m_nextRoutes; // the worker's scratch, so that a refresh allocates nothing
    bool m_routesStale = true;
    bool m_eventIsDirect = false; // the event ENet's service returned came from a direct datagram
    bool m_unflushed = false;     // something is queued on the session's links that ENet has not sent
    ENetHost* m_enumHost = nullptr;
    std::vector<ENetHost*> m_retired;
    std::unordered_map<ENetPeer*, Link> m_links;

    Phase m_phase = Phase::Idle;
    DPN_APPLICATION_DESC m_desc;
    std::string m_localName;
    DPNID m_localId = 0;
    DPNID m_hostId = 0;
    DPNID m_nextId = 1;
    std::map<DPNID, Player> m_players;                 // the session as the network stands
    std::map<DPNID, Player> m_departed;                // gone, but the handler has not been told yet
    std::map<DPNID, void*> m_announced;                // the players the handler was told of, with contexts
    std::map<DPNID, peerwire::RosterEntry> m_expected; // joiners the host told us of
    std::optional<Joining> m_joining;
    std::map<ENetPeer*, HostJoin> m_hostJoins; // host: the joins in progress

    // Membership. The epoch counts host changes, so that a word of an earlier host is not taken
    // for one of the current.
    std::uint32_t m_epoch = 0;
    Clock::time_point m_nextHeard;
    std::vector<DPNID> m_lastHeard;                // as last told to the others, by id
    std::optional<Clock::time_point> m_quietSince; // host: since when some player is silent
    std::optional<Clock::time_point> m_hostLostSince;
    DPNID m_awaitFrom = 0; // the player we expect to take over
    Clock::time_point m_awaitUntil;
    std::vector<Opening> m_openings;

    Clock::time_point m_nextTimers;
    std::vector<EnumOp> m_enums;
    AnswerThrottle m_answers;
    DPNHANDLE m_nextHandle = 1;
    std::deque<Event> m_events;
};
