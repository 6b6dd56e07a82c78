#pragma once

// A game hosted by one peer on 127.0.0.1 through the Game menu's Connect, as the play tests start
// theirs.

#include "ConnectWizardTestSupport.h"
#include "core/app/GameApp.h"
#include "core/level/World.h"
#include "core/session/ConnectWizard.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

namespace test {

// The wizard's dialogs as the test plays them: the first one picks TCP/IP, the second hosts the
// game.
struct HostingDialogs : wizardtest::LoopbackDialogs {
    std::function<HRESULT(CConnectWizard&)> host = [](CConnectWizard&) { return kWizardQuit; };
    HRESULT RunConnectDialog(CConnectWizard& wizard) override
    {
        return wizard.OnConnectOK("Host", &wizardtest::kTcpIp);
    }
    HRESULT RunGamesDialog(CConnectWizard& wizard) override { return host(wizard); }
};

// Hosts a game of level `level` with these rules in a session of a name of its own, and pumps the
// window until the local tank waits for its first spawn.
inline void HostGame(CGameApp& app, HostingDialogs& dialogs, const GameSettings& rules, const char* level,
                     const std::function<void()>& pump)
{
    using namespace std::chrono_literals;
    HRESULT hosted = E_FAIL;
    dialogs.host = [&](CConnectWizard& wizard) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        wizard.SetSessionName((std::string(level) + " " + std::to_string(stamp)).c_str());
        wizard.SetSettings(rules);
        if (!wizard.ReadTypedLevel(level))
            return kWizardQuit;
        wizard.AcceptLevel();
        hosted = wizard.HostGame();
        return SUCCEEDED(hosted) ? kWizardForward : kWizardQuit;
    };
    app.SetConnectDialogs(&dialogs);
    app.OnConnect();
    ASSERT_EQ(hosted, S_OK);
    ASSERT_TRUE(app.IsConnected());
    const auto active = [&app] {
        std::lock_guard players(app.Roster().Lock());
        return app.LocalPlayer() && app.LocalPlayer()->active;
    };
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end && !active()) {
        pump();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(active());
    ASSERT_TRUE(app.World()->IsLevelLoaded());
}

// Another player, as the roster holds it once it has announced itself: active, alive, at (x, y).
inline CPlayer* AddOtherPlayer(CGameApp& app, DPNID id, const char* name, int slot, int x, int y)
{
    CPlayer* p = CPlayer::Create(id, name, false, false, 0);
    p->active = 1;
    p->tank.slot = slot;
    p->tank.x = x;
    p->tank.y = y;
    p->tank.stateFlags = 0;
    std::lock_guard players(app.Roster().Lock());
    app.Roster().Insert(p);
    return p;
}

} // namespace test
