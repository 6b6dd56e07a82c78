/*
 * Pairs two arrow buttons with a line edit, its buddy, and keeps a number within a range. Arrow
 * clicks and the Up and Down keys both end in Step, which takes the current position, lets a
 * callback veto the change, applies the limits and stores the result through SetPos. With
 * UDS_SETBUDDYINT the edit's text is the source of the number as well as its display, so GetPos
 * reads it back before a step. Only Step emits positionChanged; SetPos from code is silent.
 */
#include "win/UpDown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <climits>

namespace {

// The width the arrows take when the control was made without one.
constexpr int kDefaultWidth = 16;

} // namespace

// Accepts an optional minus and digits with commas between them, so "-1,234" gives -1234. Comma
// positions are not checked, and `value` is left untouched on failure.
bool ParseUpDownNumber(const QString& text, int* value)
{
    QString t = text.trimmed();
    bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    if (t.isEmpty() || !t.front().isDigit() || !t.back().isDigit())
        return false;
    long long number = 0;
    for (QChar c : t) {
        if (c == QLatin1Char(','))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        number = number * 10 + (c.unicode() - '0');
        // Allows one more than INT_MAX because INT_MIN has that magnitude; stopping here also
        // keeps long digit strings from overflowing the accumulator.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        number = -number;
    if (number < INT_MIN || number > INT_MAX)
        return false;
    *value = static_cast<int>(number);
    return true;
}

UpDown::UpDown(QWidget* parent, int id, std::uint32_t style)
    : QWidget(parent), m_style(style), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    setObjectName(QString::number(id));
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // Holding an arrow repeats its click, and without a focus policy the arrows leave the keyboard
    // focus in the edit.
    for (QToolButton* arrow : {m_up, m_down}) {
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Detaches from the old buddy first; a new one is placed beside the arrows and, with
// UDS_SETBUDDYINT, has its text replaced by the current position.
void UpDown::SetBuddy(QLineEdit* buddy)
{
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (!m_buddy)
        return;
    m_buddy->installEventFilter(this);
    connect(m_buddy, &QObject::destroyed, this, [this] { m_buddy = nullptr; });
    Place();
    ShowPosition();
}

// Takes the arrows' width out of the buddy. Right-aligned, an edit at x 10 and 50 wide with
// 16-pixel arrows shrinks to 34, and the arrows start at 44. Both must share a parent, since the
// geometries are in its coordinates.
void UpDown::Place()
{
    if (!(m_style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || !m_buddy ||
        m_buddy->parentWidget() != parentWidget())
        return;
    QRect buddy = m_buddy->geometry();
    int w = std::min(width() > 0 && testAttribute(Qt::WA_Resized) ? width() : kDefaultWidth, buddy.width());
    if (m_style & UDS_ALIGNRIGHT) {
        buddy.setWidth(buddy.width() - w);
        setGeometry(buddy.right() + 1, buddy.top(), w, buddy.height());
    } else {
        setGeometry(buddy.left(), buddy.top(), w, buddy.height());
        buddy.setLeft(buddy.left() + w);
    }
    m_buddy->setGeometry(buddy);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
    int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

// Stores the limits as given, and lower may exceed upper; the position is not clamped again until
// SetPos.
void UpDown::SetRange32(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

int UpDown::SetPos(int position)
{
    int previous = m_position;
    m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    ShowPosition();
    return previous;
}

// Text that does not parse or lies outside the range sets the error and leaves the last good
// position as the result.
int UpDown::GetPos(bool* error)
{
    bool failed = false;
    if (m_buddy && (m_style & UDS_SETBUDDYINT)) {
        int value = 0;
        if (ParseUpDownNumber(m_buddy->text(), &value) && value >= std::min(m_lower, m_upper) &&
            value <= std::max(m_lower, m_upper))
            m_position = value;
        else
            failed = true;
    }
    if (error)
        *error = failed;
    return m_position;
}

void UpDown::Step(int delta)
{
    int position = GetPos();
    // In a reversed range such as 10 to 0, the up arrow moves toward 0; the callback receives the
    // delta already turned.
    if (m_upper < m_lower)
        delta = -delta;
    if (m_deltaPos && m_deltaPos(position, delta))
        return;
    int low = std::min(m_lower, m_upper);
    int high = std::max(m_lower, m_upper);
    // The wider type keeps a step past INT_MAX or INT_MIN from overflowing before the limits
    // apply.
    long long wanted = static_cast<long long>(position) + delta;
    int next;
    if (wanted > high)
        next = (m_style & UDS_WRAP) ? low : high;
    else if (wanted < low)
        next = (m_style & UDS_WRAP) ? high : low;
    else
        next = static_cast<int>(wanted);
    // At a limit without UDS_WRAP nothing changes, so no signal is sent.
    if (next == position)
        return;
    SetPos(next);
    emit positionChanged(next);
}

QString UpDown::FormatPosition(int position) const
{
    // Widening before the negation lets INT_MIN be formatted, and grouping the digits without the
    // sign keeps a comma from following the minus.
    QString digits = QString::number(position < 0 ? -static_cast<long long>(position) : position);
    if (!(m_style & UDS_NOTHOUSANDS)) {
        // Works from the right so that earlier insertions do not shift later ones: 1234567 becomes
        // 1234,567 and then 1,234,567.
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(','));
    }
    return position < 0 ? QLatin1Char('-') + digits : digits;
}

void UpDown::ShowPosition()
{
    if (m_buddy && (m_style & UDS_SETBUDDYINT))
        m_buddy->setText(FormatPosition(m_position));
}

bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress && (m_style & UDS_ARROWKEYS) && isEnabled()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            Step(key->key() == Qt::Key_Up ? +1 : -1);
            // Consumes the key so that the edit does not handle it too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
