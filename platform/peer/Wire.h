#pragma once

// What peers say to each other besides the program's own messages: the search datagrams and the
// join conversation. Every decoder takes outside bytes and refuses anything short, long or odd.

#include "base/ByteOrder.h"
#include "peer/DirectPlay8.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace peerwire {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// The wire's numbers are the project's little-endian ones; GUIDs and names are the wire's own.
class Writer : public tredlok::ByteWriter
{
  public:
    void Guid(const GUID& g);
    void Name(const std::string& s); // u16 length, bytes; cut to kMaxNameBytes
    void Raw(View v) { Bytes(v); }
};

// Checked reading: a field that does not fit fails, and so does every read after it.
class Reader : public tredlok::ByteReader
{
  public:
    using tredlok::ByteReader::ByteReader;
    bool Guid(GUID& g);
    bool Name(std::string& s); // refuses names over kMaxNameBytes
    bool AtEnd() const { return Ok() && Remaining() == 0; }
};

// Search datagrams, sent outside ENet's protocol on the same sockets.
struct EnumQuery
{
    std::uint32_t token = 0;  // names the search; answers carry it back
    std::uint32_t sentMs = 0; // the searcher's clock, for the round trip
    GUID application;         // GUID_NULL: any program
};
struct EnumResponse
{
    std::uint32_t token = 0;
    std::uint32_t sentMs = 0;
    GUID application;
    GUID instance;
    std::uint32_t flags = 0;
    std::uint32_t maxPlayers = 0;
    std::uint32_t currentPlayers = 0;
    std::string sessionName;
};
Bytes Encode(const EnumQuery& q);
Bytes Encode(const EnumResponse& r);
bool IsSearchDatagram(View datagram); // starts with one of the two magics
std::optional<EnumQuery> DecodeQuery(View datagram);
std::optional<EnumResponse> DecodeResponse(View datagram);

// Packets on ENet connections: a kind byte, then the fields.
enum class Kind : std::uint8_t {
    AppData = 0x01,      // the program's message follows
    JoinRequest = 0x10,  // joiner -> host
    JoinAccept = 0x11,   // host -> joiner: its id and who to connect to
    JoinRefuse = 0x12,   // host -> joiner
    Pending = 0x13,      // host -> players: a joiner will connect to you
    PendingAbort = 0x14, // host -> players: that joiner is not coming
    PeerAck = 0x15,      // player -> joiner: your connection is accepted
    JoinReady = 0x16,    // joiner -> host: connected to everybody
    PlayerJoined = 0x17, // host -> players: the joiner is a player now
    Admitted = 0x18,     // host -> joiner: you are a player; the roster
    Heard = 0x20,        // player -> players: the players it hears, sent often; a keep-alive too
    Remove = 0x21,       // host -> players: these players are gone, for this reason
    Migrate = 0x22,      // new host -> players: the roster it goes on with
    Relay = 0x23,        // player -> host: pass this message on to a player I cannot reach
    Relayed = 0x24,      // host -> player: a message from a player that cannot reach you
};

struct JoinRequest
{
    GUID application;
    GUID instance; // GUID_NULL: whatever session the host runs
    std::string name;
};
struct RosterEntry
{
    DPNID id = 0;
    std::uint32_t ip = 0; // network byte order, as ENet keeps it; 0 with port 0: the host itself
    std::uint16_t port = 0;
    std::string name;
};
struct JoinAccept
{
    DPNID yourId = 0;
    DPNID hostId = 0;
    DPNID nextId = 0;
    std::uint32_t flags = 0;
    std::uint32_t maxPlayers = 0;
    GUID instance;
    GUID application;
    std::string sessionName;
    std::vector<RosterEntry> roster; // every player, the host included
};
struct JoinRefuse
{
    HRESULT result = DPNERR_HOSTREJECTEDCONNECTION;
};
struct Pending
{
    RosterEntry joiner;
};
struct IdOnly
{
    DPNID id = 0;
};
struct Admitted
{
    std::vector<DPNID> roster;
};

// A number and a list of players: Heard (epoch), Remove (reason) and Migrate (epoch).
struct IdList
{
    std::uint32_t value = 0;
    std::vector<DPNID> ids;
};
// A program message addressed to a player (Relay) or from one (Relayed).
struct Addressed
{
    DPNID id = 0;
    View message;
};

constexpr std::size_t kMaxRoster = 256;
// What a relayed message adds to the program's own bytes.
constexpr std::size_t kAddressedOverhead = 5;

Bytes EncodeAppData(View message);
Bytes Encode(const JoinRequest& m);
Bytes Encode(const JoinAccept& m);
Bytes Encode(const JoinRefuse& m);
Bytes Encode(const Pending& m);
Bytes EncodeId(Kind kind, DPNID id); // PendingAbort, PlayerJoined
Bytes EncodeEmpty(Kind kind);        // PeerAck, JoinReady
Bytes Encode(const Admitted& m);
Bytes Encode(Kind kind, const IdList& m);                 // Heard, Remove, Migrate
Bytes EncodeAddressed(Kind kind, DPNID id, View message); // Relay, Relayed
// A datagram outside ENet that opens a home router's way back to the player who sends it.
Bytes EncodeOpening(DPNID from);
bool IsOpeningDatagram(View datagram);

// A program message that need not arrive, sent on a player's link outside ENet, so that the sender
// does not hold the session's ENet host while it goes out. It names the ENet connection it belongs
// to, and counts, so that an older one arriving late is dropped as ENet drops its own.
struct Direct
{
    std::uint32_t connection = 0; // the link's ENet connect id, which both ends hold
    std::uint32_t sequence = 0;
    View packet; // an AppData packet with a message, as it would go on the link
};
constexpr std::size_t kDirectHeaderBytes = 16;
// The header of a direct datagram; the packet follows it.
void EncodeDirectHeader(std::uint32_t connection, std::uint32_t sequence,
                        std::uint8_t (&header)[kDirectHeaderBytes]);
// The whole datagram, as the header and the packet together make it.
Bytes EncodeDirect(std::uint32_t connection, std::uint32_t sequence, View packet);
bool IsDirectDatagram(View datagram);
std::optional<Direct> DecodeDirect(View datagram); // the packet views the datagram
// Whether a direct datagram's count comes after the last one heard on its link, across the wrap.
bool DirectIsNewer(std::uint32_t sequence, std::optional<std::uint32_t> last);

std::optional<Kind> PeekKind(View packet);
std::optional<JoinRequest> DecodeJoinRequest(View packet);
std::optional<JoinAccept> DecodeJoinAccept(View packet);
std::optional<JoinRefuse> DecodeJoinRefuse(View packet);
std::optional<Pending> DecodePending(View packet);
std::optional<IdOnly> DecodeId(View packet);
bool DecodeEmpty(View packet);
std::optional<Admitted> DecodeAdmitted(View packet);
std::optional<IdList> DecodeIdList(Kind kind, View packet);
std::optional<Addressed> DecodeAddressed(Kind kind, View packet); // the message views the packet

} // namespace peerwire
