/*
 * Holds one process-wide sink in a function-local static, built empty on first use, so setting and
 * showing reach the same object.
 */
#include "core/EditorMessages.h"

#include <utility>

namespace editor {

namespace {
MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}
} // namespace

MessageSink SetMessageSink(MessageSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}

void ShowMessage(const QString& text, const QString& caption, MessageIcon icon)
{
    if (Sink())
        Sink()({text, caption, icon});
}

} // namespace editor
