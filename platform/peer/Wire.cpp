/*
 * Turns the peer session's messages into bytes and back, keeping no state between calls. Bare
 * datagrams open with an eight-byte mark, session packets with a single kind byte. Each encoder
 * appends fields to a Writer and its decoder reads them back in the same order through a Reader,
 * so the two must change together. A decoder gives back nothing, or false, as soon as a check
 * fails, so a caller never sees a half-read message. Fixed fields and lists must end exactly where
 * the packet ends, while an application message carries no length and runs to the end.
 */
#include "peer/Wire.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace peerwire {

namespace {

// The four marks differ only in their sixth byte, so a datagram can match at most one of them.
constexpr std::uint8_t kQueryMagic[8] = {'T', 'R', 'D', 'L', 'K', 'Q', 1, 0};
constexpr std::uint8_t kResponseMagic[8] = {'T', 'R', 'D', 'L', 'K', 'R', 1, 0};
constexpr std::uint8_t kOpeningMagic[8] = {'T', 'R', 'D', 'L', 'K', 'O', 1, 0};
constexpr std::uint8_t kDirectMagic[8] = {'T', 'R', 'D', 'L', 'K', 'A', 1, 0};

// The mark is taken as a reference to an array so that sizeof gives 8 and not the size of a
// pointer. The length is tested first, which keeps memcmp from reading past a short datagram.
bool HasMagic(View v, const std::uint8_t (&magic)[8])
{
    return v.size() >= sizeof magic && std::memcmp(v.data(), magic, sizeof magic) == 0;
}

Writer Start(Kind kind)
{
    Writer w;
    w.U8(static_cast<std::uint8_t>(kind));
    return w;
}

// A reader past the kind byte, when the packet is of that kind.
std::optional<Reader> Open(View packet, Kind kind)
{
    // The empty test has to come first, because packet[0] needs at least one byte.
    if (packet.empty() || packet[0] != static_cast<std::uint8_t>(kind))
        return std::nullopt;
    return Reader(packet.subspan(1));
}

void PutEntry(Writer& w, const RosterEntry& e)
{
    w.U32(e.id);
    w.U32(e.ip);
    w.U16(e.port);
    w.Name(e.name);
}

// An ip or port of 0 passes, but id 0 is refused. On failure the entry may be partly filled, so
// both callers drop the whole message.
bool GetEntry(Reader& r, RosterEntry& e)
{
    return r.U32(e.id) && r.U32(e.ip) && r.U16(e.port) && r.Name(e.name) && e.id != 0;
}

// A count of at most kMaxRoster, then that many player ids; a longer list is cut.
void PutIds(Writer& w, const std::vector<DPNID>& ids)
{
    // The count and the loop share this n, so a cut list still decodes; GetIds would refuse a
    // count above kMaxRoster.
    const std::size_t n = std::min(ids.size(), kMaxRoster);
    w.U16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        w.U32(ids[i]);
}

// What PutIds writes, ending the packet; no id may be 0.
bool GetIds(Reader& r, std::vector<DPNID>& ids)
{
    std::uint16_t count = 0;
    // The count is bounded before the resize, so a packet of a few bytes cannot demand a huge
    // allocation.
    if (!r.U16(count) || count > kMaxRoster)
        return false;
    ids.resize(count);
    for (DPNID& id : ids)
        if (!r.U32(id) || id == 0)
            return false;
    return r.AtEnd();
}

} // namespace

// Written field by field, so the struct's layout in memory does not matter to the other end; Data4
// is already bytes and goes out as it stands.
void Writer::Guid(const GUID& g)
{
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    Bytes(g.Data4);
}

void Writer::Name(const std::string& s)
{
    // The limit counts bytes, not characters, and is the one Reader::Name enforces: a longer name
    // is cut here because the reader would reject the whole message.
    std::size_t n = std::min(s.size(), kMaxNameBytes);
    U16(static_cast<std::uint16_t>(n));
    Text(std::string_view(s).substr(0, n));
}

bool Reader::Guid(GUID& g)
{
    std::span<const std::uint8_t> data4;
    if (!U32(g.Data1) || !U16(g.Data2) || !U16(g.Data3) || !Bytes(g.Data4.size(), data4))
        return false;
    std::copy(data4.begin(), data4.end(), g.Data4.begin());
    return true;
}

