#pragma once

#include "display/Surface.h"

#include <QFont>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

// GDI-style drawing on a surface: fonts, text, pens, brushes, rectangles and lines, with GDI's
// pixel rules. Fonts, pens and brushes are plain values; selecting one returns the one it replaces,
// so "select the old one back" is one call and nothing needs deleting.
namespace display {

// 0x00BBGGRR, as GDI stores colours.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return COLORREF{r} | (COLORREF{g} << 8) | (COLORREF{b} << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c)
{
    return static_cast<std::uint8_t>(c);
}
constexpr std::uint8_t GetGValue(COLORREF c)
{
    return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t GetBValue(COLORREF c)
{
    return static_cast<std::uint8_t>(c >> 16);
}
// The surface pixel 0x00RRGGBB of a colour (red and blue exchanged).
constexpr std::uint32_t ToPixel(COLORREF c)
{
    return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr std::uint8_t DEFAULT_PITCH = 0;
constexpr std::uint8_t FIXED_PITCH = 1;
constexpr std::uint8_t VARIABLE_PITCH = 2;

// Text alignment: one horizontal and one vertical choice, or'ed.
constexpr std::uint32_t TA_LEFT = 0;
constexpr std::uint32_t TA_RIGHT = 2;
constexpr std::uint32_t TA_CENTER = 6;
constexpr std::uint32_t TA_TOP = 0;
constexpr std::uint32_t TA_BOTTOM = 8;
constexpr std::uint32_t TA_BASELINE = 24;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HOLLOW = BS_NULL;

// A font request. Negative height: the character height (em size) in pixels; positive: the cell
// height (ascent + descent); 0: a default size. The face is mapped to an installed metric-compatible
// face: "Courier New" to Liberation Mono, "Times New Roman" to Liberation Serif, the sans faces to
// Liberation Sans; an unknown face with FIXED_PITCH gets the monospaced face.
struct Font
{
    int height = 0;
    int weight = FW_NORMAL;
    std::uint8_t pitch = DEFAULT_PITCH;
    std::string face = "System";
};

struct Pen
{
    int style = PS_SOLID;
    int width = 1; // 0 and 1 both draw one pixel wide
    COLORREF color = RGB(0, 0, 0);
};

struct Brush
{
    int style = BS_SOLID;
    COLORREF color = RGB(255, 255, 255);
};

// The Qt font a request resolves to (through fontconfig). Each request is resolved once per
// process and the result shared: the installed faces do not change while a program runs.
QFont ToQFont(const Font& font);

// A painter on a surface with GDI's drawing state. Fresh from GetDC it holds GDI's defaults: the
// System font, black text on a white opaque background, TA_LEFT | TA_TOP, a black one-pixel pen, a
// white brush and the current position (0, 0).
class DeviceContext
{
  public:
    explicit DeviceContext(QImage& image);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    Font SelectFont(Font font);
    Pen SelectPen(Pen pen);
    Brush SelectBrush(Brush brush);

    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    std::uint32_t SetTextAlign(std::uint32_t align);

    // Text with its reference point at (x, y) as the alignment says; an opaque background fills
    // the text's cell (advance width x ascent + descent) first.
    void TextOut(int x, int y, const QString& text);
    // The same for the programs' single-byte Windows-1252 text.
    void TextOut(int x, int y, std::string_view ansi);
    void TextOut(int x, int y, const char* ansi) { TextOut(x, y, std::string_view(ansi ? ansi : "")); }
    // The text's cell: advance width and ascent + descent, in the current font.
    QSize TextExtent(const QString& text);

    // Outline with the pen, inside filled with the brush; right and bottom edges excluded.
    void Rectangle(int left, int top, int right, int bottom);
    void FillRect(const RECT& rect, const Brush& brush);
    // Lines from the current position; the end point is not drawn and becomes the position.
    void MoveToEx(int x, int y);
    void LineTo(int x, int y);

    // For drawing that GDI does not cover here, such as rendering a picture into the surface.
    // The painter holds the selected font.
    QPainter& Painter();

  private:
    // The selected font, resolved when something first draws or measures with it: a context
    // that only fills, or only takes a picture, never looks a font up.
    const QFont& ResolvedFont();
    void DrawPoint(int x, int y);

    QPainter m_painter;
    Font m_font;
    QFont m_qfont;
    bool m_fontResolved = false;
    Pen m_pen;
    Brush m_brush;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    std::uint32_t m_align = TA_LEFT | TA_TOP;
    int m_x = 0;
    int m_y = 0;
};

// Holds a surface's device context for a scope. Check Result() first: when GetDC failed there is no
// context to use.
class ScopedDC
{
  public:
    explicit ScopedDC(Surface& surface);
    ~ScopedDC();
    ScopedDC(const ScopedDC&) = delete;
    ScopedDC& operator=(const ScopedDC&) = delete;

    HRESULT Result() const { return m_result; }
    DeviceContext* operator->() const { return m_dc; }
    DeviceContext& operator*() const { return *m_dc; }
    HDC Get() const { return m_dc; }

  private:
    Surface& m_surface;
    HDC m_dc = nullptr;
    HRESULT m_result;
};

} // namespace display
