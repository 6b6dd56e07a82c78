/*
 * Checks the wire format of the game messages: the offsets the builders write, and what the parser
 * accepts, refuses or corrects. One table of built messages, LayoutRows, feeds both the layout
 * test and the truncation test, while later tests send chosen bodies through BuildGameMessage and
 * ParseGameMessage or patch built bytes by hand. A builder signals refusal with an empty vector
 * and the parser with a GameMessageStatus, so the tests keep the two apart. The tests share
 * helpers but no state.
 */
#include "core/session/GameMessages.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Reads a little-endian word byte by byte, whatever the byte order of the test machine. There is
// no bounds check: offset + 4 must not exceed b.size(), which is why the layout test asserts the
// size before it reads fields.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t offset)
{
    // Bytes promote to int before a shift. The top byte is widened to uint32_t first because 0x80
    // or more shifted by 24 does not fit a signed int.
    return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | std::uint32_t{b[offset + 3]} << 24;
}

// Index i holds base + i, so a counter written to the wrong place shows as a wrong number: with
// base 100, index 8 is 108.
CSlotCounters Counters(std::uint32_t base)
{
    CSlotCounters c;
    for (int i = 0; i < kSlotCounterCount; ++i)
        c.Set(i, base + static_cast<std::uint32_t>(i));
    return c;
}

// The changed 9 sits 20 bytes into the settings block: at offset 38 in GM_WELCOME, whose settings
// start at 18, and at 26 in the next-game messages, whose settings start at 6.
GameSettings Rules()
{
    GameSettings s = DefaultGameSettings();
    s.hitsToKill = 9;
    return s;
}

// One row per message: the message built with distinct field values, the size, and the 4-byte fields
// expected at their offsets.
struct LayoutRow
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t size;
    // Pairs of byte offset and expected word, counted from the start of the message, type
    // included. Signed and float fields are given as their bits, 1.5f as 0x3FC00000.
    std::vector<std::pair<std::size_t, std::uint32_t>> fields;
};

// A size with text is the fixed part, the characters and a zero byte: 78 + 15 + 1 = 94 for
// GM_NEXT_GAME. A counter set takes 40 bytes with its values starting 4 bytes in, so GM_ANNOUNCE
// has the first set's index 0 at 14, its index 8 at 46 and the second set's index 0 at 54.
std::vector<LayoutRow> LayoutRows()
{
    GmStateReply reply{{3, 4, Counters(100), Counters(200)}, 11, 12, 13, 1, 15, 1, 0};
    return {
        {"GM_RESUME", BuildGameMessage<GM_RESUME>({7}), 6, {{2, 7}}},
        {"GM_TEXT", BuildTextMessage("hi", 0x00FF00, 1), 17, {{2, 0x00FF00}, {6, 1}, {10, 2}}},
        {"GM_HELLO", BuildGameMessage<GM_HELLO>(), 2, {}},
        {"GM_WELCOME",
         BuildGameMessage<GM_WELCOME>({1.5f, 1, 2, 0xABCD, Rules(), "a"}),
         88,
         {{2, 0x3FC00000}, {6, 1}, {10, 2}, {14, 0xABCD}, {18, 0x3CCCCCCD}, {38, 9}, {82, 1}}},
        {"GM_ANNOUNCE",
         BuildGameMessage<GM_ANNOUNCE>({3, 4, Counters(100), Counters(200)}),
         90,
         {{2, 3}, {6, 4}, {14, 100}, {46, 108}, {54, 200}, {86, 208}}},
        {"GM_STATE_REPLY",
         BuildGameMessage<GM_STATE_REPLY>(reply),
         118,
         {{2, 3},
          {6, 4},
          {14, 100},
          {54, 200},
          {90, 11},
          {94, 12},
          {98, 13},
          {102, 1},
          {106, 15},
          {110, 1},
          {114, 0}}},
        {"GM_POSITION",
         BuildGameMessage<GM_POSITION>({-1, 2, 31, 1}),
         18,
         {{2, 0xFFFFFFFF}, {6, 2}, {10, 31}, {14, 1}}},
        {"GM_STATE", BuildGameMessage<GM_STATE>({5, 1, 0, 1}), 18, {{2, 5}, {6, 1}, {10, 0}, {14, 1}}},
        {"GM_MISSILE",
         BuildGameMessage<GM_MISSILE>({10, 20, 30, 3, 7, 99}),
         26,
         {{2, 10}, {6, 20}, {10, 30}, {14, 3}, {18, 7}, {22, 99}}},
        {"GM_MISSILE_GONE", BuildGameMessage<GM_MISSILE_GONE>({6, 42}), 10, {{2, 6}, {6, 42}}},
        {"GM_HIT", BuildGameMessage<GM_HIT>({0x1234, 5, 6}), 14, {{2, 0x1234}, {6, 5}, {10, 6}}},
        {"GM_PLAY_SOUND",
         BuildGameMessage<GM_PLAY_SOUND>({4, -1200, 1, -1}),
         18,
         {{2, 4}, {6, 0xFFFFFB50}, {10, 1}, {14, 0xFFFFFFFF}}},
        {"GM_STOP_SOUND", BuildGameMessage<GM_STOP_SOUND>({6, 3}), 10, {{2, 6}, {6, 3}}},
        {"GM_GAME_OVER", BuildGameMessage<GM_GAME_OVER>(), 2, {}},
        {"GM_NEXT_GAME",
         BuildGameMessage<GM_NEXT_GAME>({77, Rules(), 0, "ab.tredloklevel"}),
         79 + 15,
         {{2, 77}, {6, 0x3CCCCCCD}, {26, 9}, {74, 15}}},
        {"GM_NEW_GAME",
         BuildGameMessage<GM_NEW_GAME>({77, Rules(), 5, "ab"}),
         81,
         {{2, 77}, {26, 9}, {70, 5}, {74, 2}}},
        {"GM_SCORE",
         BuildGameMessage<GM_SCORE>({8, Counters(10), Counters(20)}),
         86,
         {{2, 8}, {10, 10}, {42, 18}, {50, 20}, {82, 28}}},
        {"GM_WAITING", BuildGameMessage<GM_WAITING>({1}), 6, {{2, 1}}},
    };
}

