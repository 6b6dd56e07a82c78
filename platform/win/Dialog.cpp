/*
 * Builds Qt dialogs from tables of control rows and offers Win32-style helpers to work with them
 * by numeric id. The constructor derives base units from the dialog's font, scales each row to
 * pixels, creates and wires its widget, and finally gives tight one-line texts more room. The id
 * is stored as the widget's object name, which is how the helpers and the event filter find it
 * again, while dynamic properties hold the style bits and a static's raw text. User actions run
 * through Command, which asks the handler first and closes the dialog on an unhandled OK or
 * Cancel.
 */
#include "win/Dialog.h"

#include "win/AnsiText.h"
#include "win/UpDown.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Dynamic properties a control keeps for the helpers.
constexpr const char* kStyleProperty = "winStyle";
constexpr const char* kTextProperty = "winText"; // a static's text with its mnemonic marks
// Set while code, not the user, changes a list box's selection.
constexpr const char* kQuietProperty = "winQuiet";

// Rounds to nearest, halves away from zero, for a positive denominator: 8 * 96 / 72 is 10.67 and
// gives 11, and -8 gives -11. The product is formed in 64 bits so that it cannot overflow before
// the division.
int MulDiv(int number, int numerator, int denominator)
{
    long long product = static_cast<long long>(number) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// A null control, or one without the property, counts as having no style bits.
std::uint32_t StyleOf(const QWidget* control)
{
    return control ? control->property(kStyleProperty).toUInt() : 0u;
}

// The raw text goes into the property because the label shows it without its marks; GetDlgItemText
// reads the property back. The style property has to be set before this call, or SS_NOPREFIX goes
// unnoticed.
void ShowStaticText(QLabel* label, const QString& text)
{
    label->setProperty(kTextProperty, text);
    label->setText((StyleOf(label) & SS_NOPREFIX) ? text : StripMnemonics(text));
}

// Our sans face runs a little wider than the face the templates were measured in, so a one-line
// text that just fitted there is cut here: a label would wrap and lose its last words below its
// rectangle, a check box or radio button would clip them. Such a control keeps to one line and
// grows away from its alignment edge into the free room beside it, never over another control nor
// out of its group box or the dialog; where that room is not enough, its font shrinks a little
// until the text fits.
void FitOneLineText(QWidget* control, const QWidget* dialog)
{
    QRect rect = control->geometry();
    Qt::Alignment alignment = Qt::AlignLeft;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // A label tall enough for two lines can wrap inside its rectangle, so it is left as it is.
        if (rect.height() >= 2 * QFontMetrics(label->font()).lineSpacing())
            return;
        label->setWordWrap(false);
        alignment = label->alignment();
    }
    // Measured after word wrap is switched off, since a wrapping label's size hint does not give
    // the width of the text on one line.
    const int extra = control->sizeHint().width() - rect.width();
    if (extra <= 0)
        return;

    constexpr int kGap = 2; // between the label and a neighbour or a group box's frame
    const QRect area = DialogControlArea(*dialog);
    int leftLimit = area.left();
    int rightLimit = area.left() + area.width();
    for (QObject* child : dialog->children()) {
        auto* other = qobject_cast<QWidget*>(child);
        if (!other || other == control || other->isWindow())
            continue;
        // A group box around the control limits it to the inside of its frame, and with nested
        // boxes the tightest limit wins. Other controls count when they share some pixel rows with
        // this one and lie fully to its left or right; one that already overlaps it sideways sets
        // no limit.
        const QRect box = other->geometry();
        if (qobject_cast<QGroupBox*>(other) && box.contains(rect)) {
            const QRect room = GroupBoxInside(*other);
            leftLimit = std::max(leftLimit, room.left() + kGap);
            rightLimit = std::min(rightLimit, room.left() + room.width() - kGap);
        } else if (box.top() < rect.top() + rect.height() && rect.top() < box.top() + box.height()) {
            if (box.left() >= rect.left() + rect.width())
                rightLimit = std::min(rightLimit, box.left() - kGap);
            else if (box.left() + box.width() <= rect.left())
                leftLimit = std::max(leftLimit, box.left() + box.width() + kGap);
        }
    }
    // Clamped at zero: a control that already stands beyond a limit gets no room on that side, but
    // is not made narrower either.
    const int roomLeft = std::max(0, rect.left() - leftLimit);
    const int roomRight = std::max(0, rightLimit - (rect.left() + rect.width()));
    int growLeft = 0;
    int growRight = 0;
    if (alignment & Qt::AlignRight) {
        growLeft = std::min(extra, roomLeft);
    } else if (alignment & Qt::AlignHCenter) {
        // Centred text grows by half on both sides, and what the right cannot take goes back to
        // the left. With 10 pixels missing, 8 free on the left and 2 on the right, growLeft is
        // first 5, growRight becomes 2, and growLeft ends at 8.
        growLeft = std::min(extra / 2, roomLeft);
        growRight = std::min(extra - growLeft, roomRight);
        growLeft = std::min(extra - growRight, roomLeft);
    } else {
        growRight = std::min(extra, roomRight);
    }
    rect.adjust(-growLeft, 0, growRight, 0);
    control->setGeometry(rect);

    QFont font = control->font();
    // The font stops shrinking at three quarters of its size, even if the text is still too wide:
    // from 11 pixels it can go to 10, 9 and 8. DialogFont sets a pixel size, which these controls
    // inherit, so pixelSize() is meaningful here.
    const int smallest = std::max(1, font.pixelSize() * 3 / 4);
    while (control->sizeHint().width() > rect.width() && font.pixelSize() > smallest) {
        font.setPixelSize(font.pixelSize() - 1);
        control->setFont(font);
    }
}

