#pragma once

#include "core/players/Player.h"
#include "core/shell/GameSettings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The messages between the peers of a game: packed little-endian records that begin with a u16 type.
// Each is one row of the table below, from which it is built, read and checked field by field, and
// from which the session takes who may send it and where it is handled. A received message is
// outside input and is checked here, field by field, before anyone acts on it.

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

// Send flags of the peer layer the messages go out with.
inline constexpr std::uint32_t kSendGuaranteed = 0x08;
inline constexpr std::uint32_t kSendNoLoopback = 0x20;
inline constexpr std::uint32_t kSendPriorityHigh = 0x80;

inline constexpr int kSoundCount = 7;              // sound indices 0..6
inline constexpr std::size_t kLevelNameSize = 260; // a level name with its zero byte

struct GmResume
{
    std::uint32_t gameOverState = 0;
    bool operator==(const GmResume&) const = default;
};
struct GmText
{
    COLORREF colour = 0;
    std::uint32_t beep = 0;
    std::string text;
    bool operator==(const GmText&) const = default;
};
struct GmWelcome
{
    float elapsed = 0.0f;
    std::uint32_t gameOverState = 0;
    std::int32_t slot = -1;
    std::uint32_t levelStamp = 0;
    GameSettings settings{};
    std::string levelName;
    bool operator==(const GmWelcome&) const = default;
};
// GM_ANNOUNCE; GM_STATE_REPLY begins with the same fields at the same offsets.
struct GmAnnounce
{
    std::int32_t slot = -1;
    std::uint32_t damage = 0;
    CSlotCounters kills;
    CSlotCounters deaths;
    bool operator==(const GmAnnounce&) const = default;
};
struct GmStateReply
{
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
struct GmPosition
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t direction = 0;
    std::uint32_t trackFrame = 0;
    bool operator==(const GmPosition&) const = default;
};
struct GmState
{
    std::uint32_t stateFlags = 0;
    std::uint32_t visible = 0;
    std::uint32_t reloading = 0;
    std::uint32_t redrawPanel = 0;
    bool operator==(const GmState&) const = default;
};
struct GmMissile
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t direction = 0;
    std::uint32_t stepPhase = 0;
    std::int32_t ownerSlot = -1;
    std::uint32_t id = 0;
    bool operator==(const GmMissile&) const = default;
};
struct GmMissileGone
{
    std::int32_t ownerSlot = -1;
    std::uint32_t id = 0;
    bool operator==(const GmMissileGone&) const = default;
};
struct GmHit
{
    DPNID target = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GmHit&) const = default;
};
struct GmPlaySound
{
    std::uint32_t sound = 0;
    std::int32_t volume = 0; // hundredths of a decibel
    std::uint32_t playFlags = 0;
    std::int32_t buffer = -1; // -1: any free buffer
    bool operator==(const GmPlaySound&) const = default;
};
struct GmStopSound
{
    std::uint32_t sound = 0;
    std::int32_t buffer = -1; // negative: every buffer of the sound
    bool operator==(const GmStopSound&) const = default;
};
// GM_NEXT_GAME and GM_NEW_GAME. The spawn point means something in GM_NEW_GAME only.
struct GmNewGame
{
    std::uint32_t levelStamp = 0;
    GameSettings settings{};
    std::int32_t spawnPoint = 0;
    std::string levelName;
    bool operator==(const GmNewGame&) const = default;
};
struct GmScore
{
    std::uint32_t damage = 0;
    CSlotCounters kills;
    CSlotCounters deaths;
    bool operator==(const GmScore&) const = default;
};
struct GmWaiting
{
    std::uint32_t waiting = 0;
    bool operator==(const GmWaiting&) const = default;
};

// Who may send a message and where it is handled.
enum GameMessageRule : std::uint32_t {
    kAnySender = 0,
    kHostOnly = 0x1,  // only the session's host sends it
    kLocalOnly = 0x2, // only this peer posts it, to itself
    kQueued = 0x4,    // the main window handles it; the others are applied where they arrive
    kWakesIdle = 0x8, // it changes what the idle pass is waiting for
};

