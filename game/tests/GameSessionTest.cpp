// The application in a session: real peers on 127.0.0.1, games driven through the connect wizard's
// core and a queueing window, and scripted raw peers where a test needs a peer that misbehaves or
// stays silent.

#include "LoopbackGame.h"
#include "PeerTestSupport.h"
#include "core/app/GameApp.h"
#include "core/level/World.h"
#include "core/session/ConnectWizard.h"
#include "core/session/GameMessages.h"
#include "core/session/MessageCenter.h"
#include "core/shell/Screen.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace std::chrono_literals;
using test::CLoopbackGame;

// The stamp the test folder is made with. A welcome has to carry the same number for a game to
// keep the level it loaded.
constexpr std::uint32_t kArenaStamp = 4321;
const char* const kArena = test::kArenaFile;

// The raw peers send and log strings, while the message builders give byte vectors.
std::string Bytes(const std::vector<std::uint8_t>& message)
{
    return std::string(message.begin(), message.end());
}

// Reads the type from the first two bytes, low byte first: 0x34 0x12 gives 0x1234. Going through
// an unsigned byte keeps values above 0x7F from being sign-extended into the other half. Data too
// short to hold a type gives 0.
std::uint16_t TypeOf(const std::string& data)
{
    return data.size() < 2 ? 0
                           : static_cast<std::uint16_t>(std::uint8_t(data[0]) | (std::uint8_t(data[1]) << 8));
}

// The games a wait has to pump. Without arguments the list is empty, for waits in which a game's
// queued messages must stay where they are.
template <class... Game> std::vector<CLoopbackGame*> Games(Game*... games)
{
    return {games...};
}

// The common ground of the tests: one session name that hosts open and joiners look for, games set
// up through the wizard's core, and raw peers scripted by hand. A fatal ASSERT ends only the
// helper it stands in, so tests wrap the set-up calls in ASSERT_NO_FATAL_FAILURE to stop as well.
class GameSession : public testing::Test
{
  protected:
    // The wizard's steps without its dialogs; the join ends when the connect has.
    void Create(CLoopbackGame& game, const GameSettings& rules)
    {
        // An empty string means success and any other text is the reason for the failure, which
        // the comparison puts into the test output.
        ASSERT_EQ(game.Start(), "");
        ASSERT_EQ(test::HostSession(game.Wizard(), session, rules), "");
    }
    void Join(CLoopbackGame& game, std::vector<CLoopbackGame*> others)
    {
        ASSERT_EQ(game.Start(), "");
        // The list is a copy, so the caller's stays as it was. The joiner is added to be pumped
        // with the others while the join runs.
        others.push_back(&game);
        ASSERT_EQ(test::JoinSession(game.Wizard(), session, test::PumpOf(others)), "");
    }

    // The Connect command as the user gives it: the Connect dialog takes the name, the Games dialog
    // hosts or joins, and ends once this game is ready to play.
    void ConnectToCreate(CLoopbackGame& game)
    {
        EXPECT_EQ(game.Connect([&](CConnectWizard& w) {
            // No rules are passed here, unlike in Create, where the test picks them.
            if (std::string failed = test::HostSession(w, session, std::nullopt); !failed.empty())
                return failed;
            // A lone host welcomes itself, so pumping this one game is enough.
            return test::PumpUntil({&game}, [&] { return game.ReadyToPlay(); }) ? std::string()
                                                                                : "not ready to play";
        }),
                  "");
    }
    void ConnectToJoin(CLoopbackGame& game, std::vector<CLoopbackGame*> others)
    {
        others.push_back(&game);
        EXPECT_EQ(game.Connect([&](CConnectWizard& w) {
            if (std::string failed = test::JoinSession(w, session, test::PumpOf(others)); !failed.empty())
                return failed;
            // The whole group is pumped during the wait, because the players already there have to
            // answer before the newcomer is ready.
            return test::PumpUntil(others, [&] { return game.ReadyToPlay(); }) ? std::string()
                                                                               : "not ready to play";
        }),
                  "");
    }

