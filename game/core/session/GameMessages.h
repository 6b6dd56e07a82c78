#pragma once

#include "core/players/Player.h"
#include "core/shell/GameSettings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The messages between the peers of a game: packed little-endian records that begin with a u16 type.
// They are built and read field by field; a received message is outside input and is checked here,
// field by field, before anyone acts on it.

inline constexpr std::uint16_t GM_RESUME = 0x8001;
inline constexpr std::uint16_t GM_TEXT = 0x8002;
inline constexpr std::uint16_t GM_HELLO = 0x8003;
inline constexpr std::uint16_t GM_WELCOME = 0x8004;
inline constexpr std::uint16_t GM_ANNOUNCE = 0x8005;
inline constexpr std::uint16_t GM_STATE_REPLY = 0x8006;
inline constexpr std::uint16_t GM_POSITION = 0x8007;
inline constexpr std::uint16_t GM_STATE = 0x8008;
inline constexpr std::uint16_t GM_MISSILE = 0x8009;
inline constexpr std::uint16_t GM_MISSILE_GONE = 0x800A;
inline constexpr std::uint16_t GM_HIT = 0x800B;
inline constexpr std::uint16_t GM_PLAY_SOUND = 0x800C;
inline constexpr std::uint16_t GM_STOP_SOUND = 0x800D;
inline constexpr std::uint16_t GM_GAME_OVER = 0x800E;
inline constexpr std::uint16_t GM_NEXT_GAME = 0x800F;
inline constexpr std::uint16_t GM_NEW_GAME = 0x8010;
inline constexpr std::uint16_t GM_SCORE = 0x8012;
inline constexpr std::uint16_t GM_WAITING = 0x8013;
inline constexpr std::uint16_t GM_FIRST = GM_RESUME;
inline constexpr std::uint16_t GM_LAST = GM_WAITING;

// Send flags of the peer layer the messages go out with.
inline constexpr std::uint32_t kSendGuaranteed = 0x08;
inline constexpr std::uint32_t kSendNoLoopback = 0x20;
inline constexpr std::uint32_t kSendPriorityHigh = 0x80;

inline constexpr int kSoundCount = 7;            // sound indices 0..6
inline constexpr std::size_t kLevelNameSize = 260; // a level name with its zero byte

// What each type is on the wire. Text messages are `size` + n + 1 bytes: their fixed part, then
// the text and its zero byte.
struct GameMessageLayout {
    std::uint16_t type;
    const char* name;
    std::size_t size; // the whole message, or its fixed part before the text
    bool hasText;
    std::uint32_t sendFlags;
};
// The layout of a type 0x8001..0x8013 other than 0x8011; null for any other.
const GameMessageLayout* FindGameMessageLayout(std::uint16_t type);

// Messages only the session's host may send, and the one only this peer posts to itself.
bool IsHostOnlyMessage(std::uint16_t type);
bool IsLocalOnlyMessage(std::uint16_t type);
// Messages the main window handles (the rest are applied where they arrive).
bool IsQueuedMessage(std::uint16_t type);

