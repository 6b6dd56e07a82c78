// A hostile peer against real games on 127.0.0.1. Ann hosts a game on the arena, Bob joins it and
// plays by the rules, and Eve, a bare peer, joins as every player does and then sends one malformed
// message after another. Before and after each, both games' state (roster, rules, level, colour
// slots, missiles, game-over state, chat) is read and compared with what the messages say: only the
// valid ones may change it. A chat line from Eve after each message, on the same ordered channel,
// says it has been handled.

#include "LoopbackGame.h"
#include "PeerTestSupport.h"
#include "core/level/World.h"
#include "core/play/Hits.h"
#include "core/session/GameMessages.h"
#include "core/session/MessageCenter.h"
#include "core/shell/Screen.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using test::CLoopbackGame;

constexpr std::uint32_t kArenaStamp = 0x5eed;
using Bytes = std::vector<std::uint8_t>;

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::uint16_t TypeOf(const std::string& data)
{
    return data.size() < 2 ? 0
                           : static_cast<std::uint16_t>(std::uint8_t(data[0]) | (std::uint8_t(data[1]) << 8));
}

Bytes PutU32(Bytes bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4 && offset + i < bytes.size(); ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

Bytes Cut(Bytes bytes, std::size_t size)
{
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

Bytes Padded(Bytes bytes, std::size_t extra)
{
    bytes.resize(bytes.size() + extra, 0xAB);
    return bytes;
}

Bytes OfType(std::uint16_t type, std::size_t size)
{
    Bytes bytes(size, 0);
    bytes[0] = static_cast<std::uint8_t>(type);
    bytes[1] = static_cast<std::uint8_t>(type >> 8);
    return bytes;
}

// A GM_TEXT whose length field says n and whose tail is exactly `tail`.
Bytes TextWithTail(std::uint32_t n, const std::string& tail)
{
    Bytes bytes = PutU32(OfType(GM_TEXT, 14), 2, 0x00FFFFFF);
    bytes = PutU32(bytes, 10, n);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Rules no Options dialog allows: every delay and time zero or below, counts negative.
GameSettings HostileRules()
{
    GameSettings rules = DefaultGameSettings();
    rules.tankDelay = 0.0f;
    rules.tankRotateDelay = -1.0f;
    rules.missileAirTime = -5.0f;
    rules.missileDelay = 0.0f;
    rules.missileReloadTime = -0.5f;
    rules.hitsToKill = -3;
    rules.deadTime = -1.0f;
    rules.indestructibleTime = 0.0f;
    rules.timeLimit = -60.0f;
    rules.killsForVictory = -1;
    return rules;
}

GmWelcome ArenaWelcome(std::int32_t slot, const GameSettings& rules = DefaultGameSettings())
{
    GmWelcome welcome;
    welcome.slot = slot;
    welcome.levelStamp = kArenaStamp;
    welcome.settings = rules;
    welcome.levelName = test::kArenaFile;
    return welcome;
}

GmNewGame ArenaNewGame(std::int32_t spawn, const GameSettings& rules = DefaultGameSettings())
{
    GmNewGame game;
    game.levelStamp = kArenaStamp;
    game.settings = rules;
    game.spawnPoint = spawn;
    game.levelName = test::kArenaFile;
    return game;
}

// What one game shows of itself, read under its locks. Every field is kept as text, so that a
// difference reads plainly in a failure.
struct GameState
{
    std::map<std::string, std::string> fields;
    std::vector<std::string> chat; // oldest first

    bool operator==(const GameState& other) const { return fields == other.fields; }
    void Set(const std::string& key, const std::string& value) { fields[key] = value; }
};

std::string Counters(const CSlotCounters& c)
{
    std::string out;
    for (int i = 0; i < kSlotCounterCount; ++i)
        out += (i ? "," : "") + std::to_string(c.Get(i));
    return out;
}

std::string Rules(const GameSettings& r)
{
    std::ostringstream out;
    out << r.tankDelay << ' ' << r.tankRotateDelay << ' ' << r.missileAirTime << ' ' << r.missileDelay << ' '
        << r.missileReloadTime << ' ' << r.hitsToKill << ' ' << r.missileBounce << ' '
        << r.missileFriendlyFire << ' ' << r.autoRespawn << ' ' << r.deadTime << ' ' << r.indestructibleTime
        << ' ' << r.timeLimitFlag << ' ' << r.timeLimit << ' ' << r.killsForVictoryFlag << ' '
        << r.killsForVictory << ' ' << r.minusForDeaths;
    return out.str();
}

void SetPlayer(GameState& state, const CPlayer& p)
{
    const std::string who = std::string("player ") + p.name + " ";
    const TankData& t = p.tank;
    state.Set(who + "seat", "slot " + std::to_string(t.slot) + " colour " + std::to_string(t.colour) +
                                " active " + std::to_string(p.active) + " host " + std::to_string(p.host) +
                                " local " + std::to_string(p.local) + " waiting " +
                                std::to_string(p.waiting));
    state.Set(who + "tank", "at " + std::to_string(t.x) + "," + std::to_string(t.y) + " direction " +
                                std::to_string(t.direction) + " frame " + std::to_string(t.trackFrame));
    state.Set(who + "state", "flags " + std::to_string(t.stateFlags) + " visible " +
                                 std::to_string(t.visible) + " reloading " + std::to_string(t.reloading));
    state.Set(who + "score", "damage " + std::to_string(p.damage) + " kills " + Counters(p.kills) +
                                 " deaths " + Counters(p.deaths));
}

GameState Read(CLoopbackGame& game)
{
    GameState state;
    CGameApp& app = game.app;
    {
        std::lock_guard players(app.Roster().Lock());
        app.Roster().ForEach([&](CPlayer& p) { SetPlayer(state, p); });
        std::string used;
        for (int slot = 0; slot < kColourSlots; ++slot)
            used += app.PlayerColors()->IsUsed(slot) ? '1' : '0';
        state.Set("colour slots", used);
        state.Set("game over", std::to_string(app.GameOverState()));
        state.Set("clock", std::to_string(app.GameStartTime()) + " " + std::to_string(app.GameEndTime()));
    }
    state.Set("players", std::to_string(app.Roster().PlayerCount()));
    state.Set("rules", Rules(app.CurrentSettings()));
    state.Set("preferred rules", Rules(app.PreferredSettings()));
    state.Set("level", std::string(app.Texts().levelName) + " loaded " +
                           std::to_string(app.World()->IsLevelLoaded()) + " stamp " +
                           std::to_string(app.World()->GetLevelStamp()));
    state.Set("connected",
              std::to_string(app.IsConnected()) + " join failed " + std::to_string(app.JoinFailed()));
    state.Set("missiles", std::to_string(app.Missiles().Count()));
    state.chat = game.Chat();
    return state;
}

std::string Difference(const GameState& expected, const GameState& seen)
{
    std::string out;
    for (const auto& [key, value] : expected.fields) {
        auto it = seen.fields.find(key);
        if (it == seen.fields.end())
            out += "  " + key + ": gone (was " + value + ")\n";
        else if (it->second != value)
            out += "  " + key + ": " + it->second + " (expected " + value + ")\n";
    }
    for (const auto& [key, value] : seen.fields)
        if (!expected.fields.count(key))
            out += "  " + key + ": new, " + value + "\n";
    return out;
}

// The chat lines that came after `previous` (the last line seen before), without `marker`.
std::vector<std::string> LinesSince(const std::vector<std::string>& chat, const std::string& previous,
                                    const std::string& marker)
{
    auto from = std::find(chat.rbegin(), chat.rend(), previous);
    std::vector<std::string> lines(from == chat.rend() ? chat.begin() : from.base(), chat.end());
    std::erase(lines, marker);
    return lines;
}

// Changes a case expects of the state of Ann and of Bob.
using Expect = std::function<void(GameState& ann, GameState& bob)>;

struct Case
{
    Case(std::string w, Bytes m, Expect e = {}, std::vector<std::string> c = {}, bool host = false)
        : what(std::move(w)), message(std::move(m)), expect(std::move(e)), chat(std::move(c)), toHost(host)
    {
    }
    std::string what;
    Bytes message;
    Expect expect;                                   // empty: no state changes
    std::vector<std::string> chat;                   // lines both games show for it
    bool toHost;                                     // to Ann alone instead of every player
    std::optional<std::vector<std::string>> bobChat; // Bob's lines, when they are not Ann's
};

class HostilePeer : public testing::Test
{
  protected:
    void SetUp() override
    {
        session = test::UniqueSessionName("Hostile");
        ASSERT_EQ(test::CreateGame(ann, session, DefaultGameSettings()), "");
        ASSERT_EQ(test::JoinGame(bob, session, {&ann}), "");
        ASSERT_TRUE(test::PumpUntil({&ann, &bob}, [&] { return bob.ReadyToPlay(); }));
        ASSERT_NO_FATAL_FAILURE(EveJoins());
    }

    // Eve comes in as a game does: hello, welcome, announce; both games then count her active.
    void EveJoins()
    {
        ASSERT_EQ(eve.Init(), S_OK);
        auto found = eve.Find(kTredlokApplicationGuid, {session});
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(eve.Join(found[0]), S_OK);
        annId = ann.app.LocalDpnid();
        ASSERT_EQ(eve.Send(annId, Text(BuildGameMessage<GM_HELLO>()), DPNSEND_GUARANTEED), S_OK);
        ASSERT_TRUE(test::PumpUntil({&ann, &bob}, [&] { return Welcomes().size() == 1; }));
        eveSlot = Welcomes()[0].slot;
        ASSERT_GE(eveSlot, 0);
        GmAnnounce announce;
        announce.slot = eveSlot;
        ASSERT_EQ(eve.Send(DPNID_ALL_PLAYERS_GROUP, Text(BuildGameMessage<GM_ANNOUNCE>(announce)),
                           DPNSEND_GUARANTEED),
                  S_OK);
        ASSERT_TRUE(test::PumpUntil({&ann, &bob}, [&] {
            return Read(ann).fields["player Eve seat"].find("active 1") != std::string::npos &&
                   Read(bob).fields["player Eve seat"].find("active 1") != std::string::npos &&
                   ann.ChatHas("Player 'Eve' has joined the game.") &&
                   bob.ChatHas("Player 'Eve' has joined the game.");
        }));
    }

    std::vector<GmWelcome> Welcomes()
    {
        std::vector<GmWelcome> out;
        for (const peertest::Seen& s : eve.Of(DPN_MSGID_RECEIVE)) {
            ParsedGameMessage parsed;
            // Her own host-only messages to everybody come back to her too: only Ann's count.
            if (s.player == annId && TypeOf(s.data) == GM_WELCOME &&
                ParseGameMessage(Bytes(s.data.begin(), s.data.end()), parsed) == GameMessageStatus::Ok)
                out.push_back(std::get<GmWelcome>(parsed.body));
        }
        return out;
    }

    // Bob, who plays by the rules, moves to (x, y) in his own game.
    void MoveBob(int x, int y)
    {
        std::lock_guard players(bob.app.Roster().Lock());
        bob.app.LocalPlayer()->tank.x = x;
        bob.app.LocalPlayer()->tank.y = y;
    }

    // Sends the case's message and a marker after it; meanwhile Bob tells everybody where he is.
    // Once both games have handled both, `failure` says how their state differs from the expected.
    void Run(const Case& c, int index, std::string& failure)
    {
        const std::string marker = "mark " + std::to_string(index);
        const int bobX = 100 + index;
        MoveBob(bobX, 260);
        GameState before[2] = {Read(ann), Read(bob)};
        const std::string previous[2] = {before[0].chat.empty() ? "" : before[0].chat.back(),
                                         before[1].chat.empty() ? "" : before[1].chat.back()};

        ++sent;
        eve.Send(c.toHost ? annId : DPNID_ALL_PLAYERS_GROUP, Text(c.message), DPNSEND_GUARANTEED);
        ASSERT_EQ(eve.Send(DPNID_ALL_PLAYERS_GROUP, Text(BuildTextMessage(marker.c_str(), 0, 0)),
                           DPNSEND_GUARANTEED),
                  S_OK);
        const std::string bobAt = "at " + std::to_string(bobX) + ",260";
        const bool handled = test::PumpUntil({&ann, &bob}, [&] {
            bob.app.SendPosition(); // not guaranteed: said again until it is seen
            return ann.ChatHas(marker) && bob.ChatHas(marker) &&
                   Read(ann).fields["player Bob tank"].starts_with(bobAt);
        });
        ASSERT_TRUE(handled) << c.what << ": the games stopped answering";

        GameState expected[2] = {before[0], before[1]};
        expected[0].Set("player Bob tank", Read(bob).fields["player Bob tank"]);
        if (c.expect)
            c.expect(expected[0], expected[1]);
        const GameState seen[2] = {Read(ann), Read(bob)};
        for (int g = 0; g < 2; ++g) {
            const char* name = g == 0 ? "Ann" : "Bob";
            if (!(seen[g] == expected[g]))
                failure += std::string(name) + " changed wrongly:\n" + Difference(expected[g], seen[g]);
            const auto lines = LinesSince(seen[g].chat, previous[g], marker);
            if (lines != (g == 1 && c.bobChat ? *c.bobChat : c.chat)) {
                failure += std::string(name) + " showed:";
                for (const std::string& line : lines)
                    failure += " '" + line + "'";
                failure += "\n";
            }
        }
    }

    // Runs the cases in order, each against the state the one before left; prints the figures.
    void RunAll(const std::vector<Case>& cases)
    {
        int wrong = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            std::string failure;
            ASSERT_NO_FATAL_FAILURE(Run(cases[i], static_cast<int>(i), failure));
            if (!failure.empty()) {
                ++wrong;
                ADD_FAILURE() << cases[i].what << "\n" << failure;
            }
        }
        std::printf("hostile peer: %d messages sent, %d states changed wrongly\n", sent, wrong);
        RecordProperty("messages_sent", sent);
        RecordProperty("states_changed_wrongly", wrong);
        EXPECT_EQ(wrong, 0);
    }

    // Eve's `field` becomes `value` in both games.
    static Expect OnEve(const std::string& field, const std::string& value)
    {
        return [=](GameState& a, GameState& b) {
            a.Set("player Eve " + field, value);
            b.Set("player Eve " + field, value);
        };
    }

    std::string session;
    CLoopbackGame ann{"Ann"};
    CLoopbackGame bob{"Bob"};
    peertest::RecordingPeer eve{"Eve"};
    DPNID annId = 0;
    std::int32_t eveSlot = -1;
    int sent = 0;

  private:
    test::CLoopbackFolder m_folder{kArenaStamp};
};

// A valid message of every type, as a peer would send it, for cutting.
std::vector<std::pair<std::string, Bytes>> OneOfEachType(std::int32_t slot, DPNID target)
{
    GmStateReply reply;
    reply.player.slot = slot;
    return {
        {"GM_RESUME", BuildGameMessage<GM_RESUME>({0})},
        {"GM_TEXT", BuildTextMessage("cut short", 0x00FF00, 1)},
        {"GM_HELLO", BuildGameMessage<GM_HELLO>()},
        {"GM_WELCOME", BuildGameMessage<GM_WELCOME>(ArenaWelcome(slot))},
        {"GM_ANNOUNCE", BuildGameMessage<GM_ANNOUNCE>(reply.player)},
        {"GM_STATE_REPLY", BuildGameMessage<GM_STATE_REPLY>(reply)},
        {"GM_POSITION", BuildGameMessage<GM_POSITION>({300, 300, 4, 1})},
        {"GM_STATE", BuildGameMessage<GM_STATE>({0, 1, 0, 1})},
        {"GM_MISSILE", BuildGameMessage<GM_MISSILE>({200, 200, 3, 0, slot, 77})},
        {"GM_MISSILE_GONE", BuildGameMessage<GM_MISSILE_GONE>({slot, 77})},
        {"GM_HIT", BuildGameMessage<GM_HIT>({target, 10, 10})},
        {"GM_PLAY_SOUND", BuildGameMessage<GM_PLAY_SOUND>({2, 0, 0, -1})},
        {"GM_STOP_SOUND", BuildGameMessage<GM_STOP_SOUND>({2, -1})},
        {"GM_GAME_OVER", BuildGameMessage<GM_GAME_OVER>()},
        {"GM_NEXT_GAME", BuildGameMessage<GM_NEXT_GAME>(ArenaNewGame(0))},
        {"GM_NEW_GAME", BuildGameMessage<GM_NEW_GAME>(ArenaNewGame(1))},
        {"GM_SCORE", BuildGameMessage<GM_SCORE>({})},
        {"GM_WAITING", BuildGameMessage<GM_WAITING>({1})},
    };
}

TEST_F(HostilePeer, EveryMalformedMessageChangesNothingButWhatItSays)
{
    std::vector<Case> cases;
    // Cut short: every type one byte short, and the texts also without their text.
    for (const auto& [name, message] : OneOfEachType(eveSlot, annId)) {
        cases.push_back({name + " one byte short", Cut(message, message.size() - 1)});
        const GameMessageLayout* layout = FindGameMessageLayout(TypeOf(Text(message)));
        if (layout && layout->hasText)
            cases.push_back({name + " without its text", Cut(message, layout->size)});
    }
    cases.push_back({"no bytes at all", Bytes{}});
    cases.push_back({"one byte", Bytes{0x02}});
    cases.push_back({"a type and nothing else of GM_POSITION", Cut(BuildGameMessage<GM_POSITION>({}), 2)});
    // Too long: past what the peer layer carries, and a valid message with bytes after it.
    cases.push_back({"a GM_TEXT of 20000 bytes", TextWithTail(19985, std::string(19985, 'A') + '\0')});
    cases.push_back({"a GM_POSITION with 64 bytes after it",
                     Padded(BuildGameMessage<GM_POSITION>({320, 240, 7, 1}), 64),
                     OnEve("tank", "at 320,240 direction 7 frame 1")});
    // Types nobody sends.
    for (std::uint16_t type : {0x0000, 0x7FFF, 0x8000, 0x8011, 0x8014, 0x8015, 0x8016, 0xFFFF})
        cases.push_back({"type " + std::to_string(type), OfType(type, 40)});
    // Lengths that do not fit.
    cases.push_back({"a GM_TEXT of length 0xFFFFFFFF", TextWithTail(0xFFFFFFFF, "abc")});
    cases.push_back({"a GM_TEXT of length 0xFFFFFFFE", TextWithTail(0xFFFFFFFE, std::string(64, 'x'))});
    cases.push_back({"a GM_TEXT one byte longer than it is", TextWithTail(4, "abc")});
    cases.push_back({"a GM_WELCOME of length 0xFFFFFFFF",
                     PutU32(BuildGameMessage<GM_WELCOME>(ArenaWelcome(eveSlot)), 82, 0xFFFFFFFF)});
    cases.push_back({"a GM_NEW_GAME of length 0xFFFFFFFF",
                     PutU32(BuildGameMessage<GM_NEW_GAME>(ArenaNewGame(1)), 74, 0xFFFFFFFF)});
    // Texts without their terminator end where their length says; a zero inside ends them sooner.
    cases.push_back({"a GM_TEXT without its zero byte", TextWithTail(3, "abcX"), {}, {"abc"}});
    cases.push_back({"a GM_TEXT with a zero inside", TextWithTail(5, std::string("ab\0cdX", 6)), {}, {"ab"}});
    // Slots, directions, frames and phases outside their tables.
    for (std::int32_t slot : {99, -2, INT32_MIN}) {
        const std::string s = " of slot " + std::to_string(slot);
        GmAnnounce announce;
        announce.slot = slot;
        cases.push_back({"GM_ANNOUNCE" + s, BuildGameMessage<GM_ANNOUNCE>(announce)});
        cases.push_back({"GM_STATE_REPLY" + s, BuildGameMessage<GM_STATE_REPLY>({announce})});
        cases.push_back({"GM_MISSILE" + s, BuildGameMessage<GM_MISSILE>({200, 200, 3, 0, slot, 1})});
        cases.push_back({"GM_MISSILE_GONE" + s, BuildGameMessage<GM_MISSILE_GONE>({slot, 1})});
    }
    for (std::uint32_t direction : {32u, 1000u, 0xFFFFFFFFu}) {
        const std::string d = " of direction " + std::to_string(direction);
        cases.push_back({"GM_POSITION" + d, BuildGameMessage<GM_POSITION>({10, 10, direction, 0})});
        cases.push_back(
            {"GM_MISSILE" + d, BuildGameMessage<GM_MISSILE>({200, 200, direction, 0, eveSlot, 2})});
        GmStateReply reply;
        reply.player.slot = eveSlot;
        reply.direction = direction;
        cases.push_back({"GM_STATE_REPLY" + d, BuildGameMessage<GM_STATE_REPLY>(reply)});
    }
    cases.push_back({"GM_POSITION of track frame 2", BuildGameMessage<GM_POSITION>({10, 10, 0, 2})});
    cases.push_back(
        {"GM_MISSILE of step phase 4", BuildGameMessage<GM_MISSILE>({200, 200, 0, 4, eveSlot, 3})});
    // Sounds and buffers that do not exist.
    for (std::uint32_t sound : {7u, 1000u, 0xFFFFFFFFu}) {
        cases.push_back({"GM_PLAY_SOUND of sound " + std::to_string(sound),
                         BuildGameMessage<GM_PLAY_SOUND>({sound, 0, 0, -1})});
        cases.push_back({"GM_STOP_SOUND of sound " + std::to_string(sound),
                         BuildGameMessage<GM_STOP_SOUND>({sound, -1})});
    }
    for (std::int32_t buffer : {99, INT32_MAX}) {
        cases.push_back({"GM_PLAY_SOUND on buffer " + std::to_string(buffer),
                         BuildGameMessage<GM_PLAY_SOUND>({2, 0, 1, buffer})});
        cases.push_back({"GM_STOP_SOUND of buffer " + std::to_string(buffer),
                         BuildGameMessage<GM_STOP_SOUND>({2, buffer})});
    }
    // What only the host sends, from a player who is not the host, and what only a game says to
    // itself.
    cases.push_back({"GM_WELCOME from a non-host", BuildGameMessage<GM_WELCOME>(ArenaWelcome(5))});
    cases.push_back({"GM_WELCOME of rules below zero from a non-host",
                     BuildGameMessage<GM_WELCOME>(ArenaWelcome(5, HostileRules()))});
    cases.push_back({"GM_NEW_GAME from a non-host", BuildGameMessage<GM_NEW_GAME>(ArenaNewGame(2))});
    cases.push_back({"GM_NEW_GAME of rules below zero from a non-host",
                     BuildGameMessage<GM_NEW_GAME>(ArenaNewGame(2, HostileRules()))});
    for (std::int32_t spawn : {50, -2, 8})
        cases.push_back(
            {"GM_NEW_GAME of spawn point " + std::to_string(spawn),
             PutU32(BuildGameMessage<GM_NEW_GAME>(ArenaNewGame(0)), 70, static_cast<std::uint32_t>(spawn))});
    cases.push_back({"GM_GAME_OVER from a non-host", BuildGameMessage<GM_GAME_OVER>()});
    cases.push_back({"GM_RESUME of state 1 from a non-host", BuildGameMessage<GM_RESUME>({1})});
    cases.push_back({"GM_RESUME of state 0 from a non-host", BuildGameMessage<GM_RESUME>({0})});
    cases.push_back({"GM_NEXT_GAME from another game", BuildGameMessage<GM_NEXT_GAME>(ArenaNewGame(0))});
    // Hellos again: the host welcomes her again in the seat she has; the others do nothing.
    for (int i = 0; i < 3; ++i)
        cases.push_back({"GM_HELLO again to the host", BuildGameMessage<GM_HELLO>(), {}, {}, true});
    cases.push_back({"GM_HELLO to a player who is not the host", BuildGameMessage<GM_HELLO>()});
    // A hit on nobody.
    cases.push_back({"GM_HIT on a player who is not there", BuildGameMessage<GM_HIT>({0xFFFFFFFF, 10, 10})});
    // Valid messages: they change exactly what they say.
    cases.push_back({"a valid GM_STATE", BuildGameMessage<GM_STATE>({kTankIndestructible, 1, 1, 0}),
                     OnEve("state", "flags 2 visible 1 reloading 1")});
    GmScore score;
    score.damage = 2;
    score.kills.Set(0, 3);
    score.kills.Set(kSlotTotal, 3);
    score.deaths.Set(1, 1);
    score.deaths.Set(kSlotTotal, 1);
    cases.push_back({"a valid GM_SCORE", BuildGameMessage<GM_SCORE>(score),
                     OnEve("score", "damage 2 kills 3,0,0,0,0,0,0,0,3 deaths 0,1,0,0,0,0,0,0,1")});
    const auto missiles = [](const char* count) {
        return [=](GameState& a, GameState& b) { a.Set("missiles", count), b.Set("missiles", count); };
    };
    cases.push_back(
        {"a valid GM_MISSILE", BuildGameMessage<GM_MISSILE>({200, 200, 3, 0, eveSlot, 9}), missiles("1")});
    cases.push_back(
        {"a valid GM_MISSILE_GONE", BuildGameMessage<GM_MISSILE_GONE>({eveSlot, 9}), missiles("0")});
    cases.push_back({"a valid GM_POSITION at the ends of its range",
                     BuildGameMessage<GM_POSITION>({INT32_MAX, INT32_MIN, 31, 1}),
                     OnEve("tank", "at " + std::to_string(INT32_MAX) + "," + std::to_string(INT32_MIN) +
                                       " direction 31 frame 1")});
    const std::string eveSeat = "slot " + std::to_string(eveSlot) + " colour " +
                                std::to_string(CPlayerColors::GetColor(eveSlot)) + " active 1 host 0 local 0";
    cases.push_back(
        {"a valid GM_WAITING", BuildGameMessage<GM_WAITING>({1}), OnEve("seat", eveSeat + " waiting 1")});
    cases.push_back({"a valid GM_WAITING back", BuildGameMessage<GM_WAITING>({0}),
                     OnEve("seat", eveSeat + " waiting 0")});
    // A hit may come from any player; one at the ends of the range explodes inside the level.
    Case hit{"a valid GM_HIT on Bob at the ends of its range",
             BuildGameMessage<GM_HIT>({bob.app.LocalDpnid(), INT32_MIN, INT32_MAX}),
             [](GameState& a, GameState& b) {
                 for (GameState* g : {&a, &b}) {
                     std::string& score = g->fields["player Bob score"];
                     score.replace(0, score.find(' ', 7), "damage 1");
                 }
             }};
    hit.bobChat = {{"You've been hit by player 'Eve' (" +
                    DamageText(1, bob.app.CurrentSettings().hitsToKill) + "% damage)."}};
    cases.push_back(hit);
    // A missile at the ends of the range, which the ticks below then fly.
    cases.push_back({"a valid GM_MISSILE at the ends of its range",
                     BuildGameMessage<GM_MISSILE>({INT32_MIN, INT32_MAX, 5, 1, eveSlot, 10}), missiles("1")});

    ASSERT_NO_FATAL_FAILURE(RunAll(cases));

    // Every hello Ann got was answered with the seat Eve already has: the join's, the three again
    // and the one to everybody; Bob, who does not host, answered none.
    const auto welcomes = Welcomes();
    EXPECT_EQ(welcomes.size(), 5u);
    for (const GmWelcome& w : welcomes)
        EXPECT_EQ(w.slot, eveSlot);

    // The games play on: their ticks spawn both tanks, testing the drop zones against Eve's tank
    // at the ends of the range, and each sees the other's tank appear.
    const auto visibleTo = [](CLoopbackGame& game, const char* other) {
        return Read(game).fields["player " + std::string(other) + " state"].find("visible 1") !=
               std::string::npos;
    };
    EXPECT_TRUE(test::PumpUntil({&ann, &bob}, [&] {
        ann.app.OnIdle();
        bob.app.OnIdle();
        return visibleTo(ann, "Bob") && visibleTo(bob, "Ann");
    })) << "the tanks did not spawn";
    EXPECT_TRUE(ann.app.IsConnected());
    EXPECT_TRUE(bob.app.IsConnected());
    EXPECT_EQ(ann.app.Roster().PlayerCount(), 3);
    EXPECT_EQ(bob.app.Roster().PlayerCount(), 3);
    ASSERT_EQ(SendChatLine(*bob.app.Peer(), "still here", 0), S_OK);
    EXPECT_TRUE(test::PumpUntil({&ann, &bob},
                                [&] { return ann.ChatHas("still here") && bob.ChatHas("still here"); }));
}

TEST_F(HostilePeer, AChatFloodPastTheRingShowsOnlyItsNewestLines)
{
    const GameState before = Read(ann);
    const int posted = ann.window.PostedMessages();
    constexpr int kFlood = 1500; // past the ring's 1024 slots before the main thread gets to any
    for (int i = 0; i < kFlood; ++i) {
        const std::string line = "flood " + std::to_string(i);
        ASSERT_EQ(eve.Send(annId, Text(BuildTextMessage(line.c_str(), 0xFF, 0)), DPNSEND_GUARANTEED), S_OK);
    }
    sent += kFlood;
    // Nothing is pumped until the lines have been posted: the ring comes round and reuses slots.
    ASSERT_TRUE(test::PumpUntil(nullptr, [&] { return ann.window.PostedMessages() - posted >= kFlood; }));
    const std::string last = "flood " + std::to_string(kFlood - 1);
    ASSERT_TRUE(test::PumpUntil({&ann}, [&] { return !ann.Chat().empty() && ann.Chat().back() == last; }));

    // The newest 15 lines are the flood's last ones, in order; nothing older shows a newer text.
    const std::vector<std::string> chat = ann.Chat();
    ASSERT_EQ(chat.size(), static_cast<std::size_t>(CMessageCenter::kChatLineCount));
    for (std::size_t i = 0; i < chat.size(); ++i)
        EXPECT_EQ(chat[i],
                  "flood " + std::to_string(kFlood - static_cast<int>(chat.size()) + static_cast<int>(i)));
    GameState after = Read(ann);
    EXPECT_EQ(Difference(before, after), "");
    std::printf("hostile peer: %d messages sent, %d states changed wrongly\n", sent, before == after ? 0 : 1);

    // The game still plays with Bob.
    ASSERT_EQ(SendChatLine(*bob.app.Peer(), "after the flood", 0), S_OK);
    EXPECT_TRUE(test::PumpUntil({&ann, &bob}, [&] { return ann.ChatHas("after the flood"); }));
}

// Eve hosts instead, and Bob joins her: what only a host may send now comes from the host, but
// still may not put a bad seat, level or rule into Bob's game.
class HostileHost : public testing::Test
{
  protected:
    test::CLoopbackFolder m_folder{kArenaStamp};
    std::string session = test::UniqueSessionName("Hostile host");
    peertest::RecordingPeer hal{"Hal"};
    CLoopbackGame bob{"Bob"};
};

TEST_F(HostileHost, AWelcomeWithABadSeatLevelOrRulesLetsNothingBadIn)
{
    ASSERT_EQ(hal.Init(), S_OK);
    ASSERT_EQ(hal.Host(kTredlokApplicationGuid, session, 8, true), S_OK);
    ASSERT_EQ(test::JoinGame(bob, session, {}), "");
    ASSERT_TRUE(test::PumpUntil({&bob}, [&] {
        for (const peertest::Seen& s : hal.Of(DPN_MSGID_RECEIVE))
            if (TypeOf(s.data) == GM_HELLO)
                return true;
        return false;
    }));
    const DPNID bobId = bob.app.LocalDpnid();
    int sent = 0, wrong = 0;

    // The builders refuse to write what the checks refuse to read: the raw fields are patched in.
    const Bytes welcome = BuildGameMessage<GM_WELCOME>(ArenaWelcome(1));
    const auto named = [&](std::uint32_t length, const std::string& name) {
        Bytes bytes = PutU32(Cut(welcome, 86), 82, length);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        return bytes;
    };
    const struct
    {
        const char* what;
        Bytes message;
    } refused[] = {
        {"a seat of 99", PutU32(welcome, 10, 99)},
        {"a seat of -2", PutU32(welcome, 10, static_cast<std::uint32_t>(-2))},
        {"a level name that climbs out of Levels", named(21, "../Arena.tredloklevel")},
        {"a level name from the root", named(23, "/tmp/Arena.tredloklevel")},
        {"a level name of 300 bytes", named(300, std::string(300, 'a'))},
        {"a level name of length 0xFFFFFFFF", PutU32(welcome, 82, 0xFFFFFFFF)},
        {"a GM_NEW_GAME of spawn point 50", PutU32(BuildGameMessage<GM_NEW_GAME>(ArenaNewGame(0)), 70, 50)},
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i].what);
        const GameState before = Read(bob);
        const std::string marker = "host mark " + std::to_string(i);
        ++sent;
        hal.Send(bobId, Text(refused[i].message), DPNSEND_GUARANTEED);
        ASSERT_EQ(hal.Send(bobId, Text(BuildTextMessage(marker.c_str(), 0, 0)), DPNSEND_GUARANTEED), S_OK);
        ASSERT_TRUE(test::PumpUntil({&bob}, [&] { return bob.ChatHas(marker); }));
        const GameState after = Read(bob);
        if (!(before == after)) {
            ++wrong;
            ADD_FAILURE() << refused[i].what << "\n" << Difference(before, after);
        }
        EXPECT_EQ(LinesSince(after.chat, before.chat.empty() ? "" : before.chat.back(), marker),
                  std::vector<std::string>{});
    }

    // A welcome with rules no dialog allows: Bob joins by them brought into their ranges.
    ++sent;
    ASSERT_EQ(hal.Send(bobId, Text(BuildGameMessage<GM_WELCOME>(ArenaWelcome(1, HostileRules()))),
                       DPNSEND_GUARANTEED),
              S_OK);
    ASSERT_TRUE(test::PumpUntil({&bob}, [&] { return bob.ChatHas("You've joined the game."); }));
    const GameSettings& rules = bob.app.CurrentSettings();
    EXPECT_EQ(Rules(rules), Rules(ClampGameSettings(HostileRules())));
    if (Rules(rules) != Rules(ClampGameSettings(HostileRules())))
        ++wrong;
    EXPECT_GT(rules.tankDelay, 0.0f);
    EXPECT_GT(rules.tankRotateDelay, 0.0f);
    EXPECT_GT(rules.missileDelay, 0.0f);
    EXPECT_GT(rules.missileAirTime, 0.0f);
    EXPECT_GE(rules.hitsToKill, 1);
    EXPECT_TRUE(bob.app.World()->IsLevelLoaded());
    std::printf("hostile host: %d messages sent, %d states changed wrongly\n", sent, wrong);
    EXPECT_EQ(wrong, 0);
}

} // namespace
