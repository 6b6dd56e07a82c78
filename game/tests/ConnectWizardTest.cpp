/*
 * Tests the connect wizard from provider choice to joining or hosting a game, with scripted
 * dialogs in place of real windows. Some tests hand made-up search answers straight to the
 * wizard's message handler, which makes names, counts and clock times exact. Others run a real
 * peer on this machine, where answers and connect results arrive later and have to be waited for.
 * In both, a delivered answer changes the wizard's list, and taking the list uses that change up,
 * so the order of delivering, taking and expiring matters. The last tests cover level names and
 * chat lines.
 */
#include "core/session/ConnectWizard.h"

#include "ConnectWizardTestSupport.h"
#include "PeerTestSupport.h"
#include "PumpUntil.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/level/LevelInfo.h"
#include "core/session/GameMessages.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test::kTcpIp;
using wizardtest::Deliver;
using wizardtest::Instance;
using wizardtest::Response;
using wizardtest::WizardHandler;

// Dialogs that answer as a script says, and always point searches at this machine.
struct FakeDialogs : test::LoopbackDialogs
{
    // Each run of a dialog takes one result from the front of its queue, so a case must list as
    // many results as the dialog is expected to run.
    std::deque<HRESULT> connectResults;
    std::deque<HRESULT> gamesResults;
    std::vector<int> shown; // 0: Connect, 1: Games
    // Atomic so that the count can be raised on one thread and read on another.
    std::atomic<int> searchEnded{0};

    HRESULT RunConnectDialog(CConnectWizard&) override { return Next(0, connectResults); }
    HRESULT RunGamesDialog(CConnectWizard&) override { return Next(1, gamesResults); }
    void PostSearchEnded() override { ++searchEnded; }

    // Records the dialog before looking at the script, so `shown` also holds a run that found no
    // answer left.
    HRESULT Next(int which, std::deque<HRESULT>& results)
    {
        shown.push_back(which);
        if (results.empty())
            return E_UNEXPECTED_SCRIPT_END;
        HRESULT r = results.front();
        results.pop_front();
        return r;
    }
    // A failure code that no case expects, so one dialog too many cannot pass for a scripted
    // answer.
    static constexpr HRESULT E_UNEXPECTED_SCRIPT_END = MakeHResult(0x8000FFFFu);
};

