// Who is in the session, decided in one place. Every player tells the others whom it hears; a
// silent link removes nobody by itself. The host removes the players it no longer hears, for
// everybody at once, and carries the messages of players that cannot reach each other. When the
// host itself falls silent, the players that still hear each other elect the earliest joiner
// among them, but only a side that could not be outnumbered by another goes on.

#include "peer/PeerSession.h"
#include "peer/PeerSessionDetail.h"
#include "peer/PeerTiming.h"

#include <algorithm>

using namespace peerwire;
using namespace peertiming;

bool PeerSession::Hears(DPNID id, Clock::time_point now) const
{
    auto p = m_players.find(id);
    return p != m_players.end() && Hears(p->second, now);
}

bool PeerSession::Hears(const Player& p, Clock::time_point now) const
{
    if (p.id == m_localId || !p.link)
        return false;
    auto link = m_links.find(p.link);
    return link != m_links.end() && link->second.role == Role::Player && now - link->second.heard < kQuiet;
}

// In the order of their ids.
std::vector<DPNID> PeerSession::HeardList(Clock::time_point now) const
{
    std::vector<DPNID> heard;
    for (const auto& [id, p] : m_players)
        if (Hears(p, now))
            heard.push_back(id);
    return heard;
}

// Checked at every timer step, so it builds nothing.
bool PeerSession::HeardUnchanged(Clock::time_point now) const
{
    auto last = m_lastHeard.begin();
    for (const auto& [id, p] : m_players)
        if (Hears(p, now) && (last == m_lastHeard.end() || *last++ != id))
            return false;
    return last == m_lastHeard.end();
}

// Direct when we hear it and it has not said that it does not hear us.
bool PeerSession::Direct(const Player& p, Clock::time_point now) const
{
    if (!Hears(p, now))
        return false;
    return !(p.hears && p.hearsEpoch == m_epoch && !p.hears->count(m_localId));
}

// A side goes on when no other side of the last roster can be as large: more than half of it, or
// exactly half with its earliest joiner. Of two, either goes on alone: a crash of the other and
// our own loss of the network look alike, and the session survives its host.
bool PeerSession::Quorum(const std::set<DPNID>& side) const
{
    std::size_t all = m_players.size();
    if (side.empty())
        return false;
    if (all <= 2 || 2 * side.size() > all)
        return true;
    return 2 * side.size() == all && side.count(m_players.begin()->first);
}

void PeerSession::RunMembership(Clock::time_point now)
{
    if (m_phase != Phase::Live)
        return;
    SendHeard(now);
    if (IsHost()) {
        HostRemovesQuiet(now);
        return;
    }
    if (Hears(m_hostId, now)) {
        ResetElection();
        return;
    }
    if (!m_hostLostSince)
        m_hostLostSince = now;
    Elect(now);
}

void PeerSession::SendHeard(Clock::time_point now)
{
    if (now < m_nextHeard && HeardUnchanged(now))
        return;
    m_nextHeard = now + kHeardInterval;
    m_lastHeard = HeardList(now);
    Bytes packet = Encode(Kind::Heard, IdList{m_epoch, m_lastHeard});
    for (const auto& [id, p] : m_players)
        if (p.link && m_links.count(p.link) && m_links.at(p.link).role == Role::Player)
            Send(p.link, packet, false);
}

