#include "PeerTestSupport.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace peertest;

namespace {

// A peer in a process of its own, so that it can be killed or stopped like a crashed program.
// It talks to the test through two pipes, one byte at a time.
class ChildPeer
{
  public:
    // Call before this process makes any thread.
    explicit ChildPeer(const std::function<void(ChildPeer&)>& body)
    {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            m_write = up[1];
            m_read = down[0];
            body(*this);
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_read = up[0];
        m_write = down[1];
    }
    ~ChildPeer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_read);
        ::close(m_write);
    }
    bool Started() const { return m_pid > 0; }
    void Put(char c) { [[maybe_unused]] ssize_t n = ::write(m_write, &c, 1); }
    char Get(int timeoutMs = 20000)
    {
        pollfd p{m_read, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, timeoutMs) == 1 && ::read(m_read, &c, 1) == 1)
            return c;
        return 0;
    }
    void Signal(int sig) { ::kill(m_pid, sig); }
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

  private:
    pid_t m_pid = -1;
    int m_read = -1;
    int m_write = -1;
};

bool SawDestroyOf(RecordingPeer& p, DPNID id)
{
    return p.WaitFor([&](const std::vector<Seen>& log) {
        return std::any_of(log.begin(), log.end(), [&](const Seen& s) {
            return s.type == DPN_MSGID_DESTROY_PLAYER && s.player == id;
        });
    });
}

Seen DestroyOf(RecordingPeer& p, DPNID id)
{
    for (const Seen& s : p.Of(DPN_MSGID_DESTROY_PLAYER))
        if (s.player == id)
            return s;
    return {};
}

// Joins each peer in turn to the session of that name.
Seen JoinAll(const GUID& app, const std::string& session, const std::vector<RecordingPeer*>& joiners)
{
    auto found = joiners.front()->Find(app, {session});
    EXPECT_EQ(found.size(), 1u);
    if (found.empty())
        return {};
    for (RecordingPeer* j : joiners)
        EXPECT_EQ(j->Join(found[0]), S_OK) << j->name;
    return found[0];
}

// Every remaining peer reports the old host destroyed and the same new host.
void ExpectMigratedTo(const std::vector<RecordingPeer*>& rest, DPNID oldHost, DPNID newHost, DWORD reason)
{
    for (RecordingPeer* p : rest) {
        SCOPED_TRACE(p->name);
        ASSERT_TRUE(SawDestroyOf(*p, oldHost));
        ASSERT_TRUE(p->WaitForCount(DPN_MSGID_HOST_MIGRATE, 1));
        EXPECT_EQ(DestroyOf(*p, oldHost).reason, reason);
        auto migrations = p->Of(DPN_MSGID_HOST_MIGRATE);
        ASSERT_EQ(migrations.size(), 1u);
        EXPECT_EQ(migrations[0].player, newHost);
        EXPECT_TRUE(p->Of(DPN_MSGID_TERMINATE_SESSION).empty());
        DWORD size = 0;
        std::vector<std::max_align_t> buffer(64);
        size = static_cast<DWORD>(buffer.size() * sizeof(std::max_align_t));
        auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
        ASSERT_EQ(p->peer.GetPeerInfo(newHost, info, &size, 0), S_OK);
        EXPECT_TRUE(info->dwPlayerFlags & DPNPLAYER_HOST);
    }
}

// The new host answers searches for the same session and lets a newcomer in.
void ExpectNewHostAdmits(const GUID& app, const Seen& before, const std::vector<RecordingPeer*>& rest)
{
    RecordingPeer newcomer("newcomer");
    ASSERT_EQ(newcomer.Init(), S_OK);
    auto found = newcomer.Find(app, {before.desc.sessionName});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].desc.guidInstance, before.desc.guidInstance);
    EXPECT_EQ(found[0].desc.dwCurrentPlayers, rest.size());
    ASSERT_EQ(newcomer.Join(found[0]), S_OK);
    EXPECT_EQ(newcomer.Roster().size(), rest.size() + 1);
    for (RecordingPeer* p : rest) {
        ASSERT_TRUE(p->WaitFor([&](const std::vector<Seen>& log) {
            return RosterOf(log).count(newcomer.LocalId()) > 0;
        })) << p->name;
        EXPECT_EQ(p->Roster(), newcomer.Roster());
    }
}

