#include "ui/GameView.h"

#include "core/app/GameApp.h"
#include "core/app/Render.h"

#include <QMouseEvent>
#include <QPainter>

CGameView::CGameView(CGameApp& app, QWidget* parent)
    : display::ScreenView(QSize(kClientWidth, kClientHeight), parent), m_app(app)
{
    setObjectName(QStringLiteral("GameView"));
}

void CGameView::paintEvent(QPaintEvent* event)
{
    if (!m_app.IsInitializing()) {
        // Showing the frames is part of their cost.
        const double start = ThreadCpuSeconds();
        display::ScreenView::paintEvent(event);
        m_app.AddFrameSeconds(ThreadCpuSeconds() - start);
        return;
    }
    // The window's own background and default font and colours, as before the first frame.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().windowText().color());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Loading... Please wait"));
}

void CGameView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        m_app.OnLButtonDblClk(at.x(), at.y());
    }
    display::ScreenView::mouseDoubleClickEvent(event);
}