// Takes the current list, which also uses up its change: a second call gives nothing until the
// list changes again. The result is empty both when nothing changed and when the list became
// empty.
std::vector<std::string> Texts(CConnectWizard& wizard)
{
    std::vector<WizardGameLine> lines;
    wizard.TakeGameList(lines);
    std::vector<std::string> texts;
    for (const WizardGameLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

TEST(ConnectWizard, RunsWithoutAPeerIsRefused)
{
    // Init is left out on purpose: without it the wizard has no peer, and the run must fail before
    // any dialog is shown.
    CConnectWizard wizard("Tredlok", kTredlokApplicationGuid);
    FakeDialogs dialogs;
    wizard.SetDialogs(&dialogs);
    EXPECT_EQ(wizard.DoConnectWizard(false), E_INVALIDARG);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(ConnectWizard, StepsThroughTheDialogsByTheirResults)
{
    struct Case
    {
        const char* what;
        bool startAtGames;
        std::deque<HRESULT> connect;
        std::deque<HRESULT> games;
        HRESULT result;
        std::vector<int> shown;
    };
    // Forward in Connect leads to Games, and Back in Games leads to Connect again. "back, then
    // join" therefore goes Connect forward, Games back, Connect forward, Games forward, which is
    // 0, 1, 0, 1. Other results end the run and are returned as they are, failures included.
    const Case cases[] = {
        {"join", false, {kWizardForward}, {kWizardForward}, kWizardForward, {0, 1}},
        {"cancel at once", false, {kWizardQuit}, {}, kWizardQuit, {0}},
        {"back, then join",
         false,
         {kWizardForward, kWizardForward},
         {kWizardBack, kWizardForward},
         kWizardForward,
         {0, 1, 0, 1}},
        {"escape in games", false, {kWizardForward}, {kWizardQuit}, kWizardQuit, {0, 1}},
        {"providers fail", false, {DPNERR_DOESNOTEXIST}, {}, DPNERR_DOESNOTEXIST, {0}},
        {"start at games", true, {}, {kWizardForward}, kWizardForward, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConnectWizard wizard("Tredlok", kTredlokApplicationGuid);
        FakeDialogs dialogs;
        dialogs.connectResults = c.connect;
        dialogs.gamesResults = c.games;
        wizard.SetDialogs(&dialogs);
        // This peer is never initialized; scripted dialogs do not use it, and the wizard only
        // needs one to be set.
        IDirectPlay8Peer peer;
        wizard.Init(&peer, nullptr);
        EXPECT_EQ(wizard.DoConnectWizard(c.startAtGames), c.result);
        EXPECT_EQ(dialogs.shown, c.shown);
        EXPECT_EQ(wizard.Peer(), nullptr) << "the peer is forgotten after every run";
    }
}

TEST(ConnectWizard, TextsAreCutToTheirBuffers)
{
    CConnectWizard wizard("Tredlok", kTredlokApplicationGuid);
    EXPECT_STREQ(wizard.GetProvider(), "DirectPlay8 TCP/IP Service Provider");
    // 400 characters are more than the buffer holds, so the stored length is one below the buffer
    // size, the last place being for the zero byte.
    std::string longName(400, 'n');
    wizard.SetSessionName(longName.c_str());
    EXPECT_EQ(std::strlen(wizard.GetSessionName()), kWizardTextSize - 1);
    // A null name is accepted and stored as an empty string.
    wizard.SetLevelName(nullptr);
    EXPECT_STREQ(wizard.GetLevelName(), "");
}

// Ties a real peer to the wizard: the peer's messages go to the wizard's handler, and the wizard
// makes its calls on that peer.
class ConnectWizardPeer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The wizard is passed as the context because WizardHandler casts the context back to
        // CConnectWizard.
        ASSERT_EQ(peer.Initialize(&wizard, WizardHandler, 0), S_OK);
        wizard.SetDialogs(&dialogs);
        wizard.Init(&peer, &levelInfo);
    }
    void TearDown() override { peer.Close(0); }

    // Passes the Connect dialog as `player` and searches until a game is listed. The search goes on:
    // its end empties the list, as the dialog's list empties when the search stops.
    std::vector<WizardGameLine> SearchUntilListed(const char* player)
    {
        std::vector<WizardGameLine> lines;
        EXPECT_EQ(wizard.OnConnectOK(player, &kTcpIp), kWizardForward);
        EXPECT_EQ(wizard.StartSearch(), S_OK);
        // A change may also be reported with an empty list, so the wait goes on until there is a
        // line.
        EXPECT_TRUE(test::PumpUntil(nullptr, [&] { return wizard.TakeGameList(lines) && !lines.empty(); }));
        return lines;
    }

    // Joins and waits for the connect's end; returns its result.
    HRESULT JoinAndWait(const GUID& instance)
    {
        // Any result but S_OK, such as S_FALSE for a game that is not listed, means there is no
        // connect to wait for.
        if (HRESULT hr = wizard.JoinGame(instance); hr != S_OK)
            return hr;
        EXPECT_TRUE(wizard.IsConnecting());
        // Starts as a failure, so a wait that runs out does not look like a successful join.
        HRESULT result = E_FAIL;
        EXPECT_TRUE(test::PumpUntil(nullptr, [&] { return wizard.PollConnect(result); }));
        EXPECT_FALSE(wizard.IsConnecting());
        return result;
    }

    // A random program id keeps the searches apart from other sessions on this machine. It has to
    // be declared before the wizard, which is constructed from it.
    GUID app = peertest::RandomGuid();
    FakeDialogs dialogs;
    CLevelInfo levelInfo;
    CConnectWizard wizard{"Tredlok", app};
    IDirectPlay8Peer peer; // closed before the wizard goes
};

TEST_F(ConnectWizardPeer, ListsTheProviderAndPrefersItsName)
{
    std::vector<WizardProvider> providers;
    ASSERT_EQ(wizard.EnumProviders(providers), S_OK);
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].name, "DirectPlay8 TCP/IP Service Provider");
    EXPECT_EQ(providers[0].guid, CLSID_DP8SP_TCPIP);

    // The preferred provider stands second, so index 1 can only come from matching the name.
    // Without a match the first entry is chosen, and an empty list gives -1.
    const std::vector<WizardProvider> sorted = {{"A Provider", GUID_NULL},
                                                {kTcpIpProviderName, CLSID_DP8SP_TCPIP}};
    EXPECT_EQ(wizard.PreferredProviderIndex(sorted), 1);
    wizard.SetProvider("DirectPlay8 TCP/IP Service"); // only an exact name counts
    EXPECT_EQ(wizard.PreferredProviderIndex(sorted), 0);
    EXPECT_EQ(wizard.PreferredProviderIndex({}), -1);
}

