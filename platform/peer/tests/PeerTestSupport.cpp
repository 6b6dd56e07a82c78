/*
 * Turns a peer's asynchronous callbacks into a log that a test thread can wait on and query. The
 * handler copies what it needs out of each message into a record, appends the record under one
 * lock and wakes the waiters. Hosting, joining and searching start an operation and then block
 * until the matching record appears, so they need an initialised peer. Roster, local id and host
 * id are worked out afresh from a copy of the log, so clearing the log also clears those answers.
 */
#include "PeerTestSupport.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace peertest {

GUID RandomGuid()
{
    // One generator serves all callers; the lock keeps two threads from drawing from it at once.
    static std::random_device source;
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::uint8_t bytes[16];
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(source());
    GUID g;
    // The 16 bytes are split 4 + 2 + 2 + 8 over the fields. No version bits are set, so the result
    // is just random data in the shape of a GUID.
    std::memcpy(&g.Data1, bytes, 4);
    std::memcpy(&g.Data2, bytes + 4, 2);
    std::memcpy(&g.Data3, bytes + 6, 2);
    std::memcpy(g.Data4.data(), bytes + 8, 8);
    return g;
}

std::unique_ptr<IDirectPlay8Address> Loopback(std::uint16_t port)
{
    auto a = std::make_unique<IDirectPlay8Address>();
    a->SetSP(CLSID_DP8SP_TCPIP);
    a->SetHostName("127.0.0.1");
    a->SetPort(port);
    return a;
}

const char* Name(DWORD id)
{
    switch (id) {
    case DPN_MSGID_ASYNC_OP_COMPLETE:
        return "ASYNC_OP_COMPLETE";
    case DPN_MSGID_CONNECT_COMPLETE:
        return "CONNECT_COMPLETE";
    case DPN_MSGID_CREATE_PLAYER:
        return "CREATE_PLAYER";
    case DPN_MSGID_DESTROY_PLAYER:
        return "DESTROY_PLAYER";
    case DPN_MSGID_ENUM_HOSTS_RESPONSE:
        return "ENUM_HOSTS_RESPONSE";
    case DPN_MSGID_HOST_MIGRATE:
        return "HOST_MIGRATE";
    case DPN_MSGID_RECEIVE:
        return "RECEIVE";
    case DPN_MSGID_TERMINATE_SESSION:
        return "TERMINATE_SESSION";
    }
    return "?";
}

RecordingPeer::RecordingPeer(std::string n) : name(std::move(n)) {}

RecordingPeer::~RecordingPeer()
{
    // Closing here, before any member is destroyed, lets handler calls made during the close still
    // use the log and the contexts.
    peer.Close(0);
}