bool Reader::Name(std::string& s)
{
    std::uint16_t n = 0;
    std::span<const std::uint8_t> bytes;
    // The length is checked against the limit and then against the bytes left, and s changes only
    // once both hold.
    if (!U16(n) || n > kMaxNameBytes || !Bytes(n, bytes))
        return false;
    s.assign(bytes.begin(), bytes.end());
    return true;
}

Bytes Encode(const EnumQuery& q)
{
    Writer w;
    w.Raw(kQueryMagic);
    w.U32(q.token);
    w.U32(q.sentMs);
    w.Guid(q.application);
    return w.Take();
}

Bytes Encode(const EnumResponse& r)
{
    Writer w;
    w.Raw(kResponseMagic);
    w.U32(r.token);
    w.U32(r.sentMs);
    w.Guid(r.application);
    w.Guid(r.instance);
    w.U32(r.flags);
    w.U32(r.maxPlayers);
    w.U32(r.currentPlayers);
    w.Name(r.sessionName);
    return w.Take();
}

bool IsSearchDatagram(View datagram)
{
    return HasMagic(datagram, kQueryMagic) || HasMagic(datagram, kResponseMagic);
}

std::optional<EnumQuery> DecodeQuery(View datagram)
{
    if (!HasMagic(datagram, kQueryMagic))
        return std::nullopt;
    Reader r(datagram.subspan(sizeof kQueryMagic));
    EnumQuery q;
    if (!r.U32(q.token) || !r.U32(q.sentMs) || !r.Guid(q.application) || !r.AtEnd())
        return std::nullopt;
    return q;
}

std::optional<EnumResponse> DecodeResponse(View datagram)
{
    if (!HasMagic(datagram, kResponseMagic))
        return std::nullopt;
    Reader r(datagram.subspan(sizeof kResponseMagic));
    EnumResponse m;
    if (!r.U32(m.token) || !r.U32(m.sentMs) || !r.Guid(m.application) || !r.Guid(m.instance) ||
        !r.U32(m.flags) || !r.U32(m.maxPlayers) || !r.U32(m.currentPlayers) || !r.Name(m.sessionName) ||
        !r.AtEnd())
        return std::nullopt;
    return m;
}

Bytes EncodeAppData(View message)
{
    Writer w = Start(Kind::AppData);
    // No length is written, so the packet's own size tells the receiver where the message ends.
    w.Raw(message);
    return w.Take();
}

Bytes Encode(const JoinRequest& m)
{
    Writer w = Start(Kind::JoinRequest);
    w.Guid(m.application);
    w.Guid(m.instance);
    w.Name(m.name);
    return w.Take();
}

Bytes Encode(const JoinAccept& m)
{
    Writer w = Start(Kind::JoinAccept);
    w.U32(m.yourId);
    w.U32(m.hostId);
    w.U32(m.nextId);
    w.U32(m.flags);
    w.U32(m.maxPlayers);
    w.Guid(m.instance);
    w.Guid(m.application);
    w.Name(m.sessionName);
    // The count is cut to the same limit as the loop below; if they differed, the decoder would
    // run short or find bytes left over.
    w.U16(static_cast<std::uint16_t>(std::min(m.roster.size(), kMaxRoster)));
    for (std::size_t i = 0; i < m.roster.size() && i < kMaxRoster; ++i)
        PutEntry(w, m.roster[i]);
    return w.Take();
}

Bytes Encode(const JoinRefuse& m)
{
    Writer w = Start(Kind::JoinRefuse);
    w.U32(static_cast<std::uint32_t>(m.result));
    return w.Take();
}

Bytes Encode(const Pending& m)
{
    Writer w = Start(Kind::Pending);
    PutEntry(w, m.joiner);
    return w.Take();
}

Bytes EncodeId(Kind kind, DPNID id)
{
    Writer w = Start(kind);
    w.U32(id);
    return w.Take();
}

Bytes EncodeEmpty(Kind kind)
{
    return Start(kind).Take();
}

