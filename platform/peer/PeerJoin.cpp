// Joining a session: the host admitting joiners, the joiner reaching every player, and the players
// taking in a joiner the host vouched for.

#include "peer/PeerSession.h"
#include "peer/PeerSessionDetail.h"
#include "peer/PeerTiming.h"

#include <algorithm>

using namespace peerwire;
using namespace peertiming;
using namespace peerdetail;

// ---------------------------------------------------------------------------------------------
// Joining, on the host.

void PeerSession::OnJoinRequest(ENetPeer* peer, Link& link, View packet)
{
    // A packet that does not decode ends the connection without an answer.
    auto m = DecodeJoinRequest(packet);
    if (!m) {
        Drop(peer, 0);
        return;
    }
    // A null instance in the request means any session of this application; otherwise it must name
    // this one.
    HRESULT refuse = S_OK;
    if (!IsHost())
        refuse = DPNERR_NOTHOST;
    else if (!(m->application == m_desc.guidApplication) ||
             (!(m->instance == GUID_NULL) && !(m->instance == m_desc.guidInstance)))
        refuse = DPNERR_HOSTREJECTEDCONNECTION;
    if (FAILED(refuse)) {
        // Sent before the drop, so the joiner can learn the reason.
        Send(peer, Encode(JoinRefuse{refuse}));
        Drop(peer, 0);
        return;
    }
    // Joins still running are not counted. With 3 of 4 seats taken two joiners may both pass here;
    // the first to be ready gets the seat and OnJoinReady refuses the other.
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
    // The id is spent even if the join fails later, so it does not come back for another player.
    DPNID id = m_nextId++;
    link.role = Role::Joiner;
    link.id = id;
    m_hostJoins[peer] = HostJoin{peer, id, Clock::now()};

    RosterEntry joiner{id, peer->address.host, peer->address.port, link.name};
    JoinAccept accept;
    accept.yourId = id;
    accept.hostId = m_hostId;
    // Read after the increment: a joiner given id 5 is told 6. Every peer follows this counter, so
    // that a new host after a migration goes on from unused ids.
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
        // The host's own entry keeps address 0, as the joiner is already connected to it and
        // OnJoinAccept asks no address of the host.
        if (pid != m_localId) {
            e.ip = p.link ? p.link->address.host : p.ip;
            e.port = p.link ? p.link->address.port : p.port;
        }
        // Lets the player expect the joiner and start opening the way to it before it is admitted.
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
    // Copied because the erase invalidates the iterator and the id is needed for the messages
    // below.
    HostJoin join = it->second;
    m_hostJoins.erase(it);
    for (const auto& [pid, p] : m_players)
        if (p.link)
            Send(p.link, EncodeId(Kind::PendingAbort, join.id));
    // The link may already be gone, when the join ended because the connection did. A success code
    // here means drop without a refusal.
    if (m_links.count(peer)) {
        if (FAILED(refuse))
            Send(peer, Encode(JoinRefuse{refuse}));
        Drop(peer, 0);
    }
}