HRESULT RecordingPeer::Init()
{
    // The callback is a plain function, so the object travels as its first argument. The layer
    // keeps that address, which is why the peer must be initialised where it will stay.
    HRESULT hr = peer.Initialize(
        this,
        [](void* self, DWORD type, void* message) {
            return static_cast<RecordingPeer*>(self)->OnMessage(type, message);
        },
        0);
    if (FAILED(hr))
        return hr;
    DPN_PLAYER_INFO info;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pszName = name.c_str();
    // The synchronous form has the name in place before a later Host or Join announces this
    // player.
    return peer.SetPeerInfo(info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
}

HRESULT RecordingPeer::OnMessage(DWORD type, void* message)
{
    // No lock is held here, so the hook may send or read the log; it will not find the current
    // event there yet.
    if (onEvent)
        onEvent(type, message);
    Seen s;
    s.type = type;
    s.thread = std::this_thread::get_id();
    switch (type) {
    case DPN_MSGID_CREATE_PLAYER: {
        auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
        s.player = m->dpnidPlayer;
        // As the game does it: ask for the size first.
        DWORD size = 0;
        HRESULT hr = peer.GetPeerInfo(m->dpnidPlayer, nullptr, &size, 0);
        EXPECT_EQ(hr, DPNERR_BUFFERTOOSMALL);
        // Whole max_align_t units keep the memory aligned for the structure. The division rounds
        // down, so one more unit covers the rest: with 16-byte units, 40 bytes give 2 + 1 units,
        // or 48 bytes.
        std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
        auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
        if (SUCCEEDED(peer.GetPeerInfo(m->dpnidPlayer, info, &size, 0))) {
            s.name = info->pszName;
            s.flags = info->dwPlayerFlags;
        }
        // This guard ends with the case's block. It has to, because the same non-recursive mutex
        // is taken again after the switch.
        std::lock_guard guard(m_lock);
        auto& slot = m_contexts[m->dpnidPlayer];
        // The id lives on the heap, so its address holds while the map grows. Entries are not
        // removed when a player leaves, so the destroy event can still be checked against it.
        slot = std::make_unique<DPNID>(m->dpnidPlayer);
        // Writing the pointer into the message hands it to the layer, which returns it with later
        // events about this player.
        m->pvPlayerContext = slot.get();
        s.context = slot.get();
        break;
    }
    case DPN_MSGID_DESTROY_PLAYER: {
        auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
        s.player = m->dpnidPlayer;
        s.context = m->pvPlayerContext;
        s.reason = m->dwReason;
        break;
    }
    case DPN_MSGID_HOST_MIGRATE: {
        auto* m = static_cast<DPNMSG_HOST_MIGRATE*>(message);
        s.player = m->dpnidNewHost;
        s.context = m->pvPlayerContext;
        break;
    }
    case DPN_MSGID_RECEIVE: {
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        s.player = m->dpnidSender;
        s.context = m->pvPlayerContext;
        // The explicit length keeps zero bytes inside the payload.
        s.data.assign(reinterpret_cast<const char*>(m->pReceiveData), m->dwReceiveDataSize);
        break;
    }
    case DPN_MSGID_TERMINATE_SESSION:
        s.result = static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode;
        break;
    case DPN_MSGID_CONNECT_COMPLETE: {
        auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
        s.result = m->hResultCode;
        s.handle = m->hAsyncOp;
        break;
    }
    case DPN_MSGID_ASYNC_OP_COMPLETE: {
        auto* m = static_cast<DPNMSG_ASYNC_OP_COMPLETE*>(message);
        s.result = m->hResultCode;
        s.handle = m->hAsyncOp;
        break;
    }
    case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
        // Join uses the description and port long after this handler has returned, so they are
        // copied out of the message.
        s.desc = *m->pApplicationDescription;
        s.hostName = m->pAddressSender->GetHostName();
        s.port = m->pAddressSender->GetPort();
        s.roundTripMs = m->dwRoundTripLatencyMS;
        break;
    }
    }
    std::lock_guard guard(m_lock);
    // Every event about a player carries the context its creation set.
    if (s.context && *static_cast<DPNID*>(s.context) != s.player)
        ADD_FAILURE() << Name(type) << " for " << s.player << " carried the context of "
                      << *static_cast<DPNID*>(s.context);
    ++handlerCalls;
    m_log.push_back(std::move(s));
    m_changed.notify_all();
    return S_OK;
}

bool RecordingPeer::WaitFor(const std::function<bool(const std::vector<Seen>&)>& done,
                            std::chrono::milliseconds limit)
{
    // The predicate runs with the lock held, so it must work on the log it is given; calling Log
    // or Of from it would deadlock. It is tested before the first wait, so a condition already met
    // returns at once.
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return done(m_log); });
}

bool RecordingPeer::WaitForCount(DWORD type, std::size_t n, std::chrono::milliseconds limit)
{
    // Counts the whole log since the last clear and accepts more than n.
    return WaitFor(
        [&](const std::vector<Seen>& log) {
            return static_cast<std::size_t>(std::count_if(
                       log.begin(), log.end(), [&](const Seen& s) { return s.type == type; })) >= n;
        },
        limit);
}

std::vector<Seen> RecordingPeer::Log()
{
    std::lock_guard guard(m_lock);
    return m_log;
}

std::vector<Seen> RecordingPeer::Of(DWORD type)
{
    std::vector<Seen> out;
    for (Seen& s : Log())
        if (s.type == type)
            out.push_back(std::move(s));
    return out;
}

void RecordingPeer::ClearLog()
{
    std::lock_guard guard(m_lock);
    m_log.clear();
}

std::map<DPNID, std::string> RecordingPeer::Roster()
{
    return RosterOf(Log());
}

std::map<DPNID, std::string> RosterOf(const std::vector<Seen>& log)
{
    // Replays the log in order: create 1, create 2, destroy 1 leaves just player 2.
    std::map<DPNID, std::string> roster;
    for (const Seen& s : log) {
        if (s.type == DPN_MSGID_CREATE_PLAYER)
            roster[s.player] = s.name;
        else if (s.type == DPN_MSGID_DESTROY_PLAYER)
            roster.erase(s.player);
    }
    return roster;
}