// The parts of a row. A row's fields stand in their order on the wire: a plain member is taken
// whatever its value (a std::string member is a text: u32 n, then n bytes and a zero byte); the
// others say what a receiver takes.
namespace gamemessage {

// The ranges in which a receiver takes the fields that index tables or name files.
bool IsSlot(std::int32_t slot); // a colour slot, or -1 for none
bool IsDirection(std::uint32_t direction);
bool IsTrackFrame(std::uint32_t frame);
bool IsStepPhase(std::uint32_t phase);
bool IsSound(std::uint32_t sound);
bool IsSpawnPoint(std::int32_t spawnPoint); // a drop zone that a level may have
bool IsLevelName(const std::string& name);  // a plain file name below 260 bytes

template <class Body, class T> struct RangedField
{
    T Body::*member;
    bool (*inRange)(T);
};
// A level name: a message whose name is not a plain file name is neither taken nor built.
template <class Body> struct LevelNameField
{
    std::string Body::*member;
};
// The fields of a record held inside this one.
template <class Body, class Part, class Fields> struct PartField
{
    Part Body::*member;
    Fields fields;
};

template <class Body, class T> constexpr RangedField<Body, T> InRange(T Body::*member, bool (*inRange)(T))
{
    return {member, inRange};
}
template <class Body> constexpr LevelNameField<Body> LevelName(std::string Body::*member)
{
    return {member};
}
template <class Body, class Part, class Fields>
constexpr PartField<Body, Part, Fields> Within(Part Body::*member, Fields fields)
{
    return {member, fields};
}

template <class Body, class... Fields> struct Row
{
    using BodyType = Body;
    std::uint16_t type;
    const char* name;
    std::size_t size; // the whole message, or its fixed part before the text
    std::uint32_t sendFlags;
    std::uint32_t rules;
    std::tuple<Fields...> fields;
};
template <class Body, class... Fields>
constexpr Row<Body, Fields...> Message(std::uint16_t type, const char* name, std::size_t size,
                                       std::uint32_t sendFlags, std::uint32_t rules,
                                       std::tuple<Fields...> fields = {})
{
    return {type, name, size, sendFlags, rules, fields};
}

using std::tuple;

inline constexpr std::uint32_t kJoinFlags = kSendPriorityHigh | kSendNoLoopback | kSendGuaranteed; // 0xA8

// GM_STATE_REPLY begins with the fields of GM_ANNOUNCE, at the same offsets.
inline constexpr tuple kAnnounceFields{InRange(&GmAnnounce::slot, IsSlot), &GmAnnounce::damage,
                                       &GmAnnounce::kills, &GmAnnounce::deaths};

// Every game message: its type, name, size, send flags, rules and fields. A text comes last; its
// message is `size` + n + 1 bytes.
inline constexpr tuple kTable{
    Message<GmResume>(GM_RESUME, "GM_RESUME", 6, kSendGuaranteed, kHostOnly | kWakesIdle,
                      tuple{&GmResume::gameOverState}),
    // A typed line must not be lost; it comes back to its sender.
    Message<GmText>(GM_TEXT, "GM_TEXT", 14, kSendGuaranteed, kQueued,
                    tuple{&GmText::colour, &GmText::beep, &GmText::text}),
    Message<std::monostate>(GM_HELLO, "GM_HELLO", 2, kJoinFlags, kQueued),
    Message<GmWelcome>(GM_WELCOME, "GM_WELCOME", 86, kSendPriorityHigh | kSendGuaranteed, kHostOnly | kQueued,
                       tuple{&GmWelcome::elapsed, &GmWelcome::gameOverState,
                             InRange(&GmWelcome::slot, IsSlot), &GmWelcome::levelStamp, &GmWelcome::settings,
                             LevelName(&GmWelcome::levelName)}),
    Message<GmAnnounce>(GM_ANNOUNCE, "GM_ANNOUNCE", 90, kJoinFlags, kQueued, kAnnounceFields),
    Message<GmStateReply>(GM_STATE_REPLY, "GM_STATE_REPLY", 118, kJoinFlags, kQueued,
                          tuple{Within(&GmStateReply::player, kAnnounceFields), &GmStateReply::x,
                                &GmStateReply::y, InRange(&GmStateReply::direction, IsDirection),
                                InRange(&GmStateReply::trackFrame, IsTrackFrame), &GmStateReply::stateFlags,
                                &GmStateReply::visible, &GmStateReply::reloading}),
    Message<GmPosition>(GM_POSITION, "GM_POSITION", 18, kSendNoLoopback, kAnySender,
                        tuple{&GmPosition::x, &GmPosition::y, InRange(&GmPosition::direction, IsDirection),
                              InRange(&GmPosition::trackFrame, IsTrackFrame)}),
    Message<GmState>(
        GM_STATE, "GM_STATE", 18, kSendNoLoopback, kAnySender,
        tuple{&GmState::stateFlags, &GmState::visible, &GmState::reloading, &GmState::redrawPanel}),
    Message<GmMissile>(GM_MISSILE, "GM_MISSILE", 26, kSendNoLoopback | kSendGuaranteed, kWakesIdle,
                       tuple{&GmMissile::x, &GmMissile::y, InRange(&GmMissile::direction, IsDirection),
                             InRange(&GmMissile::stepPhase, IsStepPhase),
                             InRange(&GmMissile::ownerSlot, IsSlot), &GmMissile::id}),
    Message<GmMissileGone>(GM_MISSILE_GONE, "GM_MISSILE_GONE", 10, kSendNoLoopback | kSendGuaranteed,
                           kAnySender, tuple{InRange(&GmMissileGone::ownerSlot, IsSlot), &GmMissileGone::id}),
    Message<GmHit>(GM_HIT, "GM_HIT", 14, kSendGuaranteed, kQueued,
                   tuple{&GmHit::target, &GmHit::x, &GmHit::y}),
    Message<GmPlaySound>(GM_PLAY_SOUND, "GM_PLAY_SOUND", 18, kSendNoLoopback, kAnySender,
                         tuple{InRange(&GmPlaySound::sound, IsSound), &GmPlaySound::volume,
                               &GmPlaySound::playFlags, &GmPlaySound::buffer}),
    Message<GmStopSound>(GM_STOP_SOUND, "GM_STOP_SOUND", 10, kSendNoLoopback, kAnySender,
                         tuple{InRange(&GmStopSound::sound, IsSound), &GmStopSound::buffer}),
    Message<std::monostate>(GM_GAME_OVER, "GM_GAME_OVER", 2, kSendGuaranteed, kHostOnly | kQueued),
    // Posted to this peer's own window, never sent; its spawn point is left unfilled.
    Message<GmNewGame>(GM_NEXT_GAME, "GM_NEXT_GAME", 78, 0x00, kLocalOnly | kQueued,
                       tuple{&GmNewGame::levelStamp, &GmNewGame::settings, &GmNewGame::spawnPoint,
                             LevelName(&GmNewGame::levelName)}),
    Message<GmNewGame>(
        GM_NEW_GAME, "GM_NEW_GAME", 78, kSendPriorityHigh | kSendGuaranteed, kHostOnly | kQueued,
        tuple{&GmNewGame::levelStamp, &GmNewGame::settings, InRange(&GmNewGame::spawnPoint, IsSpawnPoint),
              LevelName(&GmNewGame::levelName)}),
    Message<GmScore>(GM_SCORE, "GM_SCORE", 86, kSendPriorityHigh | kSendGuaranteed, kWakesIdle,
                     tuple{&GmScore::damage, &GmScore::kills, &GmScore::deaths}),
    Message<GmWaiting>(GM_WAITING, "GM_WAITING", 6, kJoinFlags, kWakesIdle, tuple{&GmWaiting::waiting}),
};

// The bodies of the rows, each once, after std::monostate.
template <class Variant, class Body> struct WithBody;
template <class... Bodies, class Body> struct WithBody<std::variant<Bodies...>, Body>
{
    using type = std::conditional_t<(std::is_same_v<Bodies, Body> || ...), std::variant<Bodies...>,
                                    std::variant<Bodies..., Body>>;
};
template <class Variant, class Rows> struct BodiesOf
{
    using type = Variant;
};
template <class Variant, class First, class... Rest>
struct BodiesOf<Variant, std::tuple<First, Rest...>>
    : BodiesOf<typename WithBody<Variant, typename First::BodyType>::type, std::tuple<Rest...>>
{
};

using Table = std::remove_const_t<decltype(kTable)>;
inline constexpr std::size_t kRowCount = std::tuple_size_v<Table>;

template <std::uint16_t Type> consteval std::size_t RowIndex()
{
    return []<std::size_t... I>(std::index_sequence<I...>)
    {
        std::size_t index = sizeof...(I);
        static_cast<void>(((std::get<I>(kTable).type == Type ? (index = I, true) : false) || ...));
        return index;
    }
    (std::make_index_sequence<kRowCount>{});
}

} // namespace gamemessage

