#include "display/ScreenView.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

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

namespace {

// The part of `area` in which the two images of one size differ; empty when none does.
RECT DifferingPart(const QImage& a, const QImage& b, const RECT& area)
{
    RECT out{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
        int left = area.left, right = area.right;
        // Most rows of a frame are the ones shown: one compare of the row tells.
        if (std::memcmp(ra + left, rb + left, std::size_t(right - left) * 4u) == 0)
            continue;
        while (ra[left] == rb[left])
            ++left;
        while (ra[right - 1] == rb[right - 1])
            --right;
        out = {std::min(out.left, left), std::min<std::int32_t>(out.top, y), std::max(out.right, right),
               y + 1};
    }
    return IsEmpty(out) ? RECT{} : out;
}

} // namespace

HRESULT ScreenView::Present(Surface& backBuffer)
{
    for (const Surface* surface : {&backBuffer, m_primary.get()})
        if (HRESULT hr = surface->IsLost(); FAILED(hr))
            return hr;
    if (backBuffer.Width() != m_primary->Width() || backBuffer.Height() != m_primary->Height())
        return DDERR_INVALIDRECT;
    // Only what the game drew since the last present can differ from what the view shows, and
    // the primary holds that unless it was restored or another back buffer was shown: then all of
    // it is shown again, whatever the widget showed before.
    const RECT whole{0, 0, backBuffer.Width(), backBuffer.Height()};
    const RECT written = backBuffer.TakeChanged();
    const bool all = &backBuffer != m_lastBackBuffer || !IsEmpty(m_primary->TakeChanged());
    const RECT changed = all                ? whole
                         : IsEmpty(written) ? RECT{}
                                            : DifferingPart(backBuffer.Image(), m_primary->Image(), written);
    if (IsEmpty(changed))
        return S_OK;
    HRESULT hr = m_primary->Blt(&changed, backBuffer, &changed, DDBLT_WAIT);
    // A present that failed shows all of the next one.
    m_lastBackBuffer = SUCCEEDED(hr) ? &backBuffer : nullptr;
    m_primary->TakeChanged();
    if (SUCCEEDED(hr))
        update(QRect(changed.left, changed.top, changed.Width(), changed.Height()));
    return hr;
}

void ScreenView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), m_primary->Image(), event->rect());
}

} // namespace display
