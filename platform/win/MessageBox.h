#pragma once

#include "win/Styles.h"

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// Buttons (low 4 bits) and icons (next 4 bits) of a message box.
constexpr std::uint32_t MB_OK = 0x00u;
constexpr std::uint32_t MB_OKCANCEL = 0x01u;
constexpr std::uint32_t MB_YESNOCANCEL = 0x03u;
constexpr std::uint32_t MB_YESNO = 0x04u;
constexpr std::uint32_t MB_ICONERROR = 0x10u;
constexpr std::uint32_t MB_ICONQUESTION = 0x20u;
constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30u;
constexpr std::uint32_t MB_ICONINFORMATION = 0x40u;
constexpr std::uint32_t MB_TYPEMASK = 0x0Fu;
constexpr std::uint32_t MB_ICONMASK = 0xF0u;
constexpr std::uint32_t MB_DEFBUTTON2 = 0x100u; // the second button is the default

enum class MessageBoxIcon { None, Error, Question, Exclamation, Information };
enum class MessageBoxButtons { Ok, OkCancel, YesNoCancel, YesNo };

struct MessageBoxCall {
    QWidget* parent;
    QString text;
    QString caption;
    std::uint32_t flags;
    MessageBoxIcon icon;
    MessageBoxButtons buttons;
};

// Shows a modal message box and returns the button chosen: IDOK, IDCANCEL, IDYES or IDNO. Escape or
// closing the box answers Cancel where there is one, else OK for a lone OK, else No. Unknown button
// bits show OK.
int MessageBox(QWidget* parent, const QString& text, const QString& caption, std::uint32_t flags);

// Every message box goes to the hook instead while one is set, so tests record the call and answer
// it without a window. An empty function shows real boxes again.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHook(MessageBoxHook hook);
