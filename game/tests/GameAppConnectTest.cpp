// What the application gives the connect wizard and takes back from it, and its Send Message.

#include "ConnectWizardTestSupport.h"
#include "FakeGameWindow.h"
#include "GameDataCopy.h"
#include "TempGameDir.h"
#include "core/app/GameApp.h"
#include "core/session/ConnectWizard.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Dialogs whose Connect dialog does what the test says and ends the wizard with its result.
struct ScriptedDialogs : test::LoopbackDialogs
{
    std::function<HRESULT(CConnectWizard&)> connect;
    HRESULT gamesResult = kWizardQuit;
    std::function<void(const char*)> send;
    int sendOpenings = 0;

    HRESULT RunConnectDialog(CConnectWizard& wizard) override { return connect(wizard); }
    HRESULT RunGamesDialog(CConnectWizard&) override { return gamesResult; }
    void OpenSendMessage(std::function<void(const char*)> sender) override
    {
        ++sendOpenings;
        send = std::move(sender);
    }
};

class GameAppConnect : public testing::Test
{
  protected:
    void SetUp() override
    {
        test::CopyGameData(dir.Root() + "/Data");
        ASSERT_EQ(app.CreateMainWindow(window), S_OK) << InitStepName(app.FailedInitStep());
        app.SetConnectDialogs(&dialogs);
        std::snprintf(app.Texts().playerName, sizeof app.Texts().playerName, "%s", "Before");
        std::snprintf(app.Texts().sessionName, sizeof app.Texts().sessionName, "%s", "Old Game");
        ASSERT_EQ(app.InitializePeer(), S_OK);
    }
    // Every run of the wizard forgets its peer; Connect lends it again before the next.
    void LendPeerAgain() { app.InitializePeer(); }
    void TearDown() override { app.Shutdown(); }

    test::CTempGameDir dir;
    test::CFakeGameWindow window;
    ScriptedDialogs dialogs;
    CGameApp app;
};

TEST_F(GameAppConnect, TheWizardGetsTheNamesAndGivesBackWhatItChanged)
{
    struct Case
    {
        const char* what;
        HRESULT connectResult;
        HRESULT gamesResult;
        bool connected;
        const char* playerName; // in the settings afterwards
    };
    const Case cases[] = {
        {"cancelled", kWizardQuit, kWizardQuit, false, "Before"},
        {"failed", E_FAIL, kWizardQuit, false, "Before"},
        {"cancelled in the games dialog", kWizardForward, kWizardQuit, false, "Before"},
        {"an odd success", kWizardForward, S_OK, false, "Before"},
        {"done", kWizardForward, kWizardForward, true, "After"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::snprintf(app.Texts().playerName, sizeof app.Texts().playerName, "%s", "Before");
        app.PreferredSettings().hitsToKill = 3;
        bool modalWhileRunning = false;
        dialogs.connect = [&](CConnectWizard& wizard) {
            EXPECT_STREQ(wizard.GetPlayerName(), "Before");
            EXPECT_STREQ(wizard.GetSessionName(), "Old Game");
            EXPECT_EQ(wizard.GetSettings().hitsToKill, 3);
            modalWhileRunning = app.InModalDialog();
            wizard.SetPlayerName("After");
            GameSettings edited = wizard.GetSettings();
            edited.hitsToKill = 9; // as the Options dialog of Create Game would
            wizard.SetSettings(edited);
            return c.connectResult;
        };
        dialogs.gamesResult = c.gamesResult;
        EXPECT_EQ(app.RunConnectWizard(), c.connected);
        EXPECT_TRUE(modalWhileRunning) << "no idle pass runs while the wizard does";
        EXPECT_FALSE(app.InModalDialog());
        EXPECT_STREQ(app.Texts().playerName, c.playerName);
        EXPECT_EQ(app.PreferredSettings().hitsToKill, 9) << "the rules come back whatever the outcome";
        LendPeerAgain();
    }
}

TEST_F(GameAppConnect, SendMessageOpensOnceAndSendsTheLine)
{
    app.OpenSendMessageDialog();
    ASSERT_EQ(dialogs.sendOpenings, 1);
    ASSERT_TRUE(dialogs.send);
    // The dialog's Send goes out through the peer; before any session there is nobody to reach,
    // and nothing breaks.
    dialogs.send("hello");
}

} // namespace
