/*
 * Draws GDI-style text, rectangles and lines on a QImage through a QPainter. The context keeps its
 * own font, pen, brush, colours, alignment and current position; the select and set calls change
 * these, and the drawing calls translate them into painter calls. Fonts are resolved on first use
 * and shared through a process-wide cache. Shapes are built from filled rectangles, so their
 * pixels do not depend on the painter's pen rules, except for very long lines.
 */
#include "display/DeviceContext.h"

#include "win/AnsiText.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace display {

namespace {

constexpr int kDefaultCellHeight = 16; // GDI's System font
constexpr int kMaxFontPixels = 1024;
constexpr std::int64_t kMaxLineSteps = 1 << 16;

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

enum class Kind { Sans, Serif, Mono };

// Matches the whole name after trimming and lowercasing, so " Courier New" is Mono. An unknown
// face is decided by the low two bits of pitch alone.
Kind FaceKind(const std::string& face, std::uint8_t pitch)
{
    const QString name = QString::fromLatin1(face.data(), qsizetype(face.size())).trimmed().toLower();
    static const char* const kMono[] = {"courier new", "courier", "lucida console", "fixedsys", "terminal"};
    static const char* const kSerif[] = {"times new roman", "times", "ms serif"};
    static const char* const kSans[] = {"arial",        "ms sans serif", "small fonts", "system",
                                        "ms shell dlg", "tahoma",        "verdana",     "helvetica"};
    for (const char* f : kMono)
        if (name == QLatin1String(f))
            return Kind::Mono;
    for (const char* f : kSerif)
        if (name == QLatin1String(f))
            return Kind::Serif;
    for (const char* f : kSans)
        if (name == QLatin1String(f))
            return Kind::Sans;
    // The font mapper prefers the requested pitch when it does not know the face.
    return (pitch & 3) == FIXED_PITCH ? Kind::Mono : Kind::Sans;
}

// Finds the em size whose ascent plus descent comes to about cellHeight, assuming metrics scale
// evenly. If a probe at 16 pixels measures a cell of 18, the result is 16 * 16 / 18, rounded to
// 14.
int Em(const QFont& font, int cellHeight)
{
    QFont probe = font;
    probe.setPixelSize(cellHeight);
    QFontMetrics fm(probe);
    int cell = fm.ascent() + fm.descent();
    if (cell <= 0)
        return cellHeight;
    return std::max(1, static_cast<int>(std::lround(double(cellHeight) * cellHeight / cell)));
}

// The outline of a rectangle's 1-pixel path (l, t) to (r - 1, b - 1), drawn with a square pen of
// `width` pixels centred on it.
void Outline(QPainter& p, int l, int t, int r, int b, int width, const QColor& color)
{
    // For a rectangle from 10 to 20, width 1 gives a band of 10 pixels, 10 to 19. Width 3 gives a
    // = 1 and 12 pixels, 9 to 20.
    const int a = width / 2;
    const int w = r - l + width - 1; // outer width of the band
    const int h = b - t + width - 1;
    p.fillRect(QRect(l - a, t - a, w, width), color);
    p.fillRect(QRect(l - a, b - 1 - a, w, width), color);
    p.fillRect(QRect(l - a, t - a, width, h), color);
    p.fillRect(QRect(r - 1 - a, t - a, width, h), color);
}

QFont ResolveFont(const Font& font)
{
    QFont q;
    switch (FaceKind(font.face, font.pitch)) {
    case Kind::Mono:
        q.setFamily(QStringLiteral("Liberation Mono"));
        q.setStyleHint(QFont::TypeWriter);
        break;
    case Kind::Serif:
        q.setFamily(QStringLiteral("Liberation Serif"));
        q.setStyleHint(QFont::Serif);
        break;
    case Kind::Sans:
        q.setFamily(QStringLiteral("Liberation Sans"));
        q.setStyleHint(QFont::SansSerif);
        break;
    }
    q.setFixedPitch((font.pitch & 3) == FIXED_PITCH);
    const int weight = font.weight <= 0 ? FW_NORMAL : std::min(font.weight, 1000);
    q.setWeight(static_cast<QFont::Weight>(weight));
    // A negative height is an em size and is used directly; a positive one is a cell height and
    // goes through Em. The limit is tested before negating, so the lowest int is never negated.
    if (font.height < 0)
        q.setPixelSize(font.height < -kMaxFontPixels ? kMaxFontPixels : -font.height);
    else
        q.setPixelSize(Em(q, font.height == 0 ? kDefaultCellHeight : std::min(font.height, kMaxFontPixels)));
    return q;
}

} // namespace

