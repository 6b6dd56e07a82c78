/*
 * Drives the game's modal dialogs from scripts and checks what they show, which message boxes they
 * raise and what the connect wizard returns. The wizard call blocks in the dialogs' own event
 * loops, so a script is set up first and its timer then acts on the dialogs from inside those
 * loops. Message boxes are caught by a hook, and the scripts read the list of caught boxes to know
 * when a refusal has happened. Some tests use real peers on this machine to host, join or search;
 * others hand made-up search responses to the wizard. The address prompt and the send dialog are
 * tested at the end without a script.
 */
#include "ui/WizardDialogs.h"

#include "ConnectWizardTestSupport.h"
#include "PeerTestSupport.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/app/GameApp.h"
#include "core/level/LevelInfo.h"
#include "core/session/ConnectWizard.h"
#include "core/session/GameMessages.h"
#include "core/shell/SettingsStore.h"
#include "ui/AddressPrompt.h"
#include "ui/CreateGameDlg.h"
#include "ui/LevelBrowserDlg.h"
#include "ui/SendMessageDlg.h"
#include "win/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using test::kTcpIp;
using wizardtest::Deliver;
using wizardtest::Response;
using wizardtest::WizardHandler;

// Plays the modal dialogs as a user would: each step waits until the active modal dialog has the
// step's id (and its condition holds), then acts on it. The act is queued, so that a dialog it
// opens runs its own loop while the script goes on.
class CModalScript : public QObject
{
  public:
    // A step runs once, in list order. It is matched against the active modal dialog alone, so a
    // step for a dialog that lies beneath another one waits until the upper one has closed.
    struct Step
    {
        int dialogId;
        // May be null, and then the id alone is enough. It is asked again on each poll, so it
        // should look at the dialog without changing it.
        std::function<bool(QWidget*)> ready;
        // Gets the dialog that matched. It may close that dialog or open another one and block
        // until that one ends.
        std::function<void(QWidget*)> act;
    };

    // Polling starts here, but the timer can fire only while an event loop runs. A script is
    // therefore constructed before the call that opens the dialogs, and it must outlive that call.
    explicit CModalScript(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &CModalScript::Poll);
        m_timer.start(10);
        m_deadline.start();
    }
    ~CModalScript() override
    {
        // The count goes up when a step is matched, before its act has run, so this tells that
        // each step was reached. What an act found is reported by its own expectations.
        EXPECT_EQ(m_next, m_steps.size()) << "the dialogs ended before the script did";
    }

  private:
    // Takes at most one step per tick. The checks run from the deadline, to an act still in the
    // queue, to the match of dialog and condition; a failed match simply waits for the next tick.
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A step that never comes fails the test instead of leaving a dialog open for good.
        if (m_deadline.hasExpired(20000) && modal) {
            // The 20 seconds run from the script's construction and cover the whole script, not
            // one step. Once they are over, each further tick rejects the dialog then active, so
            // nested dialogs close one after another and the blocked wizard call can return.
            ADD_FAILURE() << "step " << m_next << " never came; closing dialog "
                          << modal->property("dialogId").toInt();
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        // While an act waits in the queue the next step must not be matched, since the dialog it
        // would see has not yet been acted on.
        if (m_pending || m_next == m_steps.size())
            return;
        const Step& step = m_steps[m_next];
        if (!modal || modal->property("dialogId").toInt() != step.dialogId ||
            (step.ready && !step.ready(modal)))
            return;
        // Moved on before the act is queued, so that a nested event loop inside the act already
        // looks for the following step.
        ++m_next;
        m_pending = true;
        // The dialog may be destroyed between queueing and running. The guarded pointer is then
        // null and the act is skipped instead of being given a dead widget.
        QPointer<QWidget> target = modal;
        QMetaObject::invokeMethod(
            this,
            [this, target, act = step.act] {
                // Cleared before the act, not after it. Clicking Create, for instance, returns
                // only when the Create Game dialog has closed; with the flag still set, no step
                // would be played inside that dialog and the script would stall until the
                // deadline.
                m_pending = false;
                if (target)
                    act(target);
            },
            Qt::QueuedConnection);
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_pending = false;
    QTimer m_timer;
    QElapsedTimer m_deadline;
};