    // A raw peer that hosts this test's session, for scripts the games cannot be made to follow.
    void HostRaw(peertest::RecordingPeer& peer)
    {
        ASSERT_EQ(peer.Init(), S_OK);
        ASSERT_EQ(peer.Host(kTredlokApplicationGuid, session, 8, true), S_OK);
    }
    void JoinRaw(peertest::RecordingPeer& peer)
    {
        ASSERT_EQ(peer.Init(), S_OK);
        // Exactly one session must be found under the name. With none, the ASSERT returns before
        // found[0] is read.
        auto found = peer.Find(kTredlokApplicationGuid, {session});
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(peer.Join(found[0]), S_OK);
    }
    // A game hosts and has spawned, and a raw peer has joined it.
    void HostWithRawJoiner(CLoopbackGame& game, peertest::RecordingPeer& joiner, const GameSettings& rules)
    {
        ASSERT_NO_FATAL_FAILURE(Create(game, rules));
        ASSERT_TRUE(test::PumpUntil(Games(&game), [&] { return game.ReadyToPlay(); }));
        ASSERT_NO_FATAL_FAILURE(JoinRaw(joiner));
        // A count of 2 means just that the joiner is in the roster. It has said no hello yet and
        // so holds no slot.
        ASSERT_TRUE(test::PumpUntil(Games(&game), [&] { return game.app.Roster().PlayerCount() == 2; }));
    }
    // A game joins a session a raw peer hosts (with another raw peer in it first, when given) and
    // says hello to it.
    void JoinRawHost(peertest::RecordingPeer& host, CLoopbackGame& game,
                     peertest::RecordingPeer* other = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(HostRaw(host));
        // The other peer goes in before the game, so it is the earlier joiner: it owes the game an
        // answer, and it is the one to take over when the host leaves.
        if (other) {
            ASSERT_NO_FATAL_FAILURE(JoinRaw(*other));
        }
        ASSERT_NO_FATAL_FAILURE(Join(game, {}));
        // From here on a test can send its welcome as the answer to a question the game has really
        // asked.
        ASSERT_TRUE(test::PumpUntil(Games(&game), [&] { return Received(host, GM_HELLO).size() == 1; }));
    }
    // Game messages a raw peer received of one type.
    static std::vector<peertest::Seen> Received(peertest::RecordingPeer& peer, std::uint16_t type)
    {
        // Game messages come under the one id DPN_MSGID_RECEIVE, so the game's own type has to be
        // read from the data. Nothing is taken out of the log: a later call finds the earlier
        // messages again, and waits compare with the total so far.
        std::vector<peertest::Seen> out;
        for (const peertest::Seen& s : peer.Of(DPN_MSGID_RECEIVE))
            if (TypeOf(s.data) == type)
                out.push_back(s);
        return out;
    }
    // Uses EXPECT because a fatal ASSERT returns without a value and cannot stand in a function
    // that has one to give. If the body is of another type, get_if gives null and the caller
    // compares a default GmWelcome instead.
    static GmWelcome ParseWelcome(const peertest::Seen& s)
    {
        ParsedGameMessage parsed;
        const std::vector<std::uint8_t> bytes(s.data.begin(), s.data.end());
        EXPECT_EQ(ParseGameMessage(bytes, parsed), GameMessageStatus::Ok);
        const auto* welcome = std::get_if<GmWelcome>(&parsed.body);
        return welcome ? *welcome : GmWelcome{};
    }
    // A welcome a game can act on, since level name and stamp are those of the test folder. The
    // tests for a refused level change one of the two.
    static GmWelcome ArenaWelcome(std::int32_t slot)
    {
        GmWelcome welcome;
        welcome.slot = slot;
        welcome.levelStamp = kArenaStamp;
        welcome.settings = DefaultGameSettings();
        welcome.levelName = kArena;
        return welcome;
    }

    // As members of the fixture, the folder and the name outlive the games and raw peers a test
    // makes as locals, so the level file stays in place until those are gone.
    test::CLoopbackFolder folder{kArenaStamp};
    std::string session = test::UniqueSessionName("Session");
};

// The time limit is the mark by which tests recognise that a host's rules have arrived; the rest
// stays at the defaults.
GameSettings Rules(float timeLimit)
{
    GameSettings rules = DefaultGameSettings();
    rules.timeLimit = timeLimit;
    return rules;
}