using GameMessageBody = gamemessage::BodiesOf<std::variant<std::monostate>, gamemessage::Table>::type;
// The body of the row of `Type`; a type without a row does not compile.
template <std::uint16_t Type>
using GameMessageBodyOf =
    typename std::tuple_element_t<gamemessage::RowIndex<Type>(), gamemessage::Table>::BodyType;

// What a row says of its message, for a type known only at run time.
struct GameMessageLayout
{
    std::uint16_t type;
    const char* name;
    std::size_t size; // the whole message, or its fixed part before the text
    bool hasText;
    std::uint32_t sendFlags;
    std::uint32_t rules;
};
// The layout of a type 0x8001..0x8013 other than 0x8011; null for any other.
const GameMessageLayout* FindGameMessageLayout(std::uint16_t type);
// The flags a message of `type` goes out with; 0 for a type without a row.
std::uint32_t GameMessageSendFlags(std::uint16_t type);
bool HasGameMessageRule(std::uint16_t type, GameMessageRule rule);

inline bool IsHostOnlyMessage(std::uint16_t type)
{
    return HasGameMessageRule(type, kHostOnly);
}
inline bool IsLocalOnlyMessage(std::uint16_t type)
{
    return HasGameMessageRule(type, kLocalOnly);
}
inline bool IsQueuedMessage(std::uint16_t type)
{
    return HasGameMessageRule(type, kQueued);
}

// A received message, checked. GM_HELLO and GM_GAME_OVER have no body (monostate).
struct ParsedGameMessage
{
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

// Builds a message of `type` from its body: the body its row has, or an empty buffer; empty too when
// it names a level that is not a plain file name below 260 bytes. Texts end at their first zero byte.
std::vector<std::uint8_t> BuildGameMessage(std::uint16_t type, const GameMessageBody& body);
template <std::uint16_t Type> std::vector<std::uint8_t> BuildGameMessage(const GameMessageBodyOf<Type>& body)
{
    return BuildGameMessage(Type, GameMessageBody(body));
}
template <std::uint16_t Type>
requires std::is_same_v<GameMessageBodyOf<Type>, std::monostate> std::vector<std::uint8_t> BuildGameMessage()
{
    return BuildGameMessage(Type, GameMessageBody());
}

// A GM_TEXT of a zero-terminated text (none: an empty line).
std::vector<std::uint8_t> BuildTextMessage(const char* text, COLORREF colour, std::uint32_t beep);
