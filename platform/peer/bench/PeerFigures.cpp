// The session's figures on loopback: delivery latency of position-sized messages among eight peers,
// and how long the last peer waits for HOST_MIGRATE after the host closes and after it is killed.
// Printed as ratios to the game's 20 ms send interval. Targets: p99 latency under 5 ms; migration
// under 0.5 s after a close, under 3 s after a kill. The latency is also printed beside plain UDP
// sockets carrying the same traffic in the same run (target: median at most 1.3 x).

#include "peer/DirectPlay8.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The session limit in HostOn and the player count each peer waits for both come from this number,
// so a full session is also one at its maximum.
constexpr int kPeers = 8;
constexpr double kIntervalMs = 20.0;
// Two fixed bytes, the sender's time in eight bytes at offset 2, and eight bytes left zero. Handle
// and the UDP readers also pick out measured messages by this exact size.
constexpr int kMessageBytes = 18;

// A fresh application GUID for each session keeps a search from finding a session of another run
// on the same machine.
GUID RandomGuid()
{
    std::random_device source;
    GUID g;
    g.Data1 = source();
    g.Data2 = static_cast<std::uint16_t>(source());
    g.Data3 = static_cast<std::uint16_t>(source());
    for (auto& b : g.Data4)
        b = static_cast<std::uint8_t>(source());
    return g;
}

// Port 0 leaves the port open, for the local device and for a search. JoinSession passes a real
// port once a host has answered.
std::unique_ptr<IDirectPlay8Address> Loopback(std::uint16_t port = 0)
{
    auto a = std::make_unique<IDirectPlay8Address>();
    a->SetSP(CLSID_DP8SP_TCPIP);
    a->SetHostName("127.0.0.1");
    a->SetPort(port);
    return a;
}

// Stamps are compared across threads but within one process, and the steady clock does not jump
// when the system time is set.
std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A peer that keeps what the figures need: latencies, its id, when it saw the host change.
struct Peer
{
    IDirectPlay8Peer peer;
    // Guards the fields below, which the handler writes while the measuring thread reads them.
    std::mutex lock;
    std::condition_variable changed;
    DPNID localId = 0;
    int players = 0;
    bool connected = false;
    HRESULT connectResult = S_OK;
    bool found = false;
    DPN_APPLICATION_DESC desc;
    std::uint16_t port = 0;
    std::optional<Clock::time_point> migratedAt;
    std::vector<double> latenciesMs;

    // Holds the lock for the whole event and then wakes the waiters, so a predicate in Wait sees
    // either nothing of an event or all of it.
    HRESULT Handle(DWORD type, void* message)
    {
        std::lock_guard guard(lock);
        switch (type) {
        case DPN_MSGID_CREATE_PLAYER: {
            auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
            DWORD size = 0;
            peer.GetPeerInfo(m->dpnidPlayer, nullptr, &size, 0);
            // Elements of max_align_t give the struct its alignment, and the extra one covers the
            // division's remainder: with 16-byte elements, 40 bytes make 40 / 16 + 1 = 3 elements,
            // or 48 bytes.
            std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
            auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
            if (SUCCEEDED(peer.GetPeerInfo(m->dpnidPlayer, info, &size, 0)) &&
                (info->dwPlayerFlags & DPNPLAYER_LOCAL))
                localId = m->dpnidPlayer;
            // The peer's own player counts too, so in a full session this reaches kPeers and not
            // one less.
            ++players;
            break;
        }
        case DPN_MSGID_DESTROY_PLAYER:
            --players;
            break;
        case DPN_MSGID_CONNECT_COMPLETE:
            // Set for a failed connection as well, so that JoinSession stops waiting at once and
            // then looks at the result.
            connected = true;
            connectResult = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
            break;
        case DPN_MSGID_HOST_MIGRATE:
            migratedAt = Clock::now();
            break;
        case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
            auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
            // Any answer will do, and a later one overwrites an earlier one. The copies let
            // JoinSession use the description and port after the search is cancelled.
            found = true;
            desc = *m->pApplicationDescription;
            port = m->pAddressSender->GetPort();
            break;
        }
        case DPN_MSGID_RECEIVE: {
            auto* m = static_cast<DPNMSG_RECEIVE*>(message);
            if (m->dwReceiveDataSize == kMessageBytes) {
                std::int64_t sent = 0;
                // Copied out because offset 2 is not aligned for a 64-bit read.
                std::memcpy(&sent, m->pReceiveData + 2, sizeof sent);
                // Nanoseconds to milliseconds: a difference of 250000 gives 0.25.
                latenciesMs.push_back((NowNs() - sent) / 1e6);
            }
            break;
        }
        }
        changed.notify_all();
        return S_OK;
    }

    // The library hands `this` back with each event, so a Peer must stay where it is. The vectors
    // hold peers by unique_ptr, and growing them does not move one.
    bool Init()
    {
        return SUCCEEDED(peer.Initialize(
            this, [](void* self, DWORD t, void* m) { return static_cast<Peer*>(self)->Handle(t, m); }, 0));
    }

    // The predicate runs with the lock held and must not take it again. It is tested before the
    // first sleep, so an event that came earlier is not missed. The result is false if it still
    // fails at the limit.
    template <class Pred> bool Wait(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, limit, [&] { return pred(); });
    }
};

