/*
 * Drives the Game Over dialog through its controls, with a fake main window that records posted
 * messages and a hook that records message boxes instead of opening them. Names, counters and
 * rules go in through setters before Show; the host's Continue then turns the typed level and the
 * rules into one GM_NEXT_GAME, or into an error box that leaves the dialog open. The level info
 * and options dialogs are modal and block the click that opens them, so their tests queue a timer
 * to answer them.
 */
#include "ui/GameOverDlg.h"

#include "FakeGameWindow.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/base/RefCount.h"
#include "core/level/LevelInfo.h"
#include "core/session/GameMessages.h"
#include "core/session/MessageCenter.h"
#include "win/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

CSlotCounters Counters(std::initializer_list<std::pair<int, std::uint32_t>> values)
{
    CSlotCounters counters;
    for (auto [index, value] : values)
        counters.Set(index, value);
    return counters;
}

class GameOverDialog : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The hook captures this fixture, so TearDown has to remove it. Returning IDOK at once
        // keeps an error from blocking the test, and every box must carry the error icon.
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call.caption + ": " + call.text);
            EXPECT_EQ(call.flags & MB_ICONMASK, MB_ICONERROR);
            return IDOK;
        });
        test::TestLevel level;
        level.stamp = 777;
        dir.Write("Levels/Arena.tredloklevel", level.Write());
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        ReleaseRecord(local);
    }
    QPushButton* Button(int id) const
    {
        return dialog.Window()->findChild<QPushButton*>(QString::number(id));
    }
    QString Text(int id) const { return GetDlgItemText(dialog.Window(), id); }
    bool Enabled(int id) const { return GetDlgItem(dialog.Window(), id)->isEnabled(); }
    void Type(const char* level)
    {
        SetDlgItemText(dialog.Window(), IDC_OVER_LEVEL_NAME, QString::fromUtf8(level));
    }
    // The messages posted to the own main window, read back.
    std::vector<ParsedGameMessage> Posted()
    {
        std::vector<ParsedGameMessage> out;
        // The recorded window message has a slot number and the sender; the bytes themselves are
        // read from the message center by that slot.
        for (const auto& m : window.messages) {
            ParsedGameMessage parsed;
            EXPECT_EQ(ParseGameMessage(center.GetSlot(m.slot), parsed), GameMessageStatus::Ok);
            EXPECT_EQ(m.sender, local);
            out.push_back(parsed);
        }
        return out;
    }

    // Order matters: the message center is built from the window, and the dialog from the center
    // and the level info, so members are destroyed in reverse. The dialog asks for the player
    // count through a lambda, so a test can change players after construction.
    test::CTempGameDir dir;
    test::CFakeGameWindow window;
    CMessageCenter center{window};
    CLevelInfo info;
    int players = 2;
    CPlayer* local = CPlayer::Create(5, "Me", true, true, 0);
    CGameOverDlg dialog{nullptr, center, info, [this] { return players; }};
    std::vector<QString> boxes;
};

// Counter index 0 to 7 is the opponent's slot and 8 the total. Cell (r, c) shows kills[r] of
// column player c with deaths[r] in brackets: for r = 0, c = 2 that is Bob's "3 (2)". Totals are
// shown as given, not added up: Alice's kills at 0 and 2 make 3, yet row 8 reads "2 (4)".
TEST_F(GameOverDialog, TableShowsKillsWithDeathsInBracketsForThePlayersThatExist)
{
    for (int slot = 0; slot < 8; ++slot)
        dialog.ClearPlayer(slot);
    dialog.SetPlayerName("Alice", 0);
    dialog.SetPlayerName("Bob", 2);
    // Alice killed Bob twice and herself once; Bob killed Alice three times.
    dialog.SetKills(Counters({{0, 1}, {2, 2}, {8, 2}}), 0);
    dialog.SetDeaths(Counters({{0, 1}, {2, 3}, {8, 4}}), 0);
    dialog.SetKills(Counters({{0, 3}, {8, 3}}), 2);
    dialog.SetDeaths(Counters({{0, 2}, {8, 2}}), 2);
    // Rows outside the eight slots change nothing.
    dialog.SetPlayerName("Nobody", 8);
    dialog.SetKills(Counters({{0, 99}}), -1);
    dialog.Show(local, false);
    ASSERT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Window()->windowTitle(), "Game Over");

    const QString names[8] = {"Alice", "-", "Bob", "-", "-", "-", "-", "-"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Text(IDC_OVER_ROW_NAME + i), names[i]) << i;
        EXPECT_EQ(Text(IDC_OVER_COLUMN_NAME + i), names[i]) << i;
    }
    struct Cell
    {
        int row, column;
        const char* text;
    };
    // Cell (r, c): how often c destroyed r, and in brackets how often r destroyed c.
    const Cell filled[] = {
        {0, 0, "1 (1)"}, {0, 2, "3 (2)"}, {2, 0, "2 (3)"}, {2, 2, "0 (0)"}, {8, 0, "2 (4)"}, {8, 2, "3 (2)"},
    };
    for (int r = 0; r <= 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // Cells stay blank when their row or column belongs to a slot without a player; an
            // existing player without kills shows "0 (0)" instead.
            const char* expected = "";
            for (const Cell& cell : filled)
                if (cell.row == r && cell.column == c)
                    expected = cell.text;
            EXPECT_EQ(Text(GameOverCellId(r, c)), expected) << r << "," << c;
        }
}

