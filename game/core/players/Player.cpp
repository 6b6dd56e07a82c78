/*
 * Keeps the kill and death counters of players and the ring of player records. CountKill changes
 * the counters of two records, and the Write and Read pair carries a counter block through a
 * message. The roster hands out records by plain pointer, so a caller takes the players lock
 * before a walk or a Find and holds it while it uses the result; Insert, Unlink and the destructor
 * take it again themselves.
 */
#include "core/players/Player.h"

#include "core/base/ByteIO.h"

#include <cstring>

namespace {
bool IsCounterIndex(int index)
{
    return index >= 0 && index < kSlotCounterCount;
}
// Narrower than IsCounterIndex: the total's index 8 is refused, so a slot can't hit the total by
// mistake.
bool IsColourSlot(int slot)
{
    return slot >= 0 && slot < kSlotTotal;
}
} // namespace

std::uint32_t CSlotCounters::Get(int index) const
{
    return IsCounterIndex(index) ? m_counters[index] : 0;
}

// The index comes back even when it was out of range and nothing was stored.
int CSlotCounters::Set(int index, std::uint32_t value)
{
    if (IsCounterIndex(index))
        m_counters[index] = value;
    return index;
}

void CSlotCounters::SetAll(std::uint32_t value)
{
    for (std::uint32_t& counter : m_counters)
        counter = value;
}

std::uint32_t CSlotCounters::Increment(int index)
{
    return IsCounterIndex(index) ? ++m_counters[index] : 0;
}

void CSlotCounters::Write(CByteWriter& out) const
{
    out.U32(0);
    for (std::uint32_t counter : m_counters)
        out.U32(counter);
}

bool CSlotCounters::Read(CByteReader& in)
{
    // Reading goes through a local array, so a message that ends early leaves the counters as they
    // were.
    std::uint32_t values[kSlotCounterCount];
    in.Skip(4);
    for (std::uint32_t& value : values)
        in.U32(value);
    if (!in.Ok())
        return false;
    std::memcpy(m_counters, values, sizeof m_counters);
    return true;
}

bool CSlotCounters::operator==(const CSlotCounters& other) const
{
    return std::memcmp(m_counters, other.m_counters, sizeof m_counters) == 0;
}

CPlayer* CPlayer::Create(DPNID id, const char* name, bool local, bool host, COLORREF noSlotColour)
{
    auto* player = new CPlayer;
    player->dpnid = id;
    CopyTextField(player->name, sizeof player->name, name ? name : "");
    player->local = local ? 1 : 0;
    player->host = host ? 1 : 0;
    player->tank.slot = -1;
    player->tank.colour = noSlotColour;
    player->tank.stateFlags = kTankConnecting;
    player->spawnPoint = -1;
    return player;
}

// With a shooter in slot 2 and a victim in slot 5, kills[5] and kills[8] of the shooter and
// deaths[2] and deaths[8] of the victim go up by one.
void CountKill(CPlayer& shooter, CPlayer& victim)
{
    if (IsColourSlot(victim.tank.slot))
        shooter.kills.Increment(victim.tank.slot);
    if (IsColourSlot(shooter.tank.slot))
        victim.deaths.Increment(shooter.tank.slot);
    if (&shooter != &victim)
        shooter.kills.Increment(kSlotTotal);
    victim.deaths.Increment(kSlotTotal);
}

CPlayerRoster::CPlayerRoster()
{
    m_sentinel.next = m_sentinel.previous = &m_sentinel;
}

CPlayerRoster::~CPlayerRoster()
{
    std::lock_guard guard(m_lock);
    // Starts from the head each time, because Unlink clears the record's links and may end its
    // life.
    while (CPlayer* player = First())
        Unlink(player);
}

bool CPlayerRoster::Insert(CPlayer* player)
{
    std::lock_guard guard(m_lock);
    if (!player || Contains(player))
        return false;
    player->next = m_sentinel.next;
    player->previous = &m_sentinel;
    m_sentinel.next->previous = player;
    m_sentinel.next = player;
    m_playerCount.fetch_add(1);
    return true;
}

void CPlayerRoster::Unlink(CPlayer* player)
{
    std::lock_guard guard(m_lock);
    if (!player || !Contains(player))
        return;
    player->previous->next = player->next;
    player->next->previous = player->previous;
    player->next = player->previous = nullptr;
    m_playerCount.fetch_sub(1);
    // Comes last: the record may be gone after this, so its links must be read and cleared before.
    ReleaseRecord(player);
}

CPlayer* CPlayerRoster::Next(const CPlayer* player) const
{
    CPlayer* next = player ? player->next : nullptr;
    return next == &m_sentinel ? nullptr : next;
}

CPlayer* CPlayerRoster::Find(DPNID id) const
{
    for (CPlayer* p = First(); p; p = Next(p))
        if (p->dpnid == id)
            return p;
    return nullptr;
}

bool CPlayerRoster::Contains(const CPlayer* player) const
{
    for (CPlayer* p = First(); p; p = Next(p))
        if (p == player)
            return true;
    return false;
}

// The step to the next record is read after the visit, so `visit` must not unlink the record it is
// given.
void CPlayerRoster::ForEach(const std::function<void(CPlayer&)>& visit) const
{
    for (CPlayer* p = First(); p; p = Next(p))
        visit(*p);
}