// Message boxes are written down and answered with OK.
class CBoxRecorder
{
  public:
    CBoxRecorder()
    {
        // The hook holds this object's address, so the destructor has to take it out again. As the
        // hook answers at once, a click that raises a box comes straight back, with the box
        // already in the list.
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
    }
    ~CBoxRecorder() { SetMessageBoxHook({}); }
    std::vector<MessageBoxCall> boxes;
};

// The assertions return from this helper alone; the calling act goes on after a failure. The
// enabled check matters because Qt ignores a click on a disabled button, which would otherwise
// show up much later as a step that never comes. The call blocks for as long as a dialog opened by
// the button stays open.
void Click(QWidget* dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

// Replaces the old text by key events, so the edit's own input handling sees them as it would a
// user's typing. An empty text just leaves the field blank.
void Type(QWidget* dialog, int id, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Null when the dialog has no such control or it is not a list, so callers that may come too early
// test the result first.
QListWidget* List(QWidget* dialog, int id)
{
    return qobject_cast<QListWidget*>(GetDlgItem(dialog, id));
}

// A missing control counts as disabled. Expecting false therefore does not prove that the control
// exists.
bool Enabled(QWidget* dialog, int id)
{
    QWidget* control = GetDlgItem(dialog, id);
    return control && control->isEnabled();
}

// One row is not proof of a game, since the hint also takes up one row; the prefix tells them
// apart. Callers end the prefix at the bracket before the latency, which differs from run to run.
// Waiting for Join as well makes the click that follows possible.
bool ListsGame(QWidget* games, const QString& prefix)
{
    QListWidget* list = List(games, IDC_GAMES_LIST);
    return list && list->count() == 1 && list->item(0)->text().startsWith(prefix) && Enabled(games, IDC_JOIN);
}

// The search's addressing prompt, answered with this machine.
CModalScript::Step AnswerPrompt()
{
    // Opening the prompt blocks the click on the search button, so this step is played from the
    // prompt's own loop. The port field is left as it is.
    return {IDD_ADDRESS_PROMPT, nullptr, [](QWidget* d) {
                Type(d, IDC_ADDRESS_HOST, QStringLiteral("127.0.0.1"));
                Click(d, IDOK);
            }};
}

// Puts a wizard, its dialogs and a peer together for each test. The members are destroyed in
// reverse order, so the peer goes first, then the wizard, and the dialogs and level info the
// wizard points to go after it.
class WizardDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The peer is given the wizard as its handler's context, which is why it has to be closed
        // before the wizard is destroyed.
        ASSERT_EQ(peer.Initialize(&wizard, WizardHandler, 0), S_OK);
        wizard.SetDialogs(&dialogs);
        wizard.Init(&peer, &levelInfo);
        wizard.SetPlayerName("Preset");
    }
    void TearDown() override { peer.Close(0); }

    // Lets the dialogs start at the games dialog, as after a Connect dialog's OK.
    void PassConnectDialog(const char* name) { ASSERT_EQ(wizard.OnConnectOK(name, &kTcpIp), kWizardForward); }

    // Made anew for each test, as the fixture is. The wizard and the test's own hosts and seekers
    // share it, so that they look for the same application.
    GUID app = peertest::RandomGuid();
    CBoxRecorder recorder;
    // Tests that fill in these callbacks build their own CWizardDialogs afterwards and give it to
    // the wizard. The one below was constructed while they still had their defaults.
    CreateGameNeighbours neighbours;
    CWizardDialogs dialogs{nullptr, neighbours};
    CLevelInfo levelInfo;
    CConnectWizard wizard{"Tredlok", app};
    IDirectPlay8Peer peer; // closed before the wizard goes
};

