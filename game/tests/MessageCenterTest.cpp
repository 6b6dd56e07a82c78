/*
 * Tests the two jobs of the message center. As a ring it copies incoming messages into slots and
 * posts a ticket to the window, with which the receiver later takes the copy; a stale ticket, or a
 * type or sender that does not match, must yield nothing. As a chat log it keeps the latest lines,
 * lays them out from the bottom up and draws them into the back buffer when marked dirty. A
 * queueing window stands in for the real one, so posted messages can be inspected, and each test
 * releases the sender references it takes out.
 */
#include "core/session/MessageCenter.h"

#include "QueueGameWindow.h"
#include "core/session/GameMessages.h"
#include "core/shell/Screen.h"
#include "display/Surface.h"

#include <QImage>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

// The default colour is red: a COLORREF keeps red in its lowest byte.
std::vector<std::uint8_t> Text(const char* text, COLORREF colour = 0x0000FF, std::uint32_t beep = 0)
{
    return BuildTextMessage(text, colour, beep);
}

class MessageRing : public testing::Test
{
  protected:
    // Declared before the center, which is built on it.
    test::CQueueGameWindow window;
    CMessageCenter center{window};
};

TEST_F(MessageRing, PostCopiesTheMessageAndPostsItsTypeWithASenderReference)
{
    CPlayer* sender = CPlayer::Create(7, "Ann", false, false, 0);
    std::vector<std::uint8_t> hello = BuildGameMessage<GM_HELLO>();
    ASSERT_TRUE(center.Post(sender, hello));
    hello[0] = 0; // the ring holds its own copy

    auto posted = window.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, GM_HELLO);
    EXPECT_EQ(posted[0].sender, sender);
    EXPECT_EQ(sender->refs.Count(), 2) << "the queued message keeps its sender alive";
    EXPECT_EQ(center.GetSlot(posted[0].ticket), BuildGameMessage<GM_HELLO>());
    // Taking needs the ticket, the type and the sender to agree, and it empties the slot; GetSlot
    // above only looks.
    EXPECT_EQ(center.TakeSlot(posted[0].ticket, GM_HELLO, sender), BuildGameMessage<GM_HELLO>());
    EXPECT_TRUE(center.GetSlot(posted[0].ticket).empty()) << "taking frees the slot";

    // Whoever takes a posted message out of the window owns its sender reference and must release
    // it. That leaves the one from Create.
    ReleaseRecord(posted[0].sender);
    EXPECT_EQ(sender->refs.Count(), 1);
    ReleaseRecord(sender);
}

TEST_F(MessageRing, MessagesTooShortForATypeAreNotPosted)
{
    EXPECT_FALSE(center.Post(nullptr, {}));
    // A type is 16 bits wide, so a single byte cannot hold one.
    const std::uint8_t one[] = {0x02};
    EXPECT_FALSE(center.Post(nullptr, one));
    EXPECT_EQ(window.PostedMessages(), 0);
    // The ring did not move: the next message still goes to slot 0.
    ASSERT_TRUE(center.Post(nullptr, Text("a")));
    EXPECT_EQ(CMessageCenter::SlotOf(window.Take().front().ticket), 0u);
}

TEST_F(MessageRing, The1025thPostReusesSlot0AndTheOldMessageIsDropped)
{
    // The ring has 1024 slots, so message i goes to slot i modulo 1024: 1023 to the last slot and
    // 1024 back to slot 0.
    for (int i = 0; i < 1025; ++i)
        ASSERT_TRUE(center.Post(nullptr, Text(std::to_string(i).c_str())));
    auto posted = window.Take();
    ASSERT_EQ(posted.size(), 1025u);
    EXPECT_EQ(CMessageCenter::SlotOf(posted[1024].ticket), 0u);
    EXPECT_EQ(CMessageCenter::SlotOf(posted[1023].ticket), 1023u);
    // The first message's slot now holds the 1025th: the first is gone, not read as the other.
    EXPECT_TRUE(center.GetSlot(posted[0].ticket).empty());
    // Both tickets name slot 0, yet they differ, and that is how the older one is recognised as
    // stale.
    EXPECT_TRUE(center.TakeSlot(posted[0].ticket, GM_TEXT, nullptr).empty());
    EXPECT_EQ(center.GetSlot(posted[1024].ticket), Text("1024"));
    EXPECT_EQ(center.GetSlot(posted[1].ticket), Text("1"));
    // Freeing with the stale ticket leaves the newer message alone.
    center.FreeSlot(posted[0].ticket);
    EXPECT_EQ(center.GetSlot(posted[1024].ticket), Text("1024"));
}

