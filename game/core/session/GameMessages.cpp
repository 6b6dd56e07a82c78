/*
 * Turns game messages into bytes and back, driven by the field lists in kTable instead of code
 * written for each message. VisitFields hands each field of a row to a visitor: FieldReader fills
 * a body, FieldWriter serialises one and FieldCheck tests the ranges. ParseGameMessage reads the
 * u16 type, finds the row through WithRow, then reads all the fields before checking them.
 * BuildGameMessage finds the row the same way but checks before it writes. The lookups by type at
 * the end use kLayouts, a flat copy of the same table made at compile time.
 */
#include "core/session/GameMessages.h"

#include "core/base/ByteIO.h"
#include "core/level/LevelFile.h"
#include "core/shell/GamePaths.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace gamemessage;

namespace {

// ---- The fields of a row, one by one ----

// A field's member and what a receiver requires of it: `op(value, inRange, levelName)`, where
// inRange is null when any value is taken.
template <class Body, class T, class Op>
void VisitField(Body& body, T std::remove_const_t<Body>::*member, Op& op)
{
    // The null literal selects the FieldCheck overload that does nothing, so a plain member passes
    // whatever its value.
    op(body.*member, nullptr, false);
}
template <class Body, class T, class Op>
void VisitField(Body& body, const RangedField<std::remove_const_t<Body>, T>& field, Op& op)
{
    op(body.*field.member, field.inRange, false);
}
template <class Body, class Op>
void VisitField(Body& body, const LevelNameField<std::remove_const_t<Body>>& field, Op& op)
{
    op(body.*field.member, &IsLevelName, true);
}
// Declared ahead because VisitFields and this overload call each other; VisitFields must see it to
// accept a part.
template <class Body, class Part, class Fields, class Op>
void VisitField(Body& body, const PartField<std::remove_const_t<Body>, Part, Fields>& field, Op& op);

// Calls `op` for every field of `body`, in their order on the wire.
template <class Body, class Fields, class Op> void VisitFields(Body& body, const Fields& fields, Op& op)
{
    // The comma fold runs left to right, so the order of the tuple is the order on the wire. An
    // empty tuple, as in GM_HELLO, visits nothing.
    std::apply([&](const auto&... field) { (VisitField(body, field, op), ...); }, fields);
}

template <class Body, class Part, class Fields, class Op>
void VisitField(Body& body, const PartField<std::remove_const_t<Body>, Part, Fields>& field, Op& op)
{
    // The part's fields are visited in place with no header or length of their own, which is why
    // GM_STATE_REPLY can begin with the bytes of a GM_ANNOUNCE body.
    VisitFields(body.*field.member, field.fields, op);
}

// What the fields take before any text, and whether one of them is a text.
struct FixedPart
{
    std::size_t size = 0;
    bool text = false;
};
constexpr FixedPart operator+(FixedPart a, FixedPart b)
{
    return {a.size + b.size, a.text || b.text};
}

template <class T> constexpr FixedPart FixedPartOf()
{
    if constexpr (std::is_same_v<T, GameSettings>)
        return {kGameSettingsWireSize};
    else if constexpr (std::is_same_v<T, CSlotCounters>)
        return {CSlotCounters::kWireSize};
    else if constexpr (std::is_same_v<T, std::string>)
        return {4, true}; // its length; the text itself follows the fixed part
    else {
        static_assert(sizeof(T) == 4 && std::is_arithmetic_v<T>, "a field the wire does not know");
        return {4};
    }
}
template <class Fields> constexpr FixedPart FixedPartOfFields(const Fields& fields);
template <class Body, class T> constexpr FixedPart FixedPartOf(T Body::*)
{
    return FixedPartOf<T>();
}
template <class Body, class T> constexpr FixedPart FixedPartOf(const RangedField<Body, T>&)
{
    return FixedPartOf<T>();
}
template <class Body> constexpr FixedPart FixedPartOf(const LevelNameField<Body>&)
{
    return FixedPartOf<std::string>();
}
template <class Body, class Part, class Fields>
constexpr FixedPart FixedPartOf(const PartField<Body, Part, Fields>& field)
{
    return FixedPartOfFields(field.fields);
}
template <class Fields> constexpr FixedPart FixedPartOfFields(const Fields& fields)
{
    // The empty FixedPart seeds the fold, so a row without fields gives 0 bytes. GM_TEXT gives 4 +
    // 4 + 4 = 12 with text set; the u16 type brings it to the 14 in its row.
    return std::apply([](const auto&... field) { return (FixedPart{} + ... + FixedPartOf(field)); }, fields);
}

// ---- Reading, writing and checking ----

// Reads the fields in order; the first one that does not fit makes the message short.
class FieldReader
{
  public:
    explicit FieldReader(CByteReader& in) : m_in(in) {}
    bool Ok() const { return m_in.Ok(); }