TEST(Migration, TheHostClosesAndTheEarliestJoinerTakesOver)
{
    GUID app = RandomGuid();
    RecordingPeer host("host"), a("a"), b("b"), c("c");
    for (RecordingPeer* p : {&host, &a, &b, &c})
        ASSERT_EQ(p->Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Handover", 8, true), S_OK);
    Seen session = JoinAll(app, "Handover", {&a, &b, &c});
    for (RecordingPeer* p : {&a, &b, &c})
        ASSERT_TRUE(p->WaitForCount(DPN_MSGID_CREATE_PLAYER, 4));
    DPNID oldHost = host.LocalId();

    ASSERT_EQ(host.peer.Close(0), S_OK);
    ExpectMigratedTo({&a, &b, &c}, oldHost, a.LocalId(), DPNDESTROYPLAYERREASON_NORMAL);
    ExpectNewHostAdmits(app, session, {&a, &b, &c});
}

// Joiners a, b, ... of a session that another process hosts, each seeing all the others.
struct Joiners
{
    std::vector<std::unique_ptr<RecordingPeer>> owned;
    std::vector<RecordingPeer*> rest;
    Seen session;

    void Join(const GUID& app, const std::string& name, int count)
    {
        for (int i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<RecordingPeer>(std::string(1, static_cast<char>('a' + i))));
            rest.push_back(owned.back().get());
            ASSERT_EQ(rest.back()->Init(), S_OK);
        }
        session = JoinAll(app, name, rest);
        for (RecordingPeer* p : rest)
            ASSERT_TRUE(p->WaitForCount(DPN_MSGID_CREATE_PLAYER, static_cast<std::size_t>(count) + 1));
    }
};

