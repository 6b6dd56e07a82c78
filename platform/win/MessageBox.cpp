/*
 * Turns message box flags into a call record, then either hands the record to the installed hook
 * or shows a Qt box. The flags are decoded before that choice, so a hook sees the same icon and
 * buttons that a real box would use. The hook is one shared object that stays in force until it is
 * replaced.
 */
#include "win/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// A function-local static is built on first use, so a hook can be set even while other static
// objects are still being initialized.
MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

// Masking keeps the button and default bits out of the choice: 0x134 gives 0x30 here, an
// exclamation icon, and 0x04 in ButtonsOf, Yes and No.
MessageBoxIcon IconOf(std::uint32_t flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return MessageBoxIcon::Error;
    case MB_ICONQUESTION:
        return MessageBoxIcon::Question;
    case MB_ICONEXCLAMATION:
        return MessageBoxIcon::Exclamation;
    case MB_ICONINFORMATION:
        return MessageBoxIcon::Information;
    default:
        return MessageBoxIcon::None;
    }
}

MessageBoxButtons ButtonsOf(std::uint32_t flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return MessageBoxButtons::OkCancel;
    case MB_YESNOCANCEL:
        return MessageBoxButtons::YesNoCancel;
    case MB_YESNO:
        return MessageBoxButtons::YesNo;
    default:
        return MessageBoxButtons::Ok;
    }
}

int ShowQtBox(const MessageBoxCall& call)
{
    // Indexed by MessageBoxIcon, so the order must follow that enum: Exclamation is 3 and picks
    // Warning.
    static const QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                               QMessageBox::Question, QMessageBox::Warning,
                                               QMessageBox::Information};
    QMessageBox box(kIcons[static_cast<int>(call.icon)], call.caption, call.text, QMessageBox::NoButton,
                    call.parent);
    struct Choice
    {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (call.buttons) {
    case MessageBoxButtons::Ok:
        choices = {{QMessageBox::Ok, IDOK}};
        break;
    case MessageBoxButtons::OkCancel:
        choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MessageBoxButtons::YesNoCancel:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MessageBoxButtons::YesNo:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    }
    for (const Choice& choice : choices)
        box.addButton(choice.button);
    // MB_DEFBUTTON2 makes No the default of a Yes/No box; a lone OK has no second entry, so the
    // size check keeps the index in range.
    const bool second = (call.flags & MB_DEFBUTTON2) != 0 && choices.size() > 1;
    box.setDefaultButton(choices[second ? 1 : 0].button);
    if (call.buttons == MessageBoxButtons::Ok)
        box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // The box returns the same button object for a standard button each time, so comparing
    // pointers finds the choice that was clicked.
    for (const Choice& choice : choices) {
        if (box.clickedButton() == box.button(choice.button))
            return choice.answer;
    }
    // Closed without a button: only boxes with Cancel or a lone OK can be.
    return call.buttons == MessageBoxButtons::Ok ? IDOK : IDCANCEL;
}

} // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, std::uint32_t flags)
{
    MessageBoxCall call{parent, text, caption, flags, IconOf(flags), ButtonsOf(flags)};
    if (Hook())
        return Hook()(call);
    return ShowQtBox(call);
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}
