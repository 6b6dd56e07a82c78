/*
 * Tests the Qt main window together with a real application object: its fixed size, its menu, what
 * it paints, its mouse and key input, and how it quits. The fixture supplies a folder with the
 * game's data and a clock that moves only when a test changes it. Tests that need a started game
 * call Start first, and those that check quitting then run the event loop under a time guard. The
 * last test follows the reference count of a message's sender through the window's queue.
 */
#include "ui/MainWindow.h"

#include "GameDataCopy.h"
#include "TempGameDir.h"
#include "clock/Timer.h"
#include "core/app/GameApp.h"
#include "core/players/Player.h"
#include "core/shell/Screen.h"
#include "core/shell/SettingsStore.h"
#include "ui/GameView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

class MainWindowTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        test::CopyGameData(dir.Root() + "/Data");
        SetTimerSource([this] { return now; });
    }
    // The installed source captures the fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { SetTimerSource({}); }

    void Start() { ASSERT_EQ(app.CreateMainWindow(window), S_OK) << InitStepName(app.FailedInitStep()); }

    // Runs the loop until the game quits; a loop that does not end within the guard gives -1.
    int RunLoop()
    {
        // A local timer: it is destroyed on return and cannot end a later loop.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        // Twenty seconds of real time; QTimer does not follow the test's own clock.
        guard.start(20000);
        return QApplication::exec();
    }

    // Members are built from top to bottom, so the folder comes before the application, and the
    // application before the window that is built from it.
    test::CTempGameDir dir;
    double now = 50.0;
    CGameApp app;
    CMainWindow window{app};
};

TEST_F(MainWindowTest, TheClientAreaIs800By600AndFixed)
{
    EXPECT_EQ(window.View()->size(), QSize(800, 600));
    EXPECT_EQ(window.centralWidget(), window.View());
    // Equal minimum and maximum sizes leave no room for resizing.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.windowTitle(), "Tredlok");
}

TEST_F(MainWindowTest, TheGameMenuHasItsIdsTextsAndAccelerators)
{
    const struct
    {
        int id; // 0: separator
        const char* text;
        const char* keys;
    } entries[] = {
        {40004, "&Connect", ""},
        {40003, "&Disconnect", ""},
        {0, "", ""},
        {40006, "&Pause", "P"},
        {40005, "Send &Message", "M"},
        {0, "", ""},
        {40008, "Show &Info", "I"},
        {0, "", ""},
        {40007, "&End Current Game", ""},
        {0, "", ""},
        {40000, "E&xit", "Esc"},
    };
    const QList<QAction*> bar = window.menuBar()->actions();
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar[0]->text(), "&Game");
    const QList<QAction*> actions = bar[0]->menu()->actions();
    // An assertion, because the loop below indexes the actions by the table's positions.
    // Separators count as entries, which makes 11.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(entries)));
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        QAction* a = actions[static_cast<qsizetype>(i)];
        if (entries[i].id == 0) {
            EXPECT_TRUE(a->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(a->objectName(), QString::number(entries[i].id));
        EXPECT_EQ(a->text(), entries[i].text);
        // An empty text gives an empty key sequence, so entries without a key are checked to have
        // no shortcut.
        EXPECT_EQ(a->shortcut(), QKeySequence(entries[i].keys)) << entries[i].text;
        EXPECT_EQ(window.Command(entries[i].id), a);
    }
}

TEST_F(MainWindowTest, EntriesAreGreyedWhileNotConnected)
{
    Start();
    // Without a session only Connect (40004) and Exit (40000) remain usable.
    for (int id : {40003, 40005, 40006, 40007, 40008})
        EXPECT_FALSE(window.Command(id)->isEnabled()) << id;
    EXPECT_TRUE(window.Command(40004)->isEnabled());
    EXPECT_TRUE(window.Command(40000)->isEnabled());
}

TEST_F(MainWindowTest, TheLoadingTextShowsUntilTheStartUpIsDone)
{
    ASSERT_TRUE(app.IsInitializing());
    const QImage loading = window.View()->grab().toImage();
    const QRgb background = loading.pixel(5, 5);
    int text = 0;
    // Counts the pixels of row 300, halfway down the 600 rows, that differ from the corner; any
    // such pixel shows that something was painted there.
    for (int x = 300; x < 500; ++x)
        text += loading.pixel(x, 300) != background;
    EXPECT_GT(text, 0);

    Start();
    now += 0.001;
    app.OnIdle();
    const QImage frame = window.View()->grab().toImage();
    EXPECT_EQ(frame.pixel(5, 5) & 0xFFFFFFu, 0u); // black around the splash
    // QImage compares pixels, so the two surfaces must hold the same picture.
    EXPECT_EQ(window.View()->Primary().Image(), app.Screen()->BackBuffer()->Image());
}

TEST_F(MainWindowTest, ADoubleClickOnTheSplashSpotReachesTheGame)
{
    Start();
    now += 0.001;
    app.OnIdle();
    ASSERT_FALSE(app.LogoRedraw());
    // One pixel left of the spot must do nothing; x = 194 is the first column that counts.
    QTest::mouseDClick(window.View(), Qt::LeftButton, {}, QPoint(193, 469));
    EXPECT_FALSE(app.LogoRedraw());
    QTest::mouseDClick(window.View(), Qt::LeftButton, {}, QPoint(194, 469));
    EXPECT_TRUE(app.LogoRedraw());
}

TEST_F(MainWindowTest, EscapeQuitsAndTheShutdownWritesTheSettings)
{
    Start();
    std::strcpy(app.Texts().playerName, "Escapee");
    window.activateWindow();
    // Qt delivers a window's shortcuts only while that window is active, so the key press has to
    // wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.StartLoop();
    // The key is pressed before RunLoop enters the loop, so the quit has to take effect once the
    // loop runs. A result of 0 tells it from the guard's -1.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(RunLoop(), 0);
    app.Shutdown();

    // Loading starts from the defaults, so the name can only have come from the saved settings.
    SettingsTexts texts = DefaultSettingsTexts();
    GameSettings rules = DefaultGameSettings();
    ASSERT_EQ(LoadSettings(texts, rules), S_OK);
    EXPECT_STREQ(texts.playerName, "Escapee");
}

TEST_F(MainWindowTest, AQuitPostedFromAnotherThreadEndsTheLoopWithItsCode)
{
    Start();
    std::thread worker([this] { window.PostQuit(3); });
    // The thread has finished before the loop starts, so the quit code must survive until then.
    worker.join();
    EXPECT_EQ(RunLoop(), 3);
}

TEST_F(MainWindowTest, AQueuedGameMessageHoldsItsSendersReference)
{
    auto* sender = new CPlayer;
    // This reference is the test's own; the post below adds the second.
    AddRecordRef(sender);
    window.PostGameMessage(0x8002, 0, sender);
    EXPECT_EQ(sender->refs.Count(), 2);
    // Delivers the window's queued events at once, without running a loop.
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(sender->refs.Count(), 1);

    // A message still queued when the window goes releases its reference too.
    {
        CMainWindow other(app);
        AddRecordRef(sender);
        other.PostGameMessage(0x8005, 1, sender);
        EXPECT_EQ(sender->refs.Count(), 2);
    }
    EXPECT_EQ(sender->refs.Count(), 1);
    ReleaseRecord(sender);
}

} // namespace
