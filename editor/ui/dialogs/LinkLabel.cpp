/*
 * Turns a dialog's plain static into a clickable link. SubclassDlgItem swaps the label in, and
 * PreSubclassWindow then settles its address, font, size, cursor and tooltip. Mouse events set the
 * hover flag, which together with the visited flag selects the colour that ApplyColor puts in the
 * palette. A left-button release inside the label runs OnClicked, which passes the address to
 * OpenLink and shows a message for a result of 32 or less.
 */
#include "ui/dialogs/LinkLabel.h"

#include "core/EditorMessages.h"
#include "ui/dialogs/DialogSupport.h"
#include "win/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>

namespace {

// The Win32 style bits travel as a dynamic property; a widget without it gives 0, which
// FitWindowToText takes as left-aligned.
std::uint32_t StyleOf(const QWidget* widget)
{
    return widget->property("winStyle").toUInt();
}

} // namespace

CLinkLabel::CLinkLabel(QWidget* parent)
    : QLabel(parent), m_clrHover(QApplication::palette().color(QPalette::Highlight))
{
    setTextFormat(Qt::PlainText);
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    ApplyColor();
}

bool CLinkLabel::SubclassDlgItem(int id, QWidget* dialog)
{
    auto* old = qobject_cast<QLabel*>(GetDlgItem(dialog, id));
    if (!old)
        return false;
    // Text and alignment are taken before the swap, because ::SubclassDlgItem deletes the old
    // control.
    QString text = GetDlgItemText(dialog, id);
    if (text.isEmpty())
        text = old->text();
    const Qt::Alignment alignment = old->alignment();
    if (!::SubclassDlgItem(dialog, id, *this))
        return false;
    setAlignment(alignment);
    setText(text);
    // Has to follow setText: the text serves as the address when none was set, and its width
    // decides the label's size.
    PreSubclassWindow();
    return true;
}

void CLinkLabel::PreSubclassWindow()
{
    setProperty("winStyle", StyleOf(this) | SS_NOTIFY);
    // Address and text stand in for each other: a missing address is taken from the text, and a
    // missing text from the address.
    if (m_strUrl.isEmpty())
        m_strUrl = text();
    if (text().isEmpty())
        setText(m_strUrl);
    QFont font = this->font();
    font.setUnderline(m_bUnderline);
    setFont(font);
    // Measured after the font is set, as the size comes from that font's metrics.
    FitWindowToText();
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_strUrl);
}

// Changes the target and the tooltip; the visible text stays as it is.
void CLinkLabel::SetURL(const QString& url)
{
    m_strUrl = url;
    FitWindowToText();
    setToolTip(m_strUrl);
}

void CLinkLabel::SetVisited(bool visited)
{
    m_bVisited = visited;
    ApplyColor();
}

void CLinkLabel::SetUnderline(bool underline)
{
    m_bUnderline = underline;
    QFont font = this->font();
    font.setUnderline(underline);
    setFont(font);
    update();
}

// Hovering wins over visited, so a visited link under the mouse also shows the hover colour.
QColor CLinkLabel::TextColor() const
{
    if (m_bHover)
        return m_clrHover;
    return m_bVisited ? m_clrVisited : m_clrLink;
}

// The label's text is drawn in the palette's WindowText colour. A change to the hover or visited
// flag, or to one of the public colours, shows only after this has run.
void CLinkLabel::ApplyColor()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, TextColor());
    setPalette(palette);
    update();
}

