#pragma once

#include <algorithm>

// When the main window runs the game's idle pass. The game says how long after a pass the next one
// has something to do (CGameApp::NextIdleDue); the window sleeps until then. Passes are never
// closer than kShortestGap, so a wait that every pass retries cannot spin. An event the window
// hands to the game (a command, a game message, a click) first lets the pass catch up to it, so
// the event finds the game as a pass just before it would have left it, and asks for a pass soon
// after, as a loop that runs every kShortestGap would give it. Times are seconds of one clock.
class CIdlePacer
{
  public:
    static constexpr double kShortestGap = 0.001;

    void PassRan(double now)
    {
        m_lastPass = now;
        m_wanted = false;
    }

    // True when a pass is to run before the event that comes at `now`.
    bool CatchUpBefore(double now) const { return now - m_lastPass >= kShortestGap; }
    void EventHandled() { m_wanted = true; }

    // The time of the next pass, the game's next due time being `due` seconds after the last pass.
    double NextPassAt(double due) const { return m_lastPass + std::max(m_wanted ? 0.0 : due, kShortestGap); }

  private:
    double m_lastPass = 0.0;
    bool m_wanted = true;
};