bool HostOn(Peer& p, const GUID& app)
{
    DPN_APPLICATION_DESC desc;
    desc.guidApplication = app;
    desc.sessionName = "figures";
    desc.dwMaxPlayers = kPeers;
    // Both migration figures depend on this flag: the session has to go on under a new host when
    // this one goes.
    desc.dwFlags = DPNSESSION_MIGRATE_HOST;
    auto device = Loopback();
    IDirectPlay8Address* devices[] = {device.get()};
    return SUCCEEDED(p.peer.Host(desc, devices, 1, nullptr, 0));
}

// Searches until a first host answers, cancels the search, then connects to the port that answer
// came from. The port has to be learned this way because HostOn asks for none in particular.
bool JoinSession(Peer& p, const GUID& app)
{
    DPN_APPLICATION_DESC filter;
    filter.guidApplication = app;
    auto host = Loopback();
    auto device = Loopback();
    DPNHANDLE search = 0;
    if (FAILED(
            p.peer.EnumHosts(filter, host.get(), device.get(), INFINITE, 100, INFINITE, nullptr, &search, 0)))
        return false;
    bool found = p.Wait([&] { return p.found; });
    // Before the check of `found`, so that the endless search is ended when nobody answered too.
    p.peer.CancelAsyncOperation(search, 0);
    if (!found)
        return false;
    DPN_APPLICATION_DESC desc;
    std::uint16_t port;
    {
        // An answer still on its way could rewrite these fields, so both are copied under one lock
        // and belong to the same answer.
        std::lock_guard guard(p.lock);
        desc = p.desc;
        port = p.port;
    }
    auto to = Loopback(port);
    // Pending only means that the attempt has started; its outcome arrives as CONNECT_COMPLETE.
    if (p.peer.Connect(desc, to.get(), device.get(), nullptr, nullptr, nullptr, 0) != DPNSUCCESS_PENDING)
        return false;
    // The handler sets the flag and the result under one lock, so the result is there once the
    // wait has seen the flag.
    return p.Wait([&] { return p.connected; }) && p.connectResult == S_OK;
}

// Joins peers[first..] to the session of `app` and waits until everybody sees everybody.
bool Assemble(std::vector<std::unique_ptr<Peer>>& peers, std::size_t first, const GUID& app, int total)
{
    for (std::size_t i = first; i < peers.size(); ++i)
        if (!JoinSession(*peers[i], app))
            return false;
    // Starts from the first peer and not from `first`, so a host already in the vector is waited
    // for as well. `total` may exceed the vector's size when the host lives in another process.
    for (auto& p : peers)
        if (!p->Wait([&] { return p->players >= total; }))
            return false;
    return true;
}

// Eight peers in one session, the first its host.
bool FullSession(std::vector<std::unique_ptr<Peer>>& peers)
{
    GUID app = RandomGuid();
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<Peer>());
        peers.back()->Init();
    }
    // The host must be up before the others search, and && keeps that order.
    return HostOn(*peers[0], app) && Assemble(peers, 1, app, kPeers);
}

// Takes a copy, so the caller's order survives the sort. The rank is rounded to the nearest: for
// five values and q = 0.5 it is 0.5 x 4 + 0.5 = 2.5, cut to index 2, the middle one. With four
// values index 2 is the upper of the two middle ones. An empty list gives 0.
double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))];
}