void PeerSession::HostRemovesQuiet(Clock::time_point now)
{
    std::vector<DPNID> quiet;
    std::set<DPNID> side;
    for (const auto& [id, p] : m_players)
        if (id == m_localId || Hears(id, now))
            side.insert(id);
        else
            quiet.push_back(id);
    if (quiet.empty()) {
        m_quietSince.reset();
        return;
    }
    if (!m_quietSince)
        m_quietSince = now;
    if (now < *m_quietSince + kLostGrace)
        return;
    m_quietSince.reset();
    // A host that hears too few is the one cut off: the others go on without it.
    if (!Quorum(side)) {
        Terminate();
        return;
    }
    RemovePlayers(quiet, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
}

void PeerSession::Elect(Clock::time_point now)
{
    if (!(m_desc.dwFlags & DPNSESSION_MIGRATE_HOST)) {
        Terminate();
        return;
    }
    // Our side: the players we hear that hear us and have lost the host too.
    std::set<DPNID> side{m_localId};
    bool settled = true;
    for (const auto& [id, p] : m_players) {
        if (id == m_localId || id == m_hostId || !Hears(id, now))
            continue;
        bool agrees =
            p.hears && p.hearsEpoch == m_epoch && !p.hears->count(m_hostId) && p.hears->count(m_localId);
        if (agrees)
            side.insert(id);
        else
            settled = false;
    }
    bool graceOver = now >= *m_hostLostSince + kElectGrace;
    if (!settled && !graceOver)
        return;
    if (!Quorum(side)) {
        if (graceOver)
            Terminate();
        return;
    }
    DPNID elected = *side.begin();
    if (elected == m_localId) {
        BecomeHost(side);
        return;
    }
    if (m_awaitFrom != elected) {
        m_awaitFrom = elected;
        m_awaitUntil = now + kMigrateWait;
    } else if (now >= m_awaitUntil) {
        if (now >= *m_hostLostSince + kElectGiveUp) {
            Terminate();
            return;
        }
        m_awaitUntil = now + kMigrateWait;
    }
}

void PeerSession::BecomeHost(const std::set<DPNID>& side)
{
    ++m_epoch;
    m_hostId = m_localId;
    Bytes announce = Encode(Kind::Migrate, IdList{m_epoch, std::vector<DPNID>(side.begin(), side.end())});
    std::vector<DPNID> gone;
    for (const auto& [id, p] : m_players)
        if (!side.count(id))
            gone.push_back(id);
        else if (p.link)
            Send(p.link, announce);
    GoOnWithout(gone);
}

void PeerSession::OnHeard(Link& link, View packet)
{
    auto m = DecodeIdList(Kind::Heard, packet);
    auto p = m_players.find(link.id);
    if (!m || link.role != Role::Player || p == m_players.end())
        return;
    p->second.hears = std::set<DPNID>(m->ids.begin(), m->ids.end());
    p->second.hearsEpoch = m->value;
}

void PeerSession::OnRemove(View packet)
{
    auto m = DecodeIdList(Kind::Remove, packet);
    if (!m || m_phase != Phase::Live)
        return;
    if (std::find(m->ids.begin(), m->ids.end(), m_localId) != m->ids.end()) {
        Terminate();
        return;
    }
    DWORD reason = m->value == DPNDESTROYPLAYERREASON_NORMAL ? DPNDESTROYPLAYERREASON_NORMAL
                                                             : DPNDESTROYPLAYERREASON_CONNECTIONLOST;
    Depart(m->ids, reason, kRemovedCode);
}

void PeerSession::OnMigrate(Link& link, View packet)
{
    auto m = DecodeIdList(Kind::Migrate, packet);
    if (!m || m_phase != Phase::Live || m->value <= m_epoch || !(m_desc.dwFlags & DPNSESSION_MIGRATE_HOST))
        return;
    std::set<DPNID> roster(m->ids.begin(), m->ids.end());
    if (!roster.count(link.id))
        return;
    if (!roster.count(m_localId)) {
        Terminate(); // the side that goes on has left us out
        return;
    }
    m_epoch = m->value;
    m_hostId = link.id;
    std::vector<DPNID> gone;
    for (const auto& [id, p] : m_players)
        if (!roster.count(id))
            gone.push_back(id);
    GoOnWithout(gone);
}

// The new host's roster stands: those outside it are gone, and joiners the old host was admitting
// start over.
void PeerSession::GoOnWithout(const std::vector<DPNID>& gone)
{
    Depart(gone, DPNDESTROYPLAYERREASON_CONNECTIONLOST, kRemovedCode);
    Queue({DPN_MSGID_HOST_MIGRATE, m_hostId, 0, S_OK, 0, nullptr, {}, {}});
    ResetElection();
    m_expected.clear();
    for (auto it = m_links.begin(); it != m_links.end();) {
        auto next = std::next(it);
        if (it->second.role == Role::Pending || it->second.role == Role::Unverified)
            Drop(it->first, 0);
        it = next;
    }
}

// The host passes a message on between two players that cannot reach each other. The sender is
// the connection the request came on; the host vouches for it to the receiver.
void PeerSession::OnRelay(Link& link, std::uint8_t channel, View packet)
{
    auto m = DecodeAddressed(Kind::Relay, packet);
    if (!m || !IsHost() || link.role != Role::Player || !m_players.count(link.id) || m->id == link.id)
        return;
    auto to = m_players.find(m->id);
    if (to == m_players.end())
        return;
    if (m->id == m_localId) {
        Queue({DPN_MSGID_RECEIVE,
               link.id,
               0,
               S_OK,
               0,
               nullptr,
               Bytes(m->message.begin(), m->message.end()),
               {}});
        return;
    }
    if (to->second.link)
        Send(to->second.link, EncodeAddressed(Kind::Relayed, link.id, m->message), channel == 0);
}

void PeerSession::OnRelayed(View packet)
{
    auto m = DecodeAddressed(Kind::Relayed, packet);
    if (!m || m_phase != Phase::Live || m->id == m_localId || !m_players.count(m->id))
        return;
    Queue({DPN_MSGID_RECEIVE, m->id, 0, S_OK, 0, nullptr, Bytes(m->message.begin(), m->message.end()), {}});
}

// On the host: gone for everybody, with the same reason.
void PeerSession::RemovePlayers(const std::vector<DPNID>& ids, DWORD reason)
{
    std::vector<DPNID> gone;
    for (DPNID id : ids)
        if (id != m_localId && m_players.count(id))
            gone.push_back(id);
    if (gone.empty())
        return;
    Bytes notice = Encode(Kind::Remove, IdList{reason, gone});
    for (const auto& [id, p] : m_players)
        if (p.link && std::find(gone.begin(), gone.end(), id) == gone.end())
            Send(p.link, notice);
    Depart(gone, reason, kRemovedCode);
}

void PeerSession::Depart(const std::vector<DPNID>& ids, DWORD reason, std::uint32_t dropCode)
{
    for (DPNID id : ids) {
        auto it = m_players.find(id);
        if (it == m_players.end() || id == m_localId)
            continue;
        if (it->second.link && m_links.count(it->second.link))
            Drop(it->second.link, dropCode);
        m_departed[id] = it->second;
        m_players.erase(it);
        Event e;
        e.type = DPN_MSGID_DESTROY_PLAYER;
        e.player = id;
        e.reason = reason;
        Queue(std::move(e));
    }
}

void PeerSession::ResetElection()
{
    m_hostLostSince.reset();
    m_awaitFrom = 0;
    m_quietSince.reset();
}

void PeerSession::SendOpenings(Clock::time_point now)
{
    if (!m_sessionHost) {
        m_openings.clear();
        return;
    }
    for (auto it = m_openings.begin(); it != m_openings.end();) {
        if (now >= it->next) {
            Bytes bytes = EncodeOpening(it->from);
            ENetBuffer buffer{bytes.data(), bytes.size()};
            enet_socket_send(m_sessionHost->socket, &it->to, &buffer, 1);
            it->next = now + kOpeningInterval;
            --it->remaining;
        }
        it = it->remaining > 0 ? std::next(it) : m_openings.erase(it);
    }
}

// Directly where we can; otherwise through the host, which hears everybody in the session.
void PeerSession::SendApp(const Player& p, const Bytes& message, ENetPacket* packet, Clock::time_point now)
{
    if (Direct(p, now)) {
        Send(p.link, packet);
        return;
    }
    if (!IsHost() && p.id != m_hostId) {
        auto host = m_players.find(m_hostId);
        if (host != m_players.end() && Hears(m_hostId, now)) {
            Send(host->second.link, EncodeAddressed(Kind::Relay, p.id, message),
                 packet->flags & ENET_PACKET_FLAG_RELIABLE);
            return;
        }
    }
    if (p.link && m_links.count(p.link))
        Send(p.link, packet);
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