DPNID RecordingPeer::LocalId()
{
    for (const Seen& s : Log())
        if (s.type == DPN_MSGID_CREATE_PLAYER && (s.flags & DPNPLAYER_LOCAL))
            return s.player;
    // Zero means that the own creation event has not been logged.
    return 0;
}

DPNID RecordingPeer::HostId()
{
    // The latest event wins, so a migration replaces the host seen at creation.
    DPNID host = 0;
    for (const Seen& s : Log()) {
        if (s.type == DPN_MSGID_CREATE_PLAYER && (s.flags & DPNPLAYER_HOST))
            host = s.player;
        else if (s.type == DPN_MSGID_HOST_MIGRATE)
            host = s.player;
    }
    return host;
}

HRESULT RecordingPeer::Host(const GUID& app, const std::string& session, DWORD maxPlayers, bool migrate)
{
    DPN_APPLICATION_DESC desc;
    desc.guidApplication = app;
    desc.sessionName = session;
    desc.dwMaxPlayers = maxPlayers;
    desc.dwFlags = migrate ? DPNSESSION_MIGRATE_HOST : 0;
    auto device = Loopback();
    IDirectPlay8Address* devices[] = {device.get()};
    HRESULT hr = peer.Host(desc, devices, 1, nullptr, DPNHOST_OKTOQUERYFORADDRESSING);
    // Success of the call alone is not enough: LocalId works once the host's own creation is
    // logged.
    if (SUCCEEDED(hr) && !WaitForCount(DPN_MSGID_CREATE_PLAYER, 1))
        return E_FAIL;
    return hr;
}

HRESULT RecordingPeer::Join(const Seen& found)
{
    auto host = Loopback(found.port);
    auto device = Loopback();
    // With one earlier connect in the log, the wait below asks for two, so an old completion
    // cannot pass for the new one.
    std::size_t before = Of(DPN_MSGID_CONNECT_COMPLETE).size();
    DPNHANDLE handle = 0;
    HRESULT hr = peer.Connect(found.desc, host.get(), device.get(), nullptr, nullptr, &handle,
                              DPNCONNECT_OKTOQUERYFORADDRESSING);
    // Pending is the one answer that a completion event follows here; any other is handed back as
    // final.
    if (hr != DPNSUCCESS_PENDING)
        return hr;
    if (!WaitForCount(DPN_MSGID_CONNECT_COMPLETE, before + 1))
        return DPNERR_TIMEDOUT;
    Seen done = Of(DPN_MSGID_CONNECT_COMPLETE).back();
    EXPECT_EQ(done.handle, handle);
    return done.result;
}

std::vector<Seen> RecordingPeer::Find(const GUID& app, const std::vector<std::string>& sessions)
{
    DPN_APPLICATION_DESC filter;
    filter.guidApplication = app;
    auto host = Loopback();
    auto device = Loopback();
    DPNHANDLE handle = 0;
    std::size_t before = Of(DPN_MSGID_ASYNC_OP_COMPLETE).size();
    // Count and timeout are both infinite, so the search runs until it is cancelled below.
    EXPECT_EQ(peer.EnumHosts(filter, host.get(), device.get(), INFINITE, 100, INFINITE, nullptr, &handle, 0),
              S_OK);
    std::map<std::string, Seen> found;
    WaitFor([&](const std::vector<Seen>& log) {
        // The predicate may run many times, so it starts over each time. Repeated answers from one
        // session collapse into its newest.
        found.clear();
        for (const Seen& s : log)
            if (s.type == DPN_MSGID_ENUM_HOSTS_RESPONSE)
                found[s.desc.sessionName] = s;
        return std::all_of(sessions.begin(), sessions.end(),
                           [&](const std::string& n) { return found.count(n) > 0; });
    });
    EXPECT_EQ(peer.CancelAsyncOperation(handle, 0), S_OK);
    EXPECT_TRUE(WaitForCount(DPN_MSGID_ASYNC_OP_COMPLETE, before + 1));
    // Results follow the order of the names asked for, and missing ones are left out, so callers
    // check the size.
    std::vector<Seen> out;
    for (const std::string& n : sessions)
        if (found.count(n))
            out.push_back(found[n]);
    return out;
}

HRESULT RecordingPeer::Send(DPNID to, const std::string& bytes, DWORD flags)
{
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data())};
    DPNHANDLE handle = 0;
    // The handle is dropped: a caller learns whether the send was accepted, not when it completed.
    return peer.SendTo(to, &buffer, 1, 0, nullptr, &handle, flags);
}

} // namespace peertest