// Every peer sends a position to all others every 20 ms for a second: on `send(i)`, peer i sends
// one message stamped with the time.
constexpr int kRounds = 50;
// `send` is called from kPeers threads at once and must bear that. The message lives on the
// sender's stack and is good only during the call. Returns when all senders have finished.
void EveryPeerSends(const std::function<void(int, const BYTE*)>& send)
{
    std::vector<std::thread> senders;
    for (int i = 0; i < kPeers; ++i)
        senders.emplace_back([i, &send] {
            auto next = Clock::now();
            for (int round = 0; round < kRounds; ++round) {
                BYTE message[kMessageBytes] = {0x07, 0x80};
                std::int64_t now = NowNs();
                std::memcpy(message + 2, &now, sizeof now);
                send(i, message);
                // Counted from the last due time and not from now, so a slow send does not shift
                // the schedule: after a 30 ms send the next round starts at once and catches up.
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
            }
        });
    for (auto& t : senders)
        t.join();
}

// The same traffic over plain UDP sockets on loopback, each read by a thread of its own.
double RawUdpMedianMs()
{
    std::vector<int> sockets;
    std::vector<sockaddr_in> addresses;
    for (int i = 0; i < kPeers; ++i) {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // The address still has port 0 here, so the system picks a free port; getsockname then
        // writes the real one into `a` for the senders.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return -1;
        // A blocked recv gives up after 200 ms, which lets its reader look at `done` again and
        // end.
        timeval wait{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockets.push_back(fd);
        addresses.push_back(a);
    }
    std::atomic<bool> done{false};
    // Each reader appends to its own list, so no lock is needed; the lists are read after the
    // joins.
    std::vector<std::vector<double>> latencies(kPeers);
    std::vector<std::thread> readers;
    for (int i = 0; i < kPeers; ++i)
        readers.emplace_back([&, i] {
            BYTE message[64];
            while (!done) {
                ssize_t n = ::recv(sockets[i], message, sizeof message, 0);
                // Covers the timeout too, where recv returns -1.
                if (n != kMessageBytes)
                    continue;
                std::int64_t sent = 0;
                std::memcpy(&sent, message + 2, sizeof sent);
                latencies[i].push_back((NowNs() - sent) / 1e6);
            }
        });
    EveryPeerSends([&](int from, const BYTE* message) {
        for (int to = 0; to < kPeers; ++to)
            if (to != from)
                ::sendto(sockets[from], message, kMessageBytes, 0,
                         reinterpret_cast<const sockaddr*>(&addresses[to]), sizeof addresses[to]);
    });
    // Leaves datagrams still in flight time to be read before the readers are told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
    for (auto& t : readers)
        t.join();
    for (int fd : sockets)
        ::close(fd);
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    return Percentile(all, 0.5);
}

// The session's latency, then plain UDP's, in many short turns, so that both see the same load of
// a shared machine, whose load changes from one second to the next.
void Latency()
{
    std::vector<std::unique_ptr<Peer>> peers;
    if (!FullSession(peers)) {
        std::printf("latency: the session did not assemble\n");
        return;
    }
    constexpr int kTurns = 15;
    std::vector<double> sessionMedians, rawMedians, everyLatency;
    std::size_t delivered = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        // What a previous turn left behind must not count in this one.
        for (auto& p : peers) {
            std::lock_guard guard(p->lock);
            p->latenciesMs.clear();
        }
        EveryPeerSends([&](int from, const BYTE* message) {
            DPN_BUFFER_DESC buffer{kMessageBytes, const_cast<BYTE*>(message)};
            // No guaranteed delivery is asked for, as with plain UDP. Without the loopback, each
            // message is due at the seven other peers and not at its sender.
            peers[from]->peer.SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, nullptr,
                                     DPNSEND_NOLOOPBACK);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<double> all;
        for (auto& p : peers) {
            std::lock_guard guard(p->lock);
            all.insert(all.end(), p->latenciesMs.begin(), p->latenciesMs.end());
        }
        delivered += all.size();
        everyLatency.insert(everyLatency.end(), all.begin(), all.end());
        sessionMedians.push_back(Percentile(all, 0.5));
        // Run in the same turn, right after the session's part, so that each pair of medians meets
        // a similar load.
        rawMedians.push_back(RawUdpMedianMs());
    }
    // 15 turns x 8 senders x 7 receivers x 50 rounds = 42000 messages.
    std::size_t expected = static_cast<std::size_t>(kTurns) * kPeers * (kPeers - 1) * kRounds;
    // A median of the turns' medians, so a few turns disturbed by other load hardly move it. The
    // p99 below is taken over all delivered latencies together, where rare delays do show; a lost
    // message has no latency and appears just in the delivered count.
    double median = Percentile(sessionMedians, 0.5), raw = Percentile(rawMedians, 0.5);
    double p99 = Percentile(everyLatency, 0.99);
    std::printf("latency: %zu of %zu delivered; median %.3f ms = %.4f x interval; p99 %.3f ms = %.4f x "
                "interval (target p99 < 5 ms = 0.25 x)\n",
                delivered, expected, median, median / kIntervalMs, p99, p99 / kIntervalMs);
    std::printf(
        "latency median of %d turns: session %.3f ms, plain UDP with the same traffic %.3f ms: %.2f x "
        "(target <= 1.3 x)\n",
        kTurns, median, raw, raw > 0 ? median / raw : 0.0);
}

// Time from `start` until the last of the peers reported a new host.
double LastMigrationMs(std::vector<std::unique_ptr<Peer>>& peers, std::size_t first, Clock::time_point start)
{
    Clock::time_point last = start;
    for (std::size_t i = first; i < peers.size(); ++i) {
        Peer& p = *peers[i];
        // Waiting for one peer after another does not distort the figure, because each handler
        // noted its own time. -1 stands for a peer that saw no new host within the limit.
        if (!p.Wait([&] { return p.migratedAt.has_value(); }))
            return -1;
        std::lock_guard guard(p.lock);
        last = std::max(last, *p.migratedAt);
    }
    return std::chrono::duration<double, std::milli>(last - start).count();
}

void MigrationAfterClose()
{
    std::vector<std::unique_ptr<Peer>> peers;
    if (!FullSession(peers)) {
        std::printf("migration after close: the session did not assemble\n");
        return;
    }
    // Started before Close, so the time the call itself takes is part of the figure.
    auto start = Clock::now();
    peers[0]->peer.Close(0);
    double ms = LastMigrationMs(peers, 1, start);
    std::printf("migration after the host's close: %.1f ms = %.3f x interval (target < 500 ms = 25 x)\n", ms,
                ms / kIntervalMs);
}

// Runs before any thread exists in this process, so that the host can live in a child.
void MigrationAfterKill()
{
    // Made before the fork, so that the host in the child and the searching peers here share it.
    GUID app = RandomGuid();
    // The child writes one byte once its session is up, and the parent's read holds the joiners
    // back until then.
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    pid_t child = ::fork();
    if (child == 0) {
        Peer host;
        if (host.Init() && HostOn(host, app)) {
            char c = 'H';
            [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        }
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    if (::read(ready[0], &c, 1) != 1 || c != 'H') {
        std::printf("migration after kill: the host did not start\n");
        return;
    }
    {
        std::vector<std::unique_ptr<Peer>> peers;
        // Starts at 1 because the child's host is the eighth player: seven peers here, yet each
        // waits to see kPeers.
        for (int i = 1; i < kPeers; ++i) {
            peers.push_back(std::make_unique<Peer>());
            peers.back()->Init();
        }
        if (!Assemble(peers, 0, app, kPeers)) {
            std::printf("migration after kill: the session did not assemble\n");
        } else {
            auto start = Clock::now();
            ::kill(child, SIGKILL);
            double ms = LastMigrationMs(peers, 0, start);
            std::printf(
                "migration after the host's kill: %.1f ms = %.3f x interval (target < 3000 ms = 150 x)\n", ms,
                ms / kIntervalMs);
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace

// With the argument "latency", only the latency figure (for a profiler).
int main(int argc, char** argv)
{
    bool latencyOnly = argc > 1 && std::strcmp(argv[1], "latency") == 0;
    if (!latencyOnly) {
        MigrationAfterKill();
        MigrationAfterClose();
    }
    Latency();
    // The exit code does not depend on the figures; the targets are just printed beside them.
    return 0;
}
