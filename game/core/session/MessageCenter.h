#pragma once

#include "core/session/GameMessages.h"
#include "win/HResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CPlayer;
class CScreen;
class IGameWindow;

namespace display {
class Surface;
}

// One line of the chat log: its colour and text; no text while the ring position was never filled.
struct ChatLine
{
    COLORREF colour = 0;
    std::optional<std::string> text;
};

// Where DrawChat puts one line on the chat surface.
struct ChatLinePlacement
{
    int y = 0;
    COLORREF colour = 0;
    std::string text;
    bool operator==(const ChatLinePlacement&) const = default;
};

// Carries game messages from any thread to the main window, through a ring of 1024 owned copies,
// and keeps the chat log with the surface it is drawn on.
//
// A posted message reaches the window with a ticket instead of a bare slot index: the ticket is the
// post's serial number, whose low ten bits are the slot. When the ring has come round and reused
// the slot before the main thread got to the message, the ticket no longer matches and the message
// is dropped, never handled with a later message's bytes or sender.
class CMessageCenter
{
  public:
    static constexpr std::uint32_t kSlotCount = 1024;
    static constexpr int kChatLineCount = 15;
    static constexpr int kChatWidth = 512;
    static constexpr int kChatHeight = 65;
    static constexpr int kChatLineHeight = 13;

    // The window must outlive the message center.
    explicit CMessageCenter(IGameWindow& window);
    virtual ~CMessageCenter();
    CMessageCenter(const CMessageCenter&) = delete;
    CMessageCenter& operator=(const CMessageCenter&) = delete;

    // Any thread. Copies the message into the next slot and posts its type (the u16 at offset 0) to
    // the window with the ticket and a reference of its own on `sender`. A message under two bytes,
    // or one that cannot be copied, is dropped (false): nothing is posted and the ring does not move.
    bool Post(CPlayer* sender, std::span<const std::uint8_t> message);

    // The slot a ticket names.
    static std::uint32_t SlotOf(std::uint32_t ticket) { return ticket % kSlotCount; }

    // Main thread. A copy of the message the ticket was posted with; empty when the slot was freed
    // or reused since.
    std::vector<std::uint8_t> GetSlot(std::uint32_t ticket) const;
    // Frees the slot if it still holds the ticket's message.
    void FreeSlot(std::uint32_t ticket);
    // GetSlot and FreeSlot in one step; also empty when the message is not of `type` or was not
    // posted for `sender`.
    std::vector<std::uint8_t> TakeSlot(std::uint32_t ticket, std::uint16_t type, const CPlayer* sender);

    // ---- The chat log, main thread ----

    // Called once the display exists: the 512 x 65 surface; the log starts empty.
    HRESULT CreateChatSurface(CScreen& screen);
    void AddChatLine(const GmText& message);
    // The visible lines, newest first, as DrawChat places them (lines above the surface included).
    std::vector<ChatLinePlacement> ChatLayout() const;
    // Redraws the chat surface when a line was added and copies it under the playfield; nothing at
    // all when no line was added since the last draw.
    HRESULT DrawChat(CScreen& screen);

    // The back buffer was cleared under the chat: the next DrawChat draws it again.
    void MarkChatDirty() { m_chatDirty = true; }
    bool IsChatDirty() const { return m_chatDirty; }
    const ChatLine& GetChatLine(int index) const
    {
        return m_chatLines[static_cast<std::size_t>(index % kChatLineCount)];
    }
    int NextChatLine() const { return m_nextLine; }
    display::Surface* ChatSurface() const { return m_chatSurface.get(); }

  private:
    struct Slot
    {
        std::vector<std::uint8_t> bytes; // empty: the slot is free
        std::uint32_t ticket = 0;
        const CPlayer* sender = nullptr; // compared only, never followed
    };

    IGameWindow& m_window;
    mutable std::recursive_mutex m_lock; // guards the slots and the next ticket
    std::array<Slot, kSlotCount> m_slots;
    std::uint32_t m_nextTicket = 0;

    bool m_chatDirty = false;
    std::unique_ptr<display::Surface> m_chatSurface;
    std::array<ChatLine, kChatLineCount> m_chatLines;
    int m_nextLine = 0;
};