// An empty player name is refused with a box and the dialog stays open. The second step proves
// this: it needs the same dialog once more after the box was recorded, and then cancels it.
TEST_F(WizardDialogs, ConnectDialogListsProvidersAndWantsAName)
{
    CModalScript script({
        {IDD_MULTIPLAYER_CONNECT, nullptr,
         [](QWidget* d) {
             EXPECT_EQ(d->windowTitle(), QStringLiteral("Tredlok - Multiplayer Connect"));
             EXPECT_EQ(GetDlgItemText(d, IDC_PLAYER_NAME), QStringLiteral("Preset"));
             QListWidget* list = List(d, IDC_PROVIDER_LIST);
             ASSERT_NE(list, nullptr);
             ASSERT_EQ(list->count(), 1);
             EXPECT_EQ(list->item(0)->text(), QStringLiteral("DirectPlay8 TCP/IP Service Provider"));
             EXPECT_EQ(ListBoxGetCurSel(d, IDC_PROVIDER_LIST), 0);
             Type(d, IDC_PLAYER_NAME, QString());
             Click(d, IDOK);
         }},
        {IDD_MULTIPLAYER_CONNECT, [this](QWidget*) { return recorder.boxes.size() == 1; },
         [](QWidget* d) { Click(d, IDCANCEL); }},
    });
    // Passing false starts at the connect dialog, while the tests that pass true start at the
    // games dialog. The call returns after the script has closed the last dialog, so the checks
    // below see the final state.
    EXPECT_EQ(wizard.DoConnectWizard(false), kWizardQuit);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("You must enter a valid player name."));
    EXPECT_EQ(recorder.boxes[0].caption, QStringLiteral("Tredlok"));
    EXPECT_EQ(recorder.boxes[0].flags, MB_OK);
}

TEST_F(WizardDialogs, GamesDialogHintsAndGoesBack)
{
    std::vector<QString> captions;
    CModalScript script({
        {IDD_MULTIPLAYER_CONNECT, nullptr,
         [](QWidget* d) {
             Type(d, IDC_PLAYER_NAME, QStringLiteral("Joiner"));
             Click(d, IDOK);
         }},
        {IDD_MULTIPLAYER_GAMES, nullptr,
         [](QWidget* d) {
             EXPECT_EQ(d->windowTitle(), QStringLiteral("Tredlok - Multiplayer Games"));
             EXPECT_EQ(GetDlgItemText(d, IDC_SEARCH_CHECK), QStringLiteral("Start Search"));
             QListWidget* list = List(d, IDC_GAMES_LIST);
             // The hint is an ordinary row of the list, so a list without games still has a count
             // of 1.
             ASSERT_EQ(list->count(), 1);
             EXPECT_EQ(list->item(0)->text(), QString::fromUtf8(kSearchHintIdle));
             EXPECT_FALSE(Enabled(d, IDC_JOIN));
             // A double click on the hint line joins nothing.
             emit list->itemDoubleClicked(list->item(0));
         }},
        {IDD_MULTIPLAYER_GAMES, [this](QWidget*) { return recorder.boxes.size() == 1; },
         [](QWidget* d) { Click(d, IDC_BACK); }},
        {IDD_MULTIPLAYER_CONNECT, nullptr,
         [](QWidget* d) {
             // The name accepted on the first visit has replaced "Preset", so going back shows
             // what the player typed.
             EXPECT_EQ(GetDlgItemText(d, IDC_PLAYER_NAME), QStringLiteral("Joiner"));
             QTest::keyClick(d, Qt::Key_Escape);
         }},
    });
    EXPECT_EQ(wizard.DoConnectWizard(false), kWizardQuit);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("There are no games to join."));
    EXPECT_EQ(recorder.boxes[0].flags, MB_OK);
}