// The host process is killed; the joiners, all still in touch, carry on under the earliest of them.
void KillTheHostOf(int joiners)
{
    GUID app = RandomGuid();
    ChildPeer child([app](ChildPeer& self) {
        RecordingPeer doomed("doomed");
        if (SUCCEEDED(doomed.Init()) && SUCCEEDED(doomed.Host(app, "Doomed", 8, true)))
            self.Put('H');
        self.Get(60000); // killed while waiting
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Get(), 'H');

    Joiners joined;
    ASSERT_NO_FATAL_FAILURE(joined.Join(app, "Doomed", joiners));
    const std::vector<RecordingPeer*>& rest = joined.rest;
    Seen session = joined.session;
    DPNID oldHost = rest[0]->HostId();

    child.Kill();
    ExpectMigratedTo(rest, oldHost, rest[0]->LocalId(), DPNDESTROYPLAYERREASON_CONNECTIONLOST);
    ExpectNewHostAdmits(app, session, rest);
}

TEST(Migration, AKilledHostIsReplacedWithinSeconds)
{
    KillTheHostOf(2);
}

// Alone, the last player cannot tell its partner's crash from its own loss of the network; like a
// session that survives its host, it carries on as the host of what is left.
TEST(Migration, TheOnePlayerLeftByAKilledHostCarriesOnAsItsHost)
{
    KillTheHostOf(1);
}

// A host in a process of its own, stopped for a while like a computer whose network is cut; asked
// afterwards, it answers 'T' once it has seen its session end, or 'A' while it still runs one.
void StopTheHostOf(int joiners, std::chrono::milliseconds stop, bool expectMigration)
{
    GUID app = RandomGuid();
    ChildPeer child([app](ChildPeer& self) {
        RecordingPeer paused("paused");
        if (SUCCEEDED(paused.Init()) && SUCCEEDED(paused.Host(app, "Paused", 8, true)))
            self.Put('H');
        if (self.Get(60000) != '?')
            return;
        bool ended = paused.WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1, std::chrono::seconds(6));
        self.Put(ended ? 'T' : 'A');
        self.Get(60000);
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Get(), 'H');

    Joiners joined;
    ASSERT_NO_FATAL_FAILURE(joined.Join(app, "Paused", joiners));
    const std::vector<RecordingPeer*>& rest = joined.rest;
    DPNID oldHost = rest[0]->HostId();

    child.Signal(SIGSTOP);
    std::this_thread::sleep_for(stop);
    child.Signal(SIGCONT);
    child.Put('?');
    if (expectMigration) {
        ExpectMigratedTo(rest, oldHost, rest[0]->LocalId(), DPNDESTROYPLAYERREASON_CONNECTIONLOST);
        EXPECT_EQ(child.Get(), 'T') << "the old host still runs a session of its own";
        return;
    }
    EXPECT_EQ(child.Get(), 'A') << "a short silence ended the host's session";
    for (RecordingPeer* p : rest) {
        EXPECT_TRUE(p->Of(DPN_MSGID_DESTROY_PLAYER).empty()) << p->name;
        EXPECT_TRUE(p->Of(DPN_MSGID_HOST_MIGRATE).empty()) << p->name;
        EXPECT_EQ(p->HostId(), oldHost) << p->name;
    }
}

TEST(Migration, AHostSilentForTwoSecondsStaysTheHostOfEverybody)
{
    StopTheHostOf(3, std::chrono::milliseconds(2000), false);
}

// Three of four go on under the earliest of them; the host, on its own, is told its session is lost.
TEST(Migration, AHostSilentForLongerIsReplacedAndLosesItsSession)
{
    StopTheHostOf(3, std::chrono::milliseconds(4000), true);
}

TEST(Migration, WithoutMigrationTheSessionEndsWithItsHost)
{
    GUID app = RandomGuid();
    RecordingPeer host("host"), a("a"), b("b");
    for (RecordingPeer* p : {&host, &a, &b})
        ASSERT_EQ(p->Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Fixed", 8, false), S_OK);
    JoinAll(app, "Fixed", {&a, &b});
    ASSERT_TRUE(a.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
    ASSERT_TRUE(b.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));

    ASSERT_EQ(host.peer.Close(0), S_OK);
    for (RecordingPeer* p : {&a, &b}) {
        SCOPED_TRACE(p->name);
        ASSERT_TRUE(p->WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
        EXPECT_EQ(p->Of(DPN_MSGID_TERMINATE_SESSION)[0].result, DPNERR_CONNECTIONLOST);
        EXPECT_TRUE(p->Of(DPN_MSGID_HOST_MIGRATE).empty());
        EXPECT_EQ(p->Send(DPNID_ALL_PLAYERS_GROUP, "x", DPNSEND_GUARANTEED), DPNERR_NOCONNECTION);
        EXPECT_EQ(p->Send(DPNID_ALL_PLAYERS_GROUP, "x", DPNSEND_NOLOOPBACK), DPNERR_NOCONNECTION);
        // Close still reports the local player, and only Close does.
        EXPECT_EQ(p->Roster().size(), 1u);
        ASSERT_EQ(p->peer.Close(0), S_OK);
        EXPECT_TRUE(p->Roster().empty());
    }
}

TEST(Migration, APeerCutOffFromEverybodyReportsTerminateSession)
{
    GUID app = RandomGuid();
    ChildPeer child([app](ChildPeer& self) {
        if (self.Get(60000) != 'G')
            return;
        RecordingPeer cut("cut");
        if (FAILED(cut.Init()))
            return;
        auto found = cut.Find(app, {"Island"});
        if (found.size() != 1 || cut.Join(found[0]) != S_OK)
            return;
        self.Put('J');
        if (!cut.WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1, std::chrono::seconds(60)))
            return;
        self.Put(cut.Of(DPN_MSGID_HOST_MIGRATE).empty() ? 'T' : 'M');
        self.Get(60000);
    });
    ASSERT_TRUE(child.Started());

    RecordingPeer host("host"), a("a");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(a.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Island", 8, true), S_OK);
    JoinAll(app, "Island", {&a});
    child.Put('G');
    ASSERT_EQ(child.Get(), 'J');
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
    ASSERT_TRUE(a.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
    DPNID cutId = 0;
    for (const auto& [id, name] : host.Roster())
        if (name == "cut")
            cutId = id;
    ASSERT_NE(cutId, 0u);

    // Stopped, it answers nobody; the others see it lost, and carry on.
    child.Signal(SIGSTOP);
    for (RecordingPeer* p : {&host, &a}) {
        ASSERT_TRUE(SawDestroyOf(*p, cutId)) << p->name;
        EXPECT_EQ(DestroyOf(*p, cutId).reason, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
        EXPECT_TRUE(p->Of(DPN_MSGID_HOST_MIGRATE).empty());
        EXPECT_TRUE(p->Of(DPN_MSGID_TERMINATE_SESSION).empty());
    }
    // Woken, it finds everybody gone at once: its session is lost, no host is elected.
    child.Signal(SIGCONT);
    EXPECT_EQ(child.Get(), 'T');
}

} // namespace