TEST(GameMessages, EveryLayoutHasItsSizeTypeAndFieldOffsets)
{
    for (const LayoutRow& row : LayoutRows()) {
        std::vector<std::uint8_t> bytes = row.bytes;
        ASSERT_EQ(bytes.size(), row.size) << row.name;
        std::uint16_t type = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
        const GameMessageLayout* layout = FindGameMessageLayout(type);
        ASSERT_NE(layout, nullptr) << row.name;
        EXPECT_STREQ(layout->name, row.name);
        // The layout's size runs up to and including the text length, so that length is the last
        // word before it. For GM_TEXT with "hi" the size is 14, the length at offset 10 is 2, and
        // 14 + 1 + 2 gives 17.
        EXPECT_EQ(layout->size + (layout->hasText ? 1 + U32At(bytes, layout->size - 4) : 0), row.size)
            << row.name;
        for (auto [offset, value] : row.fields)
            EXPECT_EQ(U32At(bytes, offset), value) << row.name << " at " << offset;
        if (layout->hasText) {
            EXPECT_EQ(bytes.back(), 0) << row.name;
        }
        ParsedGameMessage parsed;
        EXPECT_EQ(ParseGameMessage(bytes, parsed), GameMessageStatus::Ok) << row.name;
        EXPECT_EQ(parsed.type, type);
    }
}

// Cuts go from 0 bytes to one short of the whole, so losing just the final zero byte of a text is
// refused too. Extra bytes at the end are no error.
TEST(GameMessages, EveryShorterPrefixIsRefusedAndLongerIsRead)
{
    for (const LayoutRow& row : LayoutRows()) {
        std::vector<std::uint8_t> bytes = row.bytes;
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            ParsedGameMessage parsed;
            EXPECT_EQ(ParseGameMessage(std::span(bytes.data(), n), parsed), GameMessageStatus::TooShort)
                << row.name << " cut to " << n;
        }
        bytes.push_back(0xEE);
        ParsedGameMessage parsed;
        EXPECT_EQ(ParseGameMessage(bytes, parsed), GameMessageStatus::Ok) << row.name;
    }
}

// If the parsed body is of another type the result is a default M, so the caller's comparison
// reports a mismatch where std::get would throw.
template <class M> M RoundTrip(const std::vector<std::uint8_t>& bytes)
{
    ParsedGameMessage parsed;
    EXPECT_EQ(ParseGameMessage(bytes, parsed), GameMessageStatus::Ok);
    const M* m = std::get_if<M>(&parsed.body);
    return m ? *m : M{};
}