QFont ToQFont(const Font& font)
{
    // Finding the em size of a cell height measures the face, which costs more than whatever
    // the font is then used for; the programs ask for a handful of fonts over and over.
    using Key = std::tuple<int, int, std::uint8_t, std::string>;
    // Kept to the end of the process: fonts must not be destroyed after the application is.
    static std::mutex lock;
    static auto* resolved = new std::map<Key, QFont>;
    Key key{font.height, font.weight, font.pitch, font.face};
    // Held while a missing font is resolved too, so two threads cannot insert into the map at
    // once. The caller gets a copy.
    const std::lock_guard<std::mutex> hold(lock);
    auto found = resolved->find(key);
    if (found == resolved->end())
        found = resolved->emplace(std::move(key), ResolveFont(font)).first;
    return found->second;
}

// The painter is active on the image from here until the destructor ends it, so the image must
// outlive the context.
DeviceContext::DeviceContext(QImage& image) : m_painter(&image)
{
    m_font.height = kDefaultCellHeight;
    m_font.weight = FW_BOLD;
}

DeviceContext::~DeviceContext()
{
    m_painter.end();
}

// Resolves only after a font change, so selecting several fonts without drawing costs no lookup.
const QFont& DeviceContext::ResolvedFont()
{
    if (!m_fontResolved) {
        m_qfont = ToQFont(m_font);
        m_fontResolved = true;
    }
    return m_qfont;
}

QPainter& DeviceContext::Painter()
{
    m_painter.setFont(ResolvedFont());
    return m_painter;
}

// Returns the previous font, so a caller can select it again afterwards; the setters below work
// the same way.
Font DeviceContext::SelectFont(Font font)
{
    std::swap(font, m_font);
    m_fontResolved = false;
    return font;
}

Pen DeviceContext::SelectPen(Pen pen)
{
    return std::exchange(m_pen, pen);
}
Brush DeviceContext::SelectBrush(Brush brush)
{
    return std::exchange(m_brush, brush);
}
COLORREF DeviceContext::SetTextColor(COLORREF color)
{
    return std::exchange(m_textColor, color);
}
COLORREF DeviceContext::SetBkColor(COLORREF color)
{
    return std::exchange(m_bkColor, color);
}
std::uint32_t DeviceContext::SetTextAlign(std::uint32_t align)
{
    return std::exchange(m_align, align);
}

int DeviceContext::SetBkMode(int mode)
{
    // An unknown mode changes nothing. The returned 0 is neither of the two valid modes, so it
    // marks the failure.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(m_bkMode, mode);
}

// Uses the same font and metrics as TextOut, so the size equals the background box that TextOut
// fills in OPAQUE mode.
QSize DeviceContext::TextExtent(const QString& text)
{
    m_painter.setFont(ResolvedFont());
    QFontMetrics fm = m_painter.fontMetrics();
    return QSize(fm.horizontalAdvance(text), fm.ascent() + fm.descent());
}

void DeviceContext::TextOut(int x, int y, std::string_view ansi)
{
    TextOut(x, y, AnsiToQString(ansi));
}

