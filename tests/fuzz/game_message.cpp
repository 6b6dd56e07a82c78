// One game message received from a peer, through the game's own receive path: the peer handler's
// RECEIVE case of a running game, then the main window's handlers on whatever it queued. Three
// games share a session on 127.0.0.1 (Ann hosts, Bob and Cy joined) on the arena level. The first
// byte picks who receives (Ann, the host, or Bob, who is not) and whose record sent it (Ann, Bob or
// Cy); the rest is the message.
#include "FuzzSupport.h"
#include "LoopbackGame.h"
#include "core/base/RefCount.h"
#include "core/session/GameMessages.h"
#include "peer/DirectPlay8.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Session
{
    test::CLoopbackFolder folder{0x5eed}; // first: the games find their Data and Levels in it
    test::CLoopbackGame ann{"Ann"};
    test::CLoopbackGame bob{"Bob"};
    test::CLoopbackGame cy{"Cy"};
    // senders[receiver][sender]: the receiver's own record of each player, with a reference kept
    // for the whole run so that a record the session drops is still a valid sender.
    std::array<std::array<CPlayer*, 3>, 2> senders{};
};

Session* g_session = nullptr;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "game_message: the session could not be set up: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("XDG_CONFIG_HOME", tredlok::fuzz::ScratchDirectory().c_str(), 1);
    tredlok::fuzz::InitGui();
    // Left to the end of the process: the peers' threads must not outlive what they call.
    g_session = new Session;
    Session& s = *g_session;
    const std::string session = test::UniqueSessionName("Fuzz");
    if (std::string failed = test::CreateGame(s.ann, session, DefaultGameSettings()); !failed.empty())
        Fail(failed);
    if (std::string failed = test::JoinGame(s.bob, session, {&s.ann}); !failed.empty())
        Fail(failed);
    if (!test::PumpUntil({&s.ann, &s.bob}, [&] { return s.bob.ReadyToPlay(); }))
        Fail("Bob never joined");
    if (std::string failed = test::JoinGame(s.cy, session, {&s.ann, &s.bob}); !failed.empty())
        Fail(failed);
    if (!test::PumpUntil({&s.ann, &s.bob, &s.cy}, [&] { return s.cy.ReadyToPlay(); }))
        Fail("Cy never joined");
    test::CLoopbackGame* receivers[] = {&s.ann, &s.bob};
    for (std::size_t r = 0; r < 2; ++r) {
        const char* names[] = {"Ann", "Bob", "Cy"};
        for (std::size_t p = 0; p < 3; ++p)
            if (!(s.senders[r][p] = receivers[r]->FindPlayer(names[p])))
                Fail(receivers[r]->name + " has no record of " + names[p]);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    Session& s = *g_session;
    const unsigned pick = data[0] % 6u;
    test::CLoopbackGame& receiver = pick < 3 ? s.ann : s.bob;
    DPNMSG_RECEIVE message;
    CPlayer* sender = s.senders[pick / 3][pick % 3];
    message.dpnidSender = sender->dpnid;
    message.pvPlayerContext = sender;
    message.pReceiveData = data + 1;
    message.dwReceiveDataSize = static_cast<DWORD>(size - 1);
    receiver.app.DirectPlayMessageHandler(DPN_MSGID_RECEIVE, &message);
    // What the handler queued, and whatever the others were sent in answer. The missiles and
    // explosions it started would leave with the game's ticks, which no input runs: they go here,
    // so that a long run does not pile them up.
    for (test::CLoopbackGame* game : {&s.ann, &s.bob, &s.cy}) {
        game->Pump();
        game->app.Missiles().RemoveAllMissiles();
        game->app.Animations().RemoveAllAnimations();
    }
    return 0;
}
