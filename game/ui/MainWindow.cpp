#include "ui/MainWindow.h"

#include "core/app/GameApp.h"
#include "core/base/RefCount.h"
#include "keyboard/Keyboard.h"
#include "keyboard/KeyboardWindow.h"
#include "ui/GameView.h"
#include "win/AnsiText.h"
#include "win/Menu.h"
#include "win/MessageBox.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int kGameMessageBase = 0x8000;

// Our own events beside the game messages, above their range.
const QEvent::Type kCommandEvent = QEvent::Type(QEvent::User + 0x100);
const QEvent::Type kQuitEvent = QEvent::Type(QEvent::User + 0x101);
const QEvent::Type kWakeEvent = QEvent::Type(QEvent::User + 0x102);

// Seconds of the steady clock: the pacing is the window's, whatever clock the game reads.
double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool IsGameMessageEvent(QEvent::Type type)
{
    return type > kGameMessageBase && type <= kGameMessageBase + 0xFF;
}

// A posted game message: it holds a reference on its sender's record until it is handled or
// dropped.
class GameMessageEvent : public QEvent
{
  public:
    GameMessageEvent(std::uint16_t type, std::uint32_t slot, CPlayer* sender)
        : QEvent(QEvent::Type(type)), m_type(type), m_slot(slot), m_sender(sender)
    {
    }
    ~GameMessageEvent() override { ReleaseRecord(m_sender); }

    std::uint16_t m_type;
    std::uint32_t m_slot;
    CPlayer* m_sender;
};

class ValueEvent : public QEvent
{
  public:
    ValueEvent(QEvent::Type type, int value) : QEvent(type), m_value(value) {}
    int m_value;
};

struct MenuEntry
{
    int id; // 0: a separator
    const char* text;
};

constexpr MenuEntry kGameMenu[] = {
    {ID_GAME_CONNECT, "&Connect"},
    {ID_GAME_DISCONNECT, "&Disconnect"},
    {0, nullptr},
    {ID_GAME_PAUSE, "&Pause\tP"},
    {ID_GAME_SENDMESSAGE, "Send &Message\tM"},
    {0, nullptr},
    {ID_GAME_SHOWINFO, "Show &Info\tI"},
    {0, nullptr},
    {ID_GAME_ENDCURRENTGAME, "&End Current Game"},
    {0, nullptr},
    {ID_GAME_EXIT, "E&xit\tESC"},
};

} // namespace

CMainWindow::CMainWindow(CGameApp& app, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_app(app)
{
    setObjectName(QStringLiteral("TredlokClass"));
    setWindowTitle(AnsiToQString(m_app.Title()));
    BuildMenu();
    m_view = new CGameView(m_app, this);
    m_view->installEventFilter(this);
    setCentralWidget(m_view);
    // The client area is fixed: the window takes its size from it and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_idle.setTimerType(Qt::PreciseTimer);
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &CMainWindow::RunIdlePass);
    // Every event that can make something due (a key, a posted game message, a command, the end
    // of a dialog) is handled before the loop next sleeps, and the timer is set again then.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMainWindow::ScheduleIdlePass);
    adjustSize();
    Centre();
    show();
}

CMainWindow::~CMainWindow()
{
    // Closing the window takes its activation away, which the keyboard reports: not to us any more.
    m_looping = false;
    if (m_keyboard)
        m_keyboard->SetBeforeChange({});
    // Posted game messages still queued for this window are dropped, and their references with them.
    QCoreApplication::removePostedEvents(this);
}

void CMainWindow::BuildMenu()
{
    QMenu* game = menuBar()->addMenu(QStringLiteral("&Game"));
    game->setObjectName(QStringLiteral("201"));
    for (const MenuEntry& entry : kGameMenu) {
        if (entry.id == 0) {
            game->addSeparator();
            continue;
        }
        QAction* action = AddMenuCommand(game, entry.id, QString::fromLatin1(entry.text));
        // The accelerators work wherever the focus is in this window, as the window's own keys.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        const int id = entry.id;
        connect(action, &QAction::triggered, this,
                [this, id] { HandToGame([this, id] { m_app.OnCommand(id); }); });
        m_commands[id] = action;
    }
}

