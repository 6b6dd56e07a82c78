/*
 * Feeds encoded messages back to their decoders, whole, shortened, lengthened or holding
 * impossible values, and expects anything but an exact message to be refused. No peer or socket is
 * involved, just byte vectors. A table of sample messages drives the cut and extension checks,
 * while the other tests look at single fields and limits. Where an encoder would not produce the
 * wanted bad bytes, a test writes them by hand or alters a good packet.
 */
#include "peer/Wire.h"

#include <functional>
#include <gtest/gtest.h>

using namespace peerwire;

namespace {

// Marks the first field and the last byte, so a GUID that is shifted or cut short no longer
// compares equal.
GUID G(std::uint32_t n)
{
    GUID g;
    g.Data1 = n;
    g.Data4[7] = static_cast<std::uint8_t>(n);
    return g;
}

// Each encoded message with the decoder that must accept it whole and refuse every cut of it.
struct Case
{
    const char* name;
    Bytes bytes;
    // The decoders return different types; reducing each to a bool lets one loop run them all.
    std::function<bool(View)> decodes;
};

std::vector<Case> Cases()
{
    // Ids 1 and 2 are on the roster and the newcomer is 3. It must differ from the host: a later
    // test expects an accept naming one id for both to be refused.
    JoinAccept accept;
    accept.yourId = 3;
    accept.hostId = 1;
    accept.nextId = 4;
    accept.instance = G(7);
    accept.application = G(8);
    accept.sessionName = "game";
    accept.roster = {{1, 0, 0, "host"}, {2, 0x0100007F, 2303, "second"}};
    return {
        {"query", Encode(EnumQuery{5, 6, G(1)}), [](View v) { return DecodeQuery(v).has_value(); }},
        {"response", Encode(EnumResponse{5, 6, G(1), G(2), 4, 8, 3, "Arena"}),
         [](View v) { return DecodeResponse(v).has_value(); }},
        {"join request", Encode(JoinRequest{G(1), G(2), "Ann"}),
         [](View v) { return DecodeJoinRequest(v).has_value(); }},
        {"join accept", Encode(accept), [](View v) { return DecodeJoinAccept(v).has_value(); }},
        {"join refuse", Encode(JoinRefuse{DPNERR_SESSIONFULL}),
         [](View v) { return DecodeJoinRefuse(v).has_value(); }},
        {"pending", Encode(Pending{{9, 0x0100007F, 2304, "Bo"}}),
         [](View v) { return DecodePending(v).has_value(); }},
        {"player joined", EncodeId(Kind::PlayerJoined, 9), [](View v) { return DecodeId(v).has_value(); }},
        {"admitted", Encode(Admitted{{1, 2, 9}}), [](View v) { return DecodeAdmitted(v).has_value(); }},
        {"heard", Encode(Kind::Heard, IdList{3, {1, 2}}),
         [](View v) { return DecodeIdList(Kind::Heard, v).has_value(); }},
        {"remove", Encode(Kind::Remove, IdList{DPNDESTROYPLAYERREASON_CONNECTIONLOST, {4}}),
         [](View v) { return DecodeIdList(Kind::Remove, v).has_value(); }},
        {"migrate", Encode(Kind::Migrate, IdList{1, {2, 3, 4}}),
         [](View v) { return DecodeIdList(Kind::Migrate, v).has_value(); }},
    };
}

TEST(Wire, EveryMessageDecodesWholeAndNoCutOrLongerCopyDoes)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.decodes(c.bytes));
        // Tries each shorter length, the empty one included: a 10-byte message is cut to 0 through
        // 9 bytes.
        for (std::size_t n = 0; n < c.bytes.size(); ++n)
            EXPECT_FALSE(c.decodes(View(c.bytes.data(), n))) << "cut to " << n;
        Bytes longer = c.bytes;
        // A single trailing zero must be refused too, so a decoder has to use up its input
        // exactly.
        longer.push_back(0);
        EXPECT_FALSE(c.decodes(longer));
    }
}