void CLinkLabel::FitWindowToText()
{
    if (!m_bAutoSize)
        return;
    const std::uint32_t style = StyleOf(this);
    const QFontMetrics metrics(font());
    const int tw = metrics.horizontalAdvance(text());
    const int th = metrics.height();
    // Edges as the old platform moved them; the halves round toward zero.
    const QRect old = geometry();
    int x = old.x(), y = old.y(), w = old.width(), h = old.height();
    // Centred vertically, the label shrinks equally at top and bottom. With h 20 and th 13, d is
    // 3, so y moves down 3 and h becomes 14, one more than the text because of the rounding.
    // Otherwise the top edge stays.
    if (style & SS_CENTERIMAGE) {
        const int d = (h - th) / 2;
        y += d;
        h -= 2 * d;
    } else {
        h = th;
    }
    // The low two bits hold the horizontal alignment, and the edge or centre it names stays in
    // place. Right-aligned, x 10 and w 100 with a text 60 wide become x 50 and w 60, so the right
    // edge remains at 110.
    switch (style & 0x3u) {
    case SS_CENTER: {
        const int d = (w - tw) / 2;
        x += d;
        w -= 2 * d;
        break;
    }
    case SS_RIGHT:
        x += w - tw;
        w = tw;
        break;
    default:
        w = tw;
        break;
    }
    setGeometry(x, y, w, h);
}

void CLinkLabel::SetHover(bool hover)
{
    // Moves arrive in quick succession; the palette is set only when the state really changes.
    if (m_bHover == hover)
        return;
    m_bHover = hover;
    ApplyColor();
}

void CLinkLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    SetHover(true);
}

void CLinkLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    SetHover(false);
}

void CLinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    // While a button is held the label also gets moves from outside its bounds, so the position
    // has to be tested.
    SetHover(rect().contains(event->position().toPoint()));
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The click counts on release, so dragging off the label before letting go cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
}

void CLinkLabel::OnClicked()
{
    const int result = OpenLink(m_strUrl);
    // A failed attempt also takes back the visited mark of an earlier successful one.
    m_bVisited = result > 32;
    if (result <= 32) {
        ApplyColor();
        QApplication::beep();
        ShowOpenError(result);
    } else {
        SetVisited(true);
    }
}

int CLinkLabel::OpenLink(const QString& url)
{
    // The address goes to the desktop's handler as a URL, never into a command line; anything but
    // a web page or a mail address (files, programs, other schemes) is refused.
    const QUrl link(url.trimmed(), QUrl::StrictMode);
    if (!link.isValid())
        return kAccessDenied;
    const QString scheme = link.scheme().toLower();
    const bool web =
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !link.host().isEmpty();
    // A mailto address has no host; the recipient is in the path. An address without a scheme
    // passes neither test and is refused.
    const bool mail = scheme == QLatin1String("mailto") && !link.path().isEmpty();
    if (!web && !mail)
        return kAccessDenied;
    return QDesktopServices::openUrl(link) ? kOpened : kNoAssociation;
}

QString CLinkLabel::OpenErrorText(int code)
{
    QString text;
    switch (code) {
    case 0:
        text = QStringLiteral("The operating system is out\nof memory or resources.");
        break;
    case 2:
        text = QStringLiteral("The specified file was not found.");
        break;
    case 3:
        text = QStringLiteral("The specified path was not found.");
        break;
    case 5:
        text = QStringLiteral("The operating system denied\naccess to the specified file.");
        break;
    case 8:
        text = QStringLiteral("There was not enough memory to complete the operation.");
        break;
    case 11:
        text = QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
        break;
    case 26:
        text = QStringLiteral("A sharing violation occurred. ");
        break;
    case 27:
        text = QStringLiteral("The filename association is\nincomplete or invalid.");
        break;
    case 28:
        text = QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
        break;
    case 29:
        text = QStringLiteral("The DDE transaction failed.");
        break;
    case 30:
        text =
            QStringLiteral("The DDE transaction could not\nbe completed because other DDE transactions\nwere "
                           "being processed.");
        break;
    case 31:
        text = QStringLiteral("There is no application associated\nwith the given filename extension.");
        break;
    case 32:
        text = QStringLiteral("The specified dynamic-link library was not found.");
        break;
    default:
        // Codes without a text of their own show their number: 7 gives "Unknown Error (7)
        // occurred."
        text = QStringLiteral("Unknown Error (%1) occurred.").arg(code);
        break;
    }
    return QStringLiteral("Unable to open hyperlink:\n\n") + text;
}

void CLinkLabel::ShowOpenError(int code)
{
    MessageBox(window(), OpenErrorText(code), editor::kEditorCaption, MB_OK | MB_ICONEXCLAMATION);
}