void CMainWindow::Centre()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->geometry();
    const QSize frame = frameGeometry().size();
    move(desktop.left() + (desktop.width() - frame.width()) / 2,
         desktop.top() + (desktop.height() - frame.height()) / 2);
}

void CMainWindow::StartLoop()
{
    m_looping = true;
    m_idle.start(0);
}

void CMainWindow::RunIdlePass()
{
    if (!m_looping || m_app.InModalDialog())
        return;
    m_pacer.PassRan(Seconds());
    m_app.OnIdle();
}

void CMainWindow::ScheduleIdlePass()
{
    if (!m_looping || m_app.InModalDialog()) {
        // The dialog's end comes through this loop again and sets the timer then.
        m_idle.stop();
        return;
    }
    const double at = m_pacer.NextPassAt(m_app.NextIdleDue());
    if (m_idle.isActive() && at == m_armedFor)
        return;
    m_armedFor = at;
    // Rounded up: a timer that fires before the due time only runs a pass that finds nothing.
    const double wait = std::ceil((at - Seconds()) * 1000.0);
    m_idle.start(wait > 0.0 ? static_cast<int>(wait) : 0);
}

void CMainWindow::CatchUp()
{
    if (m_looping && !m_app.InModalDialog() && m_pacer.CatchUpBefore(Seconds()))
        RunIdlePass();
}

template <class Handle> void CMainWindow::HandToGame(Handle handle)
{
    CatchUp();
    handle();
    m_pacer.EventHandled();
}

bool CMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on the splash starts an animation: the game meets it caught up.
    if (watched == m_view && event->type() == QEvent::MouseButtonDblClick)
        HandToGame([] {});
    return QMainWindow::eventFilter(watched, event);
}

QAction* CMainWindow::Command(int id) const
{
    auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

void CMainWindow::PostGameMessage(std::uint16_t type, std::uint32_t ringSlot, CPlayer* sender)
{
    QCoreApplication::postEvent(this, new GameMessageEvent(type, ringSlot, sender));
}

void CMainWindow::PostCommand(int id)
{
    QCoreApplication::postEvent(this, new ValueEvent(kCommandEvent, id));
}

void CMainWindow::PostQuit(int code)
{
    QCoreApplication::postEvent(this, new ValueEvent(kQuitEvent, code));
}

void CMainWindow::WakeIdle()
{
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
}

void CMainWindow::SetTitle(const char* title)
{
    setWindowTitle(AnsiToQString(title));
}

void CMainWindow::EnableMenuCommand(int id, bool enabled)
{
    if (QAction* action = Command(id))
        action->setEnabled(enabled);
}

void CMainWindow::PaintNow()
{
    // No loop runs yet: let the window appear before painting into it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (m_view->isVisible())
        m_view->repaint();
}

HRESULT CMainWindow::Present(display::Surface& backBuffer)
{
    HRESULT hr = m_view->Present(backBuffer);
    if (hr == DDERR_SURFACELOST)
        m_view->Primary().Restore();
    return hr;
}

void CMainWindow::WatchKeyboard(Keyboard& keyboard)
{
    WatchWindow(keyboard, this);
    m_keyboard = &keyboard;
    // A key, too, finds the game as a pass just before it left it; the change itself makes the
    // next pass due.
    keyboard.SetBeforeChange([this] { CatchUp(); });
}

int CMainWindow::ShowMessageBox(const char* text, const char* caption, std::uint32_t flags)
{
    return MessageBox(this, AnsiToQString(text), AnsiToQString(caption), flags);
}

bool CMainWindow::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (IsGameMessageEvent(type)) {
        auto* message = static_cast<GameMessageEvent*>(event);
        HandToGame([&] { m_app.OnGameMessage(message->m_type, message->m_slot, message->m_sender); });
        return true;
    }
    if (type == kCommandEvent) {
        HandToGame([&] { m_app.OnCommand(static_cast<ValueEvent*>(event)->m_value); });
        return true;
    }
    if (type == kWakeEvent)
        return true; // the loop sets the timer again before it sleeps
    if (type == kQuitEvent) {
        m_looping = false;
        m_idle.stop();
        QCoreApplication::exit(static_cast<ValueEvent*>(event)->m_value);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window ends the loop; the shutdown runs after it, with the window still there.
    m_app.OnDestroy();
    event->ignore();
}