// How a group box is drawn: its caption at the top left, one line of the dialog's font high, the
// frame's top line through the caption's middle, the frame two pixels wide (an etched line).
struct GroupBoxBands
{
    int captionHeight;
    int captionIndent;
    int frame;
};

// Painting and GroupBoxInside both take their measures from here, so the frame as drawn and the
// room given to controls agree.
GroupBoxBands BandsOf(const QWidget& box)
{
    const QFontMetrics metrics(box.font());
    return {metrics.height(), metrics.averageCharWidth() + 2, 2};
}

// The platform's group box, which Qt's styles draw in their own way: most put the frame's top line
// below the caption, where the tables place their first row of controls.
class TableGroupBox : public QGroupBox
{
  public:
    using QGroupBox::QGroupBox;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const GroupBoxBands bands = BandsOf(*this);
        const int line = bands.captionHeight / 2;
        // Two one-pixel rectangles, the light one shifted by a pixel right and down, form the
        // etched line. drawRect paints one pixel beyond a rectangle's width and height, hence the
        // reductions by one that keep both inside the widget.
        const QRect frame(0, line, width() - 1, height() - line - 1);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        const QString shown = StripMnemonics(title());
        if (shown.isEmpty())
            return;
        // Measured from the stripped text, because the '&' marks in the title take up no width on
        // screen.
        const QRect caption(bands.captionIndent, 0, fontMetrics().horizontalAdvance(shown),
                            bands.captionHeight);
        // Clears the frame line behind the caption, with two pixels to spare on both sides. It has
        // to come after the frame and before the text.
        painter.fillRect(caption.adjusted(-2, 0, 2, 0), palette().color(QPalette::Window));
        style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                              palette(), isEnabled(), title(), QPalette::WindowText);
    }
};

// Controls keep this far off the dialog's edge, in dialog units.
constexpr int kEdgeUnits = 4;

// Null when the id is missing or belongs to another kind of control; the list box helpers below
// turn that into their failure values.
QListWidget* ListBoxOf(const QWidget* dialog, int id)
{
    return qobject_cast<QListWidget*>(GetDlgItem(dialog, id));
}

// Selection changes made by code: no LBN_SELCHANGE.
class QuietSelection
{
  public:
    explicit QuietSelection(QListWidget* list) : m_list(list) { m_list->setProperty(kQuietProperty, true); }
    ~QuietSelection() { m_list->setProperty(kQuietProperty, false); }
    QuietSelection(const QuietSelection&) = delete;
    QuietSelection& operator=(const QuietSelection&) = delete;

  private:
    QListWidget* m_list;
};

} // namespace

