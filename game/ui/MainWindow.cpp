#include "ui/MainWindow.h"

#include "core/GameApp.h"
#include "core/RefCount.h"
#include "keyboard/Keyboard.h"
#include "ui/GameView.h"
#include "win/AnsiText.h"
#include "win/Menu.h"
#include "win/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

namespace {

constexpr int kGameMessageBase = 0x8000;

// Our own events beside the game messages, above their range.
const QEvent::Type kCommandEvent = QEvent::Type(QEvent::User + 0x100);
const QEvent::Type kQuitEvent = QEvent::Type(QEvent::User + 0x101);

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
    setCentralWidget(m_view);
    // The client area is fixed: the window takes its size from it and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_idle.setTimerType(Qt::PreciseTimer);
    m_idle.setInterval(1);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (!m_app.InModalDialog())
            m_app.OnIdle();
    });
    adjustSize();
    Centre();
    show();
}

CMainWindow::~CMainWindow()
{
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
        connect(action, &QAction::triggered, this, [this, id] { m_app.OnCommand(id); });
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
    m_idle.start();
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
    keyboard.WatchWindow(this);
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
        m_app.OnGameMessage(message->m_type, message->m_slot, message->m_sender);
        return true;
    }
    if (type == kCommandEvent) {
        m_app.OnCommand(static_cast<ValueEvent*>(event)->m_value);
        return true;
    }
    if (type == kQuitEvent) {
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
