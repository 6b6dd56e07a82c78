#pragma once

#include "win/HResult.h"

#include <cstdint>

class CPlayer;
class Keyboard;

namespace display {
class Surface;
}

// The game's commands: the Game menu's ids, also posted by the game itself (End Current Game from
// the victory test and the clock, Disconnect from the connect time-out).
inline constexpr int ID_GAME_EXIT = 40000;
inline constexpr int ID_GAME_DISCONNECT = 40003;
inline constexpr int ID_GAME_CONNECT = 40004;
inline constexpr int ID_GAME_SENDMESSAGE = 40005;
inline constexpr int ID_GAME_PAUSE = 40006;
inline constexpr int ID_GAME_ENDCURRENTGAME = 40007;
inline constexpr int ID_GAME_SHOWINFO = 40008;

// Window messages of the game's own that the main window answers.
inline constexpr std::uint32_t WM_GETPLAYERCOUNT = 0x8014;
inline constexpr std::uint32_t WM_GAMEOVERCLOSED = 0x8016;
inline constexpr std::uint32_t WM_INFOCLOSED = 0x8017;

inline constexpr int kClientWidth = 800;
inline constexpr int kClientHeight = 600;

// The main window as the game's core sees it. The Qt window implements it, and tests use a recording
// fake, so the core runs without a display. Every call but the Post ones is main thread only.
class IGameWindow
{
  public:
    virtual ~IGameWindow() = default;

    // Queues game message `type` (0x8001..0x8013) for the main thread. The reference the caller holds
    // on `sender` passes to the queued message and is released once the message was handled (or
    // dropped, when the window goes first). Any thread.
    virtual void PostGameMessage(std::uint16_t type, std::uint32_t ringSlot, CPlayer* sender) = 0;
    // Queues a menu command, as if it had been chosen. Any thread.
    virtual void PostCommand(int id) = 0;
    // Ends the message loop with `code` once the events before it are handled. Any thread.
    virtual void PostQuit(int code) = 0;
    // The peer's thread changed something the idle pass waits for (a missile, a score, a waiting
    // flag, the end of the game-over screen): the window works out again when the pass is due.
    // Any thread.
    virtual void WakeIdle() {}

    // The caption, single-byte text.
    virtual void SetTitle(const char* title) = 0;
    virtual void EnableMenuCommand(int id, bool enabled) = 0;
    // Repaints now, before returning; used while starting, when no loop runs yet.
    virtual void PaintNow() = 0;

    // Shows the finished back buffer (kClientWidth x kClientHeight) in the client area.
    // DDERR_SURFACELOST when the window's own surface was lost; it is restored by the next call.
    virtual HRESULT Present(display::Surface& backBuffer) = 0;

    // Feeds the keyboard from the window's key events and activation while both live.
    virtual void WatchKeyboard(Keyboard& keyboard) = 0;

    // A modal message box owned by the window (through platform/win's hook); single-byte texts.
    virtual int ShowMessageBox(const char* text, const char* caption, std::uint32_t flags) = 0;
};