TEST_F(ConnectWizardPeer, ConnectOkTakesTheNameAndTheProvider)
{
    struct Case
    {
        std::string typed;
        const WizardProvider* provider;
        HRESULT result;
        const char* stored;
    };
    // The name is stored before the provider is checked, so "Tester" stays although the missing
    // provider makes the call fail. An overlong name is cut and still accepted, while an empty one
    // stops the step with S_FALSE.
    const Case cases[] = {
        {"", &kTcpIp, S_FALSE, ""},
        {"Tester", nullptr, DPNERR_DOESNOTEXIST, "Tester"}, // an empty provider list leaves no line
        {std::string(40, 'x'), &kTcpIp, kWizardForward, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"Tester", &kTcpIp, kWizardForward, "Tester"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(wizard.OnConnectOK(c.typed, c.provider), c.result);
        EXPECT_STREQ(wizard.GetPlayerName(), c.stored);
    }
    EXPECT_EQ(wizard.ExpiryTimeMs(), 3u * 1500u) << "three default retry intervals";
    // A provider id the peer does not offer has to come back as a failure, not as a step forward.
    WizardProvider other{"Other", GUID{1, 2, 3, {}}};
    EXPECT_LT(wizard.OnConnectOK("Tester", &other), 0);
}

TEST(ConnectWizardList, LinesShowNameCountsAndLatency)
{
    CConnectWizard wizard("Tredlok", kTredlokApplicationGuid);
    // The arguments are session, name, current players, maximum players and latency. A maximum of
    // 0 leaves the limit out of the line, so Beta shows "(3)" where Alpha shows "(2/8)".
    Response capped(1, "Alpha", 2, 8, 12);
    Response open(2, "Beta", 3, 0, 7);
    Response noName(3, "", 1, 4, 0);
    Deliver(wizard, capped);
    Deliver(wizard, open);
    Deliver(wizard, noName);
    std::vector<std::string> texts = Texts(wizard);
    // Sorted so that the test does not depend on the wizard's own order. The nameless game comes
    // first because its line starts with a space.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{" (1/4) (0ms)", "Alpha (2/8) (12ms)", "Beta (3) (7ms)"}));
    EXPECT_TRUE(Texts(wizard).empty()) << "no change, nothing to refill";

    // A changed count changes the line of the same game, not a new one.
    Response again(1, "Alpha", 3, 8, 12);
    Deliver(wizard, again);
    texts = Texts(wizard);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{" (1/4) (0ms)", "Alpha (3/8) (12ms)", "Beta (3) (7ms)"}));

    // A long name is cut, the counts stay.
    Response longName(4, std::string(300, 'L'), 1, 8, 5);
    Deliver(wizard, longName);
    bool found = false;
    // One changed game brings back the whole list, so the long line has to be searched for among
    // the others.
    for (const std::string& t : Texts(wizard)) {
        EXPECT_LT(t.size(), kWizardTextSize);
        found |= t.ends_with("L (1/8) (5ms)");
    }
    EXPECT_TRUE(found);
}