struct GmResume {
    std::uint32_t gameOverState = 0;
    bool operator==(const GmResume&) const = default;
};
struct GmText {
    COLORREF colour = 0;
    std::uint32_t beep = 0;
    std::string text;
    bool operator==(const GmText&) const = default;
};
struct GmWelcome {
    float elapsed = 0.0f;
    std::uint32_t gameOverState = 0;
    std::int32_t slot = -1;
    std::uint32_t levelStamp = 0;
    GameSettings settings{};
    std::string levelName;
    bool operator==(const GmWelcome&) const = default;
};
// GM_ANNOUNCE; GM_STATE_REPLY begins with the same fields at the same offsets.
struct GmAnnounce {
    std::int32_t slot = -1;
    std::uint32_t damage = 0;
    CSlotCounters kills;
    CSlotCounters deaths;
    bool operator==(const GmAnnounce&) const = default;
};
struct GmStateReply {
    GmAnnounce player;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t direction = 0;
    std::uint32_t trackFrame = 0;
    std::uint32_t stateFlags = 0;
    std::uint32_t visible = 0;
    std::uint32_t reloading = 0;
    bool operator==(const GmStateReply&) const = default;
};
struct GmPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t direction = 0;
    std::uint32_t trackFrame = 0;
    bool operator==(const GmPosition&) const = default;
};
struct GmState {
    std::uint32_t stateFlags = 0;
    std::uint32_t visible = 0;
    std::uint32_t reloading = 0;
    std::uint32_t redrawPanel = 0;
    bool operator==(const GmState&) const = default;
};
struct GmMissile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t direction = 0;
    std::uint32_t stepPhase = 0;
    std::int32_t ownerSlot = -1;
    std::uint32_t id = 0;
    bool operator==(const GmMissile&) const = default;
};
struct GmMissileGone {
    std::int32_t ownerSlot = -1;
    std::uint32_t id = 0;
    bool operator==(const GmMissileGone&) const = default;
};
struct GmHit {
    DPNID target = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GmHit&) const = default;
};
struct GmPlaySound {
    std::uint32_t sound = 0;
    std::int32_t volume = 0;  // hundredths of a decibel
    std::uint32_t playFlags = 0;
    std::int32_t buffer = -1; // -1: any free buffer
    bool operator==(const GmPlaySound&) const = default;
};
struct GmStopSound {
    std::uint32_t sound = 0;
    std::int32_t buffer = -1; // negative: every buffer of the sound
    bool operator==(const GmStopSound&) const = default;
};
// GM_NEXT_GAME and GM_NEW_GAME. The spawn point means something in GM_NEW_GAME only.
struct GmNewGame {
    std::uint32_t levelStamp = 0;
    GameSettings settings{};
    std::int32_t spawnPoint = 0;
    std::string levelName;
    bool operator==(const GmNewGame&) const = default;
};
struct GmScore {
    std::uint32_t damage = 0;
    CSlotCounters kills;
    CSlotCounters deaths;
    bool operator==(const GmScore&) const = default;
};
struct GmWaiting {
    std::uint32_t waiting = 0;
    bool operator==(const GmWaiting&) const = default;
};

using GameMessageBody = std::variant<std::monostate, GmResume, GmText, GmWelcome, GmAnnounce, GmStateReply,
                                     GmPosition, GmState, GmMissile, GmMissileGone, GmHit, GmPlaySound,
                                     GmStopSound, GmNewGame, GmScore, GmWaiting>;

// A received message, checked. GM_HELLO and GM_GAME_OVER have no body (monostate).
struct ParsedGameMessage {
    std::uint16_t type = 0;
    GameMessageBody body;
};

enum class GameMessageStatus {
    Ok,
    TooShort,    // shorter than its type needs, a text longer than the message, or under 2 bytes
    UnknownType, // outside 0x8001..0x8013, or the unused 0x8011
    BadField,    // a field outside its range (slot, direction, frame, phase, sound, spawn, level name)
};

// Reads and checks a received message. Rules in GM_WELCOME, GM_NEXT_GAME and GM_NEW_GAME come back
// brought into the Options dialog's ranges. Bytes after a complete message are ignored.
GameMessageStatus ParseGameMessage(std::span<const std::uint8_t> bytes, ParsedGameMessage& out);

// A spawn point of a GM_NEW_GAME that names one of the loaded level's drop zones.
bool IsSpawnPointOf(std::int32_t spawnPoint, int dropZoneCount);

// The builders. Texts end at their first zero byte; a level name must be a plain file name below
// 260 bytes, or the builder returns an empty buffer.
std::vector<std::uint8_t> BuildResume(std::uint32_t gameOverState);
std::vector<std::uint8_t> BuildTextMessage(const char* text, COLORREF colour, std::uint32_t beep);
std::vector<std::uint8_t> BuildHello();
std::vector<std::uint8_t> BuildWelcome(const GmWelcome& m);
std::vector<std::uint8_t> BuildAnnounce(const GmAnnounce& m);
std::vector<std::uint8_t> BuildStateReply(const GmStateReply& m);
std::vector<std::uint8_t> BuildPosition(const GmPosition& m);
std::vector<std::uint8_t> BuildState(const GmState& m);
std::vector<std::uint8_t> BuildMissile(const GmMissile& m);
std::vector<std::uint8_t> BuildMissileGone(const GmMissileGone& m);
std::vector<std::uint8_t> BuildHit(const GmHit& m);
std::vector<std::uint8_t> BuildPlaySound(const GmPlaySound& m);
std::vector<std::uint8_t> BuildStopSound(const GmStopSound& m);
std::vector<std::uint8_t> BuildGameOver();
std::vector<std::uint8_t> BuildNextGame(const GmNewGame& m);
std::vector<std::uint8_t> BuildNewGame(const GmNewGame& m);
std::vector<std::uint8_t> BuildScore(const GmScore& m);
std::vector<std::uint8_t> BuildWaiting(std::uint32_t waiting);