// The second name has 11 characters and loses its closing bracket. The plain text format matters
// because a QLabel left on its default would take such a name for rich text.
TEST_F(GameOverDialog, NamesAreCutToTenCharactersAndShownAsPlainText)
{
    dialog.SetPlayerName("Nineteen Characters", 1);
    dialog.SetPlayerName("<b>bold</b>", 3);
    dialog.Show(local, false);
    EXPECT_EQ(Text(IDC_OVER_ROW_NAME + 1), "Nineteen C");
    EXPECT_EQ(Text(IDC_OVER_COLUMN_NAME + 1), "Nineteen C");
    auto* label = qobject_cast<QLabel*>(GetDlgItem(dialog.Window(), IDC_OVER_ROW_NAME + 3));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>bold</b");
}

TEST_F(GameOverDialog, OnlyTheHostGetsTheLevelControlsAndContinue)
{
    const int hostControls[] = {IDC_OVER_LEVEL_LABEL, IDC_OVER_LEVEL_NAME, IDC_OVER_LEVEL_INFO,
                                IDC_OVER_BROWSE, IDC_OVER_OPTIONS};
    for (bool host : {false, true}) {
        dialog.SetLevelName("Arena.tredloklevel");
        dialog.Show(local, host);
        EXPECT_EQ(dialog.IsHostVersion(), host);
        for (int id : hostControls)
            EXPECT_EQ(Enabled(id), host) << id;
        EXPECT_EQ(Button(IDOK)->text(), host ? "Continue" : "Close");
        EXPECT_EQ(Text(IDC_OVER_LEVEL_NAME), "Arena.tredloklevel");
    }
}

// HostChanged converts the open window; no second Show is needed.
TEST_F(GameOverDialog, ANewHostGetsTheHostsVersionAtOnce)
{
    dialog.Show(local, false);
    dialog.HostChanged(local);
    EXPECT_TRUE(dialog.IsHostVersion());
    EXPECT_TRUE(Enabled(IDC_OVER_LEVEL_NAME));
    EXPECT_TRUE(Enabled(IDC_OVER_BROWSE));
    EXPECT_EQ(Button(IDOK)->text(), "Continue");
}

// OK, Cancel and closing the window all end the same way, with nothing posted. Each pass shows the
// dialog again because the one before closed it.
TEST_F(GameOverDialog, APlayerWhoIsNotTheHostJustCloses)
{
    for (int id : {IDOK, IDCANCEL}) {
        dialog.Show(local, false);
        dialog.Window()->Command(id);
        EXPECT_FALSE(dialog.IsOpen()) << id;
    }
    dialog.Show(local, false);
    dialog.Window()->close();
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(boxes.empty());
}

// The typed name gets its extension added, the stamp 777 comes from the level file written in
// SetUp, and the rules are those given to SetSettings.
TEST_F(GameOverDialog, ContinueAsksTheOwnWindowForTheNextGame)
{
    GameSettings rules = DefaultGameSettings();
    rules.hitsToKill = 9;
    dialog.SetSettings(rules);
    dialog.Show(local, true);
    Type("Arena");
    Button(IDOK)->click();
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_TRUE(boxes.empty());
    const auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].type, GM_NEXT_GAME);
    const auto& next = std::get<GmNewGame>(posted[0].body);
    EXPECT_EQ(next.levelName, "Arena.tredloklevel");
    EXPECT_EQ(next.levelStamp, 777u);
    EXPECT_EQ(next.settings, rules);
    EXPECT_STREQ(dialog.GetLevelName(), "Arena.tredloklevel");
}