// Uses values that a wrong width or sign would damage: negative numbers, 4000000000, which exceeds
// the signed 32-bit range, and characters above 0x7F, which must pass through as plain bytes.
TEST(GameMessages, FieldsComeBackAsSent)
{
    GmStateReply reply{{7, 2, Counters(1), Counters(50)}, -40, 600, 31, 1, 6, 1, 1};
    EXPECT_EQ(RoundTrip<GmStateReply>(BuildGameMessage<GM_STATE_REPLY>(reply)), reply);
    GmWelcome welcome{12.25f, 0, -1, 99, Rules(), "Level.tredloklevel"};
    EXPECT_EQ(RoundTrip<GmWelcome>(BuildGameMessage<GM_WELCOME>(welcome)), welcome);
    GmNewGame game{5, Rules(), 7, "x"};
    EXPECT_EQ(RoundTrip<GmNewGame>(BuildGameMessage<GM_NEW_GAME>(game)), game);
    GmScore score{3, Counters(4), Counters(5)};
    EXPECT_EQ(RoundTrip<GmScore>(BuildGameMessage<GM_SCORE>(score)), score);
    GmMissile missile{1, 2, 0, 0, -1, 4000000000u};
    EXPECT_EQ(RoundTrip<GmMissile>(BuildGameMessage<GM_MISSILE>(missile)), missile);
    EXPECT_EQ(RoundTrip<GmText>(BuildTextMessage("Hello, \xE9t\xE9", 0xFF, 0)).text, "Hello, \xE9t\xE9");

    // A state reply begins with exactly the announce's bytes.
    std::vector<std::uint8_t> announce = BuildGameMessage<GM_ANNOUNCE>(reply.player);
    std::vector<std::uint8_t> full = BuildGameMessage<GM_STATE_REPLY>(reply);
    // The comparison skips the two type bytes, which differ, and is bounded by the shorter
    // message: 90 bytes against the reply's 118.
    EXPECT_TRUE(std::equal(announce.begin() + 2, announce.end(), full.begin() + 2));
}

// The fixed part is 14 bytes and the zero byte is sent even without characters. A null pointer
// counts as an empty text.
TEST(GameMessages, EmptyChatLineIsFifteenBytes)
{
    std::vector<std::uint8_t> bytes = BuildTextMessage("", 0, 0);
    ASSERT_EQ(bytes.size(), 15u);
    EXPECT_EQ(U32At(bytes, 10), 0u);
    EXPECT_EQ(bytes[14], 0);
    EXPECT_EQ(BuildTextMessage(nullptr, 0, 0).size(), 15u);
}

// Below two bytes there is no type to look up, so the answer is TooShort. The 200-byte buffers are
// longer than the messages in LayoutRows, which leaves the type as the reason for refusal.
TEST(GameMessages, SizeIsCheckedBeforeTheTypeAndUnknownTypesAreIgnored)
{
    ParsedGameMessage parsed;
    std::vector<std::uint8_t> one = {0x01};
    EXPECT_EQ(ParseGameMessage(one, parsed), GameMessageStatus::TooShort);
    EXPECT_EQ(ParseGameMessage({}, parsed), GameMessageStatus::TooShort);
    for (std::uint16_t type : {0x8000, 0x8011, 0x8014, 0x0001, 0xFFFF}) {
        std::vector<std::uint8_t> bytes(200, 0);
        bytes[0] = static_cast<std::uint8_t>(type);
        bytes[1] = static_cast<std::uint8_t>(type >> 8);
        EXPECT_EQ(ParseGameMessage(bytes, parsed), GameMessageStatus::UnknownType) << std::hex << type;
    }
}

// The message is 14 + 3 + 1 = 18 bytes. A length of 0xFFFFFFFF plus the zero byte wraps to 0 in 32
// bits, so an unguarded sum would ask for just 14 bytes and pass. A length of 4 needs 19 and
// misses by one, and 0x80000000 turns negative if read as signed.
TEST(GameMessages, TextLengthsAreCheckedWithoutOverflowAndTextsAlwaysEnd)
{
    std::vector<std::uint8_t> bytes = BuildTextMessage("abc", 1, 0);
    ParsedGameMessage parsed;
    for (std::uint32_t n : {0xFFFFFFFFu, 0xFFFFFFFEu, 4u, 0x80000000u}) {
        std::vector<std::uint8_t> bad = bytes;
        std::memcpy(bad.data() + 10, &n, 4);
        EXPECT_EQ(ParseGameMessage(bad, parsed), GameMessageStatus::TooShort) << n;
    }
    // Without its zero byte, the text still ends after n bytes; a zero inside ends it early.
    std::vector<std::uint8_t> unterminated = bytes;
    unterminated.back() = 'X';
    EXPECT_EQ(ParseGameMessage(unterminated, parsed), GameMessageStatus::Ok);
    EXPECT_EQ(std::get<GmText>(parsed.body).text, "abc");
    std::vector<std::uint8_t> early = bytes;
    // The characters start at offset 14, so 15 is the 'b'.
    early[15] = 0;
    EXPECT_EQ(ParseGameMessage(early, parsed), GameMessageStatus::Ok);
    EXPECT_EQ(std::get<GmText>(parsed.body).text, "a");
}