// Follows one session from its first player to a change of host. Slots go out as 0, 1 and 2 in the
// order of joining, and the earlier games are pumped during each join because they have a part in
// letting the newcomer in.
TEST_F(GameSession, ThreeGamesMeetChatAndOutliveTheirHost)
{
    CLoopbackGame ann("Ann"), bob("Bob"), cy("Cy");
    ASSERT_NO_FATAL_FAILURE(Create(ann, Rules(321.0f)));
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return ann.ReadyToPlay(); }))
        << "the creator greets and welcomes itself";
    EXPECT_EQ(ann.Local().slot, 0);
    EXPECT_EQ(ann.app.CurrentSettings().timeLimit, 321.0f) << "the rules chosen in the wizard";
    EXPECT_NEAR(ann.app.GameEndTime() - ann.app.GameStartTime(), 321.0f, 0.01f);
    EXPECT_TRUE(ann.ChatHas("Loading level: 'Arena.tredloklevel'"));
    EXPECT_TRUE(ann.ChatHas("You've joined the game."));
    EXPECT_TRUE(ann.app.World()->IsLevelLoaded());

    ASSERT_NO_FATAL_FAILURE(Join(bob, Games(&ann)));
    ASSERT_TRUE(test::PumpUntil(Games(&ann, &bob), [&] { return bob.ReadyToPlay(); }));
    ASSERT_NO_FATAL_FAILURE(Join(cy, Games(&ann, &bob)));
    // The wait covers the other games' view of Cy too, since the loop below compares all three
    // rosters.
    ASSERT_TRUE(test::PumpUntil(Games(&ann, &bob, &cy), [&] {
        return cy.ReadyToPlay() && ann.Roster()["Cy"].active && bob.Roster()["Cy"].active;
    }));

    // Everybody sees the same three players in the same slots and colours.
    const std::map<std::string, int> slotOf{{"Ann", 0}, {"Bob", 1}, {"Cy", 2}};
    for (CLoopbackGame* g : {&ann, &bob, &cy}) {
        SCOPED_TRACE(g->name);
        const auto roster = g->Roster();
        ASSERT_EQ(roster.size(), 3u);
        for (const auto& [name, slot] : slotOf) {
            EXPECT_EQ(roster.at(name).slot, slot) << name;
            EXPECT_EQ(roster.at(name).colour, CPlayerColors::GetColor(slot)) << name;
            EXPECT_TRUE(roster.at(name).active) << name;
        }
        EXPECT_EQ(g->app.CurrentSettings().timeLimit, 321.0f);
    }
    EXPECT_TRUE(bob.ChatHas("You've joined the game."));
    EXPECT_TRUE(ann.ChatHas("Player 'Bob' has joined the game."));
    EXPECT_TRUE(ann.ChatHas("Player 'Cy' has joined the game."));
    EXPECT_TRUE(bob.ChatHas("Player 'Cy' has joined the game."));
    EXPECT_FALSE(cy.ChatHas("Player 'Ann' has joined the game.")) << "the newcomer only says it joined";
    EXPECT_TRUE(ann.Wizard().IsHost());
    EXPECT_FALSE(bob.Wizard().IsHost());

    // A chat line goes to everybody, the sender included, in its colour.
    ASSERT_EQ(SendChatLine(*cy.app.Peer(), "hello all", cy.Local().colour), S_OK);
    ASSERT_TRUE(test::PumpUntil(Games(&ann, &bob, &cy), [&] {
        return ann.ChatHas("hello all") && bob.ChatHas("hello all") && cy.ChatHas("hello all");
    }));
    // The colour travels with the message: it is that of slot 2, Cy's, and not that of slot 1,
    // which belongs to Bob, who receives it.
    EXPECT_EQ(bob.app.MessageCenter()->ChatLayout().front().colour, CPlayerColors::GetColor(2));

    // The host leaves: the earliest joiner takes over, and only it says so of itself.
    ann.app.OnDisconnect();
    // Ann is no longer pumped. The two that stay have to settle the new host without her.
    ASSERT_TRUE(test::PumpUntil(Games(&bob, &cy), [&] {
        return bob.ChatHas("You're now the host.") && cy.ChatHas("Player 'Bob' is now the host.");
    }));
    EXPECT_FALSE(cy.ChatHas("You're now the host."));
    EXPECT_TRUE(bob.Wizard().IsHost());
    EXPECT_FALSE(cy.Wizard().IsHost()) << "the host flag follows whether this peer hosts";
    EXPECT_EQ(cy.app.HostDpnid(), bob.app.LocalDpnid());
    EXPECT_TRUE(bob.Local().host);
    EXPECT_EQ(bob.Roster().count("Ann"), 0u);

    // A newcomer is welcomed by the new host with the rules of the game in progress.
    CLoopbackGame dee("Dee");
    ASSERT_NO_FATAL_FAILURE(Join(dee, Games(&bob, &cy)));
    ASSERT_TRUE(test::PumpUntil(Games(&bob, &cy, &dee), [&] { return dee.ReadyToPlay(); }));
    EXPECT_EQ(dee.app.CurrentSettings().timeLimit, 321.0f);
    // Bob holds 1 and Cy 2, and Ann's 0 came free when she left, so Dee gets 0 and not 3. Bob
    // gives it out although the earlier slots were handed out by Ann.
    EXPECT_EQ(dee.Local().slot, 0) << "the lowest slot free on the new host";
    EXPECT_EQ(bob.Roster()["Dee"].slot, 0);
    EXPECT_EQ(cy.Roster()["Dee"].slot, 0);
}

