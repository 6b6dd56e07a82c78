/*
 * Stands in for the user in dialog tests: two hooks answer message boxes and file choices, and the
 * helpers work on controls found by their id. SetUp installs the hooks and TearDown removes them;
 * in between they write to the fixture's members. An ASSERT in a helper returns from that helper
 * only, so the calling test goes on.
 */
#include "DialogTestSupport.h"

#include "ui/dialogs/PictureFileDialog.h"
#include "win/Dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace editor::test {

void DialogTest::SetUp()
{
    EditorTest::SetUp();
    SetMessageBoxHook([this](const MessageBoxCall& call) {
        m_boxes.push_back(call);
        // Every box gets OK as its answer, whatever buttons it offers.
        return IDOK;
    });
    SetPictureFileHook([this](const PictureFileRequest& request) -> std::optional<QString> {
        ++m_fileDialogs;
        EXPECT_EQ(request.title, "Choose Picture to Load");
        m_lastFileName = request.fileName;
        m_lastFolder = request.initialFolder;
        if (m_fileAnswers.empty())
            return std::nullopt;
        const QString answer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
        // An empty path is removed from the queue and cancels this one request, so a test can
        // cancel first and choose a file later.
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    });
}

void DialogTest::TearDown()
{
    // The hooks hold a pointer to this fixture and must be gone before it is destroyed.
    SetPictureFileHook({});
    SetMessageBoxHook({});
    EditorTest::TearDown();
}

void DialogTest::ShowActive(QWidget* dialog)
{
    dialog->show();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
}

void DialogTest::Click(QWidget* dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    // Qt ignores click() on a disabled button, so without this check a test would carry on as if
    // the click had worked.
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

void DialogTest::SetText(QWidget* dialog, int id, const QString& text)
{
    ASSERT_NE(GetDlgItem(dialog, id), nullptr) << id;
    SetDlgItemText(dialog, id, text);
}

void DialogTest::TypeAndLeave(QWidget* dialog, int id, const QString& text, int next)
{
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(dialog, id));
    QWidget* target = GetDlgItem(dialog, next);
    ASSERT_NE(edit, nullptr) << id;
    ASSERT_NE(target, nullptr) << next;
    edit->setFocus(Qt::TabFocusReason);
    // An edit gets the focus only in an active window, so ShowActive must have run before.
    ASSERT_TRUE(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, text);
    target->setFocus(Qt::TabFocusReason);
}

void DialogTest::SelectLine(QWidget* dialog, int listId, int line)
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(dialog, listId));
    ASSERT_NE(list, nullptr);
    list->setCurrentRow(line);
}

bool DialogTest::Enabled(QWidget* dialog, int id)
{
    QWidget* control = GetDlgItem(dialog, id);
    // ASSERT cannot be used in a function that returns a value, so a missing control is reported
    // and counts as disabled.
    EXPECT_NE(control, nullptr) << id;
    return control && control->isEnabled();
}

QStringList DialogTest::Lines(QWidget* dialog, int listId)
{
    QStringList lines;
    for (int i = 0; i < ListBoxGetCount(dialog, listId); ++i)
        lines.append(ListBoxGetText(dialog, listId, i));
    return lines;
}

} // namespace editor::test
