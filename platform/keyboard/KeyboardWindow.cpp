/*
 * Passes the key and activation events of one window on to a Keyboard through a filter on the
 * whole application. The filter object is made on the first watch, found again among the
 * keyboard's children and reused for later windows.
 */
#include "keyboard/KeyboardWindow.h"

#include "keyboard/Keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// A child of the keyboard, so that it goes with it, filtering the application's events for the
// window's.
class WindowWatch : public QObject
{
  public:
    explicit WindowWatch(Keyboard& keyboard) : QObject(&keyboard), m_keyboard(keyboard) {}

    void Watch(QWidget* window)
    {
        if (m_window == window)
            return;
        if (m_window && qApp)
            qApp->removeEventFilter(this);
        m_window = window;
        if (!window)
            return;
        if (qApp)
            qApp->installEventFilter(this);
        // A window that is already active sends no further WindowActivate, so its present state is
        // taken over here.
        m_keyboard.SetActive(window->isActiveWindow());
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_window || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Children share the window's top level, so a key sent to a focused child passes too.
        if (widget->window() != m_window)
            return false;
        const QEvent::Type type = event->type();
        if (auto* key = dynamic_cast<QKeyEvent*>(event))
            m_keyboard.HandleKeyEvent(*key);
        else if (widget == m_window && type == QEvent::WindowActivate)
            m_keyboard.SetActive(true);
        else if (widget == m_window && type == QEvent::WindowDeactivate)
            m_keyboard.SetActive(false);
        // Nothing is consumed: the widgets and shortcuts still get each event.
        return false;
    }

  private:
    Keyboard& m_keyboard;
    // Becomes null when the window is destroyed, after which the filter ignores events.
    QPointer<QWidget> m_window;
};

// WindowWatch has no Q_OBJECT macro, so dynamic_cast has to pick it out.
WindowWatch* WatchOf(Keyboard& keyboard)
{
    for (QObject* child : keyboard.children()) {
        if (auto* watch = dynamic_cast<WindowWatch*>(child))
            return watch;
    }
    return nullptr;
}

} // namespace

void WatchWindow(Keyboard& keyboard, QWidget* window)
{
    WindowWatch* watch = WatchOf(keyboard);
    if (!watch && !window)
        return;
    if (!watch)
        watch = new WindowWatch(keyboard);
    watch->Watch(window);
}