// Here the games are opened and go through the Connect command itself, so that the window's menu
// can be checked as well. End Current Game is enabled for the game that hosts: first Ann's, then
// Bob's. Ann then comes back with the same game object, which must have been left fit for a second
// connect.
TEST_F(GameSession, ConnectedGamesTellWhoLeftAndHandEndCurrentGameToTheNewHost)
{
    CLoopbackGame ann("Ann"), bob("Bob"), cy("Cy");
    for (CLoopbackGame* g : {&ann, &bob, &cy})
        ASSERT_EQ(g->Open(), "");
    ASSERT_NO_FATAL_FAILURE(ConnectToCreate(ann));
    ASSERT_NO_FATAL_FAILURE(ConnectToJoin(bob, Games(&ann)));
    ASSERT_NO_FATAL_FAILURE(ConnectToJoin(cy, Games(&ann, &bob)));
    ASSERT_TRUE(test::PumpUntil(Games(&ann, &bob, &cy),
                                [&] { return ann.Roster()["Cy"].active && bob.Roster()["Cy"].active; }));
    EXPECT_TRUE(ann.window.menu[ID_GAME_ENDCURRENTGAME]);
    EXPECT_FALSE(bob.window.menu[ID_GAME_ENDCURRENTGAME]);

    ann.app.OnCommand(ID_GAME_DISCONNECT);
    // Handles what is still queued for Ann, so that the missing line about Bob is a real absence
    // and not one still waiting.
    ann.Pump();
    EXPECT_TRUE(ann.ChatHas("You've been disconnected from the game."));
    EXPECT_FALSE(ann.ChatHas("Player 'Bob' has been disconnected from the game."))
        << "leaving is not seeing others go";
    for (CLoopbackGame* g : {&bob, &cy})
        EXPECT_TRUE(test::PumpUntil(Games(&bob, &cy), [&] {
            return g->ChatHas("Player 'Ann' has been disconnected from the game.");
        })) << g->name;
    ASSERT_TRUE(test::PumpUntil(Games(&bob, &cy), [&] { return bob.window.menu[ID_GAME_ENDCURRENTGAME]; }))
        << "the menu follows the host";
    EXPECT_FALSE(cy.window.menu[ID_GAME_ENDCURRENTGAME]);
    EXPECT_FALSE(ann.window.menu[ID_GAME_ENDCURRENTGAME]);

    // Connecting again joins the game the new host keeps, in the slot Ann left free.
    ASSERT_NO_FATAL_FAILURE(ConnectToJoin(ann, Games(&bob, &cy)));
    EXPECT_EQ(ann.Local().slot, 0);
    EXPECT_TRUE(ann.ChatHas("You've joined the game."));
    EXPECT_TRUE(test::PumpUntil(Games(&ann, &bob, &cy),
                                [&] { return cy.ChatHas("Player 'Ann' has joined the game."); }));
}

// Runs a table of messages past Bob's game: Hal hosts, Eve is another player, and Bob also sends
// to himself. The test empties Bob's queue by hand instead of pumping him, so a message counts as
// accepted when it turns up there, or, for a resume, when it changes the game over state.
TEST_F(GameSession, OnlyTheHostSendsHostMessagesAndOnlyThisPeerItsNextGame)
{
    peertest::RecordingPeer hal("Hal"), eve("Eve");
    ASSERT_NO_FATAL_FAILURE(HostRaw(hal));
    CLoopbackGame bob("Bob");
    ASSERT_NO_FATAL_FAILURE(Join(bob, Games()));
    ASSERT_NO_FATAL_FAILURE(JoinRaw(eve));
    // Eve has to be in Bob's roster before she sends, or a refusal could have another cause than
    // her not being the host.
    ASSERT_TRUE(test::PumpUntil(Games(), [&] { return bob.app.Roster().PlayerCount() == 3; }));
    // Clears away what the joins left in the queue, so that the counts below see the table's
    // messages alone.
    bob.Pump();
    bob.window.Take();

    GmNewGame next;
    next.levelName = kArena;
    next.spawnPoint = 1;
    GmWelcome welcome = ArenaWelcome(1);
    struct Case
    {
        // Picks the sender: "self" is Bob's own game, "host" is Hal, and any other text means Eve.
        const char* from;
        std::vector<std::uint8_t> message;
        bool accepted;
    };
    // GM_NEXT_GAME runs the other way round from the host's messages: Bob takes it from himself,
    // and even the host's is refused. The resume values differ so that the state tells whose was
    // applied: after the host's 11, the 12 and the 13 must both leave it at 11.
    const Case cases[] = {
        {"host", BuildGameMessage<GM_WELCOME>(welcome), true},
        {"other", BuildGameMessage<GM_WELCOME>(welcome), false},
        {"self", BuildGameMessage<GM_WELCOME>(welcome), false},
        {"host", BuildGameMessage<GM_NEW_GAME>(next), true},
        {"other", BuildGameMessage<GM_NEW_GAME>(next), false},
        {"self", BuildGameMessage<GM_NEW_GAME>(next), false},
        {"host", BuildGameMessage<GM_GAME_OVER>(), true},
        {"other", BuildGameMessage<GM_GAME_OVER>(), false},
        {"self", BuildGameMessage<GM_GAME_OVER>(), false},
        {"host", BuildGameMessage<GM_NEXT_GAME>(next), false},
        {"other", BuildGameMessage<GM_NEXT_GAME>(next), false},
        {"self", BuildGameMessage<GM_NEXT_GAME>(next), true},
        {"host", BuildGameMessage<GM_RESUME>({11}), true},
        {"other", BuildGameMessage<GM_RESUME>({12}), false},
        {"self", BuildGameMessage<GM_RESUME>({13}), false},
        {"other", BuildTextMessage("hi", 0, 0), true},
    };
    int marker = 0;
    for (const Case& c : cases) {
        const std::uint16_t type = TypeOf(Bytes(c.message));
        SCOPED_TRACE(std::string(FindGameMessageLayout(type)->name) + " from " + c.from);
        const std::uint32_t stateBefore = bob.app.GameOverState();
        // A chat line after the message, on the same ordered channel, says the message is in.
        const std::string line = "marker " + std::to_string(++marker);
        const std::vector<std::uint8_t> after = BuildTextMessage(line.c_str(), 0, 0);
        const DPNID bobId = bob.app.LocalDpnid();
        if (std::string(c.from) == "self") {
            bob.app.SendGameMessage(bobId, c.message, DPNSEND_GUARANTEED);
            bob.app.SendGameMessage(bobId, after, DPNSEND_GUARANTEED);
        } else {
            peertest::RecordingPeer& from = std::string(c.from) == "host" ? hal : eve;
            ASSERT_EQ(from.Send(bobId, Bytes(c.message), DPNSEND_GUARANTEED), S_OK);
            ASSERT_EQ(from.Send(bobId, Bytes(after), DPNSEND_GUARANTEED), S_OK);
        }
        std::vector<std::uint16_t> types;
        // Messages may arrive over several turns, so the types are added up across calls. The
        // entries taken carry a reference to their sender, which the test has to release because
        // no pump handles them here.
        ASSERT_TRUE(test::PumpUntil(Games(), [&] {
            for (const auto& p : bob.window.Take()) {
                types.push_back(p.type);
                ReleaseRecord(p.sender);
            }
            // A chat message is itself a GM_TEXT, so its case waits for two, the message and its
            // marker. The others wait for the marker alone.
            return std::count(types.begin(), types.end(), GM_TEXT) >= (type == GM_TEXT ? 2 : 1);
        }));
        // A resume is judged by the state it leaves behind, the others by whether they were queued
        // exactly once. For chat, the wait above has already given the answer.
        if (type == GM_RESUME) {
            ParsedGameMessage parsed;
            ASSERT_EQ(ParseGameMessage(c.message, parsed), GameMessageStatus::Ok);
            EXPECT_EQ(bob.app.GameOverState(),
                      c.accepted ? std::get<GmResume>(parsed.body).gameOverState : stateBefore);
        } else if (type != GM_TEXT) {
            EXPECT_EQ(std::count(types.begin(), types.end(), type), c.accepted ? 1 : 0);
        }
    }
}

