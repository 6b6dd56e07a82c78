// The driver of the test build of the game: it takes commands on stdin and plays the game through
// its own window, menus, dialogs and keys, as a player would, and reports what the game shows on
// stdout. Linked beside the game's own main, it starts itself when the application object is made.

#include "Protocol.h"
#include "core/app/GameApp.h"
#include "core/app/Render.h"
#include "core/players/Player.h"
#include "core/session/MessageCenter.h"
#include "ui/GameView.h"
#include "ui/MainWindow.h"
#include "win/AnsiText.h"
#include "win/HResult.h"
#include "win/MessageBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using e2e::JoinFields;
using Fields = std::vector<std::string>;

constexpr int kChatPollMs = 5;
// A command line longer than this is not one the test sends: it is dropped whole.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
constexpr int kGameMenuIds[] = {ID_GAME_CONNECT,  ID_GAME_DISCONNECT,     ID_GAME_PAUSE, ID_GAME_SENDMESSAGE,
                                ID_GAME_SHOWINFO, ID_GAME_ENDCURRENTGAME, ID_GAME_EXIT};

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

std::string AnsiToUtf8(std::string_view ansi)
{
    return Utf8(AnsiToQString(ansi));
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
    return text;
}

bool ParseInt(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    value = static_cast<int>(parsed);
    return true;
}

class CDriver : public QObject
{
  public:
    explicit CDriver(QObject* parent) : QObject(parent), m_stdin(STDIN_FILENO, QSocketNotifier::Read)
    {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        connect(&m_stdin, &QSocketNotifier::activated, this, [this] { ReadCommands(); });
        SetMessageBoxHook([this](const MessageBoxCall& call) { return OnMessageBox(call); });
        m_chatTimer.setInterval(kChatPollMs);
        connect(&m_chatTimer, &QTimer::timeout, this, [this] {
            PollChat();
            WatchStart();
            if (m_ready && CGameApp::Instance())
                m_animationPeak = std::max(m_animationPeak, CGameApp::Instance()->Animations().Count());
        });
        m_chatTimer.start();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every chat line comes in a game message of its own: reading the log before each one
        // keeps up with it however fast lines arrive.
        if (watched == m_watched && event->type() == QEvent::Type(GM_TEXT))
            PollChat();
        return QObject::eventFilter(watched, event);
    }

  private:
    struct SeenChatLine
    {
        COLORREF colour;
        std::string text;
    };

    void Emit(const Fields& fields)
    {
        const std::string line = JoinFields(fields) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    void Ok(Fields fields = {})
    {
        fields.insert(fields.begin(), "ok");
        Emit(fields);
    }
    void Err(const std::string& reason) { Emit({"err", reason}); }

    void ReadCommands()
    {
        char chunk[4096];
        for (;;) {
            ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got == 0) {
                // The test is gone: a game left running would hold its ports for the next one.
                std::fflush(stdout);
                ::_exit(0);
            }
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            m_pending.append(chunk, static_cast<std::size_t>(got));
        }
        DispatchLines();
        if (m_pending.size() > kMaxLineBytes && m_pending.find('\n') == std::string::npos)
            m_pending.clear();
    }

    // The game takes commands once it has started: its window is up and its start-up is over.
    void WatchStart()
    {
        if (m_ready || !Window() || !CGameApp::Instance() || CGameApp::Instance()->IsInitializing())
            return;
        m_ready = true;
        Emit({"event", "started"});
        DispatchLines();
    }

