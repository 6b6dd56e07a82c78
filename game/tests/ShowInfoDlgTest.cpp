/*
 * Checks what the show information dialog displays, that its boxes cannot be changed, and how it
 * closes. A test hands the level's data and the rules to CShowInfoDlg through its setters, then
 * calls Create and reads the controls of the window by their ids. The setters come before Create
 * in each test, as that is when the dialog is built from the stored values. Times and speeds are
 * shown in the player's units and not as the seconds the rules hold.
 */
#include "ui/ShowInfoDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <string>

namespace {

struct Shown
{
    int id;
    const char* text;
};

// The id is added to a failure, because the line reported is the same for each control in the
// list.
void ExpectShown(QWidget* dialog, std::initializer_list<Shown> expected)
{
    for (const Shown& s : expected)
        EXPECT_EQ(GetDlgItemText(dialog, s.id), QString::fromUtf8(s.text)) << s.id;
}

TEST(ShowInfoDialog, WithoutALevelShowsDashesZerosAndTheGivenRules)
{
    CShowInfoDlg info(nullptr);
    // The three setters share one signature, so one loop can call them through member pointers.
    for (auto set : {&CShowInfoDlg::SetLevelName, &CShowInfoDlg::SetAuthor, &CShowInfoDlg::SetOtherInfo})
        (info.*set)("-");
    info.SetMaxPlayers(0);
    info.SetActivePlayers(0);
    info.SetVersion(0);
    info.SetMapSize(0, 0);
    info.SetTileSize(0, 0);
    info.SetSettings(DefaultGameSettings());
    info.Create();
    ASSERT_TRUE(info.IsOpen());
    QWidget* d = info.Window();
    EXPECT_EQ(d->windowTitle(), "Show Information");
    EXPECT_FALSE(d->isModal());
    // Speeds are 1 / delay with the fraction cut off. The tank delay of 0.025 is stored as a float
    // slightly above it, so the speed falls just under 40 and shows as 39. Times become
    // milliseconds, except the time limit, where 900 seconds show as 15 minutes.
    ExpectShown(d, {{IDC_SHOW_LEVEL_NAME, "-"},
                    {IDC_SHOW_AUTHOR, "-"},
                    {IDC_SHOW_OTHER_INFO, "-"},
                    {IDC_SHOW_MAX_PLAYERS, "0"},
                    {IDC_SHOW_ACTIVE_PLAYERS, "0"},
                    {IDC_SHOW_SIZE, "0 x 0 pixels."},
                    {IDC_SHOW_VERSION, "0.0"},
                    // The default rules in the Options dialog's units and truncation.
                    {IDC_SHOW_MISSILE_SPEED, "124"},
                    {IDC_SHOW_AIR_TIME, "5000"},
                    {IDC_SHOW_RELOAD_TIME, "1000"},
                    {IDC_SHOW_HITS_TO_KILL, "3"},
                    {IDC_SHOW_RESPAWN_TIME, "2000"},
                    {IDC_SHOW_INDESTRUCTIBLE, "5000"},
                    {IDC_SHOW_TIME_LIMIT, "15"},
                    {IDC_SHOW_KILLS, "10"},
                    {IDC_SHOW_TANK_SPEED, "39"},
                    {IDC_SHOW_ROTATION_SPEED, "6"}});
    for (auto [id, on] : {std::pair{IDC_SHOW_BOUNCE, true},
                          {IDC_SHOW_FRIENDLY_FIRE, true},
                          {IDC_SHOW_AUTO_RESPAWN, true},
                          {IDC_SHOW_TIME_LIMIT_CHECK, false},
                          {IDC_SHOW_KILLS_CHECK, true},
                          {IDC_SHOW_MINUS_FOR_DEATHS, false}}) {
        // Controls carry their id as a decimal object name, which is how findChild gets at them.
        auto* box = d->findChild<QCheckBox*>(QString::number(id));
        ASSERT_NE(box, nullptr) << id;
        EXPECT_EQ(box->isChecked(), on) << id;
        // The box stays enabled for the click but has to keep its state, whether it was on or off.
        box->click();
        EXPECT_EQ(box->isChecked(), on) << "read-only: " << id;
    }
}

TEST(ShowInfoDialog, ALevelShowsItsHeaderSizeVersionAndTheRulesInForce)
{
    CShowInfoDlg info(nullptr);
    info.SetLevelName("Arena");
    // Characters with a meaning in Qt: '&' can mark a shortcut, and a label left to detect the
    // format itself would take the tag as rich text.
    info.SetAuthor("A & B <i>");
    info.SetOtherInfo("Line one");
    info.SetMaxPlayers(8);
    info.SetActivePlayers(3);
    // The high byte is the major version and the low byte the minor one: 0x103 shows as "1.3".
    info.SetVersion(0x103);
    // The size shown is tiles times tile size: 20 * 32 = 640 and 15 * 32 = 480 pixels.
    info.SetMapSize(20, 15);
    info.SetTileSize(32, 32);
    GameSettings rules = DefaultGameSettings();
    rules.tankDelay = 0.01f;
    rules.timeLimitFlag = 1;
    // 90 seconds are one and a half minutes, cut off to 1.
    rules.timeLimit = 90.0f;
    rules.minusForDeaths = 1;
    info.SetSettings(rules);
    info.Create();
    QWidget* d = info.Window();
    ExpectShown(d, {{IDC_SHOW_LEVEL_NAME, "Arena"},
                    {IDC_SHOW_AUTHOR, "A & B <i>"},
                    {IDC_SHOW_MAX_PLAYERS, "8"},
                    {IDC_SHOW_ACTIVE_PLAYERS, "3"},
                    {IDC_SHOW_SIZE, "640 x 480 pixels."},
                    {IDC_SHOW_VERSION, "1.3"},
                    {IDC_SHOW_TANK_SPEED, "100"},
                    {IDC_SHOW_TIME_LIMIT, "1"}});
    auto* author = qobject_cast<QLabel*>(GetDlgItem(d, IDC_SHOW_AUTHOR));
    EXPECT_EQ(author->text(), "A & B <i>") << "shown as plain text, '&' kept";
    EXPECT_EQ(author->textFormat(), Qt::PlainText);
    EXPECT_TRUE(IsDlgButtonChecked(d, IDC_SHOW_TIME_LIMIT_CHECK));
    EXPECT_TRUE(IsDlgButtonChecked(d, IDC_SHOW_MINUS_FOR_DEATHS));
}

TEST(ShowInfoDialog, TextsAreCutToTheirFieldsAndSizesNeverOverflow)
{
    CShowInfoDlg info(nullptr);
    info.SetOtherInfo(std::string(2000, 'o').c_str());
    info.SetLevelName(std::string(300, 'n').c_str());
    // 65535 * 65535 = 4294836225, which fits 32 bits unsigned but not signed, so a product taken
    // as int would overflow.
    info.SetMapSize(65535, 65535);
    info.SetTileSize(65535, 65535);
    info.Create();
    // The 2000 and 300 characters handed in are cut to 1023 and 254, and the rest is dropped.
    EXPECT_EQ(GetDlgItemText(info.Window(), IDC_SHOW_OTHER_INFO).size(), 1023);
    EXPECT_EQ(GetDlgItemText(info.Window(), IDC_SHOW_LEVEL_NAME).size(), 254);
    EXPECT_EQ(GetDlgItemText(info.Window(), IDC_SHOW_SIZE), "4294836225 x 4294836225 pixels.");
}

TEST(ShowInfoDialog, OkEscapeAndTheCloseButtonCloseIt)
{
    CShowInfoDlg info(nullptr);
    // One dialog object is opened again after each way of closing, so this also checks that Create
    // works after a close. QDialog calls reject() for the Escape key.
    for (int way = 0; way < 3; ++way) {
        info.Create();
        Dialog* d = info.Window();
        if (way == 0)
            d->findChild<QPushButton*>(QString::number(IDOK))->click();
        else if (way == 1)
            d->reject();
        else
            d->close();
        EXPECT_FALSE(info.IsOpen()) << way;
    }
    info.Create();
    Dialog* first = info.Window();
    info.Create();
    EXPECT_NE(info.Window(), first) << "a second Create replaces the open dialog";
    EXPECT_TRUE(info.IsOpen());
}

} // namespace