    // Range checks are ignored while reading; ParseRow runs FieldCheck over the finished body.
    template <class Check> void operator()(std::uint32_t& v, Check, bool) { m_in.U32(v); }
    template <class Check> void operator()(std::int32_t& v, Check, bool) { m_in.I32(v); }
    template <class Check> void operator()(float& v, Check, bool) { m_in.F32(v); }
    // Received rules come back brought into the Options dialog's ranges.
    template <class Check> void operator()(GameSettings& v, Check, bool)
    {
        if (ReadGameSettings(m_in, v))
            v = ClampGameSettings(v);
    }
    template <class Check> void operator()(CSlotCounters& v, Check, bool) { v.Read(m_in); }
    // u32 n, then n + 1 bytes; n + 1 is compared without overflow, and the text always ends at its
    // first zero byte within n, whatever byte stands at n.
    template <class Check> void operator()(std::string& v, Check, bool)
    {
        std::uint32_t n = 0;
        std::span<const std::uint8_t> bytes;
        // With 5 bytes left, n = 4 is taken and n = 5 is refused, since the zero byte needs room
        // too. Adding 1 to n = 0xFFFFFFFF in 32 bits would wrap to 0 and let it through.
        if (!m_in.U32(n) || n >= m_in.Remaining()) {
            m_in.Skip(m_in.Remaining() + 1); // fails the reader
            return;
        }
        m_in.Bytes(std::size_t{n} + 1, bytes);
        // For n = 5 and the bytes "ab", 0, "cd" the text is "ab"; with no zero among the n bytes,
        // all n are kept.
        auto end = std::find(bytes.begin(), bytes.begin() + n, std::uint8_t{0});
        v.assign(bytes.begin(), end);
    }

  private:
    CByteReader& m_in;
};

class FieldWriter
{
  public:
    explicit FieldWriter(CByteWriter& out) : m_out(out) {}
    template <class Check> void operator()(std::uint32_t v, Check, bool) { m_out.U32(v); }
    template <class Check> void operator()(std::int32_t v, Check, bool) { m_out.I32(v); }
    template <class Check> void operator()(float v, Check, bool) { m_out.F32(v); }
    template <class Check> void operator()(const GameSettings& v, Check, bool)
    {
        WriteGameSettings(m_out, v);
    }
    template <class Check> void operator()(const CSlotCounters& v, Check, bool) { v.Write(m_out); }
    template <class Check> void operator()(const std::string& v, Check, bool)
    {
        // Cuts at the first zero byte inside the string, so the length sent agrees with the text
        // FieldReader will return.
        std::size_t n = strnlen(v.c_str(), v.size());
        m_out.U32(static_cast<std::uint32_t>(n));
        m_out.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(v.data()), n));
        m_out.U8(0);
    }

  private:
    CByteWriter& m_out;
};

// Whether every field a receiver checks is in its range; or, for the builder, every level name.
struct FieldCheck
{
    bool levelNamesOnly = false;
    bool ok = true;
    template <class T> void operator()(const T&, std::nullptr_t, bool) {}
    template <class T, class Check> void operator()(const T& v, Check inRange, bool levelName)
    {
        // A builder tests level names alone, so a GM_NEW_GAME with a spawn point out of range is
        // built here yet refused by ParseRow. Once ok is false it stays false.
        if (levelName || !levelNamesOnly)
            ok = ok && inRange(v);
    }
};

// ---- The rows, at run time ----

template <class Row> constexpr GameMessageLayout LayoutOf(const Row& row)
{
    return {row.type, row.name, row.size, FixedPartOfFields(row.fields).text, row.sendFlags, row.rules};
}

constexpr auto kLayouts = std::apply([](const auto&... row) { return std::array{LayoutOf(row)...}; }, kTable);

// Every row's size is its type and what its fields take.
constexpr bool SizesAreTheFields()
{
    // For example, GM_POSITION has four 4-byte fields, 16 + 2 = 18. Adding a field to a row
    // without changing its size stops the build.
    return std::apply(
        [](const auto&... row) { return ((FixedPartOfFields(row.fields).size + 2 == row.size) && ...); },
        kTable);
}
static_assert(SizesAreTheFields(), "a row's size is not that of its fields");

// Calls `use(row)` with the row of `type`; false when there is none.
template <class Use> bool WithRow(std::uint16_t type, Use&& use)
{
    // The fold stops at the first matching row, and the `true` after the comma makes the result
    // independent of what `use` returns.
    return std::apply([&](const auto&... row) { return ((row.type == type && (use(row), true)) || ...); },
                      kTable);
}

