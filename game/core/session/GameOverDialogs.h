#pragma once

#include "core/shell/GameSettings.h"

#include <cstdint>

class CPlayer;
class CSlotCounters;

// The two modeless dialogs the application fills and opens, as the core sees them: the Qt dialogs
// implement them, tests put fakes in their place. Main thread only.

// The Game Over dialog: the kills and deaths of the game that ended and, for the host, the choice
// of the next level and rules.
class IGameOverDialog
{
  public:
    virtual ~IGameOverDialog() = default;

    virtual void SetLevelName(const char* name) = 0;
    virtual void SetSettings(const GameSettings& rules) = 0;
    // Rows by colour slot; slots outside 0..7 are ignored.
    virtual void SetPlayerName(const char* name, int slot) = 0;
    virtual void SetKills(const CSlotCounters& kills, int slot) = 0;
    virtual void SetDeaths(const CSlotCounters& deaths, int slot) = 0;
    virtual void ClearPlayer(int slot) = 0;

    // Opens the dialog over the main window for the local player, replacing one still open; `host`
    // chooses the host's version. The dialog holds a reference on `local` while it is open.
    virtual void Show(CPlayer* local, bool host) = 0;
    virtual bool IsOpen() const = 0;
    // Whether the open dialog offers the host's choices.
    virtual bool IsHostVersion() const = 0;
    // This peer became the host while the dialog is open: it turns into the host's version.
    virtual void HostChanged(CPlayer* local) = 0;
    // As closing the window does.
    virtual void Close() = 0;
};

// The Show Information dialog: the loaded level's header and the rules in force, read-only.
class IShowInfoDialog
{
  public:
    virtual ~IShowInfoDialog() = default;

    // Texts longer than the dialog's fields are cut to fit.
    virtual void SetLevelName(const char* text) = 0;
    virtual void SetAuthor(const char* text) = 0;
    virtual void SetOtherInfo(const char* text) = 0;
    virtual void SetMaxPlayers(int players) = 0;
    virtual void SetActivePlayers(int players) = 0;
    virtual void SetVersion(std::uint32_t version) = 0;
    virtual void SetMapSize(int width, int height) = 0;  // tiles
    virtual void SetTileSize(int width, int height) = 0; // pixels
    virtual void SetSettings(const GameSettings& rules) = 0;

    // Opens the dialog over the main window, replacing one still open.
    virtual void Create() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
};