// Plays two joiners by hand against a real host, to see what the host does with a hello said
// twice, a reply it did not ask for, an announce, and a player who goes before playing.
TEST_F(GameSession, TheHostGivesARepeatedHelloItsSlotAgainAndIgnoresUnaskedAnswers)
{
    CLoopbackGame ann("Ann");
    ASSERT_NO_FATAL_FAILURE(Create(ann, Rules(600.0f)));
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return ann.ReadyToPlay(); }));
    peertest::RecordingPeer eve("Eve"), fay("Fay");
    ASSERT_NO_FATAL_FAILURE(JoinRaw(eve));
    ASSERT_NO_FATAL_FAILURE(JoinRaw(fay));
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return ann.app.Roster().PlayerCount() == 3; }));
    const DPNID host = ann.app.LocalDpnid();

    ASSERT_EQ(eve.Send(host, Bytes(BuildGameMessage<GM_HELLO>()), DPNSEND_GUARANTEED), S_OK);
    ASSERT_EQ(eve.Send(host, Bytes(BuildGameMessage<GM_HELLO>()), DPNSEND_GUARANTEED), S_OK);
    // Both of Eve's welcomes must be in before Fay says hello. The two send over separate
    // connections, and the order in which the host handles their hellos decides the slots. Fay's 2
    // then also shows that Eve's second hello used up none.
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return Received(eve, GM_WELCOME).size() == 2; }));
    ASSERT_EQ(fay.Send(host, Bytes(BuildGameMessage<GM_HELLO>()), DPNSEND_GUARANTEED), S_OK);
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return Received(fay, GM_WELCOME).size() == 1; }));

    const auto eveWelcomes = Received(eve, GM_WELCOME);
    EXPECT_EQ(ParseWelcome(eveWelcomes[0]).slot, 1);
    EXPECT_EQ(ParseWelcome(eveWelcomes[1]).slot, 1) << "the same slot, not a second one";
    const GmWelcome fays = ParseWelcome(Received(fay, GM_WELCOME)[0]);
    EXPECT_EQ(fays.slot, 2);
    EXPECT_EQ(fays.levelName, kArena);
    EXPECT_EQ(fays.levelStamp, kArenaStamp);
    EXPECT_EQ(fays.settings.timeLimit, 600.0f);
    EXPECT_EQ(ann.Roster()["Eve"].slot, 1);

    // A state reply nobody asked for: the host is not coming in, so Eve stays as she was.
    GmStateReply reply;
    // Nobody holds slot 5, so a reply wrongly applied would show in Eve's entry.
    reply.player.slot = 5;
    ASSERT_EQ(eve.Send(host, Bytes(BuildGameMessage<GM_STATE_REPLY>(reply)), DPNSEND_GUARANTEED), S_OK);
    ASSERT_EQ(eve.Send(host, Bytes(BuildTextMessage("after the reply", 0, 0)), DPNSEND_GUARANTEED), S_OK);
    // Once this line shows, the reply sent before it has been dealt with, so an unchanged slot
    // means it was ignored and is not just late.
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return ann.ChatHas("after the reply"); }));
    EXPECT_EQ(ann.Roster()["Eve"].slot, 1);
    // A slot alone does not make a player active: Eve has been welcomed, but she counts as playing
    // after her announce.
    EXPECT_FALSE(ann.Roster()["Eve"].active);

    // Her announce is answered with the host's state and shown.
    GmAnnounce announce;
    announce.slot = 1;
    ASSERT_EQ(
        eve.Send(DPNID_ALL_PLAYERS_GROUP, Bytes(BuildGameMessage<GM_ANNOUNCE>(announce)), DPNSEND_GUARANTEED),
        S_OK);
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return Received(eve, GM_STATE_REPLY).size() == 1; }));
    EXPECT_TRUE(ann.Roster()["Eve"].active);
    // The chat line may come later than the state reply, so it gets a wait of its own.
    ASSERT_TRUE(
        test::PumpUntil(Games(&ann), [&] { return ann.ChatHas("Player 'Eve' has joined the game."); }));
    ParsedGameMessage parsed;
    const std::string data = Received(eve, GM_STATE_REPLY)[0].data;
    ASSERT_EQ(ParseGameMessage(std::vector<std::uint8_t>(data.begin(), data.end()), parsed),
              GameMessageStatus::Ok);
    // The reply describes the host's own player, who holds slot 0, and not the Eve who asked.
    EXPECT_EQ(std::get<GmStateReply>(parsed.body).player.slot, 0);

    // Fay leaves before she ever played: no line, and her slot is free for the next one.
    fay.peer.Close(0);
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return ann.app.Roster().PlayerCount() == 2; }));
    EXPECT_EQ(ann.app.PlayerColors()->IsUsed(2), false);
    EXPECT_FALSE(ann.ChatHas("Player 'Fay' has been disconnected from the game."));
}

