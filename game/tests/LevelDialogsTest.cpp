/*
 * Drives the level browser and the level info dialog as a user would, with real files in a
 * temporary game folder. The browser lists the folder when it is constructed, so each test puts
 * its files in place first, then clicks lines and buttons and checks the dialog result and the
 * file name handed back. Where a dialog runs modally, the input is queued on a timer beforehand,
 * because DoModal does not return until the dialog ends. The info dialog and its text functions
 * are fed headers from levels built in memory.
 */
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/level/LevelInfo.h"
#include "ui/LevelBrowserDlg.h"
#include "ui/LevelInfoDlg.h"
#include "win/MessageBox.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

QListWidget* List(QWidget* dialog)
{
    // Controls carry their decimal resource id as object name; the result is null when the dialog
    // has no such list.
    return dialog->findChild<QListWidget*>(QString::number(IDC_LEVEL_LIST));
}
QPushButton* OkButton(QWidget* dialog)
{
    return dialog->findChild<QPushButton*>(QString::number(IDOK));
}

QStringList Lines(QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// A user's click on a line, which the list reports as a selection change.
void ClickLine(QListWidget* list, const QString& text)
{
    // value(0) gives null when no line has exactly this text. The assertion then leaves only this
    // helper, and the calling test goes on.
    QListWidgetItem* item = list->findItems(text, Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Gives each test its own game folder and catches message boxes, so that an unexpected one fails
// the test instead of waiting for a user.
class LevelDialogs : public testing::Test
{
  protected:
    test::CTempGameDir dir;
    std::vector<QString> boxes;
    void SetUp() override
    {
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture does.
        SetMessageBoxHook({});
        EXPECT_TRUE(boxes.empty()) << "the dialogs show no message box";
    }
    // One byte is enough, since the browser goes by file names and does not need a readable level.
    void Touch(const std::string& name) { dir.Write("Levels/" + name, {1}); }
};

TEST_F(LevelDialogs, BrowserListsLevelFilesWithoutExtensionSortedWithoutCase)
{
    // Only the last extension counts, in either case: "x.y.tredloklevel" shows as "x.y", while a
    // name without the dot or with ".bak" behind it is left out.
    for (const char* name : {"b.tredloklevel", "A.tredloklevel", "x.y.tredloklevel", "C.TREDLOKLEVEL",
                             "notes.txt", "tredloklevel", "e.tredloklevel.bak"})
        Touch(name);
    // A folder is not a level, even when its name matches.
    std::filesystem::create_directories(dir.Root() + "/Levels/folder.tredloklevel");
    // Links that lead nowhere or to themselves are skipped, and the listing goes on past them.
    for (const char* link : {"0.tredloklevel", "m.tredloklevel", "z.tredloklevel"}) {
        std::filesystem::create_symlink(dir.Root() + "/nowhere", dir.Root() + "/Levels/" + link);
        // The target is relative and equals the link's own name, so following it never ends.
        std::filesystem::create_symlink(std::string("loop-") + link, dir.Root() + "/Levels/loop-" + link);
    }

    CLevelBrowserDlg browser;
    EXPECT_EQ(browser.property("dialogId").toInt(), IDD_LEVEL_BROWSER);
    EXPECT_EQ(Lines(List(&browser)), (QStringList{"A", "b", "C", "x.y"}));
    EXPECT_FALSE(OkButton(&browser)->isEnabled());
}

TEST_F(LevelDialogs, ChoosingALineReturnsItsFileName)
{
    Touch("b.tredloklevel");
    Touch("A.tredloklevel");
    CLevelBrowserDlg browser;
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    ClickLine(List(&browser), "b");
    // "A" sorts before "b" although it was created later, so "b" is row 1.
    EXPECT_EQ(List(&browser)->currentRow(), 1);
    EXPECT_TRUE(OkButton(&browser)->isEnabled());
    // Runs once DoModal has started its event loop. If OK leaves the dialog open, -1 ends it, and
    // the test fails instead of hanging.
    QTimer::singleShot(0, &browser, [&] {
        OkButton(&browser)->click();
        if (browser.isVisible())
            browser.done(-1); // OK did not end it
    });
    EXPECT_EQ(browser.DoModal(), IDOK);
    EXPECT_STREQ(browser.GetFileName(), "b.tredloklevel");
}

// Names are shown as the file system spells them, and choosing one hands back its own bytes; a
// name whose bytes are no UTF-8 shows as single-byte text, as the file system it came from spelt it.
TEST_F(LevelDialogs, NamesShowAsTheFileSystemSpellsThemAndChooseTheirFile)
{
    struct Case
    {
        // In "Old \xC9t\xE9" the byte 0xC9 would open a two-byte UTF-8 sequence, but 't' cannot
        // continue it, so the whole name is read one byte per character.
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"Caf\xC3\xA9", QStringLiteral("Café")},
        {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", QStringLiteral("Ελλάδα")},
        {"\xE7\x93\xA6\xE7\x89\x87", QStringLiteral("瓦片")},
        {"Old \xC9t\xE9", QStringLiteral("Old Été")},
        {"plain", QStringLiteral("plain")},
    };
    for (const Case& c : cases)
        Touch(c.bytes + ".tredloklevel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        CLevelBrowserDlg browser;
        browser.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
        EXPECT_TRUE(Lines(List(&browser)).contains(c.shown)) << Lines(List(&browser)).join('|').toStdString();
        ClickLine(List(&browser), c.shown);
        OkButton(&browser)->click();
        EXPECT_EQ(browser.result(), IDOK);
        // The bytes must not be rebuilt from the shown text: É written as UTF-8 would be two
        // bytes, and the name would no longer match the file.
        EXPECT_EQ(std::string(browser.GetFileName()), c.bytes + ".tredloklevel");
    }
}

TEST_F(LevelDialogs, AChosenNameIsFoundWithoutRegardToCase)
{
    dir.Write("Levels/Big.TREDLOKLEVEL", test::TestLevel{}.Write());
    CLevelBrowserDlg browser;
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    ClickLine(List(&browser), "Big");
    OkButton(&browser)->click();
    EXPECT_EQ(browser.result(), IDOK);
    // The extension comes back in lower case, not as it is on disk, so the level reader has to
    // find the file without regard to case.
    ASSERT_STREQ(browser.GetFileName(), "Big.tredloklevel");
    CLevelInfo info;
    EXPECT_TRUE(info.ReadLevelHeader(browser.GetFileName()));
    EXPECT_STREQ(info.GetLevelName(), "Test Level");
}

TEST_F(LevelDialogs, ANameWithNoRoomForTheExtensionIsRefused)
{
    struct Case
    {
        int length;
        bool accepted;
    };
    // 246 characters and ".tredloklevel" fill the 260 bytes with the zero byte; 247 do not fit.
    for (const Case& c : {Case{246, true}, Case{247, false}}) {
        CLevelBrowserDlg browser;
        browser.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
        // The line goes straight into the list because common file systems limit a name to 255
        // bytes, and 246 + 13 is already 259.
        ListBoxAddString(&browser, IDC_LEVEL_LIST, QString(c.length, 'n'));
        ClickLine(List(&browser), QString(c.length, 'n'));
        OkButton(&browser)->click();
        // A refused name keeps the dialog open and leaves the file name empty.
        EXPECT_EQ(browser.isVisible(), !c.accepted) << c.length;
        EXPECT_EQ(std::strlen(browser.GetFileName()), c.accepted ? 259u : 0u) << c.length;
    }
}

TEST_F(LevelDialogs, DoubleClickEndsAsOK)
{
    Touch("first.tredloklevel");
    Touch("second.tredloklevel");
    CLevelBrowserDlg browser;
    QTimer::singleShot(0, &browser, [&] {
        QListWidget* list = List(&browser);
        QListWidgetItem* item = list->findItems("second", Qt::MatchExactly).value(0);
        QPoint at = list->visualItemRect(item).center();
        // The plain click selects the line first, as it would for a user, so OK has a selection
        // when the double click arrives.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        // The double click's OK is posted; should it never come, the dialog still ends.
        QTimer::singleShot(2000, &browser, [&] { browser.done(-1); });
    });
    EXPECT_EQ(browser.DoModal(), IDOK);
    EXPECT_STREQ(browser.GetFileName(), "second.tredloklevel");
}

TEST_F(LevelDialogs, EmptyOrMissingFolderAndCancel)
{
    struct Case
    {
        const char* what;
        void (*prepare)(test::CTempGameDir&);
    };
    const Case cases[] = {
        {"empty folder", [](test::CTempGameDir&) {}},
        {"no folder", [](test::CTempGameDir& d) { std::filesystem::remove_all(d.Root() + "/Levels"); }},
        {"pattern does not fit 260 bytes",
         [](test::CTempGameDir& d) {
             // "<base>Levels/*.tredloklevel" is 260 bytes with its zero byte for a base of 239.
             std::string base = d.Root() + "/" + std::string(239 - d.Root().size() - 2, 'x') + "/";
             // The folder does hold a matching file, so an empty list can only come from the
             // length of the pattern.
             std::filesystem::create_directories(base + "Levels");
             std::ofstream(base + "Levels/a.tredloklevel") << "x";
             SetBaseDirectory(base);
         }},
    };
    for (const Case& c : cases) {
        // Each case changes or removes its folder, so it gets a fresh one.
        test::CTempGameDir own;
        // Creates the Levels folder with a file that must not be listed; "empty" here means
        // without levels.
        own.Write("Levels/kept-out.txt", {1});
        c.prepare(own);
        CLevelBrowserDlg browser;
        EXPECT_EQ(List(&browser)->count(), 0) << c.what;
        EXPECT_FALSE(OkButton(&browser)->isEnabled()) << c.what;
        QTimer::singleShot(0, &browser, [&] { QTest::keyClick(&browser, Qt::Key_Escape); });
        EXPECT_EQ(browser.DoModal(), IDCANCEL) << c.what;
        EXPECT_STREQ(browser.GetFileName(), "") << c.what;
    }
}

TEST_F(LevelDialogs, APatternThatJustFitsStillLists)
{
    std::string base = dir.Root() + "/" + std::string(238 - dir.Root().size() - 2, 'x') + "/";
    std::filesystem::create_directories(base + "Levels");
    std::ofstream(base + "Levels/a.tredloklevel") << "x";
    SetBaseDirectory(base);
    CLevelBrowserDlg browser;
    EXPECT_EQ(Lines(List(&browser)), QStringList{"a"});
}

QString Text(QWidget* dialog, int id)
{
    auto* label = dialog->findChild<QLabel*>(QString::number(id));
    // A missing label gives a text that no expectation matches, so the test fails with a readable
    // message instead of a null access.
    return label ? label->text() : QString("<missing>");
}

TEST_F(LevelDialogs, LevelInfoShowsTheHeader)
{
    test::TestLevel level;
    level.version = 0x103;
    level.mapWidth = 25;
    level.mapHeight = 20;
    level.tileWidth = level.tileHeight = 50;
    // Markup in a level's name must appear as typed. A label left to detect the format itself
    // could take the tags for rich text, hence the check for PlainText below.
    level.name = test::TextBytes("Rock & Roll <b>Hall</b>");
    // Level texts hold one byte per character: 0xE9 is é and 0xF4 is ô.
    level.author = test::TextBytes("J\xE9r\xF4me");
    level.otherInfo = test::TextBytes("First line\r\nSecond line");
    dir.Write("Levels/info.tredloklevel", level.Write());
    CLevelInfo info;
    ASSERT_TRUE(info.ReadLevelHeader("info.tredloklevel"));

    CLevelInfoDlg dialog(info);
    EXPECT_EQ(dialog.property("dialogId").toInt(), IDD_LEVEL_INFO);
    EXPECT_EQ(Text(&dialog, IDC_INFO_LEVEL_NAME), "Rock & Roll <b>Hall</b>");
    EXPECT_EQ(dialog.findChild<QLabel*>(QString::number(IDC_INFO_LEVEL_NAME))->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(&dialog, IDC_INFO_AUTHOR), QString::fromUtf8("Jérôme"));
    EXPECT_EQ(Text(&dialog, IDC_INFO_OTHER_INFO), "First line\nSecond line");
    EXPECT_EQ(Text(&dialog, IDC_INFO_MAX_PLAYERS), "8");
    // Map size times tile size: 25 * 50 = 1250 and 20 * 50 = 1000.
    EXPECT_EQ(Text(&dialog, IDC_INFO_SIZE), "1250 x 1000 pixels.");
    EXPECT_EQ(Text(&dialog, IDC_INFO_VERSION), "1.3");

    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The same dialog object runs a second time, so the earlier cancel must not stick to its
    // result.
    QTimer::singleShot(0, &dialog, [&] { OkButton(&dialog)->click(); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(LevelInfoTexts, VersionAndSize)
{
    struct Case
    {
        std::uint32_t version;
        const char* text;
    };
    // The high byte is the major number and the low byte the minor one, printed in decimal: 0x1FF
    // gives 1 and 255.
    for (const Case& c : {Case{0x100, "1.0"}, Case{0x102, "1.2"}, Case{0x1FF, "1.255"}}) {
        test::TestLevel level;
        level.version = c.version;
        CLevelInfo info;
        ASSERT_TRUE(info.ReadLevelHeaderFromBytes(level.Write()));
        EXPECT_EQ(LevelVersionText(info), c.text);
        EXPECT_EQ(LevelSizeText(info), "512 x 512 pixels.");
    }
    test::TestLevel largest;
    largest.mapWidth = largest.mapHeight = 255;
    largest.tileWidth = largest.tileHeight = 65535;
    // The tile map has to grow with the map, one entry for each of its 65025 cells.
    largest.tileMap.assign(255 * 255, 0);
    CLevelInfo info;
    ASSERT_TRUE(info.ReadLevelHeaderFromBytes(largest.Write()));
    // 255 * 65535 = 16711425, which needs more than 16 bits.
    EXPECT_EQ(LevelSizeText(info), "16711425 x 16711425 pixels.");
}

} // namespace