TEST(ConnectWizardList, ExpiryCountsTimeSinceLastSeen)
{
    // `seenAt` is the clock when the answer arrives, and `now` is the clock when ExpireGames runs.
    struct Case
    {
        const char* what;
        std::uint32_t seenAt;
        std::uint32_t now;
        bool listed;
    };
    // The expiry is three retry intervals of 1500 ms.
    const Case cases[] = {
        {"fresh", 1000, 1000 + 4500, true},
        {"stale", 1000, 1000 + 4501, false},
        {"just after the clock started", 10, 20, true},
        {"across the clock's wrap", 0xFFFFFF00u, 0x00000100u, true},
        {"stale across the wrap", 0xFFFFFF00u, 0x00002000u, false},
    };
    // Age is the unsigned difference of the two times, which stays right across the wrap:
    // 0x00000100 - 0xFFFFFF00 is 0x200, or 512 ms, and the game stays. Up to 0x00002000 it is
    // 0x2100, or 8448 ms, and the game goes. An age of exactly 4500 ms still counts as fresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConnectWizard wizard("Tredlok", kTredlokApplicationGuid);
        IDirectPlay8Peer peer;
        ASSERT_EQ(peer.Initialize(&wizard, WizardHandler, 0), S_OK);
        wizard.Init(&peer, nullptr);
        // Passing the Connect step sets the expiry time; before it the expiry is 0 and even the
        // fresh cases with a later clock would be dropped.
        ASSERT_EQ(wizard.OnConnectOK("Tester", &kTcpIp), kWizardForward);
        std::uint32_t clock = c.seenAt;
        wizard.SetMillisecondClock([&] { return clock; });
        Response r(1, "Alpha", 1, 8, 3);
        Deliver(wizard, r);
        // Uses up the change made by the arrival, so the next TakeGameList reports only what
        // ExpireGames did.
        Texts(wizard);
        clock = c.now;
        wizard.ExpireGames();
        std::vector<WizardGameLine> lines;
        bool changed = wizard.TakeGameList(lines);
        // A game that stays is no change, so the list is reported only when the game was dropped.
        EXPECT_EQ(changed, !c.listed);
        if (changed) {
            EXPECT_TRUE(lines.empty());
        }
        peer.Close(0);
    }
}

TEST_F(ConnectWizardPeer, AnExpiredNodeServesTheNextGame)
{
    std::uint32_t clock = 100000;
    wizard.SetMillisecondClock([&] { return clock; });
    Response alpha(1, "Alpha", 1, 8, 3);
    Deliver(wizard, alpha);
    Texts(wizard);
    // The age is now 100001 - 100000 = 1 ms, which is over the expiry of 0.
    clock += 1; // expiry is 0 before any Connect dialog: every older game goes
    wizard.ExpireGames();
    EXPECT_TRUE(Texts(wizard).empty());
    Response beta(2, "Beta", 1, 8, 3);
    Deliver(wizard, beta);
    EXPECT_EQ(Texts(wizard), std::vector<std::string>{"Beta (1/8) (3ms)"});
    // The old game cannot be joined through the reused node.
    EXPECT_EQ(wizard.JoinGame(Instance(1)), S_FALSE);
}

TEST_F(ConnectWizardPeer, JoinLooksTheGameUpByItsSession)
{
    ASSERT_EQ(wizard.OnConnectOK("Tester", &kTcpIp), kWizardForward);
    Response alpha(1, "Alpha", 1, 8, 3);
    Deliver(wizard, alpha);
    // Alpha is listed at this point, so the refusal comes from the session id and not from an
    // empty list.
    EXPECT_EQ(wizard.JoinGame(Instance(9)), S_FALSE) << "a game that is not listed";
    EXPECT_FALSE(wizard.IsConnecting());

    // The search ends (the peer's completion): the list goes, and a line that still shows the game
    // finds nothing to join rather than a freed node.
    ASSERT_EQ(wizard.StartSearch(), S_OK);
    EXPECT_EQ(dialogs.prompts, 1) << "the search asks for the host";
    Deliver(wizard, alpha);
    // Alpha was delivered twice, but the same session gives one line.
    EXPECT_EQ(Texts(wizard).size(), 1u);
    // Cancelled on the peer and not through StopSearch, so the wizard sees a search that ended by
    // itself and tells the dialog.
    peer.CancelAsyncOperation(0, DPNCANCEL_ENUM);
    ASSERT_TRUE(test::PumpUntil(nullptr, [&] {
        std::vector<WizardGameLine> lines;
        return wizard.TakeGameList(lines) && lines.empty();
    }));
    EXPECT_EQ(wizard.JoinGame(Instance(1)), S_FALSE);
    EXPECT_EQ(dialogs.searchEnded.load(), 1) << "the dialog learns that the peer ended the search";
    EXPECT_FALSE(wizard.IsSearching());
}