Bytes Encode(const Admitted& m)
{
    Writer w = Start(Kind::Admitted);
    PutIds(w, m.roster);
    return w.Take();
}

// The kinds that share the layout of one value followed by a list of ids. DecodeIdList refuses any
// other kind even when the packet's first byte matches it.
static bool IsIdListKind(Kind kind)
{
    return kind == Kind::Heard || kind == Kind::Remove || kind == Kind::Migrate;
}

static bool IsAddressedKind(Kind kind)
{
    return kind == Kind::Relay || kind == Kind::Relayed;
}

Bytes Encode(Kind kind, const IdList& m)
{
    Writer w = Start(kind);
    w.U32(m.value);
    PutIds(w, m.ids);
    return w.Take();
}

Bytes EncodeAddressed(Kind kind, DPNID id, View message)
{
    Writer w = Start(kind);
    w.U32(id);
    w.Raw(message);
    return w.Take();
}

Bytes EncodeOpening(DPNID from)
{
    Writer w;
    w.Raw(kOpeningMagic);
    w.U32(from);
    return w.Take();
}

bool IsOpeningDatagram(View datagram)
{
    return HasMagic(datagram, kOpeningMagic);
}

// Fills only the header, so a sender can put it in front of a packet it already holds. The mark
// takes bytes 0 to 7, the connection 8 to 11 and the sequence 12 to 15; DecodeDirect reads the two
// numbers back with Reader::U32, so WriteU32 must use the same byte order.
void EncodeDirectHeader(std::uint32_t connection, std::uint32_t sequence,
                        std::uint8_t (&header)[kDirectHeaderBytes])
{
    static_assert(kDirectHeaderBytes == sizeof kDirectMagic + 8);
    std::memcpy(header, kDirectMagic, sizeof kDirectMagic);
    tredlok::WriteU32(header + 8, connection);
    tredlok::WriteU32(header + 12, sequence);
}

Bytes EncodeDirect(std::uint32_t connection, std::uint32_t sequence, View packet)
{
    std::uint8_t header[kDirectHeaderBytes];
    EncodeDirectHeader(connection, sequence, header);
    Writer w;
    w.Raw(header);
    w.Raw(packet);
    return w.Take();
}

bool IsDirectDatagram(View datagram)
{
    return HasMagic(datagram, kDirectMagic);
}

std::optional<Direct> DecodeDirect(View datagram)
{
    if (!HasMagic(datagram, kDirectMagic))
        return std::nullopt;
    Reader r(datagram.subspan(sizeof kDirectMagic));
    Direct d;
    // At least two bytes must follow the header, the kind and one byte of message, so the shortest
    // datagram accepted is 16 + 2 = 18 bytes.
    if (!r.U32(d.connection) || !r.U32(d.sequence) || r.Remaining() < 2)
        return std::nullopt;
    // The packet is a view into the caller's datagram, not a copy, so it is valid only as long as
    // that buffer.
    d.packet = datagram.subspan(kDirectHeaderBytes);
    if (PeekKind(d.packet) != Kind::AppData)
        return std::nullopt;
    return d;
}

bool DirectIsNewer(std::uint32_t sequence, std::optional<std::uint32_t> last)
{
    // The signed difference keeps the order right when the count wraps: after 0xFFFFFFFF, a 0
    // differs by 1 and is newer, while 9 after 10 gives -1 and is not. A repeat gives 0 and is
    // refused too. With no last count, any sequence is newer.
    return !last || static_cast<std::int32_t>(sequence - *last) > 0;
}

std::optional<Kind> PeekKind(View packet)
{
    if (packet.empty())
        return std::nullopt;
    // A kind not listed here reads as unknown, so a new one must be added to the cases.
    switch (static_cast<Kind>(packet[0])) {
    case Kind::AppData:
    case Kind::JoinRequest:
    case Kind::JoinAccept:
    case Kind::JoinRefuse:
    case Kind::Pending:
    case Kind::PendingAbort:
    case Kind::PeerAck:
    case Kind::JoinReady:
    case Kind::PlayerJoined:
    case Kind::Admitted:
    case Kind::Heard:
    case Kind::Remove:
    case Kind::Migrate:
    case Kind::Relay:
    case Kind::Relayed:
        return static_cast<Kind>(packet[0]);
    }
    return std::nullopt;
}