void PeerSession::OnJoinReady(ENetPeer* peer)
{
    // Also ignores a repeated ready, since the entry is erased on the first.
    auto it = m_hostJoins.find(peer);
    if (it == m_hostJoins.end())
        return;
    if (m_desc.dwMaxPlayers != 0 && m_players.size() >= m_desc.dwMaxPlayers) {
        AbortHostJoin(peer, DPNERR_SESSIONFULL); // others that joined meanwhile took the seats
        return;
    }
    Link& link = m_links[peer];
    DPNID id = it->second.id;
    // Erased before the loop over running joins below, so the newcomer is not introduced to
    // itself.
    m_hostJoins.erase(it);
    Admitted admitted;
    // Runs before the newcomer enters m_players, so only the earlier players are told of it; its
    // own id is added to the roster afterwards.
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
    // Sent ahead of the Pending packets below: by then the newcomer is a player and expects those
    // joiners to connect to it, while the joiners, still joining, dial the newcomer.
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
    // Without a join running, or after a first accept, the packet is ignored, not treated as a
    // failure.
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
    // The counter must lie above our own id whatever the host says: id 7 with a next id of 5 gives
    // 8.
    m_nextId = std::max(m->nextId, m->yourId + 1);
    m_desc.dwFlags = m->flags;
    m_desc.dwMaxPlayers = m->maxPlayers;
    m_desc.guidInstance = m->instance;
    m_desc.guidApplication = m->application;
    m_desc.sessionName = m->sessionName;
    // OnAdmitted finds the host's connection by this id.
    link.id = m_hostId;
    for (const RosterEntry& e : m->roster) {
        if (e.id == m_localId || m_joining->names.count(e.id))
            continue; // a roster naming us or a player twice is not believed
        m_joining->names[e.id] = e.name;
        m_nextId = std::max(m_nextId, e.id + 1);
        // Already connected, so the host needs neither an address nor a dial.
        if (e.id == m_hostId)
            continue;
        if (e.ip == 0 || e.port == 0) {
            FailJoin(DPNERR_HOSTREJECTEDCONNECTION);
            // FailJoin has cleared m_joining, which the loop uses, so the loop must not go on.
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
    // When the host is the only player nothing was dialled, and the ready goes out at once.
    SendReadyWhenAccepted();
}

// While we join, another joiner became a player: it is one more player to reach.
void PeerSession::OnIntroduced(View packet)
{
    auto m = DecodePending(packet);
    if (!m || !m_joining || !m_joining->accepted || m->joiner.id == m_localId ||
        m_joining->names.count(m->joiner.id))
        return;
    // OnAdmitted refuses a roster with an id missing from these names, so the newcomer is noted
    // even when it cannot be dialled.
    m_joining->names[m->joiner.id] = m->joiner.name;
    m_nextId = std::max(m_nextId, m->joiner.id + 1);
    if (m->joiner.ip != 0 && m->joiner.port != 0)
        Dial(ENetAddress{m->joiner.ip, m->joiner.port}, m_localId, Role::ToMember, m->joiner.id);
}

void PeerSession::SendReadyWhenAccepted()
{
    if (!m_joining || !m_joining->accepted || m_joining->readySent)
        return;
    // A link in this role is still on its way to a player; the ready waits until none is left.
    for (const auto& [peer, link] : m_links)
        if (link.role == Role::ToMember)
            return;
    // Set so that later calls do not send a second ready.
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
    // The host must be both listed and directly connected, because it carries messages for players
    // not reached yet.
    if (!roster.count(m_hostId) || !reach.count(m_hostId)) {
        FailJoin(DPNERR_NOCONNECTION);
        return;
    }
    for (DPNID id : roster)
        if (id != m_localId && !m_joining->names.count(id)) {
            FailJoin(DPNERR_HOSTREJECTEDCONNECTION); // a player the host never told us of
            return;
        }
    // Copied because the names, handle and contexts are needed after the join state is cleared.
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
        // A finished connection is preferred to one still dialling; null leaves the player
        // reachable through the host only.
        p.link = reach.count(id) ? reach[id] : dialling.count(id) ? dialling[id] : nullptr;
        if (p.link) {
            p.ip = p.link->address.host;
            p.port = p.link->address.port;
        }
    }
    m_players[m_localId] = Player{m_localId, m_localName};
    // Every player, the local one included, is reported before CONNECT_COMPLETE, so the handler
    // knows them all when the join ends.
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
    // Comes last so that early messages follow the creation of their senders. Links still dialling
    // keep their role.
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
    // Queued before the reset, which discards the handle and context it reports.
    Queue({DPN_MSGID_CONNECT_COMPLETE, 0, 0, result, m_joining->handle, m_joining->asyncContext, {}, {}});
    m_joining.reset();
    DropAllLinks();
    // Pushes out what dropping the links has queued, before the ENet host is retired.
    if (m_sessionHost)
        enet_host_flush(m_sessionHost);
    RetireSessionHost();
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
    // OnPlayerJoined accepts only ids noted here.
    m_expected[m->joiner.id] = m->joiner;
    // Behind a home router our router lets the joiner's connection in only once we have sent
    // something its way; so do both ends at once.
    m_openings.push_back(
        Opening{ENetAddress{m->joiner.ip, m->joiner.port}, m_localId, kOpenings, Clock::now()});
    // Its connection may have come first.
    for (auto& [peer, link] : m_links)
        if (link.role == Role::Unverified && link.id == m->joiner.id &&
            SameAddress(peer->address, m->joiner.ip, m->joiner.port)) {
            // Both the id the link gave and its address match the host's word, so the connection
            // is acknowledged; it becomes a player's link only when PlayerJoined arrives.
            link.role = Role::Pending;
            link.name = m->joiner.name;
            Send(peer, EncodeEmpty(Kind::PeerAck));
        }
}

void PeerSession::OnPlayerJoined(View packet)
{
    auto m = DecodeId(packet);
    // DecodeId serves several packets that carry only an id, so the kind is checked separately.
    if (!m || packet[0] != static_cast<std::uint8_t>(Kind::PlayerJoined) || m_players.count(m->id))
        return;
    auto ex = m_expected.find(m->id);
    if (ex == m_expected.end())
        return; // the host never said it was coming
    // Copied before the erase, since the name and address are used below.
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
    // Must be queued before AdmitLink, which queues the messages the player sent early.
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
    // With the entry gone, a later PlayerJoined for this id is ignored.
    m_expected.erase(m->id);
    for (auto it = m_links.begin(); it != m_links.end();) {
        // Taken before Drop, which may remove the current entry from the map.
        auto next = std::next(it);
        if ((it->second.role == Role::Pending || it->second.role == Role::Unverified) &&
            it->second.id == m->id)
            Drop(it->first, 0);
        it = next;
    }
}