QString StripMnemonics(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&x" shows x, "&&" shows '&', a '&' at the end shows nothing.
        if (text[i] == QLatin1Char('&') && ++i == text.size())
            break;
        // If the test above met a '&', i has already moved past it, so this appends the marked
        // character, even a second '&': "S&ave && quit" becomes "Save & quit".
        shown.append(text[i]);
    }
    return shown;
}

// The result is in the coordinates of the box's parent, like the geometry of its neighbours. A box
// of 100 by 50 with a 13-pixel caption leaves 96 by 35.
QRect GroupBoxInside(const QWidget& box)
{
    const GroupBoxBands bands = BandsOf(box);
    const QRect r = box.geometry();
    return QRect(r.left() + bands.frame, r.top() + bands.captionHeight, r.width() - 2 * bands.frame,
                 r.height() - bands.captionHeight - bands.frame);
}

// A plain widget offers its whole surface; a Dialog keeps a margin in its own units. With base
// units of 6 by 13, four units come to 6 pixels at the sides and 7 at the top and bottom.
QRect DialogControlArea(const QWidget& dialog)
{
    QRect area(QPoint(0, 0), dialog.size());
    if (auto* table = qobject_cast<const Dialog*>(&dialog)) {
        const QRect edge = table->MapDialogRect(QRect(0, 0, kEdgeUnits, kEdgeUnits));
        area.adjust(edge.width(), edge.height(), -edge.width(), -edge.height());
    }
    return area;
}

// The listed Windows sans faces are all replaced by Liberation Sans, whatever their letter case;
// another name is passed on to Qt. A null face becomes an empty family name, and the style hint
// then asks for a sans serif.
QFont DialogFont(const char* face, int points)
{
    static const char* const kSansFaces[] = {"MS Sans Serif",        "MS Shell Dlg", "MS Shell Dlg 2",
                                             "Microsoft Sans Serif", "Tahoma",       "Arial"};
    QString family = QString::fromUtf8(face ? face : "");
    for (const char* sans : kSansFaces) {
        if (family.compare(QLatin1String(sans), Qt::CaseInsensitive) == 0)
            family = QStringLiteral("Liberation Sans");
    }
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    // Points become pixels at a fixed 96 per inch, so the layout does not follow the screen's
    // resolution: 8 points give 11 pixels. Qt accepts no pixel size below 1.
    font.setPixelSize(std::max(1, MulDiv(points, 96, 72)));
    return font;
}

QSize DialogBaseUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The character height as the old platform measured outline fonts: ascent and descent each
    // rounded up. Qt rounds them to nearest, which makes 8-point dialogs a pixel per line shorter.
    QFontMetricsF exact(font);
    int height = static_cast<int>(std::ceil(exact.ascent())) + static_cast<int>(std::ceil(exact.descent()));
    // The 52 letters divided by 26 give twice the average width, and adding one before halving
    // rounds it: 312 pixels give 12 and then 6, 340 give 13 and then 7.
    return QSize((letters / 26 + 1) / 2, height);
}

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height: 50 by 14 units at 6 by 13 give 75 by 23 pixels. Position and size are rounded
// separately, so a right edge can be a pixel off the mapped sum of both.
QRect MapDialogRect(const QRect& units, const QSize& baseUnits)
{
    return QRect(MulDiv(units.x(), baseUnits.width(), 4), MulDiv(units.y(), baseUnits.height(), 8),
                 MulDiv(units.width(), baseUnits.width(), 4), MulDiv(units.height(), baseUnits.height(), 8));
}