TEST(Wire, FieldsSurviveTheRoundTrip)
{
    // Neighbouring fields of one type get different values, such as 5 and 6 or G(1) and G(2), so a
    // swapped pair would show.
    auto r = DecodeResponse(Encode(EnumResponse{5, 6, G(1), G(2), 4, 8, 3, "Arena"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->token, 5u);
    EXPECT_EQ(r->sentMs, 6u);
    EXPECT_EQ(r->application, G(1));
    EXPECT_EQ(r->instance, G(2));
    EXPECT_EQ(r->maxPlayers, 8u);
    EXPECT_EQ(r->currentPlayers, 3u);
    EXPECT_EQ(r->sessionName, "Arena");

    auto p = DecodePending(Encode(Pending{{9, 0x0100007F, 2304, "Bo"}}));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->joiner.id, 9u);
    EXPECT_EQ(p->joiner.ip, 0x0100007Fu);
    EXPECT_EQ(p->joiner.port, 2304);
    EXPECT_EQ(p->joiner.name, "Bo");
}

TEST(Wire, NamesAreCutOnTheWayOutAndRefusedWhenTooLongOnTheWayIn)
{
    // Too long by 40 bytes: encoding shortens it instead of failing, and the result is still a
    // message the decoder takes.
    std::string longName(kMaxNameBytes + 40, 'x');
    auto q = DecodeJoinRequest(Encode(JoinRequest{G(1), G(2), longName}));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->name.size(), kMaxNameBytes);

    // A length field over the limit, with the bytes there, is still refused.
    Writer w;
    // Encoding would shorten the name, so the request is written field by field: kind, two GUIDs,
    // a 16-bit length and the bytes.
    w.U8(static_cast<std::uint8_t>(Kind::JoinRequest));
    w.Guid(G(1));
    w.Guid(G(2));
    w.U16(static_cast<std::uint16_t>(kMaxNameBytes + 1));
    w.Raw(Bytes(kMaxNameBytes + 1, 'y'));
    EXPECT_FALSE(DecodeJoinRequest(w.Take()));
}

TEST(Wire, RefusesCountsAndIdsThatCannotBe)
{
    struct Bad
    {
        const char* name;
        Bytes bytes;
    };
    Writer hugeRoster;
    hugeRoster.U8(static_cast<std::uint8_t>(Kind::Admitted));
    // One more than the roster may hold, which still has to be refused from the count field.
    hugeRoster.U16(static_cast<std::uint16_t>(kMaxRoster + 1));
    Writer zeroId;
    zeroId.U8(static_cast<std::uint8_t>(Kind::Admitted));
    // The count matches the one id that follows, so the length is right and the zero value is what
    // must be refused.
    zeroId.U16(1);
    zeroId.U32(0);
    JoinAccept selfHost;
    // A joiner cannot be the host of the session it is joining.
    selfHost.yourId = selfHost.hostId = 2;
    Bytes wrongKind = EncodeId(Kind::PlayerJoined, 3);
    // The first byte carries the kind, so overwriting it passes one message off as another.
    wrongKind[0] = static_cast<std::uint8_t>(Kind::Admitted);
    for (const Bad& b : std::vector<Bad>{{"roster over the cap", hugeRoster.Take()},
                                         {"player id 0", zeroId.Take()},
                                         {"id kind read as admitted", wrongKind}})
        EXPECT_FALSE(DecodeAdmitted(b.bytes)) << b.name;
    EXPECT_FALSE(DecodeJoinAccept(Encode(selfHost)));
    EXPECT_FALSE(DecodeId(EncodeId(Kind::PlayerJoined, 0)));
    // A byte that is no known kind and an input without any byte both give no kind.
    EXPECT_FALSE(PeekKind(Bytes{0x7F}));
    EXPECT_FALSE(PeekKind(Bytes{}));
}

