#include "core/session/GameMessages.h"

#include "core/base/ByteIO.h"
#include "core/level/LevelFile.h"
#include "core/shell/GamePaths.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

constexpr std::uint32_t kAllPlayersGuaranteed = kSendGuaranteed;
constexpr std::uint32_t kJoinFlags = kSendPriorityHigh | kSendNoLoopback | kSendGuaranteed; // 0xA8

constexpr GameMessageLayout kLayouts[] = {
    {GM_RESUME, "GM_RESUME", 6, false, kAllPlayersGuaranteed},
    {GM_TEXT, "GM_TEXT", 14, true, kSendGuaranteed}, // a typed line must not be lost
    {GM_HELLO, "GM_HELLO", 2, false, kJoinFlags},
    {GM_WELCOME, "GM_WELCOME", 86, true, kSendPriorityHigh | kSendGuaranteed},
    {GM_ANNOUNCE, "GM_ANNOUNCE", 90, false, kJoinFlags},
    {GM_STATE_REPLY, "GM_STATE_REPLY", 118, false, kJoinFlags},
    {GM_POSITION, "GM_POSITION", 18, false, kSendNoLoopback},
    {GM_STATE, "GM_STATE", 18, false, kSendNoLoopback},
    {GM_MISSILE, "GM_MISSILE", 26, false, kSendNoLoopback | kSendGuaranteed},
    {GM_MISSILE_GONE, "GM_MISSILE_GONE", 10, false, kSendNoLoopback | kSendGuaranteed},
    {GM_HIT, "GM_HIT", 14, false, kSendGuaranteed},
    {GM_PLAY_SOUND, "GM_PLAY_SOUND", 18, false, kSendNoLoopback},
    {GM_STOP_SOUND, "GM_STOP_SOUND", 10, false, kSendNoLoopback},
    {GM_GAME_OVER, "GM_GAME_OVER", 2, false, kSendGuaranteed},
    {GM_NEXT_GAME, "GM_NEXT_GAME", 78, true, 0x00},
    {GM_NEW_GAME, "GM_NEW_GAME", 78, true, kSendPriorityHigh | kSendGuaranteed},
    {GM_SCORE, "GM_SCORE", 86, false, kSendPriorityHigh | kSendGuaranteed},
    {GM_WAITING, "GM_WAITING", 6, false, kJoinFlags},
};

// Reads the fields of a message in order; the first field that does not fit makes it short.
class FieldReader
{
  public:
    explicit FieldReader(CByteReader& in) : m_in(in) {}
    bool Ok() const { return m_in.Ok(); }

    void operator()(std::uint32_t& v) { m_in.U32(v); }
    void operator()(std::int32_t& v) { m_in.I32(v); }
    void operator()(float& v) { m_in.F32(v); }
    void operator()(GameSettings& v) { ReadGameSettings(m_in, v); }
    void operator()(CSlotCounters& v) { v.Read(m_in); }
    // u32 n, then n + 1 bytes; n + 1 is compared without overflow, and the text always ends at its
    // first zero byte within n, whatever byte stands at n.
    void Text(std::string& v)
    {
        std::uint32_t n = 0;
        std::span<const std::uint8_t> bytes;
        if (!m_in.U32(n) || n >= m_in.Remaining()) {
            m_in.Skip(m_in.Remaining() + 1); // fails the reader
            return;
        }
        m_in.Bytes(std::size_t{n} + 1, bytes);
        auto end = std::find(bytes.begin(), bytes.begin() + n, std::uint8_t{0});
        v.assign(bytes.begin(), end);
        m_length = n;
    }
    std::uint32_t TextLength() const { return m_length; }

  private:
    CByteReader& m_in;
    std::uint32_t m_length = 0;
};

class FieldWriter
{
  public:
    explicit FieldWriter(CByteWriter& out) : m_out(out) {}
    void operator()(std::uint32_t v) { m_out.U32(v); }
    void operator()(std::int32_t v) { m_out.I32(v); }
    void operator()(float v) { m_out.F32(v); }
    void operator()(const GameSettings& v) { WriteGameSettings(m_out, v); }
    void operator()(const CSlotCounters& v) { v.Write(m_out); }
    void Text(const std::string& v)
    {
        std::size_t n = strnlen(v.c_str(), v.size());
        m_out.U32(static_cast<std::uint32_t>(n));
        m_out.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(v.data()), n));
        m_out.U8(0);
    }

  private:
    CByteWriter& m_out;
};

