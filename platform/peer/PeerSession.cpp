#include "peer/PeerSession.h"

#include "peer/PeerSessionDetail.h"
#include "peer/PeerTiming.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <random>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

using namespace peerwire;
using namespace peertiming;
using namespace peerdetail;

namespace {

thread_local PeerSession* t_servicing = nullptr;
thread_local PeerSession* t_dispatching = nullptr;

} // namespace

namespace peerdetail {

int InterceptThunk(ENetHost* host, ENetEvent* event)
{
    return t_servicing ? t_servicing->Intercept(host, event) : 0;
}

void SetServicing(PeerSession* session)
{
    t_servicing = session;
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

} // namespace peerdetail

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
    for (int fd : {m_wakeFd, m_pollFd})
        if (fd >= 0)
            ::close(fd);
}

HRESULT PeerSession::Start()
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_pollFd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event wake{EPOLLIN, {.u32 = kWakeSource}};
    if (m_wakeFd < 0 || m_pollFd < 0 || ::epoll_ctl(m_pollFd, EPOLL_CTL_ADD, m_wakeFd, &wake) != 0)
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
    // Whatever the handler hears of but a message may have changed whom the routes reach.
    if (e.type != DPN_MSGID_RECEIVE)
        m_routesStale = true;
    m_events.push_back(std::move(e));
}

void PeerSession::RefreshRoutes(Clock::time_point now)
{
    m_routesStale = false;
    const bool live = !m_closed && m_phase == Phase::Live && m_directSocket;
    std::size_t others = 0;
    m_nextRoutes.clear();
    for (const auto& [id, p] : m_players) {
        if (!live || id == m_localId)
            continue;
        if (!p.link || p.link->state != ENET_PEER_STATE_CONNECTED || !Direct(p, now)) {
            ++others;
            continue;
        }
        Route r;
        r.id = id;
        r.link = p.link;
        r.to.sin_family = AF_INET;
        r.to.sin_addr.s_addr = p.link->address.host;
        r.to.sin_port = htons(p.link->address.port);
        r.connection = p.link->connectID;
        r.mtu = p.link->mtu;
        m_nextRoutes.push_back(r);
    }
    const auto same = [](const Route& a, const Route& b) {
        return a.id == b.id && a.link == b.link && a.connection == b.connection && a.mtu == b.mtu &&
               a.to.sin_addr.s_addr == b.to.sin_addr.s_addr && a.to.sin_port == b.to.sin_port;
    };
    std::lock_guard guard(m_routesLock);
    if (live == m_routes.live && others == m_routes.others &&
        std::equal(m_nextRoutes.begin(), m_nextRoutes.end(), m_routes.direct.begin(), m_routes.direct.end(),
                   same))
        return;
    KeepRouteCounts();
    for (Route& r : m_nextRoutes)
        r.sent = m_links.find(r.link)->second.directSent; // a link that Direct judged is a link
    m_routes.direct.swap(m_nextRoutes);
    m_routes.live = live;
    m_routes.others = others;
    m_routes.socket = live ? m_directSocket : nullptr;
}

// A link keeps its count while it has no route, so that its next datagram is still newer than its
// last to the receiver. With m_routesLock held.
void PeerSession::KeepRouteCounts()
{
    for (const Route& old : m_routes.direct)
        if (auto link = m_links.find(old.link);
            link != m_links.end() && old.link->connectID == old.connection)
            link->second.directSent = old.sent;
}

void PeerSession::ClearRoutes()
{
    m_routesStale = true;
    std::lock_guard guard(m_routesLock);
    KeepRouteCounts();
    m_routes.direct.clear();
    m_routes.live = false;
    m_routes.others = 0;
    m_routes.socket.reset();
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
    // The search socket is read when the wait says something came to it (and on the first turn);
    // the session's is serviced on every turn, since ENet's own timers run there.
    bool searchReadable = true;
    while (!m_closed) {
        bool more = ServiceNetwork(lock, searchReadable);
        while (!m_events.empty() && !m_closed)
            DispatchOne(lock);
        if (m_closed)
            break;
        WatchSockets();
        if (m_routesStale)
            RefreshRoutes(Clock::now());
        // Whatever came while the handler ran is still on the socket, so the wait sees it at once.
        int timeout = more ? 0 : PollTimeoutMs(Clock::now());
        lock.unlock();
        epoll_event ready[3];
        int n = ::epoll_wait(m_pollFd, ready, 3, timeout);
        lock.lock();
        searchReadable = false;
        for (int i = 0; i < n; ++i) {
            if (ready[i].data.u32 == kWakeSource) {
                std::uint64_t drained = 0;
                [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &drained, sizeof drained);
            }
            searchReadable |= ready[i].data.u32 == kSearchSource;
        }
    }
}

