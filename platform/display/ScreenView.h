#pragma once

#include "display/Surface.h"

#include <QSize>
#include <QWidget>
#include <memory>

namespace display {

// The window's client area as the game sees it: a fixed-size widget that owns the primary surface
// and shows it at 1:1. Present copies a finished back buffer onto the primary once per frame; paint
// events only show the last presented frame, so nothing has to be drawn when the window is exposed.
class ScreenView : public QWidget
{
    Q_OBJECT
  public:
    explicit ScreenView(QSize clientSize, QWidget* parent = nullptr);
    ~ScreenView() override;

    // A back buffer of the client size, black.
    HRESULT CreateBackBuffer(std::unique_ptr<Surface>& out) const;

    // Brings the primary up to the back buffer (of the client size) and schedules a repaint of
    // what changed: only pixels that differ are copied and repainted, none when the frame is the
    // one shown. DDERR_SURFACELOST when either is lost: restore both and present again.
    HRESULT Present(Surface& backBuffer);

    Surface& Primary() { return *m_primary; }
    QSize ClientSize() const { return m_clientSize; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize m_clientSize;
    std::unique_ptr<Surface> m_primary;
    const Surface* m_lastBackBuffer = nullptr; // the one the primary shows
};

} // namespace display