// One list of fields per record serves reading and writing.
template <class IO, class M> void Walk(IO&, M&) {}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmResume>
void Walk(IO& io, M& m)
{
    io(m.gameOverState);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmText>
void Walk(IO& io, M& m)
{
    io(m.colour);
    io(m.beep);
    io.Text(m.text);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmWelcome>
void Walk(IO& io, M& m)
{
    io(m.elapsed);
    io(m.gameOverState);
    io(m.slot);
    io(m.levelStamp);
    io(m.settings);
    io.Text(m.levelName);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmAnnounce>
void Walk(IO& io, M& m)
{
    io(m.slot);
    io(m.damage);
    io(m.kills);
    io(m.deaths);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmStateReply>
void Walk(IO& io, M& m)
{
    Walk(io, m.player);
    io(m.x);
    io(m.y);
    io(m.direction);
    io(m.trackFrame);
    io(m.stateFlags);
    io(m.visible);
    io(m.reloading);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmPosition>
void Walk(IO& io, M& m)
{
    io(m.x);
    io(m.y);
    io(m.direction);
    io(m.trackFrame);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmState>
void Walk(IO& io, M& m)
{
    io(m.stateFlags);
    io(m.visible);
    io(m.reloading);
    io(m.redrawPanel);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmMissile>
void Walk(IO& io, M& m)
{
    io(m.x);
    io(m.y);
    io(m.direction);
    io(m.stepPhase);
    io(m.ownerSlot);
    io(m.id);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmMissileGone>
void Walk(IO& io, M& m)
{
    io(m.ownerSlot);
    io(m.id);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmHit>
void Walk(IO& io, M& m)
{
    io(m.target);
    io(m.x);
    io(m.y);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmPlaySound>
void Walk(IO& io, M& m)
{
    io(m.sound);
    io(m.volume);
    io(m.playFlags);
    io(m.buffer);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmStopSound>
void Walk(IO& io, M& m)
{
    io(m.sound);
    io(m.buffer);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmNewGame>
void Walk(IO& io, M& m)
{
    io(m.levelStamp);
    io(m.settings);
    io(m.spawnPoint);
    io.Text(m.levelName);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmScore>
void Walk(IO& io, M& m)
{
    io(m.damage);
    io(m.kills);
    io(m.deaths);
}
template <class IO, class M>
requires std::is_same_v<std::remove_const_t<M>, GmWaiting>
void Walk(IO& io, M& m)
{
    io(m.waiting);
}

template <class M> std::vector<std::uint8_t> Build(std::uint16_t type, const M& m)
{
    CByteWriter out;
    out.U16(type);
    FieldWriter writer(out);
    Walk(writer, m);
    return out.Take();
}

bool IsSlot(std::int32_t slot)
{
    return slot >= -1 && slot < kColourSlots;
}
bool IsDirection(std::uint32_t direction)
{
    return direction < kDirectionCount;
}
bool IsLevelName(const std::string& name)
{
    return name.size() < kLevelNameSize && IsPlainFileName(name);
}

// The fields of a received message that index tables or name files.
bool IsValid(std::uint16_t, const std::monostate&)
{
    return true;
}
bool IsValid(std::uint16_t, const GmResume&)
{
    return true;
}
bool IsValid(std::uint16_t, const GmText&)
{
    return true;
}
bool IsValid(std::uint16_t, const GmWelcome& m)
{
    return IsSlot(m.slot) && IsLevelName(m.levelName);
}
bool IsValid(std::uint16_t, const GmAnnounce& m)
{
    return IsSlot(m.slot);
}
bool IsValid(std::uint16_t type, const GmStateReply& m)
{
    return IsValid(type, m.player) && IsDirection(m.direction) && m.trackFrame <= 1;
}
bool IsValid(std::uint16_t, const GmPosition& m)
{
    return IsDirection(m.direction) && m.trackFrame <= 1;
}
bool IsValid(std::uint16_t, const GmState&)
{
    return true;
}
bool IsValid(std::uint16_t, const GmMissile& m)
{
    return IsDirection(m.direction) && m.stepPhase <= 3 && IsSlot(m.ownerSlot);
}
bool IsValid(std::uint16_t, const GmMissileGone& m)
{
    return IsSlot(m.ownerSlot);
}
bool IsValid(std::uint16_t, const GmHit&)
{
    return true;
}
bool IsValid(std::uint16_t, const GmPlaySound& m)
{
    return m.sound < kSoundCount;
}
bool IsValid(std::uint16_t, const GmStopSound& m)
{
    return m.sound < kSoundCount;
}
bool IsValid(std::uint16_t type, const GmNewGame& m)
{
    // GM_NEXT_GAME leaves the spawn point unfilled.
    return IsLevelName(m.levelName) &&
           (type != GM_NEW_GAME || IsSpawnPointOf(m.spawnPoint, kLevelMaxPlayers));
}
bool IsValid(std::uint16_t, const GmScore&)
{
    return true;
}
bool IsValid(std::uint16_t, const GmWaiting&)
{
    return true;
}

GameMessageBody EmptyBody(std::uint16_t type)
{
    switch (type) {
    case GM_RESUME:
        return GmResume{};
    case GM_TEXT:
        return GmText{};
    case GM_WELCOME:
        return GmWelcome{};
    case GM_ANNOUNCE:
        return GmAnnounce{};
    case GM_STATE_REPLY:
        return GmStateReply{};
    case GM_POSITION:
        return GmPosition{};
    case GM_STATE:
        return GmState{};
    case GM_MISSILE:
        return GmMissile{};
    case GM_MISSILE_GONE:
        return GmMissileGone{};
    case GM_HIT:
        return GmHit{};
    case GM_PLAY_SOUND:
        return GmPlaySound{};
    case GM_STOP_SOUND:
        return GmStopSound{};
    case GM_NEXT_GAME:
    case GM_NEW_GAME:
        return GmNewGame{};
    case GM_SCORE:
        return GmScore{};
    case GM_WAITING:
        return GmWaiting{};
    default:
        return std::monostate{};
    }
}

void ClampRules(GameMessageBody& body)
{
    if (auto* welcome = std::get_if<GmWelcome>(&body))
        welcome->settings = ClampGameSettings(welcome->settings);
    if (auto* game = std::get_if<GmNewGame>(&body))
        game->settings = ClampGameSettings(game->settings);
}

} // namespace

const GameMessageLayout* FindGameMessageLayout(std::uint16_t type)
{
    for (const GameMessageLayout& layout : kLayouts)
        if (layout.type == type)
            return &layout;
    return nullptr;
}

bool IsHostOnlyMessage(std::uint16_t type)
{
    return type == GM_WELCOME || type == GM_NEW_GAME || type == GM_GAME_OVER || type == GM_RESUME;
}

bool IsLocalOnlyMessage(std::uint16_t type)
{
    return type == GM_NEXT_GAME;
}

bool IsQueuedMessage(std::uint16_t type)
{
    switch (type) {
    case GM_TEXT:
    case GM_HELLO:
    case GM_WELCOME:
    case GM_ANNOUNCE:
    case GM_STATE_REPLY:
    case GM_HIT:
    case GM_GAME_OVER:
    case GM_NEXT_GAME:
    case GM_NEW_GAME:
        return true;
    default:
        return false;
    }
}

bool IsSpawnPointOf(std::int32_t spawnPoint, int dropZoneCount)
{
    return spawnPoint >= 0 && spawnPoint < dropZoneCount;
}

GameMessageStatus ParseGameMessage(std::span<const std::uint8_t> bytes, ParsedGameMessage& out)
{
    out = ParsedGameMessage{};
    CByteReader in(bytes);
    std::uint16_t type = 0;
    if (!in.U16(type))
        return GameMessageStatus::TooShort;
    const GameMessageLayout* layout = FindGameMessageLayout(type);
    if (!layout)
        return GameMessageStatus::UnknownType;
    GameMessageBody body = EmptyBody(type);
    FieldReader reader(in);
    std::visit([&](auto& m) { Walk(reader, m); }, body);
    if (!reader.Ok())
        return GameMessageStatus::TooShort;
    if (!std::visit([&](const auto& m) { return IsValid(type, m); }, body))
        return GameMessageStatus::BadField;
    ClampRules(body);
    out.type = type;
    out.body = std::move(body);
    return GameMessageStatus::Ok;
}

std::vector<std::uint8_t> BuildResume(std::uint32_t gameOverState)
{
    return Build(GM_RESUME, GmResume{gameOverState});
}

std::vector<std::uint8_t> BuildTextMessage(const char* text, COLORREF colour, std::uint32_t beep)
{
    return Build(GM_TEXT, GmText{colour, beep, text ? text : ""});
}

std::vector<std::uint8_t> BuildHello()
{
    return Build(GM_HELLO, std::monostate{});
}

std::vector<std::uint8_t> BuildWelcome(const GmWelcome& m)
{
    return IsLevelName(m.levelName) ? Build(GM_WELCOME, m) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> BuildAnnounce(const GmAnnounce& m)
{
    return Build(GM_ANNOUNCE, m);
}
std::vector<std::uint8_t> BuildStateReply(const GmStateReply& m)
{
    return Build(GM_STATE_REPLY, m);
}
std::vector<std::uint8_t> BuildPosition(const GmPosition& m)
{
    return Build(GM_POSITION, m);
}
std::vector<std::uint8_t> BuildState(const GmState& m)
{
    return Build(GM_STATE, m);
}
std::vector<std::uint8_t> BuildMissile(const GmMissile& m)
{
    return Build(GM_MISSILE, m);
}
std::vector<std::uint8_t> BuildMissileGone(const GmMissileGone& m)
{
    return Build(GM_MISSILE_GONE, m);
}
std::vector<std::uint8_t> BuildHit(const GmHit& m)
{
    return Build(GM_HIT, m);
}
std::vector<std::uint8_t> BuildPlaySound(const GmPlaySound& m)
{
    return Build(GM_PLAY_SOUND, m);
}
std::vector<std::uint8_t> BuildStopSound(const GmStopSound& m)
{
    return Build(GM_STOP_SOUND, m);
}
std::vector<std::uint8_t> BuildGameOver()
{
    return Build(GM_GAME_OVER, std::monostate{});
}

std::vector<std::uint8_t> BuildNextGame(const GmNewGame& m)
{
    return IsLevelName(m.levelName) ? Build(GM_NEXT_GAME, m) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> BuildNewGame(const GmNewGame& m)
{
    return IsLevelName(m.levelName) ? Build(GM_NEW_GAME, m) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> BuildScore(const GmScore& m)
{
    return Build(GM_SCORE, m);
}
std::vector<std::uint8_t> BuildWaiting(std::uint32_t waiting)
{
    return Build(GM_WAITING, GmWaiting{waiting});
}