// The wait stays registered with the sockets between turns, instead of a poll registering with
// each at every wait. A socket closes with its host, and its number may come back with the next
// one, so after a host goes, both are registered anew.
void PeerSession::WatchSockets()
{
    ENetHost* hosts[2] = {m_sessionHost, m_enumHost};
    if (!m_watchStale && hosts[0] == m_watched[0] && hosts[1] == m_watched[1])
        return;
    for (int& fd : m_watchedFd)
        if (fd >= 0)
            ::epoll_ctl(m_pollFd, EPOLL_CTL_DEL, fd, nullptr); // fails for one already closed
    m_watchStale = false;
    for (int i = 0; i < 2; ++i) {
        m_watched[i] = hosts[i];
        m_watchedFd[i] = -1;
        if (!hosts[i])
            continue;
        epoll_event e{EPOLLIN, {.u32 = i == 0 ? kSessionSource : kSearchSource}};
        int fd = hosts[i]->socket;
        if (::epoll_ctl(m_pollFd, EPOLL_CTL_ADD, fd, &e) == 0 ||
            (errno == EEXIST && ::epoll_ctl(m_pollFd, EPOLL_CTL_MOD, fd, &e) == 0))
            m_watchedFd[i] = fd;
        else
            m_watchStale = true; // again next turn; the housekeeping time-out services it meanwhile
    }
}