TEST_F(GameOverDialog, TheHostsRefusalsKeepTheDialogOpen)
{
    struct Case
    {
        const char* typed;
        int players;
        const char* box;
    };
    // With the 13 characters of the extension this makes 263, above the 259 a message may carry.
    const std::string tooLong(250, 'x'); // leaves no room for the extension
    const Case cases[] = {
        {"Missing", 2, kNoLevelText},
        {"", 2, kNoLevelText},
        {tooLong.c_str(), 2, kNoLevelText},
        {"Arena", 9, kTooManyPlayersText},
    };
    dialog.SetLevelName("Before.tredloklevel");
    for (const Case& c : cases) {
        boxes.clear();
        players = c.players;
        dialog.Show(local, true);
        Type(c.typed);
        Button(IDOK)->click();
        EXPECT_TRUE(dialog.IsOpen()) << c.typed;
        ASSERT_EQ(boxes.size(), 1u) << c.typed;
        EXPECT_EQ(boxes[0], QStringLiteral("Error!: ") + c.box);
        // Closing the window is the same as Continue.
        boxes.clear();
        dialog.Window()->close();
        EXPECT_TRUE(dialog.IsOpen());
        EXPECT_EQ(boxes.size(), 1u);
    }
    EXPECT_TRUE(window.messages.empty());
    // The last case names a level that exists, so its completed name has replaced
    // "Before.tredloklevel" even though the player count stopped the game. That case must stay
    // last for this check to hold.
    EXPECT_STREQ(dialog.GetLevelName(), "Arena.tredloklevel") << "a refused name is not kept";
}

TEST_F(GameOverDialog, ShowLevelInfoReadsTheTypedLevel)
{
    dialog.Show(local, true);
    Type("Missing");
    Button(IDC_OVER_LEVEL_INFO)->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("Error!: ") + kNoLevelText);

    bool shown = false;
    // Has to be queued before the click, which does not return until the info dialog closes. The
    // timer fires inside that dialog's event loop, and accept() lets the click return.
    QTimer::singleShot(0, [&] {
        QWidget* info = QApplication::activeModalWidget();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->property("dialogId").toInt(), 10007);
        EXPECT_EQ(info->parentWidget(), dialog.Window());
        shown = true;
        static_cast<QDialog*>(info)->accept();
    });
    Type("Arena");
    Button(IDC_OVER_LEVEL_INFO)->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Text(IDC_OVER_LEVEL_NAME), "Arena") << "the edit keeps what was typed";
}

TEST_F(GameOverDialog, OptionsEditTheRulesOfTheNextGame)
{
    dialog.Show(local, true);
    QTimer::singleShot(0, [&] {
        QWidget* options = QApplication::activeModalWidget();
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->property("dialogId").toInt(), 10006);
        SetDlgItemText(options, 11024, "42"); // hits to kill
        // Setting the text does not move the focus, so the notification for leaving the edit is
        // sent by hand before OK.
        static_cast<Dialog*>(options)->Command(11024, EN_KILLFOCUS);
        static_cast<Dialog*>(options)->Command(IDOK);
    });
    Button(IDC_OVER_OPTIONS)->click();
    EXPECT_EQ(dialog.GetSettings().hitsToKill, 42);
}

// Continue would refuse the name typed here with a box, so the absence of one shows that Close
// does not go through Continue.
TEST_F(GameOverDialog, ClosingFromTheSessionStartsNoGame)
{
    dialog.Show(local, true);
    Type("Missing");
    dialog.Close();
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(GameOverDialog, ShowReplacesAnOpenDialog)
{
    dialog.Show(local, false);
    QPointer<Dialog> first = dialog.Window();
    dialog.Show(local, true);
    EXPECT_NE(dialog.Window(), first.data());
    // The old window goes by deferred deletion, which normally waits for the event loop;
    // delivering those events here lets the QPointer show that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(dialog.IsOpen());
}

} // namespace
