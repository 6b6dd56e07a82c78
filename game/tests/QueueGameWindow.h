#pragma once

#include "core/app/GameApp.h"
#include "core/base/RefCount.h"
#include "core/players/Player.h"
#include "core/shell/GameWindow.h"
#include "display/Surface.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// A window that queues what the game posts from any thread, as the Qt window's event queue does,
// and hands it to the application when the test pumps it on its own thread.
class CQueueGameWindow : public IGameWindow
{
  public:
    struct Posted
    {
        std::uint16_t type = 0;
        std::uint32_t ticket = 0;
        CPlayer* sender = nullptr; // holds the reference the post passed on
        int command = 0;           // a posted command instead of a message when non-zero
    };

    ~CQueueGameWindow() override
    {
        for (const Posted& p : m_queue)
            ReleaseRecord(p.sender);
    }

    void PostGameMessage(std::uint16_t type, std::uint32_t ticket, CPlayer* sender) override
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back({type, ticket, sender, 0});
        ++m_postedMessages;
    }
    void PostCommand(int id) override
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back({0, 0, nullptr, id});
    }
    void PostQuit(int code) override
    {
        std::lock_guard guard(m_lock);
        quits.push_back(code);
    }
    void SetTitle(const char* text) override { title = text ? text : ""; }
    void EnableMenuCommand(int id, bool enabled) override { menu[id] = enabled; }
    void PaintNow() override {}
    void WatchKeyboard(Keyboard&) override {}
    HRESULT Present(display::Surface&) override { return S_OK; }
    int ShowMessageBox(const char* text, const char* caption, std::uint32_t) override
    {
        boxes.push_back(std::string(caption) + ": " + text);
        return 1;
    }

    // What is queued now, taken out of the queue; the caller owns the senders' references.
    std::deque<Posted> Take()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_queue, {});
    }
    // Hands every queued message and command to the application, as the main window does, until
    // the queue is empty (handlers post again).
    void Pump(CGameApp& app)
    {
        for (;;) {
            std::deque<Posted> posted = Take();
            if (posted.empty())
                return;
            for (const Posted& p : posted) {
                if (p.command)
                    app.OnCommand(p.command);
                else
                    app.OnGameMessage(p.type, p.ticket, p.sender);
                ReleaseRecord(p.sender);
            }
        }
    }
    // Messages of `type` waiting in the queue.
    int Queued(std::uint16_t type)
    {
        std::lock_guard guard(m_lock);
        int n = 0;
        for (const Posted& p : m_queue)
            n += !p.command && p.type == type;
        return n;
    }
    int PostedMessages()
    {
        std::lock_guard guard(m_lock);
        return m_postedMessages;
    }
    std::vector<int> Quits()
    {
        std::lock_guard guard(m_lock);
        return quits;
    }

    std::string title;
    std::map<int, bool> menu;
    std::vector<std::string> boxes;

  private:
    std::mutex m_lock;
    std::deque<Posted> m_queue;
    std::vector<int> quits;
    int m_postedMessages = 0;
};

} // namespace test
