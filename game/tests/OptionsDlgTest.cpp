/*
 * Drives the options dialog without a user: Open puts rules into it, text and commands go in
 * through control IDs, and GetSettings or the shown text tells what came of them. The dialog holds
 * its own copy of the rules. Clicks on the group check boxes reach that copy at once, while typed
 * fields and the Default button change only the controls until OK. The last two tests run the
 * dialog modally, from its own entry function and from the create-game dialog, where only OK may
 * hand the rules back. The fixture fails a test that raised a message box.
 */
#include "ui/OptionsDlg.h"

#include "core/app/GameApp.h"
#include "core/session/ConnectWizard.h"
#include "ui/CreateGameDlg.h"
#include "win/MessageBox.h"
#include "win/UpDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString Shown(QWidget* dialog, int edit)
{
    return GetDlgItemText(dialog, edit);
}

// What the user does when typing into a field and moving on to the next.
void TypeAndLeave(Dialog& dialog, int edit, const QString& text)
{
    // Setting the text alone leaves it as typed; the kill-focus command is what makes the dialog
    // bring the field into range and rewrite it.
    SetDlgItemText(&dialog, edit, text);
    dialog.Command(edit, EN_KILLFOCUS);
}

// Rules that would not survive a trip through the controls. An air time of 1.2345 s shows as 1,234
// ms and a missile delay of 0.0123 s as 81 a second, which would come back as 1.234 and about
// 0.01235; 90 s shows as 1 minute. A dialog that rebuilt every rule from its text would be caught
// by this set.
GameSettings OddRules()
{
    GameSettings s = DefaultGameSettings();
    s.tankDelay = 1.0f / 39.0f;
    s.tankRotateDelay = 0.07f;
    s.missileAirTime = 1.2345f;
    s.missileDelay = 0.0123f;
    s.missileReloadTime = 0.1f;
    s.hitsToKill = 17;
    s.missileBounce = 0;
    s.missileFriendlyFire = 0;
    s.autoRespawn = 0;
    s.deadTime = 0.333f;
    s.indestructibleTime = 0.0f;
    s.timeLimitFlag = 1;
    s.timeLimit = 90.0f;
    s.killsForVictoryFlag = 0;
    s.killsForVictory = 255;
    s.minusForDeaths = 1;
    return s;
}

class OptionsDialog : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The hook answers in place of a real message box, which would block the test, and keeps
        // each text for the check in TearDown.
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook holds this fixture's address, so it is taken out before the fixture goes away.
        SetMessageBoxHook({});
        EXPECT_TRUE(boxes.empty());
    }
    // An opened dialog on `rules`, as DoModal fills it.
    void Open(COptionsDlg& dialog, const GameSettings& rules)
    {
        dialog.SetSettings(rules);
        dialog.OnInitDialog();
    }
    std::vector<QString> boxes;
};

TEST_F(OptionsDialog, OpensWithEveryRuleInThePlayersUnits)
{
    struct Case
    {
        int edit;
        const char* shown;
    };
    // The defaults, truncated from the stored floats; the up-down shows thousands separators.
    const Case cases[] = {
        {IDC_OPT_MISSILE_SPEED, "124"}, {IDC_OPT_AIR_TIME, "5,000"},     {IDC_OPT_RELOAD_TIME, "1,000"},
        {IDC_OPT_HITS_TO_KILL, "3"},    {IDC_OPT_RESPAWN_TIME, "2,000"}, {IDC_OPT_INDESTRUCTIBLE, "5,000"},
        {IDC_OPT_TIME_LIMIT, "15"},     {IDC_OPT_KILLS, "10"},           {IDC_OPT_TANK_SPEED, "39"},
        {IDC_OPT_ROTATION_SPEED, "6"},
    };
    COptionsDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Options");
    Open(dialog, DefaultGameSettings());
    for (const Case& c : cases)
        EXPECT_EQ(Shown(&dialog, c.edit), c.shown) << c.edit;
    for (int id : {IDC_OPT_BOUNCE, IDC_OPT_FRIENDLY_FIRE, IDC_OPT_AUTO_RESPAWN, IDC_OPT_KILLS_CHECK})
        EXPECT_TRUE(IsDlgButtonChecked(&dialog, id)) << id;
    for (int id : {IDC_OPT_TIME_LIMIT_CHECK, IDC_OPT_MINUS_FOR_DEATHS})
        EXPECT_FALSE(IsDlgButtonChecked(&dialog, id)) << id;
}

