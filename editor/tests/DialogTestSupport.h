#pragma once

#include "EditorTestSupport.h"
#include "win/MessageBox.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace editor::test {

// A dialog test: message boxes and the picture file dialog are answered without windows; the boxes
// are recorded; the file dialog gives the queued paths (an empty one, or none left, cancels) and
// records what it was preset with.
class DialogTest : public EditorTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the dialog and makes it the active window, so focus moves as a user moves it.
    static void ShowActive(QWidget* dialog);
    static void Click(QWidget* dialog, int id);
    static void SetText(QWidget* dialog, int id, const QString& text);
    // Gives the edit the focus, types `text` over its content and moves the focus to `next`.
    static void TypeAndLeave(QWidget* dialog, int id, const QString& text, int next);
    // Selects a line as the user does, with the list's selection notification.
    static void SelectLine(QWidget* dialog, int listId, int line);
    static bool Enabled(QWidget* dialog, int id);
    static QStringList Lines(QWidget* dialog, int listId);

    std::vector<MessageBoxCall> m_boxes;
    std::deque<QString> m_fileAnswers;
    int m_fileDialogs = 0;
    QString m_lastFileName;
    QString m_lastFolder;
};

} // namespace editor::test
