#include "core/players/Player.h"

#include "core/base/ByteIO.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<DPNID> Walk(const CPlayerRoster& roster)
{
    std::vector<DPNID> ids;
    roster.ForEach([&](CPlayer& p) { ids.push_back(p.dpnid); });
    return ids;
}

TEST(PlayerRoster, EmptyOneAndThreeRecords)
{
    CPlayerRoster roster;
    EXPECT_TRUE(Walk(roster).empty());
    EXPECT_EQ(roster.First(), nullptr);

    CPlayer* a = CPlayer::Create(11, "A", false, true, 0x808080);
    roster.Insert(a);
    EXPECT_EQ(roster.First(), a);
    EXPECT_EQ(roster.Next(a), nullptr);
    EXPECT_EQ(a->next, a->previous); // both neighbours are the sentinel

    roster.Insert(CPlayer::Create(22, "B", false, false, 0));
    roster.Insert(CPlayer::Create(33, "C", true, false, 0));
    EXPECT_EQ(Walk(roster), (std::vector<DPNID>{33, 22, 11}));
    EXPECT_EQ(roster.PlayerCount(), 3);
    EXPECT_EQ(roster.Find(22)->name, std::string("B"));
    EXPECT_EQ(roster.Find(44), nullptr);

    roster.Unlink(roster.Find(22));
    EXPECT_EQ(Walk(roster), (std::vector<DPNID>{33, 11}));
    EXPECT_EQ(roster.PlayerCount(), 2);
    roster.Unlink(roster.Find(22)); // gone already: nothing happens
    EXPECT_EQ(roster.PlayerCount(), 2);
}

TEST(PlayerRoster, CreatedRecordIsConnectingWithoutSlot)
{
    std::string longName(300, 'n');
    CPlayer* p = CPlayer::Create(5, longName.c_str(), true, false, 0x00C0C0C0);
    EXPECT_EQ(p->refs.Count(), 1);
    EXPECT_EQ(std::string(p->name), std::string(259, 'n'));
    EXPECT_EQ(p->local, 1);
    EXPECT_EQ(p->host, 0);
    EXPECT_EQ(p->tank.slot, -1);
    EXPECT_EQ(p->tank.colour, 0x00C0C0C0u);
    EXPECT_EQ(p->tank.stateFlags, kTankConnecting);
    EXPECT_EQ(p->spawnPoint, -1);
    EXPECT_EQ(p->active, 0);
    EXPECT_EQ(p->kills.Get(kSlotTotal), 0u);
    ReleaseRecord(p);
}

TEST(PlayerRoster, LocalRecordOutlivesTheRosterUntilItsLastReference)
{
    // Deletions are checked by the sanitizer run: a leak or a second delete fails it.
    CPlayer* local = CPlayer::Create(1, "me", true, true, 0);
    CPlayer* held = AddRecordRef(local); // the local player pointer's reference
    EXPECT_EQ(local->refs.Count(), 2);
    {
        CPlayerRoster roster;
        roster.Insert(local);
        roster.Unlink(local); // the disconnect
        EXPECT_EQ(local->refs.Count(), 1);
        EXPECT_EQ(local->next, nullptr);
        roster.Insert(CPlayer::Create(2, "remote", false, false, 0)); // still there when the roster goes
        ASSERT_TRUE(roster.Insert(AddRecordRef(local)));              // the next session's roster reference
        EXPECT_FALSE(roster.Insert(local)); // a record in the ring is never linked twice
        EXPECT_EQ(roster.PlayerCount(), 2);
        EXPECT_EQ(local->refs.Count(), 2);
    }
    ReleaseRecord(held); // the shutdown
}

TEST(PlayerRoster, ConcurrentInsertAndUnlinkKeepTheCount)
{
    CPlayerRoster roster;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&roster, t] {
            for (int i = 0; i < 200; ++i) {
                CPlayer* p = CPlayer::Create(static_cast<DPNID>(t * 1000 + i + 1), "x", false, false, 0);
                std::lock_guard guard(roster.Lock());
                roster.Insert(p);
                if (i % 2)
                    roster.Unlink(p);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(roster.PlayerCount(), 400);
    EXPECT_EQ(Walk(roster).size(), 400u);
}

TEST(SlotCounters, KillsAndDeathsBySlot)
{
    CPlayer shooter, victim;
    shooter.tank.slot = 2;
    victim.tank.slot = 5;
    CountKill(shooter, victim);
    EXPECT_EQ(shooter.kills.Get(5), 1u);
    EXPECT_EQ(shooter.kills.Get(kSlotTotal), 1u);
    EXPECT_EQ(victim.deaths.Get(2), 1u);
    EXPECT_EQ(victim.deaths.Get(kSlotTotal), 1u);
    EXPECT_EQ(shooter.deaths.Get(kSlotTotal), 0u);

    // Destroying oneself: one more at the own slot in kills and deaths, deaths total; kills total stays.
    CountKill(shooter, shooter);
    EXPECT_EQ(shooter.kills.Get(2), 1u);
    EXPECT_EQ(shooter.deaths.Get(2), 1u);
    EXPECT_EQ(shooter.deaths.Get(kSlotTotal), 1u);
    EXPECT_EQ(shooter.kills.Get(kSlotTotal), 1u);

    // Without a slot no slot counter changes, only the totals.
    CPlayer nobody;
    CountKill(nobody, victim);
    EXPECT_EQ(nobody.kills.Get(5), 1u);
    EXPECT_EQ(nobody.kills.Get(kSlotTotal), 1u);
    EXPECT_EQ(victim.deaths.Get(kSlotTotal), 2u);
    EXPECT_EQ(victim.deaths.Get(2), 1u); // the slot-less shooter's kill is in no slot
    for (int i = 0; i < kSlotCounterCount; ++i)
        EXPECT_EQ(nobody.deaths.Get(i), 0u);

    // Indices outside 0..8 change nothing and read 0.
    CSlotCounters c;
    c.Set(9, 7);
    c.Set(-1, 7);
    EXPECT_EQ(c.Increment(9), 0u);
    EXPECT_EQ(c.Get(9), 0u);
    c.SetAll(4);
    EXPECT_EQ(c.Get(0), 4u);
    EXPECT_EQ(c.Get(8), 4u);
}

TEST(SlotCounters, WireBlockHasTheCountersAfterFourIgnoredBytes)
{
    CSlotCounters c;
    for (int i = 0; i < kSlotCounterCount; ++i)
        c.Set(i, static_cast<std::uint32_t>(0x100 + i));
    CByteWriter out;
    c.Write(out);
    std::vector<std::uint8_t> bytes = out.Take();
    ASSERT_EQ(bytes.size(), kSlotCountersWireSize);
    EXPECT_EQ(bytes[4], 0x00); // slot 0 = 0x100 at offset 4
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes[36], 0x08); // the total at offset 36
    bytes[0] = bytes[1] = 0xEE; // the receiver ignores the first four bytes
    CSlotCounters back;
    CByteReader in(bytes);
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back, c);
    CByteReader cut(std::span(bytes.data(), 39));
    CSlotCounters untouched;
    EXPECT_FALSE(untouched.Read(cut));
    EXPECT_EQ(untouched.Get(0), 0u);
}

} // namespace
