#pragma once

#include "core/base/RefCount.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

using DPNID = std::uint32_t;
using COLORREF = std::uint32_t;

class CByteReader;
class CByteWriter;

inline constexpr int kColourSlots = 8;
inline constexpr int kSlotCounterCount = 9; // colour slots 0..7, then the total
inline constexpr int kSlotTotal = 8;
inline constexpr std::size_t kSlotCountersWireSize = 40;
inline constexpr std::size_t kPlayerNameSize = 260;

// A state timer or countdown that holds this value is stopped.
inline constexpr float kTimerStopped = 9999.9f;

// Tank state flags, any combination.
inline constexpr std::uint32_t kTankDead = 1;
inline constexpr std::uint32_t kTankIndestructible = 2;
inline constexpr std::uint32_t kTankPaused = 4;
inline constexpr std::uint32_t kTankConnecting = 8;

// Kills or deaths of one player, per colour slot of the other player, with the total at index 8.
class CSlotCounters
{
  public:
    CSlotCounters() = default;
    CSlotCounters(const CSlotCounters&) = default;
    CSlotCounters& operator=(const CSlotCounters&) = default;
    virtual ~CSlotCounters() = default;

    // Indices outside 0..8 read 0 and change nothing.
    std::uint32_t Get(int index) const;
    int Set(int index, std::uint32_t value);
    void SetAll(std::uint32_t value);
    std::uint32_t Increment(int index);

    // The 40-byte block of the game messages: 4 bytes receivers ignore, then the nine counters.
    static constexpr std::size_t kWireSize = 4 + 4 * kSlotCounterCount;
    void Write(CByteWriter& out) const;
    bool Read(CByteReader& in);

    bool operator==(const CSlotCounters& other) const;

  private:
    std::uint32_t m_counters[kSlotCounterCount] = {};
};

// The part of a player's record that is copied whole wherever a tank is drawn, fired from or sent.
struct TankData
{
    COLORREF colour = 0;
    std::int32_t slot = -1;      // colour slot 0..7, -1 while none
    std::uint32_t stepPhase = 0; // 0..3
    std::int32_t x = 0;          // left edge of the 52 x 52 tank, level pixels
    std::int32_t y = 0;
    std::uint32_t direction = 0;  // 0..31, 0 up, clockwise
    std::uint32_t trackFrame = 0; // 0 or 1
    std::uint32_t stateFlags = 0; // kTankDead | kTankIndestructible | kTankPaused | kTankConnecting
    std::int32_t visible = 0;
    std::int32_t reloading = 0;

    bool operator==(const TankData&) const = default;
};

// One player of the session, this peer's own included. Every field is guarded by the players lock;
// the record lives while references are held (the roster's, the local player pointer's, and one
// per queued message that names it as sender).
class CPlayer
{
  public:
    CPlayer() = default;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // A record as the create-player event makes it: one reference, connecting, no slot, a random
    // spawn point. The name is cut to its field.
    static CPlayer* Create(DPNID id, const char* name, bool local, bool host, COLORREF noSlotColour);

    CRefCount refs{1};
    DPNID dpnid = 0;
    char name[kPlayerNameSize] = {};
    std::int32_t active = 0;
    std::int32_t waiting = 0;
    std::int32_t local = 0;
    std::int32_t host = 0;
    TankData tank;
    float reloadTimer = 0.0f;
    float stateTimer = 0.0f;
    float blinkTimer = 0.0f;
    std::int32_t spawnPoint = -1; // drop zone of the next spawn, -1 = a random one
    std::uint32_t damage = 0;
    CSlotCounters kills;  // by the victim's slot
    CSlotCounters deaths; // by the killer's slot
    CPlayer* next = nullptr;
    CPlayer* previous = nullptr;
};

// A kill by `shooter` of `victim`: the shooter's kills at the victim's slot, the victim's deaths at
// the shooter's slot, the victim's deaths total, and the shooter's kills total unless it shot itself.
// A player without a slot changes no slot counter.
void CountKill(CPlayer& shooter, CPlayer& victim);

// The roster: a ring through the records' links, closed by a sentinel, newest player first. The
// players lock guards the ring, every record in it, and what the game keeps beside them (colour
// slots, game-over state); it may be taken again by the thread that holds it.
class CPlayerRoster
{
  public:
    CPlayerRoster();
    ~CPlayerRoster(); // releases the roster's reference of every record still in it
    CPlayerRoster(const CPlayerRoster&) = delete;
    CPlayerRoster& operator=(const CPlayerRoster&) = delete;

    std::recursive_mutex& Lock() { return m_lock; }

    // Under the lock. Insert puts the record at the head and takes over the caller's reference;
    // it refuses a record already in the ring (false), and the caller keeps its reference then.
    // Unlink takes a record out and releases that reference. The player count follows both.
    bool Insert(CPlayer* player);
    void Unlink(CPlayer* player);

    // Under the lock: the first and next record of a walk, null at the end.
    CPlayer* First() const { return Next(&m_sentinel); }
    CPlayer* Next(const CPlayer* player) const;
    CPlayer* Find(DPNID id) const;
    bool Contains(const CPlayer* player) const;
    void ForEach(const std::function<void(CPlayer&)>& visit) const;

    // Read without the lock.
    int PlayerCount() const { return m_playerCount.load(); }

  private:
    mutable CPlayer m_sentinel;
    std::recursive_mutex m_lock;
    std::atomic<int> m_playerCount{0};
};