TEST_F(WizardDialogs, SearchFindsAGameOnThisMachineAndJoinsIt)
{
    peertest::RecordingPeer host("Host");
    ASSERT_EQ(host.Init(), S_OK);
    // The host takes one of the 8 places itself, which is why the line below reads 1/8.
    ASSERT_EQ(host.Host(app, "Alpha", 8, true), S_OK);
    CModalScript script({
        {IDD_MULTIPLAYER_CONNECT, nullptr,
         [](QWidget* d) {
             Type(d, IDC_PLAYER_NAME, QStringLiteral("Joiner"));
             Click(d, IDOK);
         }},
        {IDD_MULTIPLAYER_GAMES, nullptr, [](QWidget* d) { Click(d, IDC_SEARCH_CHECK); }},
        AnswerPrompt(),
        {IDD_MULTIPLAYER_GAMES, [](QWidget* d) { return ListsGame(d, QStringLiteral("Alpha (1/8) (")); },
         [](QWidget* d) {
             EXPECT_EQ(GetDlgItemText(d, IDC_SEARCH_CHECK), QStringLiteral("Searching..."));
             EXPECT_TRUE(IsDlgButtonChecked(d, IDC_SEARCH_CHECK));
             Click(d, IDC_JOIN);
             // Joining goes on after the click returns. Both buttons must be off in the meantime,
             // or a second join or a new game could start on top of the first.
             EXPECT_FALSE(Enabled(d, IDC_JOIN));
             EXPECT_FALSE(Enabled(d, IDC_CREATE));
         }},
    });
    EXPECT_EQ(wizard.DoConnectWizard(false), kWizardForward);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_FALSE(wizard.IsHost());
    EXPECT_FALSE(wizard.IsSearching()) << "the search ends with the dialog";
    // The host is told of its own player as well as of the joiner's, so two messages are needed,
    // and the last one carries the joiner's name.
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
    EXPECT_EQ(host.Of(DPN_MSGID_CREATE_PLAYER).back().name, "Joiner");
}

TEST_F(WizardDialogs, GamesListKeepsTheSelectedGameAndHintsWhenEmpty)
{
    // A clock moved by hand: time stands still for the wizard until a step adds to it, so the
    // expiry does not depend on how fast the test runs. The lambda refers to this variable, which
    // has to live until the wizard call is over.
    std::uint32_t clock = 50000;
    wizard.SetMillisecondClock([&] { return clock; });
    PassConnectDialog("Joiner");
    Response alpha(1, "Alpha", 1, 8, 4);
    Response beta(2, "Beta", 2, 8, 9);
    // Has the same first value as alpha, so it counts as news of the same game. It must change
    // Alpha's row from 1 to 3 players and not add a second one.
    Response alphaGrown(1, "Alpha", 3, 8, 4);
    Response aardvark(3, "Aardvark", 1, 8, 2);
    auto lines = [](QWidget* d) {
        QStringList texts;
        QListWidget* list = List(d, IDC_GAMES_LIST);
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    };
    CModalScript script({
        {IDD_MULTIPLAYER_GAMES, nullptr, [](QWidget* d) { Click(d, IDC_SEARCH_CHECK); }},
        AnswerPrompt(),
        {IDD_MULTIPLAYER_GAMES, [](QWidget* d) { return IsDlgButtonChecked(d, IDC_SEARCH_CHECK); },
         [&](QWidget*) {
             // Beta is delivered before Alpha, so the order expected in the next step can come
             // from sorting alone.
             Deliver(wizard, beta);
             Deliver(wizard, alpha);
         }},
        {IDD_MULTIPLAYER_GAMES, [&](QWidget* d) { return lines(d).size() == 2; },
         [&](QWidget* d) {
             // Sorted lines; the player picks Alpha, then a game that sorts before it appears.
             EXPECT_EQ(lines(d), (QStringList{"Alpha (1/8) (4ms)", "Beta (2/8) (9ms)"}));
             // Alpha is in row 0 when it is picked. Once Aardvark is sorted in ahead of it, it is
             // in row 1, so a list that kept the row number would have moved the selection to
             // another game.
             List(d, IDC_GAMES_LIST)->setCurrentRow(0);
             Deliver(wizard, alphaGrown);
             Deliver(wizard, aardvark);
         }},
        {IDD_MULTIPLAYER_GAMES, [&](QWidget* d) { return lines(d).size() == 3; },
         [&](QWidget* d) {
             EXPECT_EQ(lines(d),
                       (QStringList{"Aardvark (1/8) (2ms)", "Alpha (3/8) (4ms)", "Beta (2/8) (9ms)"}));
             EXPECT_EQ(ListBoxGetCurSel(d, IDC_GAMES_LIST), 1) << "the selection stays on Alpha";
             // The clock goes from 50000 to 60000. The change alone draws nothing; the next step
             // waits until the dialog has dropped the games and shows the searching hint.
             clock += 10000; // both games fall silent past the expiry
         }},
        {IDD_MULTIPLAYER_GAMES, [&](QWidget* d) { return lines(d) == QStringList{kSearchHintSearching}; },
         [](QWidget* d) {
             EXPECT_FALSE(Enabled(d, IDC_JOIN));
             QTest::keyClick(d, Qt::Key_Escape);
         }},
    });
    EXPECT_EQ(wizard.DoConnectWizard(true), kWizardQuit);
}