TEST(Wire, ARelayedMessageKeepsItsBytesAndItsPlayerAndRefusesWhatCannotBe)
{
    // Exactly the largest size, so the one byte appended further down is enough to cross the cap.
    Bytes message(kMaxMessageBytes, 0x5A);
    for (Kind kind : {Kind::Relay, Kind::Relayed}) {
        Bytes packet = EncodeAddressed(kind, 7, message);
        auto m = DecodeAddressed(kind, packet);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->id, 7u);
        EXPECT_EQ(Bytes(m->message.begin(), m->message.end()), message);
        // The two kinds share a layout, so the decoder has to compare the kind it was asked for
        // with the one in the packet.
        EXPECT_FALSE(DecodeAddressed(kind == Kind::Relay ? Kind::Relayed : Kind::Relay, packet))
            << "the other kind";
        packet.push_back(0);
        EXPECT_FALSE(DecodeAddressed(kind, packet)) << "over the message cap";
        EXPECT_FALSE(DecodeAddressed(kind, EncodeAddressed(kind, 7, {}))) << "no message";
        EXPECT_FALSE(DecodeAddressed(kind, EncodeAddressed(kind, 0, message))) << "player 0";
        // The packet is oversized by now, but this view takes just its first three bytes, so it
        // tests the cut and not the cap.
        EXPECT_FALSE(DecodeAddressed(kind, View(packet.data(), 3))) << "cut";
    }
    EXPECT_FALSE(DecodeIdList(Kind::Relay, Encode(Kind::Heard, IdList{1, {2}}))) << "not a list kind";
    EXPECT_FALSE(DecodeIdList(Kind::Heard, Encode(Kind::Heard, IdList{1, {0}}))) << "player 0";
    EXPECT_TRUE(IsOpeningDatagram(EncodeOpening(3)));
    // The two tests on a datagram must not overlap, or an opening could be handled as a search.
    EXPECT_FALSE(IsSearchDatagram(EncodeOpening(3)));
}

TEST(Wire, ADirectDatagramKeepsItsConnectionCountAndPacketAndRefusesWhatCannotBe)
{
    // The inner packet has to be a program message, because a direct datagram around any other
    // kind is refused below.
    Bytes packet = EncodeAppData(Bytes{'p', 'o', 's'});
    // The connection has four different bytes and the sequence has all 32 bits set, so a narrowed
    // field would show.
    Bytes whole = EncodeDirect(0xA1B2C3D4, 0xFFFFFFFF, packet);
    EXPECT_TRUE(IsDirectDatagram(whole));
    EXPECT_FALSE(IsSearchDatagram(whole));
    EXPECT_FALSE(IsOpeningDatagram(whole));
    auto d = DecodeDirect(whole);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->connection, 0xA1B2C3D4u);
    EXPECT_EQ(d->sequence, 0xFFFFFFFFu);
    EXPECT_EQ(Bytes(d->packet.begin(), d->packet.end()), packet);

    Bytes otherMagic = whole;
    otherMagic[5] = 'Q';
    // The entries fail at different places: in the inner packet, in the header's length or in its
    // magic.
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, Bytes>>{
             {"no packet", EncodeDirect(1, 1, {})},
             {"a packet that is not a program message", EncodeDirect(1, 1, EncodeEmpty(Kind::JoinReady))},
             {"a kind byte alone", EncodeDirect(1, 1, Bytes{0x01})},
             {"cut in the header", Bytes(whole.begin(), whole.begin() + 12)},
             {"another datagram's magic", otherMagic},
         })
        EXPECT_FALSE(DecodeDirect(bytes)) << name;

    struct Order
    {
        std::optional<std::uint32_t> last;
        std::uint32_t sequence;
        bool newer;
    };
    // The expected answers follow the distance from last to sequence modulo 2^32: 1 through
    // 0x7FFFFFFF is newer, 0 or anything from 0x80000000 up is not. From 0xFFFFFFFF to 0 the
    // distance is 1, so counting goes on across the wrap; from 0 to 0xFFFFFFFF it is too large.
    // Without a last value any sequence counts as newer.
    for (const Order& o : std::vector<Order>{{std::nullopt, 0, true},
                                             {std::nullopt, 0x80000000, true},
                                             {4, 5, true},
                                             {5, 5, false},
                                             {5, 4, false},
                                             {0xFFFFFFFF, 0, true},
                                             {0, 0xFFFFFFFF, false},
                                             {7, 7u + 0x7FFFFFFFu, true},
                                             {7, 7 + 0x80000000u, false}})
        EXPECT_EQ(DirectIsNewer(o.sequence, o.last), o.newer)
            << "after " << (o.last ? std::to_string(*o.last) : "none") << ": " << o.sequence;
}

TEST(Wire, ARefusalAlwaysReadsAsAFailure)
{
    // A refusal carrying a success code must come back as some failure, or a refused joiner would
    // take itself for admitted. A code that is already a failure passes through unchanged.
    auto ok = DecodeJoinRefuse(Encode(JoinRefuse{S_OK}));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(FAILED(ok->result));
    EXPECT_EQ(DecodeJoinRefuse(Encode(JoinRefuse{DPNERR_SESSIONFULL}))->result, DPNERR_SESSIONFULL);
}

} // namespace