void PeerSession::DispatchOne(std::unique_lock<std::mutex>& lock)
{
    // A handler that sends sees the session as it hears of it.
    if (m_routesStale)
        RefreshRoutes(Clock::now());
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
        View data = e.data.View();
        DPNMSG_RECEIVE m{e.player, playerContext, data.data(), static_cast<DWORD>(data.size())};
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
    ClearRoutes();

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
    RetireSessionHost();
    if (m_enumHost) {
        m_retired.push_back(m_enumHost);
        m_enumHost = nullptr;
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
    m_watchStale |= !m_retired.empty();
    for (ENetHost* h : m_retired)
        enet_host_destroy(h);
    m_retired.clear();
}

bool PeerSession::ServiceNetwork(std::unique_lock<std::mutex>& lock, bool searchReadable)
{
    DestroyRetiredHosts();
    bool more = false;
    for (ENetHost* host : {m_sessionHost, m_enumHost}) {
        if (!host || (host == m_enumHost && !searchReadable))
            continue;
        // What the socket holds, an event at a time: a direct datagram ends ENet's service at once
        // as its own event, so the burst behind it is read by the next call rather than after a
        // wait. Each message goes to the handler as soon as it is here, straight from its packet,
        // without the lock held over the rest of the burst, so that a sender on another thread is
        // not kept waiting for it. Bounded, so that a flood cannot keep the handler from running.
        auto service = [&](ENetEvent& e) {
            SetServicing(this);
            int got = enet_host_service(host, &e, 0);
            SetServicing(nullptr);
            return got;
        };
        ENetEvent e;
        for (int i = 0, got = service(e); got > 0; ++i, got = service(e)) {
            m_routesStale |= !std::exchange(m_eventIsDirect, false);
            HandleEnetEvent(e);
            while (!m_events.empty() && !m_closed)
                DispatchOne(lock);
            if (e.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(e.packet);
            // The handler may have closed the session or made a new socket.
            if (m_closed || (host != m_sessionHost && host != m_enumHost))
                return false;
            if (i == 255) {
                more = true;
                break;
            }
        }
    }
    // The timers need a few milliseconds' precision, not a run after every datagram.
    Clock::time_point now = Clock::now();
    if (now >= m_nextTimers) {
        m_nextTimers = now + std::chrono::milliseconds(kTimerStepMs);
        RunTimers(now);
    }
    if (m_sessionHost && m_unflushed)
        enet_host_flush(m_sessionHost);
    m_unflushed = false;
    return more;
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
    m_routesStale = true; // a link may have fallen silent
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

namespace {

// Frees a packet that no link took; ENet frees one that went out on its last link.
struct ReleaseUnsent
{
    void operator()(ENetPacket* p) const
    {
        if (p->referenceCount == 0)
            enet_packet_destroy(p);
    }
};

} // namespace

PeerSession::DirectSocket::~DirectSocket()
{
    ::close(fd);
}

// The datagrams of one message to the players reached directly, numbered and addressed. Only a
// route, of which there are at most as many as ENet slots, is reached directly.
struct PeerSession::DirectBatch
{
    DPNID ids[kPeerSlots];
    sockaddr_in to[kPeerSlots];
    std::uint8_t header[kPeerSlots][kDirectHeaderBytes];
    std::size_t count = 0;

    bool Holds(DPNID id) const { return std::find(ids, ids + count, id) != ids + count; }
};

HRESULT PeerSession::SendTo(DPNID target, Bytes message, DWORD flags)
{
    const bool guaranteed = flags & DPNSEND_GUARANTEED;
    const bool toAll = target == DPNID_ALL_PLAYERS_GROUP;
    // A message that need not arrive goes to each player reached directly in one datagram of its
    // own, numbered from the routes and sent by the caller's thread without m_lock. Whoever is
    // left (players reached through ENet or the host, the local player, a guaranteed message)
    // is served under m_lock as before.
    DirectBatch direct;
    std::shared_ptr<const DirectSocket> socket;
    bool rest = true;
    std::unique_lock order(m_sendOrder);
    if (!guaranteed) {
        const std::size_t bytes = kDirectHeaderBytes + 1 + message.size();
        std::lock_guard guard(m_routesLock);
        if (m_routes.live) {
            bool throughEnet = false; // for one too large for a datagram of its own
            for (Route& r : m_routes.direct) {
                if (!toAll && r.id != target)
                    continue;
                if (bytes > r.mtu || direct.count == kPeerSlots) {
                    throughEnet = true;
                    continue;
                }
                direct.ids[direct.count] = r.id;
                direct.to[direct.count] = r.to;
                EncodeDirectHeader(r.connection, ++r.sent, direct.header[direct.count]);
                ++direct.count;
            }
            rest = throughEnet || direct.count == 0 ||
                   (toAll && (m_routes.others > 0 || !(flags & DPNSEND_NOLOOPBACK)));
            socket = m_routes.socket;
        }
    }
    if (direct.count == 0)
        order.unlock();
    if (rest) {
        if (HRESULT hr = SendThroughLinks(target, message, flags, direct); FAILED(hr))
            return hr;
    }
    if (direct.count == 0)
        return S_OK;
    // All in one call: the kernel is entered once for the lot.
    std::uint8_t kind = static_cast<std::uint8_t>(Kind::AppData);
    iovec parts[kPeerSlots][3];
    mmsghdr datagrams[kPeerSlots];
    for (std::size_t i = 0; i < direct.count; ++i) {
        datagrams[i] = {};
        parts[i][0] = {direct.header[i], kDirectHeaderBytes};
        parts[i][1] = {&kind, 1};
        parts[i][2] = {message.data(), message.size()};
        msghdr& m = datagrams[i].msg_hdr;
        m.msg_name = &direct.to[i];
        m.msg_namelen = sizeof direct.to[i];
        m.msg_iov = parts[i];
        m.msg_iovlen = 3;
    }
    // A datagram the kernel does not take now is lost, as ENet would lose it; one that fails is
    // skipped so that the rest still go.
    for (std::size_t done = 0; done < direct.count;) {
        int n = ::sendmmsg(socket->fd, datagrams + done, static_cast<unsigned>(direct.count - done),
                           MSG_NOSIGNAL);
        done += n > 0 ? static_cast<std::size_t>(n) : 1;
    }
    return S_OK;
}

// Under m_lock: the players `skip` does not hold, through ENet (directly or through the host),
// and the local player through its own handler. `message` is moved from only when `skip` is empty.
HRESULT PeerSession::SendThroughLinks(DPNID target, Bytes& message, DWORD flags, const DirectBatch& skip)
{
    const bool guaranteed = flags & DPNSEND_GUARANTEED;
    // One packet for every receiver ENet carries; ENet counts the links it still has to go on. A
    // guaranteed message always needs it, so it is made before the lock, which the worker waits for
    // with each message it receives.
    std::unique_ptr<ENetPacket, ReleaseUnsent> packet;
    auto makePacket = [&] {
        Bytes bytes = EncodeAppData(message);
        packet.reset(
            enet_packet_create(bytes.data(), bytes.size(), guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0));
        return packet != nullptr;
    };
    if (guaranteed && !makePacket())
        return DPNERR_OUTOFMEMORY;

    std::lock_guard guard(m_lock);
    if (m_closed)
        return DPNERR_UNINITIALIZED;
    if (m_phase != Phase::Live)
        return DPNERR_NOCONNECTION;
    bool toAll = target == DPNID_ALL_PLAYERS_GROUP;
    if (!toAll && !m_players.count(target))
        return DPNERR_INVALIDPLAYER;
    Clock::time_point now = Clock::now();
    bool queued = false;
    for (const auto& [id, p] : m_players) {
        if (id == m_localId || !(toAll || id == target) || skip.Holds(id))
            continue;
        if (!packet && !makePacket())
            return DPNERR_OUTOFMEMORY;
        SendApp(p, message, packet.get(), now);
        queued = true;
    }
    packet.reset(); // before the flush, which may free it
    // Out now, from the caller's thread, rather than on the worker's next turn.
    if (queued && m_sessionHost)
        enet_host_flush(m_sessionHost);
    if (queued)
        m_unflushed = false;
    if (target == m_localId || (toAll && !(flags & DPNSEND_NOLOOPBACK))) {
        Bytes own = skip.count ? message : std::move(message);
        Queue({DPN_MSGID_RECEIVE, m_localId, 0, S_OK, 0, nullptr, std::move(own), {}});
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