TEST_F(MessageRing, AReusedSlotIsNeverHandedOutWithAnotherMessagesSender)
{
    CPlayer* first = CPlayer::Create(1, "First", false, false, 0);
    CPlayer* second = CPlayer::Create(2, "Second", false, false, 0);
    ASSERT_TRUE(center.Post(first, BuildGameMessage<GM_HELLO>()));
    // The first hello took slot 0 and these take 1 to 1023, so the next post lands on slot 0
    // again. Both hellos have the same type and bytes; the test relies on ticket and sender to
    // tell them apart.
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(center.Post(nullptr, Text("filler")));
    ASSERT_TRUE(center.Post(second, BuildGameMessage<GM_HELLO>())); // slot 0 again
    auto posted = window.Take();
    EXPECT_TRUE(center.TakeSlot(posted.front().ticket, GM_HELLO, first).empty());
    EXPECT_EQ(center.TakeSlot(posted.back().ticket, GM_HELLO, second), BuildGameMessage<GM_HELLO>());
    // These are the references of the queued messages; the two from Create are dropped separately
    // below.
    for (const auto& p : posted)
        ReleaseRecord(p.sender);
    ReleaseRecord(first);
    ReleaseRecord(second);
}

TEST_F(MessageRing, ASlotHoldingAnotherTypeOrSenderIsDroppedAndFreed)
{
    CPlayer* sender = CPlayer::Create(3, "Cy", false, false, 0);
    struct Case
    {
        const char* what;
        std::uint16_t type;
        const CPlayer* sender;
    };
    // Each case gets exactly one of the two values wrong, so each check is tried on its own.
    for (const Case& c :
         {Case{"another type", GM_WELCOME, sender}, Case{"another sender", GM_HELLO, nullptr}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(center.Post(sender, BuildGameMessage<GM_HELLO>()));
        auto posted = window.Take();
        EXPECT_TRUE(center.TakeSlot(posted[0].ticket, c.type, c.sender).empty());
        // A refused take frees the slot as well, so a mismatched message cannot be taken later
        // with the right values.
        EXPECT_TRUE(center.GetSlot(posted[0].ticket).empty());
        ReleaseRecord(posted[0].sender);
    }
    ReleaseRecord(sender);
}

TEST_F(MessageRing, PostsFromManyThreadsEachGetTheirOwnSlot)
{
    std::vector<std::thread> threads;
    // Four threads with 200 posts each make 800, fewer than the 1024 slots, so nothing is
    // overwritten before it is read.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i)
                center.Post(nullptr, Text((std::to_string(t) + ":" + std::to_string(i)).c_str()));
        });
    for (auto& t : threads)
        t.join();
    auto posted = window.Take();
    ASSERT_EQ(posted.size(), 800u);
    std::set<std::vector<std::uint8_t>> seen;
    for (std::uint32_t i = 0; i < posted.size(); ++i) {
        // Taking a ticket and posting it must be one step between threads. If tickets 5 and 6 were
        // posted the other way round, posted[5] would carry 6.
        EXPECT_EQ(posted[i].ticket, i) << "posted in the order of the ring";
        seen.insert(center.GetSlot(posted[i].ticket));
    }
    // Every text is unique, such as "2:17", so 800 different contents mean that no slot was shared
    // or lost.
    EXPECT_EQ(seen.size(), 800u);
}

// ---- The chat log ----

class ChatLog : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(screen.Create(), S_OK);
        ASSERT_EQ(center.CreateChatSurface(screen), S_OK);
    }
    void Add(const std::string& text, COLORREF colour = 0x00FFFFFF)
    {
        center.AddChatLine(GmText{colour, 0, text});
    }
    std::vector<int> Ys()
    {
        std::vector<int> ys;
        for (const ChatLinePlacement& p : center.ChatLayout())
            ys.push_back(p.y);
        return ys;
    }

    // The order is needed: the screen and the center are both built on the window.
    test::CQueueGameWindow window;
    CScreen screen{window};
    CMessageCenter center{window};
};

