// The session's connections: datagrams outside ENet, connecting, sending, and what arrives on each
// link.

#include "peer/PeerSession.h"
#include "peer/PeerSessionDetail.h"
#include "peer/PeerTiming.h"

#include <algorithm>
#include <fcntl.h>

using namespace peerwire;
using namespace peertiming;
using namespace peerdetail;

void PeerSession::HandleEnetEvent(const ENetEvent& e)
{
    switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
        OnConnect(e.peer, e.data);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        OnReceive(e.peer, e.channelID, View(e.packet->data, e.packet->dataLength));
        break; // the worker destroys the packet once what it holds is dispatched
    case ENET_EVENT_TYPE_DISCONNECT:
        OnDisconnect(e.peer, e.data);
        break;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

int PeerSession::Intercept(ENetHost* host, ENetEvent* event)
{
    View datagram(host->receivedData, host->receivedDataLength);
    if (host == m_enumHost) {
        OnResponse(datagram);
        return 1; // nothing but answers is expected there
    }
    if (IsDirectDatagram(datagram))
        return OnDirect(host, event, datagram);
    if (IsOpeningDatagram(datagram))
        return 1; // it has done its work by getting here
    if (!IsSearchDatagram(datagram))
        return 0;
    OnQuery(host, datagram);
    return 1;
}

// A direct datagram counts only from where its connection is, naming that connection, and only if
// it is newer than the last one of the link. It comes out of ENet's service as an unreliable packet
// on the link would, so that service returns at once instead of reading the socket again.
int PeerSession::OnDirect(ENetHost* host, ENetEvent* event, View datagram)
{
    auto d = DecodeDirect(datagram);
    if (!d || !event)
        return 1;
    const ENetAddress& from = host->receivedAddress;
    auto link = std::find_if(m_links.begin(), m_links.end(), [&](const auto& l) {
        const ENetPeer* peer = l.first;
        return peer->state == ENET_PEER_STATE_CONNECTED && peer->connectID == d->connection &&
               SameAddress(peer->address, from.host, from.port);
    });
    if (link == m_links.end())
        return 1;
    ENetPeer* peer = link->first;
    std::optional<std::uint32_t>& heard = link->second.directHeard;
    if (!DirectIsNewer(d->sequence, heard))
        return 1;
    ENetPacket* packet = enet_packet_create(d->packet.data(), d->packet.size(), 0);
    if (!packet)
        return 1;
    heard = d->sequence;
    m_eventIsDirect = true;
    event->type = ENET_EVENT_TYPE_RECEIVE;
    event->peer = peer;
    event->channelID = 1;
    event->data = 0;
    event->packet = packet;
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
    RetireSessionHost();
    m_sessionHost = BindSessionHost(bind);
    if (!m_sessionHost)
        return DPNERR_INVALIDDEVICEADDRESS;
    // Without a descriptor of its own, the session sends everything through ENet.
    int fd = ::fcntl(m_sessionHost->socket, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0)
        m_directSocket = std::make_shared<const DirectSocket>(fd);
    return S_OK;
}

void PeerSession::RetireSessionHost()
{
    ClearRoutes();
    m_directSocket.reset();
    if (m_sessionHost) {
        m_retired.push_back(m_sessionHost);
        m_sessionHost = nullptr;
    }
}

ENetPeer* PeerSession::Dial(const ENetAddress& to, std::uint32_t data, Role role, DPNID id)
{
    ENetPeer* peer = enet_host_connect(m_sessionHost, &to, kChannels, data);
    if (!peer)
        return nullptr;
    m_unflushed = true;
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
    if (!p)
        return;
    Send(peer, p);
    if (p->referenceCount == 0)
        enet_packet_destroy(p);
}

// Reliable packets go on the ordered channel, the others on the unreliable one. ENet takes a
// reference to the packet only when it queues it.
void PeerSession::Send(ENetPeer* peer, ENetPacket* packet)
{
    enet_peer_send(peer, packet->flags & ENET_PACKET_FLAG_RELIABLE ? 0 : 1, packet);
    m_unflushed = true;
}

void PeerSession::Drop(ENetPeer* peer, std::uint32_t code)
{
    // Later, so that a refusal queued just before still goes out first.
    enet_peer_disconnect_later(peer, code);
    m_unflushed = true;
    m_links.erase(peer);
}

void PeerSession::DropAllLinks()
{
    for (auto& [peer, link] : m_links)
        enet_peer_disconnect(peer, kLeaveCode);
    m_unflushed = true;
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
        // Without a word: a flood told of each drop comes straight back for the freed slot.
        enet_peer_reset(peer);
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
            e.data = Payload::Borrow(message);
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
