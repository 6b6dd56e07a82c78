#pragma once

#include "display/ScreenView.h"

class CGameApp;

// The client area: shows the last frame the game presented, or the loading text while the game
// starts, and hands double clicks to the game in client coordinates.
class CGameView : public display::ScreenView
{
    Q_OBJECT
  public:
    CGameView(CGameApp& app, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    CGameApp& m_app;
};