TEST_F(WizardDialogs, AFullGameIsUnableToJoin)
{
    peertest::RecordingPeer host("Host");
    ASSERT_EQ(host.Init(), S_OK);
    // With room for one player, the host itself fills the game. It is still listed and Join is
    // still enabled, so the refusal comes from the attempt to join.
    ASSERT_EQ(host.Host(app, "Full", 1, true), S_OK);
    PassConnectDialog("Joiner");
    CModalScript script({
        {IDD_MULTIPLAYER_GAMES, nullptr, [](QWidget* d) { Click(d, IDC_SEARCH_CHECK); }},
        AnswerPrompt(),
        {IDD_MULTIPLAYER_GAMES, [](QWidget* d) { return ListsGame(d, QStringLiteral("Full (1/1) (")); },
         [](QWidget* d) { Click(d, IDC_JOIN); }},
        {IDD_MULTIPLAYER_GAMES,
         [this](QWidget* d) { return recorder.boxes.size() == 1 && Enabled(d, IDC_CREATE); },
         [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }},
    });
    // The failed join does not end the wizard. The last step waits until Create is enabled again,
    // which shows that the dialog can be used after the box, and then leaves with Escape.
    EXPECT_EQ(wizard.DoConnectWizard(true), kWizardQuit);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Unable to join game."));
    EXPECT_EQ(recorder.boxes[0].flags, MB_OK | MB_ICONERROR);
}

#ifdef TREDLOK_BIN_DIR
// A new player's first game: Create and OK with the names a fresh install starts with. The build
// ships a level under the default level name, so the level reads and the game is hosted.
TEST_F(WizardDialogs, TheFirstCreateGameWithTheDefaultsHosts)
{
    // The destructor puts the base directory back even when a failed assertion returns early.
    // Without it, later tests in this process would go on using the shipped folder.
    struct ShippedFolder
    {
        ShippedFolder() { SetBaseDirectory(TREDLOK_BIN_DIR "/"); }
        ~ShippedFolder() { SetBaseDirectory({}); }
    } shipped;
    const SettingsTexts defaults = DefaultSettingsTexts();
    wizard.SetSessionName(defaults.sessionName);
    wizard.SetLevelName(defaults.levelName);
    PassConnectDialog(defaults.playerName);

    CModalScript script({
        {IDD_MULTIPLAYER_GAMES, nullptr, [](QWidget* d) { Click(d, IDC_CREATE); }},
        {IDD_CREATE_GAME, nullptr, [](QWidget* d) { Click(d, IDOK); }},
    });
    EXPECT_EQ(wizard.DoConnectWizard(true), kWizardForward);
    // gtest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(recorder.boxes.empty()) << recorder.boxes.front().text.toStdString();
    EXPECT_TRUE(wizard.IsHost());
    EXPECT_STREQ(wizard.GetLevelName(), "Tredlok Level.tredloklevel");
}
#endif

