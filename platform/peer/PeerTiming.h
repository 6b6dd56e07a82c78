#pragma once

// How long the session waits for what, and how much it holds. Liveness is judged by the time since anything
// was last heard on a link: the game sends many times a second, and every player also says whom it hears ten
// times a second, so a silence means the link is cut or the other end is gone.

#include <chrono>
#include <cstdint>
#include <enet/enet.h>

namespace peertiming {

using namespace std::chrono_literals;

// A link silent this long counts as lost. Above the two seconds a short cut may last, plus a
// quarter second of delay and the jitter and loss of a poor link.
inline constexpr auto kQuiet = 2400ms;
// How often a player tells the others whom it hears.
inline constexpr auto kHeardInterval = 100ms;
// Players that fall silent within this window are judged together, so that a host cut off from
// everybody sees that at once instead of removing them one by one.
inline constexpr auto kLostGrace = 300ms;
// A player that lost its host waits this long for the others' word before it judges its side.
inline constexpr auto kElectGrace = 1000ms;
// How long the elected player may take to announce itself before the side looks again.
inline constexpr auto kMigrateWait = 1500ms;
// A side that has not settled on a host by then is lost.
inline constexpr auto kElectGiveUp = 8s;
// A joiner gives up on a host whose connection has not come up by then.
inline constexpr auto kConnectWait = 6s;
// A joiner waits this long for direct connections before it lets the host carry the rest.
inline constexpr auto kDirectWait = 3s;
// Datagrams a player sends to open its home router to a joiner's connection.
inline constexpr auto kOpeningInterval = 100ms;
inline constexpr int kOpenings = 30;

// ENet gives up on a link only long after the session has judged it, so that a link that comes
// back after a long cut carries on instead of being torn down under the players.
inline constexpr enet_uint32 kEnetTimeoutLimit = 32;
inline constexpr enet_uint32 kEnetTimeoutMinimumMs = 15000;
inline constexpr enet_uint32 kEnetTimeoutMaximumMs = 30000;
inline constexpr enet_uint32 kPingIntervalMs = 250;

inline constexpr enet_uint32 kLeaveCode = 0x5645414C;   // disconnect data of an orderly leave
inline constexpr enet_uint32 kRemovedCode = 0x564D4552; // disconnect data: you are not in my session

// Joining and the connections a session holds.
// A join is timed from its request; joins run side by side, so one that stalls holds nobody up.
inline constexpr auto kJoinTimeout = std::chrono::seconds(10);
inline constexpr std::size_t kMaxJoinsAtOnce = 32;
// A connection that has said nothing of use by then is dropped, so that bare connections cannot
// hold the slots; and one address may hold only a few unfinished connections at a time.
inline constexpr auto kUnverifiedLife = std::chrono::seconds(2);
inline constexpr std::size_t kMaxUnfinishedPerAddress = 4;
inline constexpr int kHousekeepingMs = 10;
inline constexpr int kTimerStepMs = 5;
inline constexpr std::size_t kMaxEarlyMessages = 1024;
inline constexpr std::size_t kPeerSlots = 64;
inline constexpr std::size_t kChannels = 2; // 0 reliable and ordered, 1 unreliable
inline constexpr std::uint16_t kBindSpan = 256;

} // namespace peertiming
