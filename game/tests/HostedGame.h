#pragma once

// A game hosted by one peer on 127.0.0.1 through the Game menu's Connect, as the play tests start
// theirs.

#include "LoopbackGame.h"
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

// Hosts a game of level `level` with these rules in a session of a name of its own, and pumps the
// window until the local tank waits for its first spawn.
inline void HostGame(CGameApp& app, LoopbackDialogs& dialogs, const GameSettings& rules, const char* level,
                     const std::function<void()>& pump)
{
    std::string hosted = "the Games dialog did not run";
    dialogs.connect = [](CConnectWizard& wizard) { return wizard.OnConnectOK("Host", &kTcpIp); };
    dialogs.games = [&hosted, rules, level](CConnectWizard& wizard) {
        hosted = HostSession(wizard, UniqueSessionName(level), rules, level);
        return hosted.empty() ? kWizardForward : kWizardQuit;
    };
    app.SetConnectDialogs(&dialogs);
    app.OnConnect();
    dialogs.games = nullptr;
    ASSERT_EQ(hosted, "");
    ASSERT_TRUE(app.IsConnected());
    ASSERT_TRUE(PumpUntil(pump, [&app] {
        std::lock_guard players(app.Roster().Lock());
        return app.LocalPlayer() && app.LocalPlayer()->active;
    }));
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