// Walks one dialog through three refusals before it hosts: no game name, a level that is not there
// on OK, and the same level on Show Level Info. The dialog has to stay open with its contents
// after each of them.
TEST_F(WizardDialogs, CreateGameRefusesThenHosts)
{
    test::CTempGameDir dir;
    dir.Write("Levels/Arena.tredloklevel", test::TestLevel{}.Write());
    // Stands in for the level browser and returns true for a chosen file. It opens no dialog, so
    // the step that clicks Browse can read the new level name right after the click.
    neighbours.browseLevels = [](QWidget*, std::string& fileName) {
        fileName = "Arena.tredloklevel";
        return true;
    };
    neighbours.options = [](QWidget*, GameSettings& settings) {
        settings.hitsToKill = 7;
        return true;
    };
    CWizardDialogs withNeighbours(nullptr, neighbours);
    wizard.SetDialogs(&withNeighbours);
    wizard.SetSessionName("Preset Game");
    wizard.SetLevelName("Preset");
    PassConnectDialog("Creator");

    CModalScript script({
        {IDD_MULTIPLAYER_GAMES, nullptr, [](QWidget* d) { Click(d, IDC_CREATE); }},
        {IDD_CREATE_GAME, nullptr,
         [](QWidget* d) {
             EXPECT_EQ(d->windowTitle(), QStringLiteral("Create Game"));
             EXPECT_EQ(GetDlgItemText(d, IDC_GAME_NAME), QStringLiteral("Preset Game"));
             EXPECT_EQ(GetDlgItemText(d, IDC_LEVEL_NAME), QStringLiteral("Preset"));
             // The options are changed before the first refusal, so the 7 hits checked at the end
             // have to survive the failed attempts with OK.
             Click(d, IDC_GAME_OPTIONS);
             Type(d, IDC_GAME_NAME, QString());
             // Both fields are bad here, as the test wrote no level called "Preset". The first box
             // is about the game name, so that field is checked before the level is read.
             Click(d, IDOK);
         }},
        {IDD_CREATE_GAME, [this](QWidget*) { return recorder.boxes.size() == 1; },
         [](QWidget* d) {
             Type(d, IDC_GAME_NAME, QStringLiteral("My Game"));
             Type(d, IDC_LEVEL_NAME, QStringLiteral("Nowhere"));
             Click(d, IDOK);
         }},
        {IDD_CREATE_GAME, [this](QWidget*) { return recorder.boxes.size() == 2; },
         [](QWidget* d) { Click(d, IDC_SHOW_LEVEL_INFO); }},
        {IDD_CREATE_GAME, [this](QWidget*) { return recorder.boxes.size() == 3; },
         [](QWidget* d) {
             Click(d, IDC_BROWSE_LEVEL);
             EXPECT_EQ(GetDlgItemText(d, IDC_LEVEL_NAME), QStringLiteral("Arena.tredloklevel"));
             Click(d, IDOK);
         }},
    });
    EXPECT_EQ(wizard.DoConnectWizard(true), kWizardForward);
    ASSERT_EQ(recorder.boxes.size(), 3u);
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("You must enter a Game Name!"));
    EXPECT_EQ(recorder.boxes[0].caption, QStringLiteral("Error!"));
    EXPECT_EQ(recorder.boxes[0].flags, MB_OK | MB_ICONERROR);
    // Box 1 came from OK and box 2 from Show Level Info. Both went to the same unreadable level
    // and must report it in the same words.
    for (int i : {1, 2}) {
        EXPECT_EQ(recorder.boxes[i].text,
                  QStringLiteral("Couldn't load the level!\nCheck the path and try again."));
        EXPECT_EQ(recorder.boxes[i].caption, QStringLiteral("Error!"));
        EXPECT_EQ(recorder.boxes[i].flags, MB_OK | MB_ICONERROR);
    }
    EXPECT_TRUE(wizard.IsHost());
    EXPECT_STREQ(wizard.GetSessionName(), "My Game");
    EXPECT_STREQ(wizard.GetLevelName(), "Arena.tredloklevel");
    EXPECT_EQ(wizard.GetSettings().hitsToKill, 7);

    // A separate peer looks for the game, which proves that it is really hosted and not just
    // marked so in the wizard. The limit of 8 equals the maxPlayers that the default TestLevel
    // wrote.
    peertest::RecordingPeer seeker("Seeker");
    ASSERT_EQ(seeker.Init(), S_OK);
    auto found = seeker.Find(app, {"My Game"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].desc.dwMaxPlayers, 8u);
}