TEST_F(OptionsDialog, TimeLimitOpensInWholeMinutes)
{
    // Seconds are cut to whole minutes, not rounded: 119.9 / 60 is 1.998 and shows as 1.
    for (auto [seconds, minutes] : {std::pair{900.0f, "15"}, {90.0f, "1"}, {3600.0f, "60"}, {119.9f, "1"}}) {
        GameSettings rules = DefaultGameSettings();
        rules.timeLimit = seconds;
        COptionsDlg dialog;
        Open(dialog, rules);
        EXPECT_EQ(Shown(&dialog, IDC_OPT_TIME_LIMIT), minutes) << seconds;
    }
}

TEST_F(OptionsDialog, LeavingAFieldKeepsItInItsRange)
{
    struct Case
    {
        int edit;
        const char* typed;
        const char* shown;
    };
    // Two things happen to a typed text: characters other than digits drop out, then the number is
    // held to the field's range. "12a3" reads as 123, "-5" as 5, and "abc" leaves nothing, counts
    // as 0 and is raised to 1. For the tank speed 101 comes down to 100, while 10 passes
    // unchanged.
    const Case cases[] = {
        {IDC_OPT_TANK_SPEED, "5", "9"},
        {IDC_OPT_TANK_SPEED, "10", "10"},
        {IDC_OPT_TANK_SPEED, "101", "100"},
        {IDC_OPT_TANK_SPEED, "0", "9"}, // an endless delay is the slowest tank
        {IDC_OPT_MISSILE_SPEED, "1000", "999"},
        {IDC_OPT_MISSILE_SPEED, "49", "50"},
        {IDC_OPT_MISSILE_SPEED, "0", "50"},
        {IDC_OPT_ROTATION_SPEED, "20", "19"},
        {IDC_OPT_ROTATION_SPEED, "3", "4"},
        {IDC_OPT_AIR_TIME, "0", "1,000"},
        {IDC_OPT_AIR_TIME, "30001", "30,000"},
        {IDC_OPT_RELOAD_TIME, "99", "100"},
        {IDC_OPT_INDESTRUCTIBLE, "", "0"},
        {IDC_OPT_RESPAWN_TIME, "2,500", "2,500"},
        {IDC_OPT_HITS_TO_KILL, "12a3", "123"},
        {IDC_OPT_HITS_TO_KILL, "256", "255"},
        {IDC_OPT_HITS_TO_KILL, "-5", "5"},
        {IDC_OPT_KILLS, "0", "1"},
        {IDC_OPT_KILLS, "1234567890123", "255"}, // nine characters are read
        {IDC_OPT_TIME_LIMIT, "0", "1"},
        {IDC_OPT_TIME_LIMIT, "61", "60"},
        {IDC_OPT_TIME_LIMIT, "999999999", "60"}, // minutes times 60 would not fit 32 bits
        {IDC_OPT_TIME_LIMIT, "abc", "1"},
    };
    for (const Case& c : cases) {
        COptionsDlg dialog;
        Open(dialog, DefaultGameSettings());
        TypeAndLeave(dialog, c.edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(Shown(&dialog, c.edit), c.shown) << c.edit << " typed " << c.typed;
        EXPECT_EQ(dialog.GetSettings(), DefaultGameSettings()) << "leaving a field stores nothing";
    }
}

TEST_F(OptionsDialog, CheckBoxesEnableTheirGroups)
{
    struct Case
    {
        int check;
        std::vector<int> group;
    };
    const Case cases[] = {
        {IDC_OPT_AUTO_RESPAWN, {IDC_OPT_RESPAWN_LABEL, IDC_OPT_RESPAWN_TIME, IDC_OPT_RESPAWN_TIME_UD}},
        {IDC_OPT_TIME_LIMIT_CHECK, {IDC_OPT_TIME_LIMIT, IDC_OPT_TIME_LIMIT_UD}},
        {IDC_OPT_KILLS_CHECK, {IDC_OPT_KILLS, IDC_OPT_KILLS_UD, IDC_OPT_MINUS_FOR_DEATHS}},
    };
    COptionsDlg dialog;
    Open(dialog, DefaultGameSettings());
    // Time Limit starts cleared, the others checked.
    for (const Case& c : cases) {
        const bool on = IsDlgButtonChecked(&dialog, c.check);
        for (int id : c.group)
            EXPECT_EQ(GetDlgItem(&dialog, id)->isEnabled(), on) << id;
        // Controls carry their decimal ID as object name, so findChild can reach the real check
        // box; click() toggles it and emits its signals as a mouse click would.
        auto* box = dialog.findChild<QCheckBox*>(QString::number(c.check));
        box->click();
        for (int id : c.group)
            EXPECT_EQ(GetDlgItem(&dialog, id)->isEnabled(), !on) << id << " after a click on " << c.check;
    }
    // The clicks were stored in the copy at once.
    EXPECT_EQ(dialog.GetSettings().autoRespawn, 0);
    EXPECT_EQ(dialog.GetSettings().timeLimitFlag, 1);
    EXPECT_EQ(dialog.GetSettings().killsForVictoryFlag, 0);
    // With Kills for Victory cleared, Minus for Deaths takes no click.
    auto* minus = dialog.findChild<QCheckBox*>(QString::number(IDC_OPT_MINUS_FOR_DEATHS));
    EXPECT_FALSE(minus->isEnabled());
}

TEST_F(OptionsDialog, OkWithoutAChangeKeepsEveryRuleExactly)
{
    // Values at the very ends of their ranges, where turning a delay into a speed and back could
    // land just outside and be pulled to a neighbour.
    GameSettings atBounds = DefaultGameSettings();
    atBounds.tankDelay = rule_range::kTankDelay.high;
    atBounds.tankRotateDelay = rule_range::kTankRotateDelay.low;
    atBounds.missileDelay = rule_range::kMissileDelay.low;
    atBounds.timeLimit = rule_range::kTimeLimit.high;
    for (const GameSettings& rules : {DefaultGameSettings(), OddRules(), atBounds}) {
        COptionsDlg dialog;
        Open(dialog, rules);
        dialog.Command(IDOK);
        EXPECT_EQ(dialog.result(), IDOK);
        EXPECT_EQ(dialog.GetSettings(), rules);
        // Leaving every field without typing changes nothing either.
        COptionsDlg again;
        Open(again, rules);
        for (int edit : {IDC_OPT_MISSILE_SPEED, IDC_OPT_TANK_SPEED, IDC_OPT_ROTATION_SPEED, IDC_OPT_AIR_TIME})
            again.Command(edit, EN_KILLFOCUS);
        again.Command(IDOK);
        EXPECT_EQ(again.GetSettings(), rules);
    }
}

TEST_F(OptionsDialog, DefaultThenOkStoresTheDefaults)
{
    COptionsDlg dialog;
    Open(dialog, OddRules());
    // Every group differs between OddRules and the defaults, so the enabled states below prove
    // that Default also refreshes the groups: respawn and kills turn on, the time limit turns off.
    dialog.Command(IDC_OPT_DEFAULT);
    EXPECT_EQ(dialog.GetSettings(), OddRules()) << "Default sets the controls, not the copy";
    EXPECT_EQ(Shown(&dialog, IDC_OPT_TANK_SPEED), "39");
    EXPECT_EQ(Shown(&dialog, IDC_OPT_TIME_LIMIT), "15");
    EXPECT_TRUE(GetDlgItem(&dialog, IDC_OPT_RESPAWN_TIME)->isEnabled());
    EXPECT_FALSE(GetDlgItem(&dialog, IDC_OPT_TIME_LIMIT)->isEnabled());
    EXPECT_TRUE(GetDlgItem(&dialog, IDC_OPT_MINUS_FOR_DEATHS)->isEnabled());
    dialog.Command(IDOK);
    EXPECT_EQ(dialog.GetSettings(), DefaultGameSettings());
}

TEST_F(OptionsDialog, OkStoresWhatWasTypedSoThatItShowsAgain)
{
    COptionsDlg dialog;
    Open(dialog, DefaultGameSettings());
    TypeAndLeave(dialog, IDC_OPT_TANK_SPEED, "40");
    TypeAndLeave(dialog, IDC_OPT_MISSILE_SPEED, "51");
    TypeAndLeave(dialog, IDC_OPT_AIR_TIME, "5,001");
    TypeAndLeave(dialog, IDC_OPT_HITS_TO_KILL, "7");
    TypeAndLeave(dialog, IDC_OPT_TIME_LIMIT, "2");
    CheckDlgButton(&dialog, IDC_OPT_BOUNCE, false);
    dialog.Command(IDOK);
    const GameSettings stored = dialog.GetSettings();
    // Speeds are stored as delays, the reciprocal of what was typed, so they are compared with a
    // float tolerance. The time limit can be exact: 2 minutes times 60 is a whole number.
    EXPECT_FLOAT_EQ(stored.tankDelay, 1.0f / 40.0f);
    EXPECT_FLOAT_EQ(stored.missileDelay, 1.0f / 51.0f);
    EXPECT_FLOAT_EQ(stored.missileAirTime, 5.001f);
    EXPECT_EQ(stored.hitsToKill, 7);
    EXPECT_EQ(stored.timeLimit, 120.0f);
    EXPECT_EQ(stored.missileBounce, 0);
    EXPECT_EQ(stored.tankRotateDelay, DefaultGameSettings().tankRotateDelay);

    // Reopening checks that the cut to whole units does not eat a step. The float nearest 5.001
    // lies a little below it, so cutting its exact thousandfold would show 5,000 instead of 5,001;
    // a stored reciprocal such as 1 / 51 runs the same risk.
    COptionsDlg reopened;
    Open(reopened, stored);
    EXPECT_EQ(Shown(&reopened, IDC_OPT_TANK_SPEED), "40");
    EXPECT_EQ(Shown(&reopened, IDC_OPT_MISSILE_SPEED), "51");
    EXPECT_EQ(Shown(&reopened, IDC_OPT_AIR_TIME), "5,001");
}

TEST_F(OptionsDialog, OkTakesTheLastValidPositionOfAFieldStillBeingTyped)
{
    COptionsDlg dialog;
    Open(dialog, DefaultGameSettings());
    // Enter in the field: no kill-focus, the text is not a position the control can take.
    SetDlgItemText(&dialog, IDC_OPT_HITS_TO_KILL, "9x");
    // 5 is below the slowest tank of 9, and without a kill-focus nothing raises it, so the last
    // position the control accepted is the one that counts.
    SetDlgItemText(&dialog, IDC_OPT_TANK_SPEED, "5");
    dialog.Command(IDOK);
    EXPECT_EQ(dialog.GetSettings(), DefaultGameSettings());
}

TEST_F(OptionsDialog, RunTakesTheRulesBackOnlyAfterOk)
{
    QWidget owner;
    for (int button : {IDCANCEL, IDOK}) {
        GameSettings rules = OddRules();
        bool ranModal = false;
        // RunOptionsDialog does not return until the dialog closes, so the steps are queued
        // beforehand and run inside its event loop. The result is left in ranModal, which also
        // proves afterwards that they ran at all.
        QTimer::singleShot(0, [&] {
            auto* dialog = owner.findChild<COptionsDlg*>();
            ASSERT_NE(dialog, nullptr);
            ranModal = QApplication::activeModalWidget() == dialog;
            EXPECT_TRUE(dialog->isEnabled());
            EXPECT_EQ(dialog->property("dialogId").toInt(), IDD_OPTIONS);
            dialog->Command(IDC_OPT_DEFAULT);
            dialog->findChild<QPushButton*>(QString::number(button))->click();
        });
        const bool taken = RunOptionsDialog(&owner, rules);
        EXPECT_TRUE(ranModal);
        EXPECT_EQ(taken, button == IDOK);
        EXPECT_EQ(rules, button == IDOK ? DefaultGameSettings() : OddRules());
        EXPECT_EQ(owner.findChild<COptionsDlg*>(), nullptr);
    }
}

} // namespace

namespace {

TEST_F(OptionsDialog, CreateGameOptionsEditTheWizardsRules)
{
    CGameApp app;
    CConnectWizard wizard("Tredlok", kTredlokApplicationGuid);
    GameSettings rules = DefaultGameSettings();
    wizard.SetSettings(rules);
    const CreateGameNeighbours neighbours = GameCreateNeighbours(app); // the dialog keeps a reference
    CCreateGameDlg create(wizard, neighbours, nullptr);
    // Cancel has to come first: the wizard then still has the default 3 hits. After the OK round
    // it holds 42, and a later Cancel would keep 42.
    for (int button : {IDCANCEL, IDOK}) {
        QTimer::singleShot(0, [button] {
            auto* options = qobject_cast<COptionsDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(options, nullptr);
            TypeAndLeave(*options, IDC_OPT_HITS_TO_KILL, "42");
            options->Command(button);
        });
        create.findChild<QPushButton*>(QString::number(IDC_GAME_OPTIONS))->click();
        EXPECT_EQ(wizard.GetSettings().hitsToKill, button == IDOK ? 42 : 3);
    }
}

} // namespace