Dialog::Dialog(const DialogSpec& spec, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog"));
    setWindowTitle(QString::fromUtf8(spec.caption ? spec.caption : ""));
    QFont font = DialogFont(spec.fontFace, spec.fontPoints);
    // Set before the controls are created, so that they inherit it and their texts are measured in
    // the same font as the base units.
    setFont(font);
    m_baseUnits = DialogBaseUnits(font);
    setFixedSize(MapDialogRect(QRect(0, 0, spec.cx, spec.cy)).size());

    QWidget* previous = nullptr;
    QButtonGroup* radios = nullptr;
    std::vector<QWidget*> texts; // one-line texts that may need room, see FitOneLineText
    for (const ControlSpec& row : spec.controls) {
        QWidget* control = CreateControl(row, previous);
        // A push-like check box is built as a push button, so it is kept out of the text fitting.
        const bool pushLike = row.kind == ControlKind::CheckBox && (row.style & BS_PUSHLIKE);
        if (row.kind == ControlKind::Static || row.kind == ControlKind::RadioButton ||
            (row.kind == ControlKind::CheckBox && !pushLike))
            texts.push_back(control);
        // Radio buttons exclude each other within an unbroken run of rows. WS_GROUP starts a new
        // run, and so does a row of another kind: radio, radio, static, radio makes two groups.
        // The order of the table therefore matters.
        if (row.style & WS_GROUP)
            radios = nullptr;
        if (auto* radio = qobject_cast<QRadioButton*>(control)) {
            if (!radios) {
                radios = new QButtonGroup(this);
                radios->setExclusive(true);
            }
            radios->addButton(radio);
        } else {
            radios = nullptr;
        }
        previous = control;
    }
    // Once every control stands, so that each text knows its neighbours.
    for (QWidget* text : texts)
        FitOneLineText(text, this);
}

// Creates the widget for one row, then gives it the id, style, place and state common to all
// kinds. `previous` is the widget of the row before, needed for an up-down control's buddy.
QWidget* Dialog::CreateControl(const ControlSpec& row, QWidget* previous)
{
    const QString text = QString::fromUtf8(row.text ? row.text : "");
    const std::uint32_t style = row.style;
    QWidget* control = nullptr;
    switch (row.kind) {
    case ControlKind::Static:
    case ControlKind::Picture: {
        auto* label = new QLabel(this);
        // The common code below sets this again, but ShowStaticText needs it already here.
        label->setProperty(kStyleProperty, style);
        Qt::Alignment horizontal = (style & 0x3u) == SS_CENTER  ? Qt::AlignHCenter
                                   : (style & 0x3u) == SS_RIGHT ? Qt::AlignRight
                                                                : Qt::AlignLeft;
        label->setAlignment(horizontal | ((style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
        // A picture row's text is not shown or stored, so GetDlgItemText returns an empty string
        // for it until a text is set.
        if (row.kind == ControlKind::Static) {
            label->setWordWrap(true);
            ShowStaticText(label, text);
        }
        if (style & SS_SUNKEN)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (style & WS_BORDER)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        control = label;
        break;
    }
    case ControlKind::Edit:
        if (style & ES_MULTILINE) {
            auto* edit = new QPlainTextEdit(this);
            edit->setPlainText(text);
            edit->setReadOnly(style & ES_READONLY);
            edit->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
            // Either flag turns wrapping off, so long lines can run past the edge even without a
            // horizontal scroll bar.
            edit->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                          : QPlainTextEdit::WidgetWidth);
            // Tab then moves on to the next control instead of being typed into the text.
            edit->setTabChangesFocus(true);
            // Edits have a frame unless the row opts out with this flag, whereas list boxes get
            // one only on WS_BORDER.
            if (style & NOT_WS_BORDER)
                edit->setFrameStyle(QFrame::NoFrame);
            control = edit;
        } else {
            auto* edit = new QLineEdit(text, this);
            edit->setReadOnly(style & ES_READONLY);
            edit->setFrame(!(style & NOT_WS_BORDER));
            if (style & ES_READONLY) { // read-only edits sit on the dialog's own background
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                edit->setPalette(palette);
            }
            control = edit;
        }
        break;
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(text, this);
        // Enter is the dialog's (keyPressEvent): Qt would otherwise make the first button the
        // default of a dialog that has none.
        button->setAutoDefault(false);
        button->setDefault(row.kind == ControlKind::DefaultButton);
        control = button;
        break;
    }
    case ControlKind::CheckBox:
        if (style & BS_PUSHLIKE) {
            auto* button = new QPushButton(text, this);
            // Being checkable lets CheckDlgButton and IsDlgButtonChecked treat it as a check box,
            // and keeps Enter from clicking it in keyPressEvent.
            button->setCheckable(true);
            button->setAutoDefault(false);
            control = button;
        } else {
            control = new QCheckBox(text, this);
        }
        break;
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(text, this);
        radio->setAutoExclusive(false); // the dialog's button group of the radio's group decides
        control = radio;
        break;
    }
    case ControlKind::GroupBox: {
        auto* group = new TableGroupBox(text, this);
        group->setFocusPolicy(Qt::NoFocus);
        control = group;
        break;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
        if (!(style & WS_BORDER))
            list->setFrameStyle(QFrame::NoFrame);
        control = list;
        break;
    }
    case ControlKind::ComboBox:
        control = new QComboBox(this);
        break;
    case ControlKind::ListView: {
        auto* view = new QTreeWidget(this);
        view->setRootIsDecorated(false);
        view->setHeaderHidden(true);
        control = view;
        break;
    }
    case ControlKind::UpDown:
        control = new UpDown(this, row.id, style);
        break;
    }

    // GetDlgItem, GetDlgCtrlID and eventFilter depend on this name being the plain decimal id, so
    // nothing else may rename a control.
    control->setObjectName(QString::number(row.id));
    control->setProperty(kStyleProperty, style);
    QRect rect = MapDialogRect(QRect(row.x, row.y, row.cx, row.cy));
    if (row.kind == ControlKind::ComboBox) // the template's height includes the dropped list
        rect.setHeight(std::min(rect.height(), control->sizeHint().height()));
    control->setGeometry(rect);
    if (style & WS_DISABLED)
        control->setEnabled(false);
    // New widgets are stacked above older siblings; without this a group box listed after its
    // contents would cover them and take their clicks.
    if (row.kind == ControlKind::GroupBox)
        control->lower();
    // The buddy is the row directly before this one, and it has to be a single-line edit;
    // otherwise SetBuddy is given null.
    if (row.kind == ControlKind::UpDown && (style & UDS_AUTOBUDDY))
        static_cast<UpDown*>(control)->SetBuddy(qobject_cast<QLineEdit*>(previous));
    // Wired last, so that the texts and states set above reach no handler.
    WireNotifications(control, row);
    return control;
}

