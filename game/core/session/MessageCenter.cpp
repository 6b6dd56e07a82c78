/*
 * Carries variable-length messages between threads by parking a copy in a fixed ring and sending
 * the window just a type, a ticket and a player reference; the ticket is later handed back to
 * fetch or free the bytes. One lock covers the ring and the ticket counter, while the chat log and
 * its surface are used without it. Added chat lines set a dirty flag, and DrawChat paints the
 * layout from ChatLayout only while that flag is set. CreateChatSurface has to succeed before
 * anything can be painted.
 */
#include "core/session/MessageCenter.h"

#include "base/ByteOrder.h"
#include "core/players/Player.h"
#include "core/shell/GameWindow.h"
#include "core/shell/Screen.h"
#include "display/DeviceContext.h"

#include <new>

namespace {

// Needs at least two bytes. Post turns shorter messages away, so a slot that is not empty always
// satisfies this.
std::uint16_t TypeOf(std::span<const std::uint8_t> message)
{
    return tredlok::ReadU16(message.data());
}

} // namespace

CMessageCenter::CMessageCenter(IGameWindow& window) : m_window(window) {}

CMessageCenter::~CMessageCenter() = default;

bool CMessageCenter::Post(CPlayer* sender, std::span<const std::uint8_t> message)
{
    if (message.size() < 2)
        return false;
    std::lock_guard guard(m_lock);
    const std::uint32_t ticket = m_nextTicket;
    Slot& slot = m_slots[SlotOf(ticket)];
    // The ring overwrites its oldest slot; a message still waiting there is lost.
    slot.bytes.clear();
    // clear() alone keeps the capacity, so one large message would go on holding its memory in the
    // slot.
    slot.bytes.shrink_to_fit();
    try {
        slot.bytes.assign(message.begin(), message.end());
    } catch (const std::bad_alloc&) {
        slot.bytes.clear();
        return false;
    }
    slot.ticket = ticket;
    slot.sender = sender;
    // Posted under the lock, so another thread cannot look the ticket up before the slot and the
    // counter are settled. Ticket 1027 goes to slot 3 and replaces ticket 3, whose later lookup
    // then fails the ticket comparison.
    m_window.PostGameMessage(TypeOf(message), ticket, AddRecordRef(sender));
    ++m_nextTicket;
    return true;
}

std::vector<std::uint8_t> CMessageCenter::GetSlot(std::uint32_t ticket) const
{
    std::lock_guard guard(m_lock);
    const Slot& slot = m_slots[SlotOf(ticket)];
    // The ticket alone is not enough: an unused slot carries ticket 0, which would match the first
    // post's ticket.
    if (slot.bytes.empty() || slot.ticket != ticket)
        return {};
    return slot.bytes;
}

void CMessageCenter::FreeSlot(std::uint32_t ticket)
{
    std::lock_guard guard(m_lock);
    Slot& slot = m_slots[SlotOf(ticket)];
    if (slot.ticket == ticket)
        slot = Slot{};
}

std::vector<std::uint8_t> CMessageCenter::TakeSlot(std::uint32_t ticket, std::uint16_t type,
                                                   const CPlayer* sender)
{
    std::lock_guard guard(m_lock);
    Slot& slot = m_slots[SlotOf(ticket)];
    if (slot.bytes.empty() || slot.ticket != ticket)
        return {};
    std::vector<std::uint8_t> bytes = std::move(slot.bytes);
    const bool same = TypeOf(bytes) == type && slot.sender == sender;
    // The slot is freed even when type or sender differ, so a mismatched message cannot be fetched
    // again.
    slot = Slot{};
    if (!same)
        bytes.clear();
    return bytes;
}

HRESULT CMessageCenter::CreateChatSurface(CScreen& screen)
{
    // If creation fails, the cleared flag lets DrawChat return S_OK instead of E_FAIL until
    // something marks the chat dirty.
    m_chatDirty = false;
    HRESULT hr = screen.CreateSurface(m_chatSurface, kChatWidth, kChatHeight);
    if (FAILED(hr))
        return hr;
    for (ChatLine& line : m_chatLines)
        line.text.reset();
    m_chatDirty = true;
    return S_OK;
}

void CMessageCenter::AddChatLine(const GmText& message)
{
    m_chatDirty = true;
    ChatLine& line = m_chatLines[static_cast<std::size_t>(m_nextLine)];
    line.colour = message.colour;
    line.text = message.text;
    m_nextLine = (m_nextLine + 1) % kChatLineCount;
}

std::vector<ChatLinePlacement> CMessageCenter::ChatLayout() const
{
    // Newest line at the bottom edge, each older one a line higher; positions without text take
    // no room.
    std::vector<ChatLinePlacement> placed;
    // With these sizes the newest line starts at 51, then 38, 25, 12 and -1; the fifth loses its
    // top row and older ones lie wholly above the surface.
    int y = kChatHeight - 1 - kChatLineHeight;
    for (int back = 1; back <= kChatLineCount; ++back) {
        // Adding the line count keeps the index from going negative: with m_nextLine 0, one step
        // back is (0 - 1 + 15) % 15 = 14.
        const ChatLine& line =
            m_chatLines[static_cast<std::size_t>((m_nextLine - back + kChatLineCount) % kChatLineCount)];
        if (!line.text)
            continue;
        placed.push_back({y, line.colour, *line.text});
        y -= kChatLineHeight;
    }
    return placed;
}

HRESULT CMessageCenter::DrawChat(CScreen& screen)
{
    if (!m_chatDirty)
        return S_OK;
    if (!m_chatSurface)
        return E_FAIL;
    screen.ColorFill(0, *m_chatSurface);
    {
        // The inner block ends the device context's life before the surface is copied to the back
        // buffer.
        display::ScopedDC dc(*m_chatSurface);
        if (FAILED(dc.Result()))
            return dc.Result();
        dc->SelectFont(
            display::Font{-kChatLineHeight, display::FW_NORMAL, display::FIXED_PITCH, "Courier New"});
        dc->SetBkMode(display::TRANSPARENT);
        for (const ChatLinePlacement& line : ChatLayout()) {
            dc->SetTextColor(line.colour);
            dc->TextOut(0, line.y, std::string_view(line.text));
        }
    }
    // A copy that failed is tried again on the next frame rather than ending the game.
    if (SUCCEEDED(screen.BltSurfaceToBack(&screen_layout::kChat, *m_chatSurface, nullptr, 0)))
        m_chatDirty = false;
    return S_OK;
}