// After its announce a newcomer waits for the state of the players already there before it spawns.
// Hal answers and Old does not, so Old's leaving has to strike him off the list of answers still
// owed.
TEST_F(GameSession, ANewcomerIsNotHeldUpByAPlayerThatLeavesWithoutAnswering)
{
    peertest::RecordingPeer hal("Hal"), old("Old");
    CLoopbackGame bob("Bob");
    ASSERT_NO_FATAL_FAILURE(JoinRawHost(hal, bob, &old));
    ASSERT_EQ(hal.Send(bob.app.LocalDpnid(), Bytes(BuildGameMessage<GM_WELCOME>(ArenaWelcome(2))),
                       DPNSEND_GUARANTEED),
              S_OK);
    // The announce must reach both peers, since Bob expects an answer from each of them.
    ASSERT_TRUE(test::PumpUntil(Games(&bob), [&] { return Received(hal, GM_ANNOUNCE).size() == 1; }));
    ASSERT_TRUE(test::PumpUntil(Games(&bob), [&] { return Received(old, GM_ANNOUNCE).size() == 1; }));

    GmStateReply reply;
    reply.player.slot = 0;
    reply.direction = 3;
    ASSERT_EQ(
        hal.Send(bob.app.LocalDpnid(), Bytes(BuildGameMessage<GM_STATE_REPLY>(reply)), DPNSEND_GUARANTEED),
        S_OK);
    ASSERT_TRUE(test::PumpUntil(Games(&bob), [&] { return bob.Roster()["Hal"].active; }));
    EXPECT_FALSE(bob.ReadyToPlay()) << "Old has not answered yet";
    // Bob already has his slot from the welcome, but his tank stays marked as connecting while an
    // answer is missing.
    EXPECT_TRUE(bob.Local().stateFlags & kTankConnecting);

    old.peer.Close(0);
    // The short limit of 5 seconds is there to tell a spawn brought on by Old's leaving from one
    // brought on by the game's own time-out.
    ASSERT_TRUE(test::PumpUntil(
        Games(&bob), [&] { return bob.ReadyToPlay(); }, 5s))
        << "spawned without waiting out the time-out";
    EXPECT_EQ(bob.Local().slot, 2);
}

// A hello is answered by the host, so one that leaves without answering would keep Bob without a
// slot unless he asks again. Nat joined before Bob and therefore takes over. He must get no hello
// while Hal hosts and exactly one afterwards.
TEST_F(GameSession, AHelloTheOldHostTookAlongIsSaidAgainToTheNewHost)
{
    peertest::RecordingPeer hal("Hal"), nat("Nat");
    CLoopbackGame bob("Bob");
    ASSERT_NO_FATAL_FAILURE(JoinRawHost(hal, bob, &nat));
    EXPECT_TRUE(Received(nat, GM_HELLO).empty());

    hal.peer.Close(0); // leaves without a welcome
    ASSERT_TRUE(test::PumpUntil(Games(&bob), [&] { return Received(nat, GM_HELLO).size() == 1; }));
    EXPECT_EQ(bob.app.HostDpnid(), nat.LocalId());
    EXPECT_FALSE(bob.Wizard().IsHost());
    EXPECT_TRUE(test::PumpUntil(Games(&bob), [&] { return bob.ChatHas("Player 'Nat' is now the host."); }));
}