template <class Row> GameMessageStatus ParseRow(const Row& row, CByteReader& in, ParsedGameMessage& out)
{
    typename Row::BodyType body{};
    FieldReader reader(in);
    VisitFields(body, row.fields, reader);
    // Tested before the ranges, so a truncated message is TooShort even if a field already read is
    // out of range.
    if (!reader.Ok())
        return GameMessageStatus::TooShort;
    FieldCheck check;
    VisitFields(std::as_const(body), row.fields, check);
    if (!check.ok)
        return GameMessageStatus::BadField;
    // `out` is filled only here, after both tests, so the caller never gets a half-read body.
    out.type = row.type;
    out.body = std::move(body);
    return GameMessageStatus::Ok;
}

template <class Row> std::vector<std::uint8_t> BuildRow(const Row& row, const GameMessageBody& message)
{
    // Null when the variant holds another row's body. GM_NEXT_GAME and GM_NEW_GAME share
    // GmNewGame, so there the type alone selects the row.
    const auto* body = std::get_if<typename Row::BodyType>(&message);
    if (!body)
        return {};
    FieldCheck check{true};
    VisitFields(*body, row.fields, check);
    if (!check.ok)
        return {};
    CByteWriter out;
    out.U16(row.type);
    FieldWriter writer(out);
    VisitFields(*body, row.fields, writer);
    return out.Take();
}

} // namespace

namespace gamemessage {

bool IsSlot(std::int32_t slot)
{
    return slot >= -1 && slot < kColourSlots;
}
bool IsDirection(std::uint32_t direction)
{
    return direction < kDirectionCount;
}
bool IsTrackFrame(std::uint32_t frame)
{
    return frame <= 1;
}
bool IsStepPhase(std::uint32_t phase)
{
    return phase <= 3;
}
bool IsSound(std::uint32_t sound)
{
    return sound < kSoundCount;
}
bool IsSpawnPoint(std::int32_t spawnPoint)
{
    // The bound is the most any level may have, as this check has no level at hand; IsSpawnPointOf
    // takes the actual count.
    return IsSpawnPointOf(spawnPoint, kLevelMaxPlayers);
}
bool IsLevelName(const std::string& name)
{
    // Strictly less, because kLevelNameSize counts the zero byte: 259 characters is the longest
    // name.
    return name.size() < kLevelNameSize && IsPlainFileName(name);
}

} // namespace gamemessage

bool IsSpawnPointOf(std::int32_t spawnPoint, int dropZoneCount)
{
    return spawnPoint >= 0 && spawnPoint < dropZoneCount;
}

const GameMessageLayout* FindGameMessageLayout(std::uint16_t type)
{
    // The pointer returned leads into the static kLayouts, so it stays valid and is not the
    // caller's to free.
    for (const GameMessageLayout& layout : kLayouts)
        if (layout.type == type)
            return &layout;
    return nullptr;
}

std::uint32_t GameMessageSendFlags(std::uint16_t type)
{
    const GameMessageLayout* layout = FindGameMessageLayout(type);
    // 0 does not prove the type unknown: GM_NEXT_GAME has a row whose flags are 0.
    return layout ? layout->sendFlags : 0;
}

bool HasGameMessageRule(std::uint16_t type, GameMessageRule rule)
{
    const GameMessageLayout* layout = FindGameMessageLayout(type);
    // Asking for kAnySender gives false for every type, since its value is 0 and no bit can match.
    return layout && (layout->rules & rule) != 0;
}

GameMessageStatus ParseGameMessage(std::span<const std::uint8_t> bytes, ParsedGameMessage& out)
{
    // Clears what an earlier call left, so after a failure the type is 0 and the body is
    // monostate.
    out = ParsedGameMessage{};
    CByteReader in(bytes);
    std::uint16_t type = 0;
    if (!in.U16(type))
        return GameMessageStatus::TooShort;
    // Stands unless WithRow finds a row and the lambda replaces it.
    GameMessageStatus status = GameMessageStatus::UnknownType;
    WithRow(type, [&](const auto& row) { status = ParseRow(row, in, out); });
    return status;
}

std::vector<std::uint8_t> BuildGameMessage(std::uint16_t type, const GameMessageBody& body)
{
    std::vector<std::uint8_t> message;
    // Without a row the lambda never runs and the buffer stays empty, the same result as a wrong
    // body or a refused level name.
    WithRow(type, [&](const auto& row) { message = BuildRow(row, body); });
    return message;
}

std::vector<std::uint8_t> BuildTextMessage(const char* text, COLORREF colour, std::uint32_t beep)
{
    return BuildGameMessage<GM_TEXT>(GmText{colour, beep, text ? text : ""});
}
