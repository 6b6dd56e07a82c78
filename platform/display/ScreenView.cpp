#include "display/ScreenView.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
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
    // it is shown again, whatever the widget showed before. What was drawn is looked at in the
    // parts it was drawn in, so that a few small spots far apart are not compared as their bounds.
    const RECT whole{0, 0, backBuffer.Width(), backBuffer.Height()};
    const bool all = &backBuffer != m_lastBackBuffer || !IsEmpty(m_primary->TakeChanged());
    std::array<RECT, Surface::kMaxChangedParts> changed;
    std::size_t count = 0;
    if (all) {
        changed[count++] = whole;
    } else {
        const QImage& shown = m_primary->Image();
        const QImage& drawn = backBuffer.Image();
        for (const RECT& part : backBuffer.ChangedParts())
            if (RECT differs = DifferingPart(drawn, shown, part); !IsEmpty(differs))
                changed[count++] = differs;
    }
    backBuffer.TakeChanged();
    HRESULT hr = S_OK;
    for (std::size_t i = 0; i < count && SUCCEEDED(hr); ++i)
        hr = m_primary->Blt(&changed[i], backBuffer, &changed[i], DDBLT_WAIT);
    if (count == 0)
        return S_OK;
    // A present that failed shows all of the next one.
    m_lastBackBuffer = SUCCEEDED(hr) ? &backBuffer : nullptr;
    m_primary->TakeChanged();
    if (SUCCEEDED(hr))
        for (std::size_t i = 0; i < count; ++i)
            update(QRect(changed[i].left, changed[i].top, changed[i].Width(), changed[i].Height()));
    return hr;
}

void ScreenView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), m_primary->Image(), event->rect());
}

} // namespace display