// Which signal is used decides whether code triggers a notification as well. Clicks and combo box
// choices report user actions, so CheckDlgButton stays silent, but textChanged also fires when
// SetDlgItemText changes an edit. List boxes and labels report only with their notify style; group
// boxes, list views and up-down controls get no connection here.
void Dialog::WireNotifications(QWidget* control, const ControlSpec& row)
{
    const int id = row.id;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id, BN_CLICKED); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textChanged, this, [this, id] { Command(id, EN_CHANGE); });
        edit->installEventFilter(this);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        connect(text, &QPlainTextEdit::textChanged, this, [this, id] { Command(id, EN_CHANGE); });
        // The filter supplies the loss of focus, for which the edit widgets have no matching
        // signal that fits both kinds.
        text->installEventFilter(this);
    } else if (auto* list = qobject_cast<QListWidget*>(control); list && (row.style & LBS_NOTIFY)) {
        connect(list, &QListWidget::currentRowChanged, this, [this, list, id] {
            if (!list->property(kQuietProperty).toBool())
                Command(id, LBN_SELCHANGE);
        });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, id] { Command(id, LBN_DBLCLK); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, &QComboBox::activated, this, [this, id] { Command(id, CBN_SELCHANGE); });
    } else if (qobject_cast<QLabel*>(control) && (row.style & SS_NOTIFY)) {
        control->installEventFilter(this);
    }
}

// Runs for the edits and notifying labels that WireNotifications registered. Command is called
// before the widget handles the event, which is then passed on and not swallowed. The number check
// skips a child whose name is not an id.
bool Dialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (control && control->parentWidget() == this) {
        bool ok = false;
        int id = control->objectName().toInt(&ok);
        if (ok && event->type() == QEvent::FocusOut && !qobject_cast<QLabel*>(control))
            Command(id, EN_KILLFOCUS);
        else if (ok && event->type() == QEvent::MouseButtonRelease && qobject_cast<QLabel*>(control))
            Command(id, STN_CLICKED);
    }
    return QDialog::eventFilter(watched, event);
}

// A handler that returns true has dealt with the notification, which is also how it keeps the
// dialog open on OK or Cancel. The dialog's result is the control id, so a cancelled one ends with
// IDCANCEL and not with Qt's Rejected value of 0.
void Dialog::Command(int id, int notification)
{
    if (m_handler && m_handler(id, notification))
        return;
    if ((id == IDOK || id == IDCANCEL) && notification == BN_CLICKED)
        done(id);
}

