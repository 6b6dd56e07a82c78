// The lab itself: who reaches whom, what a cut, a block, a loss and a delay do, and that nothing of a
// lab outlives it.

#include "Lab.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace netlab {
namespace {

bool Reaches(const Lab& lab, int from, const std::string& address)
{
    int status = 0;
    Lab::Shell("ip netns exec " + lab.Namespace(from) + " ping -n -c 1 -W 1 " + address, &status);
    return status == 0;
}

// How many of `count` quick pings come back.
int Answered(const Lab& lab, int from, const std::string& address, int count)
{
    const std::string said =
        Lab::Shell("ip netns exec " + lab.Namespace(from) + " ping -q -n -i 0.01 -W 1 -c " +
                   std::to_string(count) + " " + address);
    const std::size_t at = said.find(" received");
    if (at == std::string::npos)
        return 0;
    const std::size_t from_ = said.rfind(' ', at - 1);
    return std::stoi(said.substr(from_ + 1, at - from_ - 1));
}

std::size_t OwnNamespaces(const std::string& prefix)
{
    const std::string list = Lab::Shell("ip netns list");
    std::size_t count = 0;
    for (std::size_t at = list.find(prefix); at != std::string::npos; at = list.find(prefix, at + 1))
        ++count;
    return count;
}

class LabTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (const std::string why = Lab::Unavailable(); !why.empty())
            GTEST_SKIP() << "netlab: " << why;
    }
};

TEST_F(LabTest, LanPlayersReachEachOtherAndHomePlayersOnlyReachOut)
{
    Lab lab({.lanPlayers = 2, .homePlayers = 2});
    ASSERT_EQ(lab.Error(), "");
    ASSERT_EQ(lab.Players(), 4);
    EXPECT_TRUE(Reaches(lab, 0, lab.Address(1)));
    EXPECT_TRUE(Reaches(lab, 1, lab.Address(0)));
    // Behind its router a player reaches the LAN, but nobody reaches it, not even its neighbour at home.
    EXPECT_TRUE(Reaches(lab, 2, lab.Address(0)));
    EXPECT_TRUE(Reaches(lab, 3, lab.Address(1)));
    EXPECT_FALSE(Reaches(lab, 0, lab.Address(2)));
    EXPECT_FALSE(Reaches(lab, 3, lab.Address(2)));
    // No way out of the lab: no default route on the LAN.
    EXPECT_EQ(Lab::Shell("ip -n " + lab.Namespace(0) + " route show default"), "");
}

TEST_F(LabTest, CutsAndBlocksStopTrafficUntilHealed)
{
    Lab lab({.lanPlayers = 3});
    ASSERT_EQ(lab.Error(), "");
    ASSERT_TRUE(lab.CutOff(1));
    EXPECT_FALSE(Reaches(lab, 0, lab.Address(1)));
    EXPECT_FALSE(Reaches(lab, 1, lab.Address(2)));
    EXPECT_TRUE(Reaches(lab, 0, lab.Address(2)));
    ASSERT_TRUE(lab.Heal());
    EXPECT_TRUE(Reaches(lab, 0, lab.Address(1)));

    ASSERT_TRUE(lab.Block(1, 2));
    EXPECT_FALSE(Reaches(lab, 1, lab.Address(2)));
    EXPECT_FALSE(Reaches(lab, 2, lab.Address(1)));
    EXPECT_TRUE(Reaches(lab, 1, lab.Address(0)));
    EXPECT_TRUE(Reaches(lab, 2, lab.Address(0)));
    ASSERT_TRUE(lab.Heal());
    EXPECT_TRUE(Reaches(lab, 1, lab.Address(2)));
}

TEST_F(LabTest, LossDropsAboutTheShareAsked)
{
    Lab lab({.lanPlayers = 2});
    ASSERT_EQ(lab.Error(), "");
    ASSERT_TRUE(lab.SetLoss(20));
    // A ping and its answer each cross once: about 64 % of 400 come back; far from 100 % and from 0.
    const int answered = Answered(lab, 0, lab.Address(1), 400);
    EXPECT_GT(answered, 200);
    EXPECT_LT(answered, 320);
    ASSERT_TRUE(lab.SetLoss(0));
    EXPECT_EQ(Answered(lab, 0, lab.Address(1), 50), 50);
}

TEST_F(LabTest, DelayIsOneWayBetweenTwoPlayers)
{
    Lab lab({.lanPlayers = 2, .delayMs = 60});
    ASSERT_EQ(lab.Error(), "");
    const std::optional<double> rtt = lab.RoundTripMs(0, 1, 5);
    ASSERT_TRUE(rtt.has_value());
    EXPECT_GT(*rtt, 110.0);
    EXPECT_LT(*rtt, 200.0);
}

TEST_F(LabTest, NothingOutlivesTheLab)
{
    std::string prefix;
    {
        Lab lab({.lanPlayers = 2, .delayMs = 20});
        ASSERT_EQ(lab.Error(), "");
        prefix = lab.Prefix();
        EXPECT_EQ(OwnNamespaces(prefix), 3u);
        // A process left running inside goes with it.
        Lab::Shell("ip netns exec " + lab.Namespace(1) + " setsid -f sleep 300 </dev/null >/dev/null 2>&1");
    }
    EXPECT_EQ(OwnNamespaces(prefix), 0u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / (prefix + "lab")));
}

TEST_F(LabTest, ARunThatDiedIsCleanedUpByTheNext)
{
    // A child makes a lab and dies without removing it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Lab lab({.lanPlayers = 1});
        ::_exit(lab.Error().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // _exit skipped the destructor: its namespaces are still there.
    const std::string stale = "tl" + std::to_string(child) + "n";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(OwnNamespaces(stale), 2u);
    Lab::RemoveStale();
    EXPECT_EQ(OwnNamespaces(stale), 0u);
}

} // namespace
} // namespace netlab
