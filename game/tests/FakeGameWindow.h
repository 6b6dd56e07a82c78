/*
 * Stands in for the game's window in tests by writing requests down in public fields that the
 * tests read. Repeated events gather in lists and counters, while the title, the menu states and
 * the presented picture keep only the latest value. Present can be told to fail a set number of
 * times.
 */
#pragma once

#include "core/base/RefCount.h"
#include "core/players/Player.h"
#include "core/shell/GameWindow.h"
#include "display/Surface.h"

#include <QImage>
#include <map>
#include <string>
#include <vector>

namespace test {

// Records what the core asks of its window, so that CGameApp runs without a display.
class CFakeGameWindow : public IGameWindow
{
  public:
    struct Message
    {
        std::uint16_t type;
        std::uint32_t slot;
        CPlayer* sender;
    };

    ~CFakeGameWindow() override
    {
        // The window holds the reference that comes with each posted sender until it is destroyed,
        // so a test that empties messages itself has to release them.
        for (const Message& m : messages)
            ReleaseRecord(m.sender);
    }

    void PostGameMessage(std::uint16_t type, std::uint32_t slot, CPlayer* sender) override
    {
        messages.push_back({type, slot, sender});
    }
    void PostCommand(int id) override { commands.push_back(id); }
    void PostQuit(int code) override { quits.push_back(code); }
    void SetTitle(const char* text) override { title = text; }
    void EnableMenuCommand(int id, bool enabled) override { menu[id] = enabled; }
    void PaintNow() override { ++paints; }
    HRESULT Present(display::Surface& backBuffer) override
    {
        if (loseNextPresents > 0) {
            --loseNextPresents;
            return DDERR_SURFACELOST;
        }
        // A deep copy keeps the frame as it was when later drawing changes the back buffer.
        presented = backBuffer.Image().copy();
        ++presents;
        return S_OK;
    }
    void WatchKeyboard(Keyboard& k) override { keyboard = &k; }
    int ShowMessageBox(const char* text, const char* caption, std::uint32_t) override
    {
        boxes.push_back(std::string(caption) + ": " + text);
        return 1;
    }

    std::vector<Message> messages;
    std::vector<int> commands;
    std::vector<int> quits;
    std::string title;
    std::map<int, bool> menu;
    int paints = 0;
    int presents = 0;
    int loseNextPresents = 0;
    QImage presented;
    Keyboard* keyboard = nullptr;
    std::vector<std::string> boxes;
};

} // namespace test