struct FieldFault
{
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// These messages have their full length, so BadField must come from a value. The Ok checks at the
// end hold the other side of the limits: direction 31 against 32, a name of 259 characters against
// 260.
TEST(GameMessages, FieldsOutOfRangeAreRefused)
{
    GmStateReply reply;
    reply.player.slot = 0;
    auto replyWith = [&](auto change) {
        GmStateReply r = reply;
        change(r);
        return BuildGameMessage<GM_STATE_REPLY>(r);
    };
    // The level name is written by hand: the builders refuse these names themselves.
    auto welcomeNamed = [](const std::string& name) {
        std::vector<std::uint8_t> bytes = BuildGameMessage<GM_WELCOME>({0, 0, 0, 0, Rules(), "x"});
        // The text length starts at offset 82, so this keeps the fixed fields and drops the
        // length, the "x" and its zero byte.
        bytes.resize(82);
        std::uint32_t n = static_cast<std::uint32_t>(name.size());
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0, 0});
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        return bytes;
    };
    const FieldFault faults[] = {
        {"welcome slot 8", BuildGameMessage<GM_WELCOME>({0, 0, 8, 0, Rules(), "x"})},
        {"welcome slot -2", BuildGameMessage<GM_WELCOME>({0, 0, -2, 0, Rules(), "x"})},
        {"announce slot 8", BuildGameMessage<GM_ANNOUNCE>({8, 0, {}, {}})},
        {"reply slot -5", replyWith([](GmStateReply& r) { r.player.slot = -5; })},
        {"reply direction 32", replyWith([](GmStateReply& r) { r.direction = 32; })},
        {"reply track frame 2", replyWith([](GmStateReply& r) { r.trackFrame = 2; })},
        {"position direction 32", BuildGameMessage<GM_POSITION>({0, 0, 32, 0})},
        {"position track frame 2", BuildGameMessage<GM_POSITION>({0, 0, 0, 2})},
        {"missile direction", BuildGameMessage<GM_MISSILE>({0, 0, 0xFFFFFFFF, 0, 0, 0})},
        {"missile step phase 4", BuildGameMessage<GM_MISSILE>({0, 0, 0, 4, 0, 0})},
        {"missile owner 8", BuildGameMessage<GM_MISSILE>({0, 0, 0, 0, 8, 0})},
        {"missile gone owner -2", BuildGameMessage<GM_MISSILE_GONE>({-2, 0})},
        {"play sound 7", BuildGameMessage<GM_PLAY_SOUND>({7, 0, 0, -1})},
        {"stop sound 0xFFFFFFFF", BuildGameMessage<GM_STOP_SOUND>({0xFFFFFFFF, -1})},
        {"new game spawn -1", BuildGameMessage<GM_NEW_GAME>({0, Rules(), -1, "x"})},
        {"new game spawn 8", BuildGameMessage<GM_NEW_GAME>({0, Rules(), 8, "x"})},
        {"welcome name ..", welcomeNamed("..")},
        {"welcome name .", welcomeNamed(".")},
        {"welcome name empty", welcomeNamed("")},
        {"welcome name with /", welcomeNamed("../secret")},
        {"welcome name with \\", welcomeNamed("a\\b")},
        {"welcome name of 260", welcomeNamed(std::string(260, 'n'))},
    };
    for (const FieldFault& fault : faults) {
        ParsedGameMessage parsed;
        // A builder that refused would hand over no bytes and the parser would answer TooShort, so
        // an empty message is caught first.
        ASSERT_FALSE(fault.bytes.empty()) << fault.what;
        EXPECT_EQ(ParseGameMessage(fault.bytes, parsed), GameMessageStatus::BadField) << fault.what;
    }
    // The edges that are in range.
    ParsedGameMessage parsed;
    EXPECT_EQ(ParseGameMessage(welcomeNamed(std::string(259, 'n')), parsed), GameMessageStatus::Ok);
    EXPECT_EQ(ParseGameMessage(BuildGameMessage<GM_WELCOME>({0, 0, -1, 0, Rules(), "x"}), parsed),
              GameMessageStatus::Ok);
    EXPECT_EQ(ParseGameMessage(BuildGameMessage<GM_MISSILE>({0, 0, 31, 3, 7, 0}), parsed),
              GameMessageStatus::Ok);
    EXPECT_EQ(ParseGameMessage(BuildGameMessage<GM_PLAY_SOUND>({6, 0, 0, 5}), parsed), GameMessageStatus::Ok);
    // GM_NEXT_GAME does not fill its spawn point.
    EXPECT_EQ(ParseGameMessage(BuildGameMessage<GM_NEXT_GAME>({0, Rules(), -77, "x"}), parsed),
              GameMessageStatus::Ok);
}

