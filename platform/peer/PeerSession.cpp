#include "peer/PeerSession.h"

#include "peer/PeerTiming.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace peerwire;
using namespace peertiming;

namespace {

// A join is timed from its request; joins run side by side, so one that stalls holds nobody up.
constexpr auto kJoinTimeout = std::chrono::seconds(10);
constexpr std::size_t kMaxJoinsAtOnce = 32;
// A connection that has said nothing of use by then is dropped, so that bare connections cannot
// hold the slots; and one address may hold only a few unfinished connections at a time.
constexpr auto kUnverifiedLife = std::chrono::seconds(2);
constexpr std::size_t kMaxUnfinishedPerAddress = 4;
constexpr int kHousekeepingMs = 10;
constexpr int kTimerStepMs = 5;
constexpr std::size_t kMaxEarlyMessages = 1024;
constexpr std::size_t kPeerSlots = 64;
constexpr std::size_t kChannels = 2; // 0 reliable and ordered, 1 unreliable
constexpr std::uint16_t kBindSpan = 256;

thread_local PeerSession* t_servicing = nullptr;
thread_local PeerSession* t_dispatching = nullptr;

int InterceptThunk(ENetHost* host, ENetEvent*)
{
    return t_servicing ? t_servicing->Intercept(host) : 0;
}

std::uint32_t NowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::mt19937_64& Random()
{
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

GUID NewGuid()
{
    GUID g;
    std::uint64_t a = Random()(), b = Random()();
    g.Data1 = static_cast<std::uint32_t>(a);
    g.Data2 = static_cast<std::uint16_t>(a >> 32);
    g.Data3 = static_cast<std::uint16_t>(a >> 48);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
    return g;
}

void Tune(ENetPeer* peer)
{
    enet_peer_timeout(peer, kEnetTimeoutLimit, kEnetTimeoutMinimumMs, kEnetTimeoutMaximumMs);
    enet_peer_ping_interval(peer, kPingIntervalMs);
}

bool SameAddress(const ENetAddress& a, std::uint32_t ip, std::uint16_t port)
{
    return a.host == ip && a.port == port;
}

std::string IpText(const ENetAddress& a)
{
    char text[64] = {};
    if (enet_address_get_host_ip(&a, text, sizeof text) != 0)
        return {};
    return text;
}

} // namespace

PeerSession::PeerSession(const void* owner, void* userContext, PFNDPNMESSAGEHANDLER handler)
    : m_owner(owner), m_userContext(userContext), m_handler(std::move(handler))
{
}

PeerSession* PeerSession::Dispatching()
{
    return t_dispatching;
}

PeerSession::~PeerSession()
{
    for (ENetHost* h : {m_sessionHost, m_enumHost})
        if (h)
            enet_host_destroy(h);
    m_sessionHost = m_enumHost = nullptr;
    DestroyRetiredHosts();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

HRESULT PeerSession::Start()
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        return DPNERR_GENERIC;
    try {
        std::lock_guard guard(m_lock);
        m_worker = std::thread([self = shared_from_this()] { self->Run(); });
        m_workerId = m_worker.get_id();
    } catch (...) {
        return DPNERR_OUTOFMEMORY;
    }
    return S_OK;
}

void PeerSession::WaitForWorker()
{
    std::unique_lock lock(m_lock);
    if (std::this_thread::get_id() == m_workerId)
        return;
    m_workerExit.wait(lock, [this] { return m_workerEnded; });
}

bool PeerSession::WorkerEnded()
{
    std::lock_guard guard(m_lock);
    return m_workerEnded;
}

bool PeerSession::IsClosed()
{
    std::lock_guard guard(m_lock);
    return m_closed;
}

void PeerSession::Wake()
{
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

DPNHANDLE PeerSession::NewHandle()
{
    DPNHANDLE h = m_nextHandle++;
    if (m_nextHandle == 0)
        m_nextHandle = 1;
    return h;
}

void PeerSession::Queue(Event e)
{
    m_events.push_back(std::move(e));
}

// ---------------------------------------------------------------------------------------------
// The worker and the handler calls.

void PeerSession::Run()
{
    std::unique_lock lock(m_lock);
    RunLoop(lock);
    m_workerEnded = true;
    m_workerExit.notify_all();
}

void PeerSession::RunLoop(std::unique_lock<std::mutex>& lock)
{
    while (!m_closed) {
        ServiceNetwork();
        // Everything received goes to the handler before the next look at the network.
        while (!m_events.empty() && !m_closed)
            DispatchOne(lock);
        if (m_closed)
            break;
        pollfd fds[3] = {{m_wakeFd, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t n = 1;
        for (ENetHost* h : {m_sessionHost, m_enumHost})
            if (h)
                fds[n++].fd = h->socket;
        int timeout = PollTimeoutMs(Clock::now());
        lock.unlock();
        ::poll(fds, n, timeout);
        if (fds[0].revents & POLLIN) {
            std::uint64_t drained = 0;
            [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &drained, sizeof drained);
        }
        lock.lock();
    }
}

void PeerSession::DispatchOne(std::unique_lock<std::mutex>& lock)
{
    Event e = std::move(m_events.front());
    m_events.pop_front();
    void* context = nullptr;
    switch (e.type) {
    case DPN_MSGID_CREATE_PLAYER:
        context = e.context;
        break;
    case DPN_MSGID_DESTROY_PLAYER:
    case DPN_MSGID_RECEIVE:
    case DPN_MSGID_HOST_MIGRATE: {
        auto it = m_announced.find(e.player);
        if (it == m_announced.end())
            return; // the handler never heard of it
        context = it->second;
        if (e.type == DPN_MSGID_DESTROY_PLAYER) {
            m_announced.erase(it);
            m_departed.erase(e.player);
        }
        break;
    }
    default:
        break;
    }
    m_inHandler = true;
    m_inHandlerType = e.type;
    m_inHandlerPlayer = e.player;
    lock.unlock();
    Deliver(e, context);
    lock.lock();
    m_inHandler = false;
    if (e.type != DPN_MSGID_CREATE_PLAYER)
        return;
    if (!m_closed) {
        m_announced[e.player] = e.context;
        return;
    }
    // Close ran while the handler was creating this player, so it could not report its end.
    lock.unlock();
    Event gone;
    gone.type = DPN_MSGID_DESTROY_PLAYER;
    gone.player = e.player;
    Deliver(gone, e.context);
    lock.lock();
}

// Builds the event structure and calls the handler. For CREATE_PLAYER the context the handler set
// is handed back in e.context.
void PeerSession::Deliver(Event& e, void* playerContext)
{
    PeerSession* outer = t_dispatching;
    t_dispatching = this;
    switch (e.type) {
    case DPN_MSGID_CREATE_PLAYER: {
        DPNMSG_CREATE_PLAYER m{e.player, playerContext};
        m_handler(m_userContext, e.type, &m);
        e.context = m.pvPlayerContext;
        break;
    }
    case DPN_MSGID_DESTROY_PLAYER: {
        DPNMSG_DESTROY_PLAYER m{e.player, playerContext, e.reason};
        m_handler(m_userContext, e.type, &m);
        break;
    }
    case DPN_MSGID_HOST_MIGRATE: {
        DPNMSG_HOST_MIGRATE m{e.player, playerContext};
        m_handler(m_userContext, e.type, &m);
        break;
    }
    case DPN_MSGID_RECEIVE: {
        DPNMSG_RECEIVE m{e.player, playerContext, e.data.data(), static_cast<DWORD>(e.data.size())};
        m_handler(m_userContext, e.type, &m);
        break;
    }
    case DPN_MSGID_TERMINATE_SESSION: {
        DPNMSG_TERMINATE_SESSION m{e.result};
        m_handler(m_userContext, e.type, &m);
        break;
    }
    case DPN_MSGID_CONNECT_COMPLETE: {
        DPNMSG_CONNECT_COMPLETE m{e.handle, e.context, e.result};
        m_handler(m_userContext, e.type, &m);
        break;
    }
    case DPN_MSGID_ASYNC_OP_COMPLETE: {
        DPNMSG_ASYNC_OP_COMPLETE m{e.handle, e.context, e.result};
        m_handler(m_userContext, e.type, &m);
        break;
    }
    case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        DPNMSG_ENUM_HOSTS_RESPONSE m{&e.hit->desc, &e.hit->sender, &e.hit->device, e.hit->roundTripMs,
                                     e.context};
        m_handler(m_userContext, e.type, &m);
        break;
    }
    default:
        break;
    }
    t_dispatching = outer;
}

HRESULT PeerSession::Close()
{
    std::unique_lock lock(m_lock);
    if (m_closed)
        return DPNERR_UNINITIALIZED;
    m_closed = true;

    // Operations still running end now; completions already queued are still reported.
    std::vector<Event> last;
    for (Event& e : m_events)
        if (e.type == DPN_MSGID_ASYNC_OP_COMPLETE || e.type == DPN_MSGID_CONNECT_COMPLETE)
            last.push_back(std::move(e));
    m_events.clear();
    for (const EnumOp& op : m_enums)
        last.push_back({DPN_MSGID_ASYNC_OP_COMPLETE, 0, 0, DPNERR_USERCANCEL, op.handle, op.context, {}, {}});
    m_enums.clear();
    if (m_joining)
        last.push_back({DPN_MSGID_CONNECT_COMPLETE,
                        0,
                        0,
                        DPNERR_USERCANCEL,
                        m_joining->handle,
                        m_joining->asyncContext,
                        {},
                        {}});
    m_joining.reset();

    // Everybody hears of the leave at once.
    DropAllLinks();
    if (m_sessionHost)
        enet_host_flush(m_sessionHost);

    // The remote players first, the local one last.
    std::vector<std::pair<DPNID, void*>> destroyed;
    for (const auto& [id, context] : m_announced)
        if (id != m_localId)
            destroyed.emplace_back(id, context);
    if (auto it = m_announced.find(m_localId); it != m_announced.end())
        destroyed.emplace_back(it->first, it->second);
    m_announced.clear();
    // m_players stays, so that a handler call still running can read player information.

    // A handler call in progress may be waiting for a lock our caller holds: never wait for it.
    // The worker sees the closed flag when it returns and ends without another call.
    bool join = !m_inHandler;
    Wake();
    lock.unlock();
    if (join)
        m_worker.join();
    else
        m_worker.detach();
    lock.lock();
    for (ENetHost** h : {&m_sessionHost, &m_enumHost})
        if (*h) {
            m_retired.push_back(*h);
            *h = nullptr;
        }
    DestroyRetiredHosts();
    lock.unlock();

    for (Event& e : last)
        Deliver(e, nullptr);
    for (auto& [id, context] : destroyed) {
        Event e;
        e.type = DPN_MSGID_DESTROY_PLAYER;
        e.player = id;
        Deliver(e, context);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Network service.

void PeerSession::DestroyRetiredHosts()
{
    for (ENetHost* h : m_retired)
        enet_host_destroy(h);
    m_retired.clear();
}

void PeerSession::ServiceNetwork()
{
    DestroyRetiredHosts();
    t_servicing = this;
    for (ENetHost* host : {m_sessionHost, m_enumHost}) {
        if (!host)
            continue;
        ENetEvent e;
        // Bounded, so that a flood cannot keep the handler from running.
        for (int i = 0; i < 256 && (host == m_sessionHost || host == m_enumHost); ++i) {
            if (enet_host_service(host, &e, 0) <= 0)
                break;
            HandleEnetEvent(e);
        }
    }
    t_servicing = nullptr;
    // The timers need a few milliseconds' precision, not a run after every datagram.
    Clock::time_point now = Clock::now();
    if (now >= m_nextTimers) {
        m_nextTimers = now + std::chrono::milliseconds(kTimerStepMs);
        RunTimers(now);
    }
    if (m_sessionHost)
        enet_host_flush(m_sessionHost);
}

int PeerSession::PollTimeoutMs(Clock::time_point now) const
{
    auto next = now + std::chrono::milliseconds(kHousekeepingMs);
    for (const EnumOp& op : m_enums) {
        if (op.remaining != 0)
            next = std::min(next, op.nextSend);
        if (op.endAt)
            next = std::min(next, *op.endAt);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, kHousekeepingMs));
}

void PeerSession::RunTimers(Clock::time_point now)
{
    RunMembership(now);
    SendOpenings(now);
    if (m_joining && m_joining->hostLink) {
        // ENet would wait far longer for a host that never answers or stops answering.
        ENetPeer* host = m_joining->hostLink;
        auto link = m_links.find(host);
        bool connected = host->state == ENET_PEER_STATE_CONNECTED;
        auto silentMs =
            std::chrono::milliseconds(ENET_TIME_DIFFERENCE(enet_time_get(), host->lastReceiveTime));
        if (link == m_links.end() || (!connected && now - link->second.since > kConnectWait) ||
            (connected && host->lastReceiveTime != 0 && silentMs > kQuiet)) {
            FailJoin(DPNERR_NOCONNECTION);
        }
    }
    if (m_joining && m_joining->accepted && !m_joining->readySent &&
        now >= m_joining->acceptedAt + kDirectWait) {
        // Players still out of reach are reached through the host.
        m_joining->readySent = true;
        Send(m_joining->hostLink, EncodeEmpty(Kind::JoinReady));
    }

    for (auto it = m_enums.begin(); it != m_enums.end();) {
        EnumOp& op = *it;
        if (op.remaining != 0 && now >= op.nextSend && m_enumHost) {
            Bytes query = Encode(EnumQuery{op.token, NowMs(), op.application});
            ENetBuffer buffer{query.data(), query.size()};
            for (const ENetAddress& to : op.targets)
                enet_socket_send(m_enumHost->socket, &to, &buffer, 1);
            if (op.remaining != INFINITE && --op.remaining == 0 && op.timeoutMs != INFINITE)
                op.endAt = now + std::chrono::milliseconds(op.timeoutMs);
            op.nextSend = now + std::chrono::milliseconds(op.intervalMs);
        }
        if (op.endAt && now >= *op.endAt) {
            Queue({DPN_MSGID_ASYNC_OP_COMPLETE, 0, 0, S_OK, op.handle, op.context, {}, {}});
            it = m_enums.erase(it);
        } else {
            ++it;
        }
    }

    for (auto it = m_hostJoins.begin(); it != m_hostJoins.end();) {
        auto next = std::next(it);
        if (now - it->second.started > kJoinTimeout)
            AbortHostJoin(it->first, DPNERR_TIMEDOUT);
        it = next;
    }

    for (auto it = m_links.begin(); it != m_links.end();) {
        auto next = std::next(it);
        if ((it->second.role == Role::Unverified || it->second.role == Role::Prospect) &&
            now - it->second.since > kUnverifiedLife)
            Drop(it->first, 0);
        it = next;
    }
}

void PeerSession::HandleEnetEvent(const ENetEvent& e)
{
    switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
        OnConnect(e.peer, e.data);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        OnReceive(e.peer, e.channelID, View(e.packet->data, e.packet->dataLength));
        enet_packet_destroy(e.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        OnDisconnect(e.peer, e.data);
        break;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

int PeerSession::Intercept(ENetHost* host)
{
    View datagram(host->receivedData, host->receivedDataLength);
    if (host == m_enumHost) {
        OnResponse(datagram);
        return 1; // nothing but answers is expected there
    }
    if (IsOpeningDatagram(datagram))
        return 1; // it has done its work by getting here
    if (!IsSearchDatagram(datagram))
        return 0;
    OnQuery(host, datagram);
    return 1;
}

void PeerSession::OnQuery(ENetHost* host, View datagram)
{
    auto q = DecodeQuery(datagram);
    if (!q || !IsHost())
        return;
    if (!(q->application == GUID_NULL) && !(q->application == m_desc.guidApplication))
        return;
    if (!m_answers.Allow(host->receivedAddress.host, host->receivedAddress.port, Clock::now()))
        return;
    EnumResponse r;
    r.token = q->token;
    r.sentMs = q->sentMs;
    r.application = m_desc.guidApplication;
    r.instance = m_desc.guidInstance;
    r.flags = m_desc.dwFlags;
    r.maxPlayers = m_desc.dwMaxPlayers;
    r.currentPlayers = static_cast<std::uint32_t>(m_players.size());
    r.sessionName = m_desc.sessionName;
    Bytes bytes = Encode(r);
    ENetBuffer buffer{bytes.data(), bytes.size()};
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
}

void PeerSession::OnResponse(View datagram)
{
    auto r = DecodeResponse(datagram);
    if (!r)
        return;
    auto op =
        std::find_if(m_enums.begin(), m_enums.end(), [&](const EnumOp& o) { return o.token == r->token; });
    if (op == m_enums.end())
        return;
    if (!(op->application == GUID_NULL) && !(op->application == r->application))
        return;
    auto hit = std::make_shared<EnumHit>();
    hit->desc.dwFlags = r->flags;
    hit->desc.guidInstance = r->instance;
    hit->desc.guidApplication = r->application;
    hit->desc.dwMaxPlayers = r->maxPlayers;
    hit->desc.dwCurrentPlayers = r->currentPlayers;
    hit->desc.sessionName = r->sessionName;
    ENetAddress from = m_enumHost->receivedAddress;
    hit->sender.SetSP(CLSID_DP8SP_TCPIP);
    hit->sender.SetHostName(IpText(from));
    hit->sender.SetPort(from.port);
    hit->device = op->device;
    // The time echoes our own clock; a forged one can only give a silly figure, so bound it.
    std::uint32_t rtt = NowMs() - r->sentMs;
    hit->roundTripMs = rtt > 60000 ? 0 : rtt;
    Event e;
    e.type = DPN_MSGID_ENUM_HOSTS_RESPONSE;
    e.context = op->context;
    e.hit = std::move(hit);
    Queue(std::move(e));
}

ENetHost* PeerSession::BindSessionHost(std::optional<ENetAddress> bind)
{
    ENetAddress address{};
    address.host = bind ? bind->host : ENET_HOST_ANY;
    std::uint16_t first = bind && bind->port ? bind->port : kDefaultSessionPort;
    std::uint16_t span = bind && bind->port ? 1 : kBindSpan;
    for (std::uint16_t i = 0; i < span; ++i) {
        address.port = static_cast<std::uint16_t>(first + i);
        if (ENetHost* h = enet_host_create(&address, kPeerSlots, kChannels, 0, 0)) {
            h->intercept = InterceptThunk;
            h->maximumPacketSize = kMaxMessageBytes + kAddressedOverhead;
            return h;
        }
    }
    return nullptr;
}

// A fresh socket for a session about to start; the previous one, if any, is shut by the worker.
HRESULT PeerSession::OpenSessionSocket(std::optional<ENetAddress> bind)
{
    if (m_closed)
        return DPNERR_UNINITIALIZED;
    if (m_phase != Phase::Idle)
        return DPNERR_ALREADYCONNECTED;
    if (m_sessionHost) {
        m_retired.push_back(m_sessionHost);
        m_sessionHost = nullptr;
    }
    m_sessionHost = BindSessionHost(bind);
    return m_sessionHost ? S_OK : DPNERR_INVALIDDEVICEADDRESS;
}

ENetPeer* PeerSession::Dial(const ENetAddress& to, std::uint32_t data, Role role, DPNID id)
{
    ENetPeer* peer = enet_host_connect(m_sessionHost, &to, kChannels, data);
    if (!peer)
        return nullptr;
    Tune(peer);
    Link& link = m_links[peer];
    link = Link{};
    link.role = role;
    link.id = id;
    link.since = Clock::now();
    return peer;
}

void PeerSession::Send(ENetPeer* peer, const Bytes& packet, bool reliable)
{
    ENetPacket* p =
        enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (p && enet_peer_send(peer, reliable ? 0 : 1, p) != 0)
        enet_packet_destroy(p);
}

void PeerSession::Drop(ENetPeer* peer, std::uint32_t code)
{
    // Later, so that a refusal queued just before still goes out first.
    enet_peer_disconnect_later(peer, code);
    m_links.erase(peer);
}

void PeerSession::DropAllLinks()
{
    for (auto& [peer, link] : m_links)
        enet_peer_disconnect(peer, kLeaveCode);
    m_links.clear();
}

void PeerSession::OnConnect(ENetPeer* peer, std::uint32_t data)
{
    Tune(peer);
    Clock::time_point now = Clock::now();
    auto it = m_links.find(peer);
    if (it != m_links.end()) { // one we dialled
        it->second.heard = now;
        if (it->second.role == Role::ToHost && m_joining)
            Send(peer, Encode(JoinRequest{m_joining->application, m_joining->instance, m_localName}));
        return;
    }
    // Only a few unfinished connections from one address; the rest are shut at once.
    std::size_t unfinished = 0;
    for (const auto& [other, l] : m_links)
        if (SameAddress(other->address, peer->address.host, peer->address.port) &&
            (l.role == Role::Prospect || l.role == Role::Joiner || l.role == Role::Unverified ||
             l.role == Role::Pending))
            ++unfinished;
    if (unfinished >= kMaxUnfinishedPerAddress) {
        enet_peer_disconnect_now(peer, 0);
        return;
    }
    Link& link = m_links[peer];
    link.since = now;
    link.heard = now;
    if (data == 0) {
        link.role = Role::Prospect; // may ask to join; only a host will listen
        return;
    }
    // A joiner presents the id the host gave it; believe it only when the host said so.
    link.role = Role::Unverified;
    link.id = data;
    auto ex = m_expected.find(data);
    if (ex != m_expected.end() && SameAddress(peer->address, ex->second.ip, ex->second.port)) {
        link.role = Role::Pending;
        link.name = ex->second.name;
        Send(peer, EncodeEmpty(Kind::PeerAck));
        return;
    }
    // A player the host admitted before its direct connection got through, from where the host
    // sees it: from now on it is reached directly.
    auto p = m_players.find(data);
    if (m_phase == Phase::Live && p != m_players.end() && data != m_localId && !p->second.link &&
        SameAddress(peer->address, p->second.ip, p->second.port)) {
        link.name = p->second.name;
        p->second.link = peer;
        Send(peer, EncodeEmpty(Kind::PeerAck));
        AdmitLink(peer, link);
    }
}

void PeerSession::OnReceive(ENetPeer* peer, std::uint8_t channel, View packet)
{
    auto it = m_links.find(peer);
    auto kind = PeekKind(packet);
    if (it == m_links.end() || !kind)
        return;
    Link& link = it->second;
    link.heard = Clock::now();
    if (*kind == Kind::AppData) {
        AppData(peer, link, packet.subspan(1));
        return;
    }
    if (*kind == Kind::Heard) {
        OnHeard(link, packet);
        return;
    }
    if (*kind == Kind::Relay) {
        OnRelay(link, channel, packet);
        return;
    }
    if (*kind == Kind::Relayed) {
        if (FromHost(link))
            OnRelayed(packet);
        return;
    }
    if (channel != 0)
        return; // the join conversation and the roster's changes are reliable only
    switch (*kind) {
    case Kind::JoinRequest:
        if (link.role == Role::Prospect)
            OnJoinRequest(peer, link, packet);
        break;
    case Kind::JoinReady:
        if (link.role == Role::Joiner && DecodeEmpty(packet))
            OnJoinReady(peer);
        break;
    case Kind::JoinAccept:
        if (link.role == Role::ToHost)
            OnJoinAccept(link, packet);
        break;
    case Kind::JoinRefuse:
        if (link.role == Role::ToHost)
            if (auto m = DecodeJoinRefuse(packet))
                FailJoin(m->result);
        break;
    case Kind::PeerAck:
        if (link.role == Role::ToMember && DecodeEmpty(packet)) {
            link.role = Role::Accepted;
            // Admitted while this connection was still on its way: it is a player's link now.
            if (auto p = m_players.find(link.id);
                m_phase == Phase::Live && p != m_players.end() && p->second.link == peer)
                AdmitLink(peer, link);
            SendReadyWhenAccepted();
        }
        break;
    case Kind::Admitted:
        if (link.role == Role::ToHost && m_joining && m_joining->readySent)
            OnAdmitted(packet);
        break;
    case Kind::Pending:
        if (FromHost(link))
            OnPending(packet);
        else if (link.role == Role::ToHost)
            OnIntroduced(packet);
        break;
    case Kind::PlayerJoined:
        if (FromHost(link))
            OnPlayerJoined(packet);
        break;
    case Kind::PendingAbort:
        if (FromHost(link))
            OnPendingAbort(packet);
        break;
    case Kind::Remove:
        if (FromHost(link))
            OnRemove(packet);
        break;
    case Kind::Migrate:
        if (link.role == Role::Player)
            OnMigrate(link, packet);
        break;
    case Kind::AppData:
    case Kind::Heard:
    case Kind::Relay:
    case Kind::Relayed:
        break;
    }
}

void PeerSession::AppData(ENetPeer*, Link& link, View message)
{
    if (message.empty() || message.size() > kMaxMessageBytes)
        return;
    switch (link.role) {
    case Role::Player:
        if (m_phase == Phase::Live) {
            Event e;
            e.type = DPN_MSGID_RECEIVE;
            e.player = link.id;
            e.data.assign(message.begin(), message.end());
            Queue(std::move(e));
        }
        break;
    case Role::Pending:
    case Role::ToHost:
    case Role::ToMember:
    case Role::Accepted:
        // Sent by a player that knows of us before we know of it; kept until we do.
        if (link.early.size() < kMaxEarlyMessages)
            link.early.emplace_back(message.begin(), message.end());
        break;
    default:
        break; // not a player: dropped
    }
}

void PeerSession::OnDisconnect(ENetPeer* peer, std::uint32_t code)
{
    auto it = m_links.find(peer);
    if (it == m_links.end())
        return;
    Link link = std::move(it->second);
    m_links.erase(it);
    auto player = m_players.find(link.id);
    if (player != m_players.end() && player->second.link == peer)
        player->second.link = nullptr; // reached through the host, if at all, until the host decides
    switch (link.role) {
    case Role::Player:
        if (player == m_players.end())
            break;
        if (code == kLeaveCode) {
            // An orderly leave is seen at once; the host tells those it did not reach directly.
            if (IsHost())
                RemovePlayers({link.id}, DPNDESTROYPLAYERREASON_NORMAL);
            else
                Depart({link.id}, DPNDESTROYPLAYERREASON_NORMAL, kLeaveCode);
        } else if (code == kRemovedCode && (link.id == m_hostId || link.id == m_awaitFrom)) {
            Terminate(); // the session goes on without us
        }
        break;
    case Role::Joiner:
        AbortHostJoin(peer, S_OK);
        break;
    case Role::ToHost:
        FailJoin(DPNERR_NOCONNECTION);
        break;
    case Role::ToMember:
    case Role::Accepted:
        // That player left while we joined; the host's roster at admission decides.
        SendReadyWhenAccepted();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Joining, on the host.

void PeerSession::OnJoinRequest(ENetPeer* peer, Link& link, View packet)
{
    auto m = DecodeJoinRequest(packet);
    if (!m) {
        Drop(peer, 0);
        return;
    }
    HRESULT refuse = S_OK;
    if (!IsHost())
        refuse = DPNERR_NOTHOST;
    else if (!(m->application == m_desc.guidApplication) ||
             (!(m->instance == GUID_NULL) && !(m->instance == m_desc.guidInstance)))
        refuse = DPNERR_HOSTREJECTEDCONNECTION;
    if (FAILED(refuse)) {
        Send(peer, Encode(JoinRefuse{refuse}));
        Drop(peer, 0);
        return;
    }
    if (m_desc.dwMaxPlayers != 0 && m_players.size() >= m_desc.dwMaxPlayers) {
        Send(peer, Encode(JoinRefuse{DPNERR_SESSIONFULL}));
        Drop(peer, 0);
        return;
    }
    if (m_hostJoins.size() >= kMaxJoinsAtOnce) {
        Send(peer, Encode(JoinRefuse{DPNERR_HOSTREJECTEDCONNECTION}));
        Drop(peer, 0);
        return;
    }
    link.name = m->name;
    DPNID id = m_nextId++;
    link.role = Role::Joiner;
    link.id = id;
    m_hostJoins[peer] = HostJoin{peer, id, Clock::now()};

    RosterEntry joiner{id, peer->address.host, peer->address.port, link.name};
    JoinAccept accept;
    accept.yourId = id;
    accept.hostId = m_hostId;
    accept.nextId = m_nextId;
    accept.flags = m_desc.dwFlags;
    accept.maxPlayers = m_desc.dwMaxPlayers;
    accept.instance = m_desc.guidInstance;
    accept.application = m_desc.guidApplication;
    accept.sessionName = m_desc.sessionName;
    for (const auto& [pid, p] : m_players) {
        // Each learns the other's address as the host sees it, which is where a home router
        // lets the other's datagrams through.
        RosterEntry e{pid, 0, 0, p.name};
        if (pid != m_localId) {
            e.ip = p.link ? p.link->address.host : p.ip;
            e.port = p.link ? p.link->address.port : p.port;
        }
        if (p.link)
            Send(p.link, Encode(Pending{joiner}));
        accept.roster.push_back(e);
    }
    Send(peer, Encode(accept));
}

void PeerSession::AbortHostJoin(ENetPeer* peer, HRESULT refuse)
{
    auto it = m_hostJoins.find(peer);
    if (it == m_hostJoins.end())
        return;
    HostJoin join = it->second;
    m_hostJoins.erase(it);
    for (const auto& [pid, p] : m_players)
        if (p.link)
            Send(p.link, EncodeId(Kind::PendingAbort, join.id));
    if (m_links.count(peer)) {
        if (FAILED(refuse))
            Send(peer, Encode(JoinRefuse{refuse}));
        Drop(peer, 0);
    }
}

void PeerSession::OnJoinReady(ENetPeer* peer)
{
    auto it = m_hostJoins.find(peer);
    if (it == m_hostJoins.end())
        return;
    if (m_desc.dwMaxPlayers != 0 && m_players.size() >= m_desc.dwMaxPlayers) {
        AbortHostJoin(peer, DPNERR_SESSIONFULL); // others that joined meanwhile took the seats
        return;
    }
    Link& link = m_links[peer];
    DPNID id = it->second.id;
    m_hostJoins.erase(it);
    Admitted admitted;
    for (const auto& [pid, p] : m_players) {
        admitted.roster.push_back(pid);
        if (p.link)
            Send(p.link, EncodeId(Kind::PlayerJoined, id));
    }
    admitted.roster.push_back(id);
    Player& joined = m_players[id];
    joined = Player{id, link.name, peer};
    joined.ip = peer->address.host;
    joined.port = peer->address.port;
    link.role = Role::Player;
    Queue({DPN_MSGID_CREATE_PLAYER, id, 0, S_OK, 0, nullptr, {}, {}});
    Send(peer, Encode(admitted));
    // The joins still running have not heard of the new player, nor it of them.
    RosterEntry newcomer{id, joined.ip, joined.port, joined.name};
    for (const auto& [other, join] : m_hostJoins) {
        Send(other, Encode(Pending{newcomer}));
        Send(peer, Encode(Pending{
                       RosterEntry{join.id, other->address.host, other->address.port, m_links[other].name}}));
    }
}

// ---------------------------------------------------------------------------------------------
// Joining, on the joiner.

void PeerSession::OnJoinAccept(Link& link, View packet)
{
    auto m = DecodeJoinAccept(packet);
    if (!m_joining || m_joining->accepted)
        return;
    if (!m || !(m->application == m_joining->application) ||
        (!(m_joining->instance == GUID_NULL) && !(m->instance == m_joining->instance))) {
        FailJoin(DPNERR_HOSTREJECTEDCONNECTION);
        return;
    }
    m_joining->accepted = true;
    m_joining->acceptedAt = Clock::now();
    m_localId = m->yourId;
    m_hostId = m->hostId;
    m_nextId = std::max(m->nextId, m->yourId + 1);
    m_desc.dwFlags = m->flags;
    m_desc.dwMaxPlayers = m->maxPlayers;
    m_desc.guidInstance = m->instance;
    m_desc.guidApplication = m->application;
    m_desc.sessionName = m->sessionName;
    link.id = m_hostId;
    for (const RosterEntry& e : m->roster) {
        if (e.id == m_localId || m_joining->names.count(e.id))
            continue; // a roster naming us or a player twice is not believed
        m_joining->names[e.id] = e.name;
        m_nextId = std::max(m_nextId, e.id + 1);
        if (e.id == m_hostId)
            continue;
        if (e.ip == 0 || e.port == 0) {
            FailJoin(DPNERR_HOSTREJECTEDCONNECTION);
            return;
        }
        ENetAddress to{e.ip, e.port};
        if (!Dial(to, m_localId, Role::ToMember, e.id)) {
            FailJoin(DPNERR_NOCONNECTION);
            return;
        }
    }
    if (!m_joining->names.count(m_hostId)) {
        FailJoin(DPNERR_HOSTREJECTEDCONNECTION);
        return;
    }
    SendReadyWhenAccepted();
}

// While we join, another joiner became a player: it is one more player to reach.
void PeerSession::OnIntroduced(View packet)
{
    auto m = DecodePending(packet);
    if (!m || !m_joining || !m_joining->accepted || m->joiner.id == m_localId ||
        m_joining->names.count(m->joiner.id))
        return;
    m_joining->names[m->joiner.id] = m->joiner.name;
    m_nextId = std::max(m_nextId, m->joiner.id + 1);
    if (m->joiner.ip != 0 && m->joiner.port != 0)
        Dial(ENetAddress{m->joiner.ip, m->joiner.port}, m_localId, Role::ToMember, m->joiner.id);
}

void PeerSession::SendReadyWhenAccepted()
{
    if (!m_joining || !m_joining->accepted || m_joining->readySent)
        return;
    for (const auto& [peer, link] : m_links)
        if (link.role == Role::ToMember)
            return;
    m_joining->readySent = true;
    Send(m_joining->hostLink, EncodeEmpty(Kind::JoinReady));
}

void PeerSession::OnAdmitted(View packet)
{
    auto m = DecodeAdmitted(packet);
    if (!m) {
        FailJoin(DPNERR_HOSTREJECTEDCONNECTION);
        return;
    }
    // Players reached directly, and those whose connection is still on its way: the host carries
    // their messages until it gets through.
    std::map<DPNID, ENetPeer*> reach, dialling;
    for (auto& [peer, link] : m_links)
        if (link.role == Role::Accepted || link.role == Role::ToHost)
            reach[link.id] = peer;
        else if (link.role == Role::ToMember)
            dialling[link.id] = peer;
    std::set<DPNID> roster(m->roster.begin(), m->roster.end());
    if (!roster.count(m_hostId) || !reach.count(m_hostId)) {
        FailJoin(DPNERR_NOCONNECTION);
        return;
    }
    for (DPNID id : roster)
        if (id != m_localId && !m_joining->names.count(id)) {
            FailJoin(DPNERR_HOSTREJECTEDCONNECTION); // a player the host never told us of
            return;
        }
    Joining joining = *m_joining;
    m_joining.reset();
    m_phase = Phase::Live;
    for (auto* links : {&reach, &dialling})
        for (auto& [id, peer] : *links)
            if (!roster.count(id)) // gone from the session while we joined
                Drop(peer, kLeaveCode);
    for (DPNID id : roster) {
        if (id == m_localId)
            continue;
        Player& p = m_players[id];
        p.id = id;
        p.name = joining.names[id];
        p.link = reach.count(id) ? reach[id] : dialling.count(id) ? dialling[id] : nullptr;
        if (p.link) {
            p.ip = p.link->address.host;
            p.port = p.link->address.port;
        }
    }
    m_players[m_localId] = Player{m_localId, m_localName};
    for (const auto& [id, p] : m_players)
        Queue({DPN_MSGID_CREATE_PLAYER,
               id,
               0,
               S_OK,
               0,
               id == m_localId ? joining.playerContext : nullptr,
               {},
               {}});
    Queue({DPN_MSGID_CONNECT_COMPLETE, 0, 0, S_OK, joining.handle, joining.asyncContext, {}, {}});
    for (auto& [id, p] : m_players)
        if (p.link && reach.count(id))
            AdmitLink(p.link, m_links[p.link]);
}

// The link's player now exists here: messages it sent early follow its creation.
void PeerSession::AdmitLink(ENetPeer*, Link& link)
{
    link.role = Role::Player;
    for (Bytes& message : link.early)
        Queue({DPN_MSGID_RECEIVE, link.id, 0, S_OK, 0, nullptr, std::move(message), {}});
    link.early.clear();
}

void PeerSession::FailJoin(HRESULT result)
{
    if (!m_joining)
        return;
    Queue({DPN_MSGID_CONNECT_COMPLETE, 0, 0, result, m_joining->handle, m_joining->asyncContext, {}, {}});
    m_joining.reset();
    DropAllLinks();
    if (m_sessionHost) {
        enet_host_flush(m_sessionHost);
        m_retired.push_back(m_sessionHost);
        m_sessionHost = nullptr;
    }
    m_phase = Phase::Idle;
    m_localId = m_hostId = 0;
    m_players.clear();
    m_openings.clear();
    ResetElection();
}

// ---------------------------------------------------------------------------------------------
// Joining, on the other players.

void PeerSession::OnPending(View packet)
{
    auto m = DecodePending(packet);
    if (!m || m_players.count(m->joiner.id))
        return;
    m_nextId = std::max(m_nextId, m->joiner.id + 1);
    m_expected[m->joiner.id] = m->joiner;
    // Behind a home router our router lets the joiner's connection in only once we have sent
    // something its way; so do both ends at once.
    m_openings.push_back(
        Opening{ENetAddress{m->joiner.ip, m->joiner.port}, m_localId, kOpenings, Clock::now()});
    // Its connection may have come first.
    for (auto& [peer, link] : m_links)
        if (link.role == Role::Unverified && link.id == m->joiner.id &&
            SameAddress(peer->address, m->joiner.ip, m->joiner.port)) {
            link.role = Role::Pending;
            link.name = m->joiner.name;
            Send(peer, EncodeEmpty(Kind::PeerAck));
        }
}

void PeerSession::OnPlayerJoined(View packet)
{
    auto m = DecodeId(packet);
    if (!m || packet[0] != static_cast<std::uint8_t>(Kind::PlayerJoined) || m_players.count(m->id))
        return;
    auto ex = m_expected.find(m->id);
    if (ex == m_expected.end())
        return; // the host never said it was coming
    RosterEntry joiner = ex->second;
    m_expected.erase(ex);
    m_nextId = std::max(m_nextId, m->id + 1);
    m_openings.erase(
        std::remove_if(m_openings.begin(), m_openings.end(),
                       [&](const Opening& o) { return SameAddress(o.to, joiner.ip, joiner.port); }),
        m_openings.end());
    Player& p = m_players[m->id];
    p = Player{m->id, joiner.name};
    p.ip = joiner.ip;
    p.port = joiner.port;
    Queue({DPN_MSGID_CREATE_PLAYER, m->id, 0, S_OK, 0, nullptr, {}, {}});
    for (auto& [peer, link] : m_links)
        if (link.role == Role::Pending && link.id == m->id) {
            p.link = peer;
            AdmitLink(peer, link);
            return;
        }
    // Its connection has not come through: the host carries its messages, until it does.
}

void PeerSession::OnPendingAbort(View packet)
{
    auto m = DecodeId(packet);
    if (!m || packet[0] != static_cast<std::uint8_t>(Kind::PendingAbort))
        return;
    m_expected.erase(m->id);
    for (auto it = m_links.begin(); it != m_links.end();) {
        auto next = std::next(it);
        if ((it->second.role == Role::Pending || it->second.role == Role::Unverified) &&
            it->second.id == m->id)
            Drop(it->first, 0);
        it = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Players leaving, host migration, losing the session.

void PeerSession::Terminate()
{
    m_phase = Phase::Terminated;
    // The remote players go first, so that a handler seeing the session end already sees the
    // roster it is left with: the local player alone.
    for (const auto& [id, p] : m_players)
        if (id != m_localId) {
            Event e;
            e.type = DPN_MSGID_DESTROY_PLAYER;
            e.player = id;
            e.reason = DPNDESTROYPLAYERREASON_SESSIONTERMINATED;
            Queue(std::move(e));
        }
    Queue({DPN_MSGID_TERMINATE_SESSION, 0, 0, DPNERR_CONNECTIONLOST, 0, nullptr, {}, {}});
    for (auto it = m_players.begin(); it != m_players.end();) {
        if (it->first == m_localId) {
            ++it;
            continue;
        }
        m_departed[it->first] = it->second;
        it = m_players.erase(it);
    }
    DropAllLinks();
    m_hostJoins.clear();
    m_expected.clear();
    m_openings.clear();
    ResetElection();
}

// ---------------------------------------------------------------------------------------------
// The calls of the peer object.

HRESULT PeerSession::EnumHosts(const GUID& application, std::vector<ENetAddress> targets,
                               std::optional<ENetAddress> bind, const IDirectPlay8Address* device,
                               DWORD count, DWORD retryIntervalMs, DWORD timeoutMs, void* userContext,
                               DPNHANDLE* handle)
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return DPNERR_UNINITIALIZED;
    if (!m_enumHost) {
        ENetAddress address{bind ? bind->host : ENET_HOST_ANY, 0};
        m_enumHost = enet_host_create(&address, 1, 1, 0, 0);
        if (!m_enumHost)
            return DPNERR_INVALIDADDRESSFORMAT;
        m_enumHost->intercept = InterceptThunk;
        // A search without a host name goes to the local network.
        enet_socket_set_option(m_enumHost->socket, ENET_SOCKOPT_BROADCAST, 1);
    }
    EnumOp op;
    op.handle = NewHandle();
    op.context = userContext;
    op.application = application;
    op.targets = std::move(targets);
    op.token = static_cast<std::uint32_t>(Random()());
    op.remaining = count;
    op.intervalMs = retryIntervalMs;
    op.timeoutMs = timeoutMs;
    op.nextSend = Clock::now();
    if (device)
        op.device = *device;
    if (handle)
        *handle = op.handle;
    m_enums.push_back(std::move(op));
    Wake();
    return S_OK;
}

HRESULT PeerSession::SetLocalName(std::string name)
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return DPNERR_UNINITIALIZED;
    if (name.size() > kMaxNameBytes)
        name.resize(kMaxNameBytes);
    m_localName = name;
    if (auto it = m_players.find(m_localId); it != m_players.end())
        it->second.name = std::move(name);
    return S_OK;
}

HRESULT PeerSession::GetPeerInfo(DPNID player, DPN_PLAYER_INFO* buffer, DWORD* bufferSize)
{
    std::lock_guard guard(m_lock);
    if (!bufferSize)
        return DPNERR_INVALIDPARAM;
    // A player that left is still described until the handler has been told it left.
    auto it = m_players.find(player);
    if (it == m_players.end() && (it = m_departed.find(player)) == m_departed.end())
        return DPNERR_INVALIDPLAYER;
    if (m_phase == Phase::Idle)
        return DPNERR_INVALIDPLAYER;
    const std::string& name = it->second.name;
    DWORD needed = static_cast<DWORD>(sizeof(DPN_PLAYER_INFO) + name.size() + 1);
    if (!buffer || *bufferSize < needed) {
        *bufferSize = needed;
        return DPNERR_BUFFERTOOSMALL;
    }
    char* text = reinterpret_cast<char*>(buffer + 1);
    std::memcpy(text, name.c_str(), name.size() + 1);
    buffer->dwInfoFlags = DPNINFO_NAME;
    buffer->pszName = text;
    buffer->dwPlayerFlags =
        (player == m_localId ? DPNPLAYER_LOCAL : 0) | (player == m_hostId ? DPNPLAYER_HOST : 0);
    return S_OK;
}

HRESULT PeerSession::Host(const DPN_APPLICATION_DESC& desc, std::optional<ENetAddress> bind,
                          void* playerContext)
{
    std::lock_guard guard(m_lock);
    if (HRESULT hr = OpenSessionSocket(bind); FAILED(hr))
        return hr;
    m_desc = desc;
    m_desc.guidInstance = NewGuid();
    if (m_desc.sessionName.size() > kMaxNameBytes)
        m_desc.sessionName.resize(kMaxNameBytes);
    m_localId = m_hostId = 1;
    m_nextId = 2;
    m_epoch = 0;
    m_players[m_localId] = Player{m_localId, m_localName};
    m_phase = Phase::Live;
    Queue({DPN_MSGID_CREATE_PLAYER, m_localId, 0, S_OK, 0, playerContext, {}, {}});
    Wake();
    return S_OK;
}

HRESULT PeerSession::Connect(const DPN_APPLICATION_DESC& desc, ENetAddress host,
                             std::optional<ENetAddress> bind, void* playerContext, void* asyncContext,
                             DPNHANDLE* handle)
{
    std::lock_guard guard(m_lock);
    if (HRESULT hr = OpenSessionSocket(bind); FAILED(hr))
        return hr;
    Joining joining;
    joining.handle = NewHandle();
    joining.asyncContext = asyncContext;
    joining.playerContext = playerContext;
    joining.application = desc.guidApplication;
    joining.instance = desc.guidInstance;
    m_joining = joining;
    m_joining->hostLink = Dial(host, 0, Role::ToHost, 0);
    if (!m_joining->hostLink) {
        m_joining.reset();
        return DPNERR_NOCONNECTION;
    }
    m_phase = Phase::Joining;
    if (handle)
        *handle = joining.handle;
    Wake();
    return DPNSUCCESS_PENDING;
}

HRESULT PeerSession::SendTo(DPNID target, Bytes message, DWORD flags)
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return DPNERR_UNINITIALIZED;
    if (m_phase != Phase::Live)
        return DPNERR_NOCONNECTION;
    bool toAll = target == DPNID_ALL_PLAYERS_GROUP;
    if (!toAll && !m_players.count(target))
        return DPNERR_INVALIDPLAYER;
    bool reliable = flags & DPNSEND_GUARANTEED;
    Bytes packet = EncodeAppData(message);
    Clock::time_point now = Clock::now();
    for (const auto& [id, p] : m_players)
        if (id != m_localId && (toAll || id == target))
            SendApp(p, message, packet, reliable, now);
    // Out now, from the caller's thread, rather than on the worker's next turn.
    if (m_sessionHost)
        enet_host_flush(m_sessionHost);
    if (target == m_localId || (toAll && !(flags & DPNSEND_NOLOOPBACK))) {
        Queue({DPN_MSGID_RECEIVE, m_localId, 0, S_OK, 0, nullptr, std::move(message), {}});
        Wake();
    }
    return S_OK;
}

HRESULT PeerSession::Cancel(DPNHANDLE handle, DWORD flags)
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return DPNERR_UNINITIALIZED;
    bool all = handle == 0 && (flags & DPNCANCEL_ALL_OPERATIONS);
    bool enums = all || (handle == 0 && (flags & DPNCANCEL_ENUM));
    bool connect = all || (handle == 0 && (flags & DPNCANCEL_CONNECT));
    if (handle == 0 && !enums && !connect)
        return DPNERR_INVALIDFLAGS;
    bool found = false;
    for (auto it = m_enums.begin(); it != m_enums.end();) {
        if (enums || it->handle == handle) {
            Queue({DPN_MSGID_ASYNC_OP_COMPLETE, 0, 0, DPNERR_USERCANCEL, it->handle, it->context, {}, {}});
            it = m_enums.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (m_joining && (connect || m_joining->handle == handle)) {
        FailJoin(DPNERR_USERCANCEL);
        found = true;
    }
    Wake();
    return found || handle == 0 ? S_OK : DPNERR_INVALIDHANDLE;
}