// Qt calls this when the window is closed, so the close button takes the same path as Cancel and
// the handler can refuse it. Calling QDialog::reject here would pass the handler by.
void Dialog::reject()
{
    Command(IDCANCEL, BN_CLICKED);
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    // Enter on the numeric pad arrives with the keypad modifier and has to count as a plain key;
    // other modifiers leave the key to Qt.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        Command(IDCANCEL, BN_CLICKED);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter is tried in three steps: the focused push button, then the visible default button,
        // then a bare IDOK. Clicking a button goes through its clicked signal, so the handler
        // receives that button's own id.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused && focused->parentWidget() == this && !focused->isCheckable()) {
            focused->click();
            return;
        }
        for (QPushButton* button : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (button->isDefault() && button->isVisible()) {
                // A disabled default button still uses up the key; falling through to IDOK would
                // confirm the dialog although its button is greyed out.
                if (button->isEnabled())
                    button->click();
                return;
            }
        }
        // No OK button is needed for this: unless the handler takes it, Command closes the dialog.
        Command(IDOK, BN_CLICKED);
        return;
    }
    default:
        QDialog::keyPressEvent(event);
    }
}

// Searches direct children only, so widgets inside a control or a nested dialog are not mistaken
// for controls. If several controls share an id, one of them is returned and the others cannot be
// reached by it.
QWidget* GetDlgItem(const QWidget* dialog, int id)
{
    if (!dialog)
        return nullptr;
    return dialog->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Zero stands for a null control as well as for a name that is not a number.
int GetDlgCtrlID(const QWidget* control)
{
    bool ok = false;
    int id = control ? control->objectName().toInt(&ok) : 0;
    return ok ? id : 0;
}

// A missing control, or a kind without a text of its own such as a list box, is passed over
// silently. So is a combo box that is not editable, since its text is the chosen entry.
void SetDlgItemText(QWidget* dialog, int id, const QString& text)
{
    QWidget* control = GetDlgItem(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(control))
        ShowStaticText(label, text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable())
        combo->setEditText(text);
}

// A null text clears the control.
void SetDlgItemText(QWidget* dialog, int id, const char* ansiText)
{
    SetDlgItemText(dialog, id, AnsiToQString(ansiText ? ansiText : ""));
}

// A label answers with its stored raw text, so "&Name:" comes back with its mark although the
// screen shows "Name:".
QString GetDlgItemText(const QWidget* dialog, int id)
{
    QWidget* control = GetDlgItem(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->property(kTextProperty).toString();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return plain->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return group->title();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    return {};
}

// The text is converted to Windows-1252 and cut to fit; the return value is the length actually
// stored, not the full length.
std::size_t GetDlgItemText(const QWidget* dialog, int id, char* buffer, std::size_t size)
{
    return QStringToAnsi(GetDlgItemText(dialog, id), buffer, size);
}

void SetDlgItemInt(QWidget* dialog, int id, int value)
{
    SetDlgItemText(dialog, id, QString::number(value));
}

// Accepts leading spaces, a minus sign if `isSigned`, and then digits up to the end: " 12" gives
// 12, while "12a", "-" and an empty text fail. A failure returns 0, so pass `translated` where a
// real zero has to be told apart.
int GetDlgItemInt(const QWidget* dialog, int id, bool* translated, bool isSigned)
{
    QString text = GetDlgItemText(dialog, id);
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == QLatin1Char('-')) {
        negative = true;
        ++i;
    }
    long long number = 0;
    bool ok = i < text.size();
    for (; i < text.size() && ok; ++i) {
        char16_t c = text[i].unicode();
        ok = c >= '0' && c <= '9';
        number = number * 10 + (c - '0');
        // A negative number may be one larger in magnitude, so "-2147483648" passes and
        // "2147483648" does not. Stopping at the first value over the limit also keeps the 64-bit
        // sum from overflowing, however long the text is. The unsigned form has the same limit of
        // INT_MAX.
        ok = ok && number <= (isSigned ? static_cast<long long>(INT_MAX) + negative : INT_MAX);
    }
    if (translated)
        *translated = ok;
    if (!ok)
        return 0;
    return static_cast<int>(negative ? -number : number);
}

void CheckDlgButton(QWidget* dialog, int id, bool checked)
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id));
    if (!button || !button->isCheckable())
        return;
    // An exclusive group refuses to clear its checked button.
    QButtonGroup* group = button->group();
    bool exclusive = group && group->exclusive();
    // Exclusivity is lifted just for the change and restored below, which allows a group with no
    // button checked. Checking needs no such step, as the group then clears the former button
    // itself.
    if (exclusive && !checked)
        group->setExclusive(false);
    button->setChecked(checked);
    if (exclusive && !checked)
        group->setExclusive(true);
}