TEST(GameMessages, BuildersRefuseLevelNamesReceiversWouldDrop)
{
    EXPECT_TRUE(BuildGameMessage<GM_WELCOME>({0, 0, 0, 0, Rules(), "../x"}).empty());
    EXPECT_TRUE(BuildGameMessage<GM_NEW_GAME>({0, Rules(), 0, std::string(260, 'a')}).empty());
    EXPECT_TRUE(BuildGameMessage<GM_NEXT_GAME>({0, Rules(), 0, ""}).empty());
}

// Rules out of range are corrected, where other bad fields cause a refusal: RoundTrip expects Ok,
// and hitsToKill 0 arrives as 1, tankDelay 0 as 0.01.
TEST(GameMessages, ReceivedRulesAreBroughtIntoRange)
{
    GameSettings wild = DefaultGameSettings();
    wild.tankDelay = 0.0f;
    wild.hitsToKill = 0;
    wild.missileDelay = -1.0f;
    GmWelcome welcome = RoundTrip<GmWelcome>(BuildGameMessage<GM_WELCOME>({0, 0, 0, 0, wild, "x"}));
    EXPECT_EQ(welcome.settings, ClampGameSettings(wild));
    EXPECT_EQ(welcome.settings.hitsToKill, 1);
    GmNewGame game = RoundTrip<GmNewGame>(BuildGameMessage<GM_NEW_GAME>({0, wild, 0, "x"}));
    EXPECT_FLOAT_EQ(game.settings.tankDelay, 0.01f);
}

TEST(GameMessages, SenderRulesAndSendFlags)
{
    for (std::uint16_t type : {GM_WELCOME, GM_NEW_GAME, GM_GAME_OVER, GM_RESUME})
        EXPECT_TRUE(IsHostOnlyMessage(type));
    for (std::uint16_t type : {GM_TEXT, GM_HELLO, GM_POSITION, GM_NEXT_GAME, GM_SCORE})
        EXPECT_FALSE(IsHostOnlyMessage(type));
    EXPECT_TRUE(IsLocalOnlyMessage(GM_NEXT_GAME));
    EXPECT_TRUE(IsQueuedMessage(GM_HIT));
    EXPECT_FALSE(IsQueuedMessage(GM_POSITION));
    EXPECT_EQ(FindGameMessageLayout(GM_HELLO)->sendFlags, 0xA8u);
    EXPECT_EQ(FindGameMessageLayout(GM_WELCOME)->sendFlags, 0x88u);
    EXPECT_EQ(FindGameMessageLayout(GM_MISSILE)->sendFlags, 0x28u);
    EXPECT_EQ(FindGameMessageLayout(GM_POSITION)->sendFlags, 0x20u);
    EXPECT_EQ(FindGameMessageLayout(GM_TEXT)->sendFlags, 0x08u); // guaranteed, with the sender's own copy
    EXPECT_EQ(FindGameMessageLayout(0x8011), nullptr);
    // Spawn points count from 0, so of 7 points 6 is the last.
    EXPECT_TRUE(IsSpawnPointOf(6, 7));
    EXPECT_FALSE(IsSpawnPointOf(7, 7));
}

// A type known only at run time is built from the body its row has, and from no other.
TEST(GameMessages, ARunTimeTypeIsBuiltOnlyFromItsRowsBody)
{
    const GmNewGame next{77, Rules(), 0, "ab"};
    EXPECT_EQ(BuildGameMessage(GM_NEXT_GAME, next), BuildGameMessage<GM_NEXT_GAME>(next));
    EXPECT_EQ(BuildGameMessage(GM_HELLO, std::monostate{}), BuildGameMessage<GM_HELLO>());
    // GM_STATE and GM_POSITION messages are both 18 bytes long, so size could not tell these
    // bodies apart; the body's type has to match the row.
    EXPECT_TRUE(BuildGameMessage(GM_POSITION, GmState{}).empty());
    EXPECT_TRUE(BuildGameMessage(GM_WELCOME, next).empty());
    EXPECT_TRUE(BuildGameMessage(0x8011, std::monostate{}).empty());
    EXPECT_EQ(GameMessageSendFlags(GM_NEXT_GAME), 0u);
    // An unknown type gives 0 just as the local-only GM_NEXT_GAME does, so 0 does not tell whether
    // a type has a row.
    EXPECT_EQ(GameMessageSendFlags(0x8011), 0u);
}

} // namespace