TEST_F(WizardDialogs, BrowseTakesTheLevelFromTheLevelBrowser)
{
    test::CTempGameDir dir;
    dir.Write("Levels/Arena.tredloklevel", test::TestLevel{}.Write());
    // Hides the fixture's GUID of the same name inside this test. It is declared before the
    // dialogs built from it and so outlives them.
    CGameApp app;
    CWizardDialogs gameDialogs(nullptr, GameCreateNeighbours(app));
    wizard.SetDialogs(&gameDialogs);
    PassConnectDialog("Creator");
    CModalScript script({
        {IDD_MULTIPLAYER_GAMES, nullptr, [](QWidget* d) { Click(d, IDC_CREATE); }},
        {IDD_CREATE_GAME, nullptr, [](QWidget* d) { Click(d, IDC_BROWSE_LEVEL); }},
        {IDD_LEVEL_BROWSER,
         [](QWidget* d) { return List(d, IDC_LEVEL_LIST) && List(d, IDC_LEVEL_LIST)->count() == 1; },
         [](QWidget* d) {
             // The browser lists the level without its extension, while the name handed back to
             // Create Game has it, as the next step's condition requires.
             EXPECT_EQ(List(d, IDC_LEVEL_LIST)->item(0)->text(), QStringLiteral("Arena"));
             List(d, IDC_LEVEL_LIST)->setCurrentRow(0);
             Click(d, IDOK);
         }},
        {IDD_CREATE_GAME,
         [](QWidget* d) { return GetDlgItemText(d, IDC_LEVEL_NAME) == "Arena.tredloklevel"; },
         [](QWidget* d) {
             Type(d, IDC_GAME_NAME, QStringLiteral("Browsed"));
             Click(d, IDOK);
         }},
    });
    EXPECT_EQ(wizard.DoConnectWizard(true), kWizardForward);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_STREQ(wizard.GetLevelName(), "Arena.tredloklevel");
}

// The options callback turns missileBounce from 1 to 0, and then Create Game is cancelled. The
// wizard must end up with 0: cancelling gives up the game but not the edited rules.
TEST_F(WizardDialogs, CancelledCreateGameKeepsTheEditedRules)
{
    neighbours.options = [](QWidget*, GameSettings& settings) {
        settings.missileBounce = 0;
        return true;
    };
    CWizardDialogs withOptions(nullptr, neighbours);
    wizard.SetDialogs(&withOptions);
    GameSettings preferred = DefaultGameSettings();
    preferred.missileBounce = 1;
    wizard.SetSettings(preferred);
    PassConnectDialog("Creator");
    CModalScript script({
        {IDD_MULTIPLAYER_GAMES, nullptr, [](QWidget* d) { Click(d, IDC_CREATE); }},
        {IDD_CREATE_GAME, nullptr,
         [](QWidget* d) {
             Click(d, IDC_GAME_OPTIONS);
             Click(d, IDCANCEL);
         }},
        {IDD_MULTIPLAYER_GAMES, nullptr, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }},
    });
    EXPECT_EQ(wizard.DoConnectWizard(true), kWizardQuit);
    EXPECT_EQ(wizard.GetSettings().missileBounce, 0);
    EXPECT_FALSE(wizard.IsHost());
}

