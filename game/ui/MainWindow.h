#pragma once

#include "core/shell/GameWindow.h"
#include "core/shell/IdlePacer.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <map>

class CGameApp;
class CGameView;
class QAction;

// The game's main window: a fixed 800 x 600 client area that shows the game's frames, the Game menu
// with its accelerators, and the loop that runs the idle pass. The window procedure's cases are its
// event handlers; game messages posted from the peer's threads arrive as Qt events numbered like the
// game message (QEvent::Type(0x8000 + n)).
class CMainWindow : public QMainWindow, public IGameWindow
{
    Q_OBJECT
  public:
    // Builds the window with its menu, sized to its client area and centred on the screen, and
    // shows it. The application object must outlive the window.
    explicit CMainWindow(CGameApp& app, QWidget* parent = nullptr);
    ~CMainWindow() override;

    // Starts the idle pass: whenever the game has something due, at most once a millisecond, never
    // while a modal dialog of the game runs.
    void StartLoop();

    CGameView* View() const { return m_view; }
    QAction* Command(int id) const;

    // IGameWindow
    void PostGameMessage(std::uint16_t type, std::uint32_t ringSlot, CPlayer* sender) override;
    void PostCommand(int id) override;
    void PostQuit(int code) override;
    void WakeIdle() override;
    void SetTitle(const char* title) override;
    void EnableMenuCommand(int id, bool enabled) override;
    void PaintNow() override;
    HRESULT Present(display::Surface& backBuffer) override;
    void WatchKeyboard(Keyboard& keyboard) override;
    int ShowMessageBox(const char* text, const char* caption, std::uint32_t flags) override;

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenu();
    void Centre();
    void RunIdlePass();
    // Before the loop sleeps: the single-shot timer is set for the next pass.
    void ScheduleIdlePass();
    // The pass runs now when the last one was long enough ago, before an event reaches the game.
    void CatchUp();
    // Hands an event to the game: the pass catches up to it first, and runs again soon after.
    template <class Handle> void HandToGame(Handle handle);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CGameApp& m_app;
    CGameView* m_view = nullptr;
    QTimer m_idle;
    bool m_looping = false;
    CIdlePacer m_pacer;
    QPointer<Keyboard> m_keyboard; // the one watched, whose hook calls this window
    double m_armedFor = -1.0;
    std::map<int, QAction*> m_commands;
};
