#include "display/ScreenView.h"

#include <QPaintEvent>
#include <QPainter>

namespace display {

namespace {
// A client area that cannot be made still gets a one-pixel primary, so the view never lacks one.
constexpr int kMaxClientSide = 4096;
} // namespace

ScreenView::ScreenView(QSize clientSize, QWidget* parent)
    : QWidget(parent),
      m_clientSize(clientSize.expandedTo(QSize(1, 1)).boundedTo(QSize(kMaxClientSide, kMaxClientSide)))
{
    CreateSurface(m_clientSize.width(), m_clientSize.height(), m_primary);
    setFixedSize(m_clientSize);
    // The primary covers every pixel, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ScreenView::~ScreenView() = default;

HRESULT ScreenView::CreateBackBuffer(std::unique_ptr<Surface>& out) const
{
    return CreateSurface(m_clientSize.width(), m_clientSize.height(), out);
}

HRESULT ScreenView::Present(Surface& backBuffer)
{
    HRESULT hr = m_primary->Blt(nullptr, backBuffer, nullptr, DDBLT_WAIT);
    if (SUCCEEDED(hr))
        update();
    return hr;
}

void ScreenView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), m_primary->Image(), event->rect());
}

} // namespace display