void DeviceContext::TextOut(int x, int y, const QString& text)
{
    // Drawing done straight on the painter (a picture, say) may have changed its font.
    m_painter.setFont(ResolvedFont());
    QFontMetrics fm = m_painter.fontMetrics();
    const int advance = fm.horizontalAdvance(text);
    int left = x;
    // TA_CENTER includes the bit of TA_RIGHT, so it serves as the mask for both. With x = 100 and
    // an advance of 30, right alignment starts at 70 and centring at 85.
    switch (m_align & TA_CENTER) {
    case TA_RIGHT:
        left = x - advance;
        break;
    case TA_CENTER:
        left = x - advance / 2;
        break;
    default:
        break;
    }
    // drawText expects a baseline. With y = 50, ascent 12 and descent 4, top alignment gives 62,
    // TA_BOTTOM 46 and TA_BASELINE 50.
    int baseline = y + fm.ascent();
    switch (m_align & TA_BASELINE) {
    case TA_BOTTOM:
        baseline = y - fm.descent();
        break;
    case TA_BASELINE:
        baseline = y;
        break;
    default:
        break;
    }
    if (m_bkMode == OPAQUE)
        m_painter.fillRect(QRect(left, baseline - fm.ascent(), advance, fm.ascent() + fm.descent()),
                           ToQColor(m_bkColor));
    m_painter.setPen(ToQColor(m_textColor));
    m_painter.drawText(QPoint(left, baseline), text);
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const bool pen = m_pen.style != PS_NULL;
    if (m_brush.style != BS_NULL) {
        // Without a pen the filled area is one pixel smaller, as in GDI.
        const int shrink = pen ? 0 : 1;
        // Right and bottom are exclusive: 10 to 20 fills 10 pixels with a pen and 9 without. The
        // outline is drawn afterwards, over the edge of the fill.
        QRect inside(left, top, right - left - shrink, bottom - top - shrink);
        if (inside.width() > 0 && inside.height() > 0)
            m_painter.fillRect(inside, ToQColor(m_brush.color));
    }
    if (pen && right > left && bottom > top)
        Outline(m_painter, left, top, right, bottom, std::max(1, m_pen.width), ToQColor(m_pen.color));
}

// Uses the brush passed in, not the selected one, and draws no outline. Reversed edges count as
// empty here, whereas Rectangle swaps them.
void DeviceContext::FillRect(const RECT& rect, const Brush& brush)
{
    if (brush.style == BS_NULL || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    m_painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(brush.color));
}

void DeviceContext::MoveToEx(int x, int y)
{
    m_x = x;
    m_y = y;
}

void DeviceContext::DrawPoint(int x, int y)
{
    const int width = std::max(1, m_pen.width);
    // Width 3 at x = 10 covers 9 to 11; an even width such as 2 reaches one pixel further left, 9
    // to 10.
    const int a = width / 2;
    m_painter.fillRect(QRect(x - a, y - a, width, width), ToQColor(m_pen.color));
}

void DeviceContext::LineTo(int x, int y)
{
    // Widened to 64 bits before subtracting, because the distance between two ints can overflow an
    // int. dy is kept negative, as the error term below expects.
    const std::int64_t dx = std::llabs(std::int64_t{x} - m_x);
    const std::int64_t dy = -std::llabs(std::int64_t{y} - m_y);
    if (m_pen.style != PS_NULL && dx <= kMaxLineSteps && -dy <= kMaxLineSteps) {
        // Bresenham from the current position, stopping before the end point.
        int px = m_x;
        int py = m_y;
        const int sx = m_x < x ? 1 : -1;
        const int sy = m_y < y ? 1 : -1;
        // From (0,0) to (3,1), err starts at 2 and the loop draws (0,0), (1,0) and (2,1). The next
        // line can then begin at (3,1) without drawing it twice. Equal start and end draw nothing.
        std::int64_t err = dx + dy;
        while (px != x || py != y) {
            DrawPoint(px, py);
            const std::int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                px += sx;
            }
            if (e2 <= dx) {
                err += dx;
                py += sy;
            }
        }
    } else if (m_pen.style != PS_NULL) {
        // Far beyond any surface: let the painter clip it instead of walking every step.
        QPen pen(ToQColor(m_pen.color), std::max(1, m_pen.width));
        m_painter.setPen(pen);
        m_painter.drawLine(m_x, m_y, x, y);
    }
    // The position moves even with a null pen, so the next segment still starts at the right
    // place.
    m_x = x;
    m_y = y;
}

ScopedDC::ScopedDC(Surface& surface) : m_surface(surface), m_result(surface.GetDC(m_dc)) {}

ScopedDC::~ScopedDC()
{
    // Releases only when GetDC supplied a context; after a failed GetDC there is nothing to give
    // back.
    if (m_dc)
        m_surface.ReleaseDC(m_dc);
}

} // namespace display
