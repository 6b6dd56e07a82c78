#pragma once

#include <QString>
#include <functional>

namespace editor {

// The editor's message boxes, as the document and the picture class raise them. The core shows no
// window itself: the application installs a sink that puts up the box, and tests install one that
// records. Without a sink a message goes nowhere.
enum class MessageIcon { Stop, Exclamation, Information, Question };

struct EditorMessage
{
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Stop;
};

using MessageSink = std::function<void(const EditorMessage&)>;

// The caption every editor message box carries.
inline const QString kEditorCaption = QStringLiteral("Tredlok Level Editor");

// Replaces the sink; returns the previous one so a test can put it back.
MessageSink SetMessageSink(MessageSink sink);

void ShowMessage(const QString& text, const QString& caption, MessageIcon icon);

} // namespace editor