// Eve's hello reaches Ann while Hal still hosts. Ann must neither welcome Eve too early nor lose
// the hello: it is kept and answered when Hal leaves and she takes over, without Eve sending it
// again.
TEST_F(GameSession, AHelloThatArrivesBeforeThisPeerHostsIsAnsweredOnceItDoes)
{
    peertest::RecordingPeer hal("Hal"), eve("Eve");
    CLoopbackGame ann("Ann");
    ASSERT_NO_FATAL_FAILURE(JoinRawHost(hal, ann));
    ASSERT_EQ(hal.Send(ann.app.LocalDpnid(), Bytes(BuildGameMessage<GM_WELCOME>(ArenaWelcome(0))),
                       DPNSEND_GUARANTEED),
              S_OK);
    // Waits for the active flag and not for ReadyToPlay, because Hal sends no state reply in this
    // script and Ann would still be waiting for it.
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return ann.Local().active; }));
    // Eve goes in after Ann, so that Ann is the one to take over from Hal.
    ASSERT_NO_FATAL_FAILURE(JoinRaw(eve));

    // Eve saw the host change first, as a joiner may when the host's line goes quiet.
    const DPNID annId = ann.app.LocalDpnid();
    ASSERT_EQ(eve.Send(annId, Bytes(BuildGameMessage<GM_HELLO>()), DPNSEND_GUARANTEED), S_OK);
    ASSERT_EQ(eve.Send(annId, Bytes(BuildTextMessage("after the hello", 0, 0)), DPNSEND_GUARANTEED), S_OK);
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return ann.ChatHas("after the hello"); }));
    EXPECT_TRUE(Received(eve, GM_WELCOME).empty()) << "not the host: no welcome";

    hal.peer.Close(0);
    ASSERT_TRUE(test::PumpUntil(Games(&ann), [&] { return Received(eve, GM_WELCOME).size() == 1; }));
    const GmWelcome welcome = ParseWelcome(Received(eve, GM_WELCOME)[0]);
    // Ann holds slot 0 from Hal's welcome, so the first free one is 1. Level name and stamp are
    // those Hal gave her, now passed on by her as host.
    EXPECT_EQ(welcome.slot, 1);
    EXPECT_EQ(welcome.levelName, kArena);
    EXPECT_EQ(welcome.levelStamp, kArenaStamp);
}