TEST_F(ConnectWizardPeer, StoppingTheSearchDoesNotTellTheDialog)
{
    ASSERT_EQ(wizard.OnConnectOK("Tester", &kTcpIp), kWizardForward);
    ASSERT_EQ(wizard.StartSearch(), S_OK);
    EXPECT_TRUE(wizard.IsSearching());
    wizard.StopSearch();
    EXPECT_FALSE(wizard.IsSearching());
    // A notice could still arrive late, so the count is read after a pause; reading it at once
    // would prove little.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(dialogs.searchEnded.load(), 0);
}

TEST_F(ConnectWizardPeer, FindsAndJoinsAGameOnThisMachine)
{
    peertest::RecordingPeer host("Host");
    ASSERT_EQ(host.Init(), S_OK);
    // Hosted under the wizard's own program id, which is what its search looks for.
    ASSERT_EQ(host.Host(app, "Alpha", 8, true), S_OK);
    std::vector<WizardGameLine> lines = SearchUntilListed("Joiner");
    ASSERT_EQ(lines.size(), 1u);
    // The latency is a measured value, so the comparison stops before its number.
    EXPECT_TRUE(lines[0].text.starts_with("Alpha (1/8) (")) << lines[0].text;

    // Set first so that the later check shows the join itself clearing the host mark.
    wizard.SetHost(true);
    EXPECT_EQ(JoinAndWait(lines[0].instance), S_OK);
    EXPECT_FALSE(wizard.IsHost()) << "a joiner is not the host";
    // The host's own player is the first and the joiner the second, so the last message must carry
    // the joiner's name.
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
    EXPECT_EQ(host.Of(DPN_MSGID_CREATE_PLAYER).back().name, "Joiner");
}

TEST_F(ConnectWizardPeer, AFullGameRefusesTheJoin)
{
    peertest::RecordingPeer host("Host");
    ASSERT_EQ(host.Init(), S_OK);
    // The limit is one player and the host already takes that place. The game is still listed, and
    // only the join fails.
    ASSERT_EQ(host.Host(app, "Full", 1, true), S_OK);
    std::vector<WizardGameLine> lines = SearchUntilListed("Joiner");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(JoinAndWait(lines[0].instance), 0);
}

TEST_F(ConnectWizardPeer, HostsWithTheChosenLevelAndName)
{
    test::CTempGameDir dir;
    dir.Write("Levels/Arena.tredloklevel", test::TestLevel{}.Write());
    ASSERT_EQ(wizard.OnConnectOK("Creator", &kTcpIp), kWizardForward);
    wizard.SetSessionName("Creator's Game");
    // The order matters: reading the typed name loads the level's information, AcceptLevel takes
    // it over, and HostGame then publishes the session with it.
    ASSERT_TRUE(wizard.ReadTypedLevel("Arena"));
    EXPECT_STREQ(wizard.GetLevelName(), "Arena.tredloklevel");
    wizard.AcceptLevel();
    EXPECT_EQ(wizard.MaxPlayers(), 8u);
    EXPECT_TRUE(wizard.MigrateHost());
    ASSERT_EQ(wizard.HostGame(), S_OK);
    EXPECT_TRUE(wizard.IsHost());

    peertest::RecordingPeer seeker("Seeker");
    ASSERT_EQ(seeker.Init(), S_OK);
    // A separate peer looks the session up, so the checks cover what others see and not just what
    // the wizard remembers.
    auto found = seeker.Find(app, {"Creator's Game"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].desc.dwMaxPlayers, 8u);
    // Only the migration bit is compared, as the session may carry other flags too.
    EXPECT_EQ(found[0].desc.dwFlags & DPNSESSION_MIGRATE_HOST, DPNSESSION_MIGRATE_HOST);
}