// False also covers a missing control and one that cannot be checked.
bool IsDlgButtonChecked(const QWidget* dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id));
    return button && button->isCheckable() && button->isChecked();
}

// Both ends of the range are included, and ids in it that are missing or not checkable are
// skipped. A `checkId` outside the range leaves the whole range unchecked.
void CheckRadioButton(QWidget* dialog, int firstId, int lastId, int checkId)
{
    for (int id = firstId; id <= lastId; ++id)
        CheckDlgButton(dialog, id, id == checkId);
}

void EnableDlgItem(QWidget* dialog, int id, bool enable)
{
    if (QWidget* control = GetDlgItem(dialog, id))
        control->setEnabled(enable);
}

void ShowDlgItem(QWidget* dialog, int id, bool show)
{
    if (QWidget* control = GetDlgItem(dialog, id))
        control->setVisible(show);
}

int ListBoxAddString(QWidget* dialog, int id, const QString& text)
{
    QListWidget* list = ListBoxOf(dialog, id);
    if (!list)
        return -1;
    int index = list->count();
    // Finds the place after entries that compare equal without regard to case: "beta" added to
    // "Alpha", "BETA", "gamma" gets index 2. This relies on the entries already being in order.
    if (StyleOf(list) & LBS_SORT) {
        index = 0;
        while (index < list->count() && list->item(index)->text().compare(text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    QuietSelection quiet(list);
    list->insertItem(index, text);
    return index;
}

// The given place is used even in a list with LBS_SORT, so this can break the order that
// ListBoxAddString relies on. An index of -1 appends, as does one equal to the count; the return
// value is the final index, or -1 on failure.
int ListBoxInsertString(QWidget* dialog, int id, int index, const QString& text)
{
    QListWidget* list = ListBoxOf(dialog, id);
    if (!list || index < -1 || index > list->count())
        return -1;
    if (index == -1)
        index = list->count();
    QuietSelection quiet(list);
    list->insertItem(index, text);
    return index;
}

bool ListBoxDeleteString(QWidget* dialog, int id, int index)
{
    QListWidget* list = ListBoxOf(dialog, id);
    if (!list || index < 0 || index >= list->count())
        return false;
    QuietSelection quiet(list);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(index);
    return true;
}

void ListBoxResetContent(QWidget* dialog, int id)
{
    if (QListWidget* list = ListBoxOf(dialog, id)) {
        QuietSelection quiet(list);
        list->clear();
    }
}

int ListBoxGetCount(const QWidget* dialog, int id)
{
    QListWidget* list = ListBoxOf(dialog, id);
    return list ? list->count() : 0;
}

int ListBoxGetCurSel(const QWidget* dialog, int id)
{
    QListWidget* list = ListBoxOf(dialog, id);
    if (!list)
        return -1;
    // Asks for the selection, not the current row, because Qt can have a current row while nothing
    // is selected.
    QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

bool ListBoxSetCurSel(QWidget* dialog, int id, int index)
{
    QListWidget* list = ListBoxOf(dialog, id);
    if (!list || index < -1 || index >= list->count())
        return false;
    QuietSelection quiet(list);
    // Qt keeps the selection and the current row apart, so -1 resets both. In single selection
    // mode, setting the current row also selects it, which is enough for a real index.
    if (index == -1) {
        list->clearSelection();
        list->setCurrentRow(-1);
    } else {
        list->setCurrentRow(index);
    }
    return true;
}

// A bad index gives an empty string, the same as an entry with no text; check against
// ListBoxGetCount where that matters.
QString ListBoxGetText(const QWidget* dialog, int id, int index)
{
    QListWidget* list = ListBoxOf(dialog, id);
    if (!list || index < 0 || index >= list->count())
        return {};
    return list->item(index)->text();
}