// Covers two ways a level can be wrong: the file is not there, or it has the right name but the
// welcome's stamp is 4322 against the folder's 4321. Either way the game must say so in the chat,
// send no announce and leave the session.
TEST_F(GameSession, AJoinWithoutTheHostsLevelFailsAndLeaves)
{
    struct Case
    {
        const char* what;
        const char* level;
        std::uint32_t stamp;
        // The loading line and the error that has to follow it directly, with no other line
        // between them.
        std::vector<std::string> chat;
    };
    const Case cases[] = {
        {"missing",
         "Missing.tredloklevel",
         kArenaStamp,
         {"Loading level: 'Missing.tredloklevel'", "Error!! Failed to load the level."}},
        {"another",
         kArena,
         kArenaStamp + 1,
         {"Loading level: 'Arena.tredloklevel'", "Error!! Level not the same as the Host level."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case hosts under a longer name, with one plus sign and then two, so that its search
        // does not find the session of the case before.
        session += "+";
        peertest::RecordingPeer hal("Hal");
        CLoopbackGame bob("Bob");
        ASSERT_NO_FATAL_FAILURE(JoinRawHost(hal, bob));
        GmWelcome welcome = ArenaWelcome(1);
        welcome.levelName = c.level;
        welcome.levelStamp = c.stamp;
        ASSERT_EQ(
            hal.Send(bob.app.LocalDpnid(), Bytes(BuildGameMessage<GM_WELCOME>(welcome)), DPNSEND_GUARANTEED),
            S_OK);
        ASSERT_TRUE(test::PumpUntil(Games(&bob), [&] { return bob.app.JoinFailed(); }));
        // The failure may be noted before its line reaches the chat, so the line is waited for
        // separately.
        ASSERT_TRUE(test::PumpUntil(Games(&bob), [&] { return bob.ChatHas(c.chat.back()); }));
        auto chat = bob.Chat();
        auto first = std::find(chat.begin(), chat.end(), c.chat.front());
        // Stops the test before std::next is applied to the end of the list.
        ASSERT_NE(first, chat.end());
        EXPECT_EQ(*std::next(first), c.chat.back());
        EXPECT_FALSE(bob.app.World()->IsLevelLoaded());
        EXPECT_TRUE(Received(hal, GM_ANNOUNCE).empty());
        // Hal learns of the leaving through a destroy-player message that may take a moment to
        // arrive, so this waits on his log.
        EXPECT_TRUE(hal.WaitFor([](const std::vector<peertest::Seen>& log) {
            return std::count_if(log.begin(), log.end(), [](const peertest::Seen& s) {
                       return s.type == DPN_MSGID_DESTROY_PLAYER;
                   }) >= 1;
        })) << "the joiner left the session";
    }
}

// The loss is staged by handing the message straight to the handler; Ann neither hosts nor joins.
// The quit request with code 0 must be there as soon as the handler returns, while the box is
// looked for after Shutdown.
TEST_F(GameSession, ALostSessionEndsTheGameWithItsBox)
{
    CLoopbackGame ann("Ann");
    ASSERT_EQ(ann.Start(), "");
    DPNMSG_TERMINATE_SESSION lost;
    EXPECT_EQ(ann.app.DirectPlayMessageHandler(DPN_MSGID_TERMINATE_SESSION, &lost), S_OK);
    EXPECT_EQ(ann.app.SessionLostCode(), DPNERR_CONNECTIONLOST);
    EXPECT_EQ(ann.window.Quits(), std::vector<int>{0});
    ann.app.Shutdown();
    EXPECT_EQ(ann.window.boxes,
              std::vector<std::string>{"Tredlok: The DirectPlay session was lost. Tredlok will now quit."});
}

// A received message waits in the window's queue until the game is pumped, and its sender may be
// gone by then. Ann is left unpumped until Eve has left the roster, which makes that order
// certain.
TEST_F(GameSession, QueuedMessagesFromAPlayerThatLeftAreDropped)
{
    CLoopbackGame ann("Ann");
    peertest::RecordingPeer eve("Eve");
    ASSERT_NO_FATAL_FAILURE(HostWithRawJoiner(ann, eve, Rules(600.0f)));
    // Eve's hello waits in the queue while she leaves: nobody is welcomed, no slot is taken.
    ASSERT_EQ(eve.Send(ann.app.LocalDpnid(), Bytes(BuildGameMessage<GM_HELLO>()), DPNSEND_GUARANTEED), S_OK);
    // The empty list leaves Ann's queue alone, so the hello can be counted in it and is still
    // there when Eve leaves.
    ASSERT_TRUE(test::PumpUntil(Games(), [&] { return ann.window.Queued(GM_HELLO) == 1; }));
    eve.peer.Close(0);
    ASSERT_TRUE(test::PumpUntil(Games(), [&] { return ann.app.Roster().PlayerCount() == 1; }));
    ann.Pump();
    // Slot 1 is the one Eve would have been given. Slot 0 is still Ann's, so the drop freed
    // nothing it should not.
    EXPECT_FALSE(ann.app.PlayerColors()->IsUsed(1));
    EXPECT_TRUE(ann.app.PlayerColors()->IsUsed(0));
}

// A close reports a player gone while the peer's thread may still be handling a message of its:
// that message, arriving after the player's end, changes nothing of its record.
TEST_F(GameSession, AMessageHandledAfterItsSendersEndChangesNothing)
{
    CLoopbackGame ann("Ann");
    peertest::RecordingPeer eve("Eve");
    ASSERT_NO_FATAL_FAILURE(HostWithRawJoiner(ann, eve, Rules(600.0f)));
    CPlayer* record = nullptr;
    {
        // The lock covers both the look-up and the added reference, so the record cannot go
        // between the two. The block ends before the waiting starts, because the roster has to
        // change while Eve leaves.
        std::lock_guard players(ann.app.Roster().Lock());
        // This reference keeps the record alive after the roster has let Eve go; ReleaseRecord at
        // the end gives it back.
        record = AddRecordRef(ann.app.Roster().Find(eve.LocalId())); // the context a late call holds
    }
    ASSERT_NE(record, nullptr);
    const std::int32_t x = record->tank.x;
    eve.peer.Close(0);
    ASSERT_TRUE(test::PumpUntil(Games(), [&] { return ann.app.Roster().PlayerCount() == 1; }));

    // The new x is 100 away from the one noted above, so applying the message would show in the
    // record.
    std::vector<std::uint8_t> position = BuildGameMessage<GM_POSITION>(GmPosition{x + 100, 50, 3, 0});
    // Built by hand as the receive a slow thread would still deliver: Eve's old id, her record as
    // the context, and a pointer into the position bytes, which must stay in place until the call
    // returns.
    DPNMSG_RECEIVE late{eve.LocalId(), record, position.data(), static_cast<DWORD>(position.size())};
    // The late message is ignored without being treated as an error, so the handler still returns
    // S_OK.
    EXPECT_EQ(ann.app.DirectPlayMessageHandler(DPN_MSGID_RECEIVE, &late), S_OK);
    EXPECT_EQ(record->tank.x, x);
    ReleaseRecord(record);
}

} // namespace
