/*
 * Paints the picture of one stored direction inside a sunken frame, clipped to the area the frame
 * leaves free.
 */
#include "ui/dialogs/DirectionStatic.h"

#include "ui/dialogs/DirectionPainter.h"

#include <QPainter>
#include <algorithm>

CDirectionStatic::CDirectionStatic(QWidget* parent) : QFrame(parent)
{
    // The old static's modal-frame border.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

void CDirectionStatic::SetDirection(int direction)
{
    m_nDirection = std::clamp(direction, 0, CDirectionPainter::kDirections - 1);
}

void CDirectionStatic::paintEvent(QPaintEvent* event)
{
    // The frame is drawn first; the picture then starts at the contents' corner, so it never
    // covers the border.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setClipRect(contentsRect());
    CDirectionPainter().Draw(painter, contentsRect().left(), contentsRect().top(), m_nDirection);
}
