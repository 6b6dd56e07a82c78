/*
 * Checks MessageBox by two routes. With a hook installed, the hook receives the call with its icon
 * and buttons already worked out from the flags, and supplies the answer. Without one, a modal
 * QMessageBox opens and a timer clicks its button. The hook outlives a single call, so the fixture
 * removes it after each test, and the real-box test depends on that.
 */
#include "win/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

class MessageBoxHookTest : public testing::Test
{
  protected:
    std::vector<MessageBoxCall> calls;
    // Read when the hook runs, so a test can change it after SetUp.
    int answer = IDOK;
    void SetUp() override
    {
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            calls.push_back(call);
            return answer;
        });
    }
    // The hook holds a pointer to this fixture, which is destroyed after the test.
    void TearDown() override { SetMessageBoxHook({}); }
};

TEST_F(MessageBoxHookTest, RecordsEveryCallAndAnswersIt)
{
    QWidget owner;
    answer = IDNO;
    EXPECT_EQ(MessageBox(&owner, "No picture selected!", "Tredlok Level Editor", MB_YESNO | MB_ICONQUESTION),
              IDNO);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].parent, &owner);
    EXPECT_EQ(calls[0].text, QStringLiteral("No picture selected!"));
    EXPECT_EQ(calls[0].caption, QStringLiteral("Tredlok Level Editor"));
    EXPECT_EQ(calls[0].flags, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MessageBoxHookTest, FlagsNameTheIconAndTheButtons)
{
    struct Case
    {
        std::uint32_t flags;
        MessageBoxIcon icon;
        MessageBoxButtons buttons;
    };
    // The last row is the fallback: 0x0E must give no icon and the single Ok button.
    const Case cases[] = {
        {MB_OK, MessageBoxIcon::None, MessageBoxButtons::Ok},
        {MB_OK | MB_ICONERROR, MessageBoxIcon::Error, MessageBoxButtons::Ok},
        {MB_YESNO | MB_ICONEXCLAMATION, MessageBoxIcon::Exclamation, MessageBoxButtons::YesNo},
        {MB_YESNOCANCEL | MB_ICONQUESTION, MessageBoxIcon::Question, MessageBoxButtons::YesNoCancel},
        {MB_OKCANCEL | MB_ICONINFORMATION, MessageBoxIcon::Information, MessageBoxButtons::OkCancel},
        {0x0Eu, MessageBoxIcon::None, MessageBoxButtons::Ok},
    };
    for (const Case& c : cases) {
        MessageBox(nullptr, "text", "caption", c.flags);
        // Calling back() on an empty vector is undefined, so stop here if the hook was not
        // reached.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().icon, c.icon) << c.flags;
        EXPECT_EQ(calls.back().buttons, c.buttons) << c.flags;
    }
}

// Without the hook a real box appears; a user's click on its button is the answer.
TEST(MessageBoxReal, AnswersWithTheButtonClicked)
{
    struct Case
    {
        std::uint32_t flags;
        QMessageBox::StandardButton click;
        int answer;
    };
    const Case cases[] = {{MB_YESNO, QMessageBox::No, IDNO},
                          {MB_YESNOCANCEL, QMessageBox::Cancel, IDCANCEL},
                          {MB_YESNOCANCEL, QMessageBox::Yes, IDYES},
                          {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK}};
    for (const Case& c : cases) {
        QString seenText;
        // Must be queued before MessageBox, which does not return until the box closes. The timer
        // fires inside the box's own event loop, while the captured locals are still alive.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            box->button(c.click)->click();
        });
        EXPECT_EQ(MessageBox(nullptr, "The DirectPlay session was lost.", "Tredlok", c.flags), c.answer);
        EXPECT_EQ(seenText, QStringLiteral("The DirectPlay session was lost."));
    }
}

} // namespace