TEST(ConnectWizardLevel, TypedLevelsAreCheckedBeforeUse)
{
    test::CTempGameDir dir;
    dir.Write("Levels/Arena.tredloklevel", test::TestLevel{}.Write());
    test::TestLevel four;
    four.maxPlayers = 4;
    dir.Write("Levels/Four.tredloklevel", four.Write());
    struct Case
    {
        std::string typed;
        bool ok;
        const char* stored;
    };
    // The cases share one wizard and run in order. A refused name is still stored with its
    // extension, so the last case, which cannot be stored, must show the name left by the case
    // before it. The path with "../" is refused even though it leads to a level that would pass by
    // its plain name.
    const Case cases[] = {
        {"Arena", true, "Arena.tredloklevel"},
        {"Arena.tredloklevel", true, "Arena.tredloklevel"},
        {"Four", false, "Four.tredloklevel"}, // not a level for eight players
        {"Missing", false, "Missing.tredloklevel"},
        {"../Levels/Arena", false, "../Levels/Arena.tredloklevel"},
        {std::string(250, 'a'), false,
         "../Levels/Arena.tredloklevel"}, // no room for the extension: unchanged
    };
    CConnectWizard wizard("Tredlok", kTredlokApplicationGuid);
    CLevelInfo info;
    wizard.Init(nullptr, &info);
    wizard.SetLevelName("Four.tredloklevel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        EXPECT_EQ(wizard.ReadTypedLevel(c.typed), c.ok);
        EXPECT_STREQ(wizard.GetLevelName(), c.stored);
    }
}

TEST(ConnectWizardLevel, AppendsTheExtensionOnlyWhereItFits)
{
    struct Case
    {
        std::string name;
        std::size_t size;
        bool ok;
        std::string result;
    };
    // The extension has 13 characters, so "abc" needs 3 + 13 + 1 = 17 bytes and fits, while "abcd"
    // needs 18 and is left as it was. The check for an existing extension minds the case, so the
    // upper-case one gets a second extension.
    const Case cases[] = {
        {"level1", 260, true, "level1.tredloklevel"},
        {"level1.tredloklevel", 260, true, "level1.tredloklevel"},
        {"level1.TREDLOKLEVEL", 260, true, "level1.TREDLOKLEVEL.tredloklevel"},
        {"", 260, true, ".tredloklevel"},
        {"abc", 17, true, "abc.tredloklevel"}, // exactly fills the buffer with its zero byte
        {"abcd", 17, false, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer(c.size, '\0');
        // The extra byte copies the name's terminating zero.
        std::memcpy(buffer.data(), c.name.c_str(), c.name.size() + 1);
        EXPECT_EQ(AppendLevelExtensionTo(buffer.data(), buffer.size()), c.ok);
        EXPECT_EQ(std::string(buffer.data()), c.result);
    }
}

TEST(ConnectWizardChat, SendsTheLineAsTextToEveryPlayer)
{
    wizardtest::PeerPair pair;
    ASSERT_TRUE(pair.Join());
    peertest::RecordingPeer& host = pair.host;
    peertest::RecordingPeer& joiner = pair.joiner;

    struct Case
    {
        const char* text;
        std::size_t size;
    };
    // The message takes 15 bytes besides the characters of its text, so "Hello there" makes 26. An
    // empty line is sent as well.
    const Case cases[] = {{"Hello there", 15 + 11}, {"", 15}};
    // Received messages add up over the cases, so the wait is for the running total and not for
    // one message each time.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(SendChatLine(joiner.peer, c.text, 0x0000FF00u), S_OK);
        ++sent;
        ASSERT_TRUE(host.WaitForCount(DPN_MSGID_RECEIVE, sent));
        ASSERT_TRUE(joiner.WaitForCount(DPN_MSGID_RECEIVE, sent)) << "the sender gets its own line back";
        std::string bytes = host.Of(DPN_MSGID_RECEIVE).back().data;
        ASSERT_EQ(bytes.size(), c.size);
        // The last argument is the beep value: a chat line has to arrive with it set to 1.
        std::vector<std::uint8_t> expected = BuildTextMessage(c.text, 0x0000FF00u, 1);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
        // Parsing the expected bytes, already shown equal to those received, checks that the text,
        // colour and beep can be read back.
        ParsedGameMessage parsed;
        ASSERT_EQ(ParseGameMessage(expected, parsed), GameMessageStatus::Ok);
        EXPECT_EQ(parsed.type, GM_TEXT);
        const auto& text = std::get<GmText>(parsed.body);
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.colour, 0x0000FF00u);
        EXPECT_EQ(text.beep, 1u);
    }
}

} // namespace