// The dialog is driven directly and without a loop, as OK sets its result at once. A refused input
// must leave the result unset and raise exactly one box; an accepted one raises none.
TEST(AddressPrompt, TakesAHostAndAnOptionalPort)
{
    struct Case
    {
        std::string host;
        QString port;
        bool accepted;
        // The two expected outputs are compared for accepted cases alone; in the refused rows they
        // are fillers.
        std::string hostOut;
        std::uint16_t portOut;
    };
    // Covers both ends of the port range: 0 and 65536 lie just outside 1 to 65535, while a blank
    // port is allowed and reads as 0. Spaces around either field are dropped. "23o2" has a letter
    // in it, and 254 letters are one more than a DNS name can have.
    const Case cases[] = {
        {"127.0.0.1", "", true, "127.0.0.1", 0},
        {"  127.0.0.1 ", " 2305 ", true, "127.0.0.1", 2305},
        {"", "", true, "", 0}, // blank searches the local network
        {"127.0.0.1", "0", false, "", 0},
        {"127.0.0.1", "65536", false, "", 0},
        {"127.0.0.1", "23o2", false, "", 0},
        {"127.0.0.1", "-1", false, "", 0},
        {std::string(254, 'h'), "", false, "", 0},
    };
    for (const Case& c : cases) {
        // Cut to 12 characters so that the 254-letter host does not flood the trace.
        SCOPED_TRACE(c.host.substr(0, 12) + " / " + c.port.toStdString());
        CBoxRecorder recorder;
        CAddressPromptDlg dialog("", 0, nullptr);
        Type(&dialog, IDC_ADDRESS_HOST, QString::fromStdString(c.host));
        Type(&dialog, IDC_ADDRESS_PORT, c.port);
        Click(&dialog, IDOK);
        EXPECT_EQ(dialog.result() == IDOK, c.accepted);
        EXPECT_EQ(recorder.boxes.size(), c.accepted ? 0u : 1u);
        if (c.accepted) {
            EXPECT_EQ(dialog.HostName(), c.hostOut);
            EXPECT_EQ(dialog.Port(), c.portOut);
        }
    }
}

TEST(SendMessage, SendsTheTypedLineToTheOtherPeer)
{
    wizardtest::PeerPair pair;
    ASSERT_TRUE(pair.Join());
    peertest::RecordingPeer& host = pair.host;
    peertest::RecordingPeer& joiner = pair.joiner;

    CWizardDialogs dialogs(nullptr);
    int sends = 0;
    // Stands for the game's side of the dialog: it counts the calls and sends the line through a
    // real peer, so the bytes can be checked where they arrive.
    auto send = [&](const char* text) {
        ++sends;
        EXPECT_EQ(SendChatLine(joiner.peer, text, 0x00FF0000u), S_OK);
    };
    dialogs.OpenSendMessage(send);
    // The dialog deletes itself after use. The guarded pointer turns null then, which lets the
    // test see the deletion.
    QPointer<QWidget> dialog = dialogs.SendMessageDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Send Message"));
    EXPECT_TRUE(dialog->isVisible());
    Type(dialog, IDC_SEND_TEXT, QStringLiteral("gg all"));
    dialogs.OpenSendMessage(send); // open already: nothing changes
    EXPECT_EQ(dialogs.SendMessageDialog(), dialog.data());
    EXPECT_EQ(GetDlgItemText(dialog, IDC_SEND_TEXT), QStringLiteral("gg all"));

    QTest::keyClick(dialog, Qt::Key_Return); // Enter presses Send
    EXPECT_EQ(sends, 1);
    // Qt puts deferred deletions off until an event loop handles them. No loop runs here, so they
    // are carried out by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "one line per opening";
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_RECEIVE, 1));
    std::string bytes = host.Of(DPN_MSGID_RECEIVE).front().data;
    // type, colour, beep, text length, the text and its zero byte: 15 + 6 bytes.
    const std::string expected("\x02\x80"
                               "\x00\x00\xFF\x00"
                               "\x01\x00\x00\x00"
                               "\x06\x00\x00\x00"
                               "gg all\0",
                               21);
    // Numbers are little-endian: the colour 0x00FF0000 arrives as 00 00 FF 00 and the text length
    // 6 as 06 00 00 00. The expected string is built with an explicit length of 21, because
    // without it the zero bytes inside would end it early.
    EXPECT_EQ(bytes, expected);

    // Escape closes without sending.
    dialogs.OpenSendMessage(send);
    // Each opening makes a new dialog, so the pointer has to be fetched again; the old one is null
    // by now.
    dialog = dialogs.SendMessageDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(sends, 1);
}

} // namespace
