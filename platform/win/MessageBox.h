#pragma once

#include "win/MessageBoxFlags.h"
#include "win/Styles.h"

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

enum class MessageBoxIcon { None, Error, Question, Exclamation, Information };
enum class MessageBoxButtons { Ok, OkCancel, YesNoCancel, YesNo };

struct MessageBoxCall
{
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