    void DispatchLines()
    {
        if (!m_ready)
            return;
        std::size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            // Each command runs from the event loop: one that opens a modal dialog runs its loop,
            // and the commands after it are carried out inside that loop.
            QMetaObject::invokeMethod(
                this, [this, line] { Execute(e2e::SplitFields(line)); }, Qt::QueuedConnection);
        }
    }

    CMainWindow* Window()
    {
        if (!m_window) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<CMainWindow*>(widget)) {
                    m_window = window;
                    m_window->installEventFilter(this);
                    m_watched = window;
                }
        }
        return m_window;
    }

    static QWidget* Dialog(int dialogId)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const QVariant id = widget->property("dialogId");
            if (widget->isVisible() && id.isValid() && id.toInt() == dialogId)
                return widget;
        }
        return nullptr;
    }

    // The control `fields[2]` of the open dialog `fields[1]`.
    QWidget* Control(const Fields& fields)
    {
        int dialogId = 0, controlId = 0;
        if (fields.size() < 3 || !ParseInt(fields[1], dialogId) || !ParseInt(fields[2], controlId)) {
            Err("usage: <command> <dialog id> <control id> ...");
            return nullptr;
        }
        QWidget* dialog = Dialog(dialogId);
        if (!dialog) {
            Err("no dialog " + fields[1]);
            return nullptr;
        }
        QWidget* control = dialog->findChild<QWidget*>(QString::fromStdString(fields[2]));
        if (!control)
            Err("no control " + fields[2] + " in dialog " + fields[1]);
        return control;
    }

    void Execute(const Fields& fields)
    {
        const std::string& verb = fields[0];
        if (verb == "ping")
            Ok();
        else if (verb == "menu")
            ChooseMenu(fields);
        else if (verb == "menus")
            ReportMenus();
        else if (verb == "title")
            Ok({Window() ? Utf8(Window()->windowTitle()) : std::string()});
        else if (verb == "dialogs")
            ReportDialogs();
        else if (verb == "text")
            ReportText(fields);
        else if (verb == "type")
            Type(fields);
        else if (verb == "click")
            Click(fields);
        else if (verb == "items")
            ReportItems(fields);
        else if (verb == "pick")
            Pick(fields);
        else if (verb == "key")
            Key(fields);
        else if (verb == "chat")
            ReportChat();
        else if (verb == "roster")
            ReportRoster();
        else if (verb == "tanks")
            ReportTanks();
        else if (verb == "animations")
            ReportAnimations();
        else if (verb == "score")
            ReportScorePanel();
        else if (verb == "boxes")
            ReportBoxes();
        else if (verb == "frame")
            ReportFrameSeconds();
        else if (verb == "poll")
            SetPolling(fields);
        else if (verb == "connected")
            Ok({CGameApp::Instance() && CGameApp::Instance()->IsConnected() ? "1" : "0"});
        else
            Err("unknown command " + verb);
    }

    void ChooseMenu(const Fields& fields)
    {
        int id = 0;
        QAction* action =
            fields.size() == 2 && ParseInt(fields[1], id) && Window() ? Window()->Command(id) : nullptr;
        if (!action)
            return Err("no menu entry");
        if (!action->isEnabled())
            return Err("disabled");
        Ok();
        action->trigger(); // may run a modal dialog until it closes
    }

    void ReportMenus()
    {
        Fields out;
        for (int id : kGameMenuIds) {
            QAction* action = Window() ? Window()->Command(id) : nullptr;
            out.push_back(std::to_string(id) + "=" + (action && action->isEnabled() ? "1" : "0"));
        }
        Ok(out);
    }

    void ReportDialogs()
    {
        Fields out;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const QVariant id = widget->property("dialogId");
            if (widget->isVisible() && id.isValid())
                out.push_back(std::to_string(id.toInt()));
        }
        Ok(out);
    }

    void ReportText(const Fields& fields)
    {
        QWidget* control = Control(fields);
        if (!control)
            return;
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            return Ok({Utf8(edit->text())});
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            return Ok({Utf8(button->text()), button->isChecked() ? "checked" : "unchecked",
                       button->isEnabled() ? "enabled" : "disabled"});
        if (auto* label = qobject_cast<QLabel*>(control))
            return Ok({Utf8(label->text())});
        Err("no text in control " + fields[2]);
    }

    void Type(const Fields& fields)
    {
        QWidget* control = Control(fields);
        if (!control)
            return;
        auto* edit = qobject_cast<QLineEdit*>(control);
        if (!edit || fields.size() != 4)
            return Err("type needs an edit control and one text");
        // Typed as a player types: the old text selected and replaced key by key.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromUtf8(fields[3]));
        Ok({Utf8(edit->text())});
    }

    void Click(const Fields& fields)
    {
        QWidget* control = Control(fields);
        if (!control)
            return;
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button)
            return Err("not a button: " + fields[2]);
        if (!button->isEnabled())
            return Err("disabled");
        Ok();
        QTest::mouseClick(button, Qt::LeftButton); // may run a modal dialog until it closes
    }

    void ReportItems(const Fields& fields)
    {
        QWidget* control = Control(fields);
        if (!control)
            return;
        auto* list = qobject_cast<QListWidget*>(control);
        if (!list)
            return Err("not a list: " + fields[2]);
        Fields out;
        for (int row = 0; row < list->count(); ++row)
            out.push_back(Utf8(list->item(row)->text()));
        Ok(out);
    }

    // Clicks the first line of a list that holds the text.
    void Pick(const Fields& fields)
    {
        QWidget* control = Control(fields);
        if (!control)
            return;
        auto* list = qobject_cast<QListWidget*>(control);
        if (!list || fields.size() != 4)
            return Err("pick needs a list and one text");
        const QString wanted = QString::fromUtf8(fields[3]);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (!item->text().contains(wanted))
                continue;
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
            return item->isSelected() ? Ok({Utf8(item->text())}) : Err("the line did not take the click");
        }
        Err("no line with " + fields[3]);
    }

    // key down|up|tap <key>: real key events on the main window, which feed the keyboard and the
    // menu's accelerators.
    void Key(const Fields& fields)
    {
        if (fields.size() != 3 || !Window())
            return Err("usage: key down|up|tap <key>");
        const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(fields[2]));
        if (sequence.isEmpty())
            return Err("unknown key " + fields[2]);
        const Qt::Key key = sequence[0].key();
        const Qt::KeyboardModifiers modifiers = sequence[0].keyboardModifiers();
        // Keys reach the game only in its active window, as a player clicks into it first.
        if (!Window()->isActiveWindow()) {
            Window()->activateWindow();
            if (!QTest::qWaitForWindowActive(Window(), 2000))
                return Err("the game's window does not become active");
        }
        QWidget* target = Window()->View() ? static_cast<QWidget*>(Window()->View()) : Window();
        if (fields[1] == "down")
            QTest::keyPress(target, key, modifiers);
        else if (fields[1] == "up")
            QTest::keyRelease(target, key, modifiers);
        else if (fields[1] == "tap") {
            Ok();
            QTest::keyClick(target, key, modifiers); // an accelerator may open a dialog
            return;
        } else
            return Err("usage: key down|up|tap <key>");
        Ok();
    }

    // Takes the lines the chat log gained since the last look into the list of lines seen.
    void PollChat()
    {
        CGameApp* app = CGameApp::Instance();
        CMessageCenter* center = app ? app->MessageCenter() : nullptr;
        Window(); // hooks the window's game messages as soon as it exists
        if (!center)
            return;
        constexpr int count = CMessageCenter::kChatLineCount;
        const int next = center->NextChatLine();
        int added = (next - m_chatNext + count) % count;
        if (added == 0) {
            // Unchanged, or a whole round of lines: then every position holds a new one.
            for (int i = 0; i < count && added == 0; ++i)
                if (Differs(center->GetChatLine(i), m_chatCopy[static_cast<std::size_t>(i)]))
                    added = count;
        }
        for (int k = 0; k < added; ++k) {
            const int index = (m_chatNext + k) % count;
            const ChatLine& line = center->GetChatLine(index);
            if (line.text)
                m_chat.push_back({line.colour, *line.text});
        }
        for (int i = 0; i < count; ++i)
            m_chatCopy[static_cast<std::size_t>(i)] = center->GetChatLine(i);
        m_chatNext = next;
    }

    static bool Differs(const ChatLine& a, const ChatLine& b)
    {
        return a.colour != b.colour || a.text != b.text;
    }

    void ReportChat()
    {
        PollChat();
        Fields out;
        for (const SeenChatLine& line : m_chat)
            out.push_back(Hex(line.colour) + " " + AnsiToUtf8(line.text));
        Ok(out);
    }

    // One line per record of the roster, newest first, under the players lock; each line ends with
    // the player's name.
    void ReportRecords(const std::function<std::string(const CPlayer&)>& describe)
    {
        CGameApp* app = CGameApp::Instance();
        if (!app)
            return Err("no game");
        Fields out;
        std::lock_guard players(app->Roster().Lock());
        for (CPlayer* p = app->Roster().First(); p; p = app->Roster().Next(p))
            out.push_back(describe(*p) + " " +
                          AnsiToUtf8(std::string_view(p->name, strnlen(p->name, sizeof p->name))));
        Ok(out);
    }

    // Slot, colour, active, local, host.
    void ReportRoster()
    {
        ReportRecords([](const CPlayer& p) {
            return std::to_string(p.tank.slot) + " " + Hex(p.tank.colour) + " " + std::to_string(p.active) +
                   " " + std::to_string(p.local) + " " + std::to_string(p.host);
        });
    }

    // Where every tank stands: slot, x, y, direction, state flags.
    void ReportTanks()
    {
        ReportRecords([](const CPlayer& p) {
            return std::to_string(p.tank.slot) + " " + std::to_string(p.tank.x) + " " +
                   std::to_string(p.tank.y) + " " + std::to_string(p.tank.direction) + " " +
                   std::to_string(p.tank.stateFlags);
        });
    }

    // How many animations (explosions among them) run now, and the most that ran at once since the
    // last look: an explosion may be over before the test asks.
    // "poll off" stops the driver's own timer, so that a figure of the game's CPU time leaves out
    // the harness: chat lines are still read before each game message that brings one. "poll on"
    // starts it again.
    void SetPolling(const Fields& fields)
    {
        if (fields.size() != 2 || (fields[1] != "on" && fields[1] != "off"))
            return Err("usage: poll on|off");
        if (fields[1] == "on")
            m_chatTimer.start();
        else
            m_chatTimer.stop();
        Ok();
    }

    // The CPU seconds the game spent drawing and showing its frames so far.
    void ReportFrameSeconds()
    {
        CGameApp* app = CGameApp::Instance();
        if (!app)
            return Err("no game");
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.6f", app->FrameSeconds());
        Ok({seconds});
    }

    void ReportAnimations()
    {
        CGameApp* app = CGameApp::Instance();
        if (!app)
            return Err("no game");
        const int now = app->Animations().Count();
        Ok({std::to_string(now), std::to_string(std::max(now, m_animationPeak))});
        m_animationPeak = 0;
    }

    // The score panel's rows, top to bottom: a row per active player with its four texts.
    void ReportScorePanel()
    {
        CGameApp* app = CGameApp::Instance();
        if (!app)
            return Err("no game");
        Fields out;
        if (app->IsConnected()) {
            std::lock_guard players(app->Roster().Lock());
            for (CPlayer* p = app->Roster().First(); p; p = app->Roster().Next(p))
                if (p->active)
                    out.push_back(Hex(p->tank.colour) + "|" + AnsiToUtf8(ScorePanelName(*p)) + "|" +
                                  AnsiToUtf8(ScorePanelKills(*p)) + "|" + AnsiToUtf8(ScorePanelDeaths(*p)) +
                                  "|" + AnsiToUtf8(ScorePanelStatus(*p, app->CurrentSettings().hitsToKill)));
        }
        Ok(out);
    }

    void ReportBoxes()
    {
        Fields out;
        for (const std::string& box : m_boxes)
            out.push_back(box);
        Ok(out);
    }

    // A message box is answered with its first button, and told at once: the game may end
    // right after it.
    int OnMessageBox(const MessageBoxCall& call)
    {
        const std::string seen = Utf8(call.caption) + "|" + Utf8(call.text);
        m_boxes.push_back(seen);
        Emit({"event", "box", seen});
        switch (call.buttons) {
        case MessageBoxButtons::YesNo:
        case MessageBoxButtons::YesNoCancel:
            return IDYES;
        default:
            return IDOK;
        }
    }

    QSocketNotifier m_stdin;
    std::string m_pending;
    bool m_ready = false;
    int m_animationPeak = 0;
    QPointer<CMainWindow> m_window;
    // Compared only, never followed: the filter also sees the window's last events while it goes.
    const QObject* m_watched = nullptr;
    QTimer m_chatTimer;
    std::array<ChatLine, CMessageCenter::kChatLineCount> m_chatCopy{};
    int m_chatNext = 0;
    std::vector<SeenChatLine> m_chat;
    std::vector<std::string> m_boxes;
};

void StartDriver()
{
    new CDriver(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
