#pragma once

#include "win/Styles.h"

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Dialogs laid out from control tables: each row gives the control's id, its kind, its text, its
// rectangle in dialog units and its style bits, in tab order. Every control carries its id as its
// objectName (QString::number(id)), so code and tests find it with GetDlgItem or findChild.

enum class ControlKind {
    Static,        // text; SS_CENTER / SS_RIGHT, SS_NOPREFIX, SS_NOTIFY, SS_SUNKEN or WS_BORDER
    Edit,          // one line, or ES_MULTILINE; ES_READONLY; framed unless NOT_WS_BORDER
    Button,        // push button
    DefaultButton, // the push button Enter presses
    CheckBox,      // automatic check box; BS_PUSHLIKE makes it a toggle button
    RadioButton,   // automatic radio button; WS_GROUP starts a new group
    GroupBox,      // a frame with a title, drawn behind the controls that lie in it
    ListBox,       // LBS_SORT, LBS_NOTIFY; framed with WS_BORDER
    ComboBox,      // drop-down list; CBS_SORT
    ListView,      // report view
    UpDown,        // arrows for the edit before it (UDS_AUTOBUDDY), see UpDown.h
    Picture,       // a static that shows a pixmap set by code
};

struct ControlSpec
{
    int id;
    ControlKind kind;
    const char* text; // UTF-8 source text; Windows' '&' mnemonics, "&&" for a literal '&'
    int x, y, cx, cy; // dialog units
    std::uint32_t style = 0;
};

struct DialogSpec
{
    const char* caption; // UTF-8
    int cx, cy;          // client size in dialog units
    std::vector<ControlSpec> controls;
    const char* fontFace = "MS Sans Serif";
    int fontPoints = 8;
};

// The dialog font: the faces the templates name, resolved to the metric-compatible face we ship,
// at the pixel size the points have at 96 dots per inch.
QFont DialogFont(const char* face, int points);

// The font's dialog base units as the old platform computed them: the average width of the 52
// Latin letters, rounded, and the character height.
QSize DialogBaseUnits(const QFont& font);

// Dialog units to pixels with the given base units; each of x, y, width and height is converted on
// its own, rounded to nearest as MulDiv rounds.
QRect MapDialogRect(const QRect& units, const QSize& baseUnits);

// The room of a group box for the controls that lie in it: inside its frame and below the band of
// its caption, in its parent's coordinates. The frame's top line runs through the middle of the
// caption, as on the platform the tables were laid out for.
QRect GroupBoxInside(const QWidget& box);

// The room of a dialog for its controls: its client area less a margin that keeps them off its edge.
QRect DialogControlArea(const QWidget& dialog);

class Dialog : public QDialog
{
    Q_OBJECT
  public:
    // Reports a control's command: (id, notification). Returning false for IDOK or IDCANCEL ends the
    // dialog with that id, as the framework's dialogs do.
    using CommandHandler = std::function<bool(int id, int notification)>;

    explicit Dialog(const DialogSpec& spec, QWidget* parent = nullptr);

    void SetCommandHandler(CommandHandler handler) { m_handler = std::move(handler); }
    QSize BaseUnits() const { return m_baseUnits; }
    QRect MapDialogRect(const QRect& units) const { return ::MapDialogRect(units, m_baseUnits); }

    // Reports a command as if the control had sent it. Escape, the close button and reject() send
    // IDCANCEL; Enter presses the default button, or sends IDOK when the dialog has none.
    void Command(int id, int notification = BN_CLICKED);
    void EndDialog(int result) { done(result); }

    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* CreateControl(const ControlSpec& spec, QWidget* previous);
    void WireNotifications(QWidget* control, const ControlSpec& spec);

    QSize m_baseUnits;
    CommandHandler m_handler;
};

// The helpers of the old dialog functions. A missing id is ignored by the setters and reads as
// empty, 0 or unchecked. The const char* texts are single-byte ANSI text (see AnsiText.h).
QWidget* GetDlgItem(const QWidget* dialog, int id);
int GetDlgCtrlID(const QWidget* control);

void SetDlgItemText(QWidget* dialog, int id, const QString& text);
void SetDlgItemText(QWidget* dialog, int id, const char* ansiText);
QString GetDlgItemText(const QWidget* dialog, int id);
// Copies at most size - 1 bytes and terminates; returns the bytes copied.
std::size_t GetDlgItemText(const QWidget* dialog, int id, char* buffer, std::size_t size);

void SetDlgItemInt(QWidget* dialog, int id, int value);
// The whole text must be a number (blanks before it allowed; '-' only when isSigned); otherwise
// *translated is false and the result 0.
int GetDlgItemInt(const QWidget* dialog, int id, bool* translated, bool isSigned = true);

void CheckDlgButton(QWidget* dialog, int id, bool checked);
bool IsDlgButtonChecked(const QWidget* dialog, int id);
// Checks checkId and clears the other radio buttons with ids firstId..lastId.
void CheckRadioButton(QWidget* dialog, int firstId, int lastId, int checkId);
void EnableDlgItem(QWidget* dialog, int id, bool enable);
void ShowDlgItem(QWidget* dialog, int id, bool show);

// List boxes. Indices outside the list are refused (-1 or nothing). Setting the selection from
// code sends no LBN_SELCHANGE, as on the old platform; a user's change does, in a list box with
// LBS_NOTIFY.
int ListBoxAddString(QWidget* dialog, int id, const QString& text);               // sorted when LBS_SORT
int ListBoxInsertString(QWidget* dialog, int id, int index, const QString& text); // -1 appends
bool ListBoxDeleteString(QWidget* dialog, int id, int index);
void ListBoxResetContent(QWidget* dialog, int id);
int ListBoxGetCount(const QWidget* dialog, int id);
int ListBoxGetCurSel(const QWidget* dialog, int id);
bool ListBoxSetCurSel(QWidget* dialog, int id, int index); // -1 clears the selection
QString ListBoxGetText(const QWidget* dialog, int id, int index);

// Windows' mnemonic marks removed: "&&" becomes '&', a single '&' goes.
QString StripMnemonics(const QString& text);