TEST_F(ChatLog, LinesStackUpwardsFromTheBottomEdgeNewestFirst)
{
    struct Case
    {
        int lines;
        std::vector<int> ys;
    };
    // Positions count from the top of a chat area 65 rows high. The newest line starts at 51 and
    // each older one 13 higher, so the fifth is at 51 - 4 * 13 = -1, partly above the area, and
    // the fifteenth at 51 - 14 * 13 = -131.
    const Case cases[] = {
        {0, {}},
        {1, {51}},
        {2, {51, 38}},
        {5, {51, 38, 25, 12, -1}},
        {15, {51, 38, 25, 12, -1, -14, -27, -40, -53, -66, -79, -92, -105, -118, -131}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Creating the surface again has to empty the log; otherwise the lines of the previous
        // case would be counted in this one.
        ChatLog::SetUp();
        for (int i = 0; i < c.lines; ++i)
            Add("line " + std::to_string(i));
        EXPECT_EQ(Ys(), c.ys);
        if (c.lines > 0) {
            EXPECT_EQ(center.ChatLayout().front().text, "line " + std::to_string(c.lines - 1));
        }
    }
}

TEST_F(ChatLog, TheSixteenthLineReplacesTheFirst)
{
    // The number doubles as the colour, so the layout can be checked for keeping text and colour
    // together.
    for (int i = 1; i <= 16; ++i)
        Add("line " + std::to_string(i), static_cast<COLORREF>(i));
    const auto layout = center.ChatLayout();
    ASSERT_EQ(layout.size(), 15u);
    EXPECT_EQ(layout.front(), (ChatLinePlacement{51, 16, "line 16"}));
    EXPECT_EQ(layout[1], (ChatLinePlacement{38, 15, "line 15"}));
    EXPECT_EQ(layout.back().text, "line 2");
    EXPECT_EQ(center.GetChatLine(0).text, "line 16");
    EXPECT_EQ(center.NextChatLine(), 1);
}

TEST_F(ChatLog, AnEmptyLineTakesAPlaceAndPushesTheOthersUp)
{
    Add("older");
    Add("");
    const auto layout = center.ChatLayout();
    ASSERT_EQ(layout.size(), 2u);
    EXPECT_EQ(layout[0], (ChatLinePlacement{51, 0x00FFFFFF, ""}));
    EXPECT_EQ(layout[1].y, 38);
    EXPECT_EQ(layout[1].text, "older");
}

// Pixels of the back buffer's chat area (8, 527)-(520, 592) in `rgb`.
int CountInChat(const QImage& back, std::uint32_t rgb)
{
    int n = 0;
    for (int y = 527; y < 592; ++y)
        for (int x = 8; x < 520; ++x)
            n += (back.pixel(x, y) & 0xFFFFFFu) == rgb;
    return n;
}

// Pixels of text drawn in red on black (smoothed edges included), counted from row `top` down.
int CountReddish(const QImage& back, int top = 527)
{
    int n = 0;
    for (int y = top; y < 592; ++y)
        for (int x = 8; x < 520; ++x) {
            const QRgb p = back.pixel(x, y);
            // Blending red into black lowers only the red part, so (128, 0, 0) counts, while the
            // grey (128, 128, 128) fails on green and blue.
            n += qRed(p) > 96 && qGreen(p) < 32 && qBlue(p) < 32;
        }
    return n;
}

TEST_F(ChatLog, DrawsOnlyAfterALineWasAddedAndOnlyInTheChatArea)
{
    display::Surface& back = *screen.BackBuffer();
    // Grey differs from both the chat's black and its red text, so drawn and untouched pixels can
    // be told apart.
    screen.ClearBackBuffer(0x00808080);
    ASSERT_EQ(center.DrawChat(screen), S_OK); // the log is new: it draws black
    // The area is 520 - 8 = 512 wide and 592 - 527 = 65 high, and all of it must be black.
    EXPECT_EQ(CountInChat(back.Image(), 0x000000), 512 * 65);
    EXPECT_FALSE(center.IsChatDirty());
    EXPECT_EQ(back.Image().pixel(7, 527) & 0xFFFFFFu, 0x808080u) << "nothing outside the chat area";

    // Clearing the back buffer does not mark the chat dirty, so the grey stays.
    screen.ClearBackBuffer(0x00808080);
    ASSERT_EQ(center.DrawChat(screen), S_OK);
    EXPECT_EQ(CountInChat(back.Image(), 0x808080), 512 * 65) << "no line added: nothing drawn";

    Add("Hello there", 0x000000FF); // red as a COLORREF
    ASSERT_EQ(center.DrawChat(screen), S_OK);
    const int red = CountReddish(back.Image());
    EXPECT_GT(red, 20) << "the newest line is drawn in its colour";
    // Counting from row 578 must give the same number as the whole area, so no red lies above the
    // last line.
    EXPECT_EQ(CountReddish(back.Image(), 527 + 51), red) << "the newest line sits in the last 14 rows";
}

TEST_F(ChatLog, AClearedBackBufferGetsTheChatAgain)
{
    Add("kept", 0x000000FF);
    ASSERT_EQ(center.DrawChat(screen), S_OK);
    screen.ClearBackBuffer(0);
    // DrawChat skips a clean log, so after the buffer is wiped the chat would be missing without
    // this mark.
    center.MarkChatDirty();
    ASSERT_EQ(center.DrawChat(screen), S_OK);
    EXPECT_GT(CountReddish(screen.BackBuffer()->Image()), 20);
}

} // namespace