std::optional<JoinRequest> DecodeJoinRequest(View packet)
{
    auto r = Open(packet, Kind::JoinRequest);
    JoinRequest m;
    if (!r || !r->Guid(m.application) || !r->Guid(m.instance) || !r->Name(m.name) || !r->AtEnd())
        return std::nullopt;
    return m;
}

std::optional<JoinAccept> DecodeJoinAccept(View packet)
{
    auto r = Open(packet, Kind::JoinAccept);
    JoinAccept m;
    std::uint16_t count = 0;
    if (!r || !r->U32(m.yourId) || !r->U32(m.hostId) || !r->U32(m.nextId) || !r->U32(m.flags) ||
        !r->U32(m.maxPlayers) || !r->Guid(m.instance) || !r->Guid(m.application) || !r->Name(m.sessionName) ||
        !r->U16(count) || count > kMaxRoster)
        return std::nullopt;
    m.roster.resize(count);
    for (RosterEntry& e : m.roster)
        if (!GetEntry(*r, e))
            return std::nullopt;
    // The joiner and the host must be two different players with real ids.
    if (!r->AtEnd() || m.yourId == 0 || m.hostId == 0 || m.yourId == m.hostId)
        return std::nullopt;
    return m;
}

std::optional<JoinRefuse> DecodeJoinRefuse(View packet)
{
    auto r = Open(packet, Kind::JoinRefuse);
    std::uint32_t code = 0;
    if (!r || !r->U32(code) || !r->AtEnd())
        return std::nullopt;
    // A code that is not a failure leaves m.result at its default.
    JoinRefuse m;
    // Whatever the host says, the joiner reports a failure.
    if (FAILED(static_cast<HRESULT>(code)))
        m.result = static_cast<HRESULT>(code);
    return m;
}

std::optional<Pending> DecodePending(View packet)
{
    auto r = Open(packet, Kind::Pending);
    Pending m;
    if (!r || !GetEntry(*r, m.joiner) || !r->AtEnd())
        return std::nullopt;
    return m;
}

std::optional<IdOnly> DecodeId(View packet)
{
    if (packet.empty())
        return std::nullopt;
    auto kind = static_cast<Kind>(packet[0]);
    // Both kinds carry just an id and the result does not say which it was, so the caller must
    // look at the kind itself.
    if (kind != Kind::PendingAbort && kind != Kind::PlayerJoined)
        return std::nullopt;
    Reader r(packet.subspan(1));
    IdOnly m;
    if (!r.U32(m.id) || !r.AtEnd() || m.id == 0)
        return std::nullopt;
    return m;
}

bool DecodeEmpty(View packet)
{
    // Exactly one byte: a packet of these kinds with anything after it is refused.
    return packet.size() == 1 && (packet[0] == static_cast<std::uint8_t>(Kind::PeerAck) ||
                                  packet[0] == static_cast<std::uint8_t>(Kind::JoinReady));
}

std::optional<Admitted> DecodeAdmitted(View packet)
{
    auto r = Open(packet, Kind::Admitted);
    Admitted m;
    if (!r || !GetIds(*r, m.roster))
        return std::nullopt;
    return m;
}

std::optional<IdList> DecodeIdList(Kind kind, View packet)
{
    auto r = IsIdListKind(kind) ? Open(packet, kind) : std::nullopt;
    IdList m;
    if (!r || !r->U32(m.value) || !GetIds(*r, m.ids))
        return std::nullopt;
    return m;
}

std::optional<Addressed> DecodeAddressed(Kind kind, View packet)
{
    auto r = IsAddressedKind(kind) ? Open(packet, kind) : std::nullopt;
    Addressed m;
    if (!r || !r->U32(m.id) || m.id == 0)
        return std::nullopt;
    // The offset must equal what was read above, one kind byte and four of id. The message stays a
    // view into the packet, and an empty or oversized one is refused.
    m.message = packet.subspan(kAddressedOverhead);
    if (m.message.empty() || m.message.size() > kMaxMessageBytes)
        return std::nullopt;
    return m;
}

} // namespace peerwire
