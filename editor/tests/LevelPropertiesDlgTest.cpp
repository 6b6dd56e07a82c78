/*
 * Opens the level properties dialog on a document, operates its controls as a user would and
 * checks what reaches the document. The dialog works on its own copy of the texts and drop zones:
 * LoadFromDocument fills it, the list, edit, spin button and preview change it, and
 * ApplyToDocument writes it back. Until that last call the document stays untouched, which is what
 * makes Cancel work. Several tests check that the direction controls agree after each change.
 */
#include "ui/dialogs/LevelPropertiesDlg.h"

#include "DialogTestSupport.h"
#include "core/TredlokEditorDoc.h"
#include "ui/dialogs/DirectionStatic.h"
#include "win/UpDown.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using editor::test::DialogTest;
using D = CLevelPropertiesDlg;

// Holds one document and one dialog. Tests first arrange the document and then call Open, because
// later changes to the document don't reach the dialog's copy.
class LevelProperties : public DialogTest
{
  protected:
    // The order matters: the values are loaded first, since OnInitDialog fills the controls from
    // them, and the window is activated last so that focus and key events work.
    void Open()
    {
        dialog.LoadFromDocument(doc);
        dialog.OnInitDialog();
        ShowActive(&dialog);
    }
    // Controls carry their numeric id as object name, which is how the spin button is found. The
    // result is null when there is none.
    UpDown* Spin() const { return dialog.findChild<UpDown*>(QString::number(D::IDC_DIRECTION_SPIN)); }
    QString Text(int id) const { return GetDlgItemText(&dialog, id); }

    CTredlokEditorDoc doc;
    D dialog;
};

// Unset zones are listed but can't be edited, as a direction means nothing without a place.
// Nothing is selected at first, so the direction controls start disabled.
TEST_F(LevelProperties, ANewDocumentShowsEightInactiveZones)
{
    Open();
    QStringList expected;
    for (int i = 1; i <= 8; ++i)
        expected.append(QStringLiteral("%1: Not Active !").arg(i));
    EXPECT_EQ(Lines(&dialog, D::IDC_DROPZONE_LIST), expected);
    EXPECT_EQ(ListBoxGetCurSel(&dialog, D::IDC_DROPZONE_LIST), -1);
    for (int id : {D::IDC_DIRECTION, D::IDC_DIRECTION_SPIN, D::IDC_DIRECTION_PREVIEW})
        EXPECT_FALSE(Enabled(&dialog, id)) << id;
    EXPECT_EQ(Text(D::IDC_LEVEL_NAME), "Level Name");
    EXPECT_EQ(Text(D::IDC_AUTHOR), "Author Name");
    SelectLine(&dialog, D::IDC_DROPZONE_LIST, 4); // an unset zone keeps the controls off
    EXPECT_FALSE(Enabled(&dialog, D::IDC_DIRECTION));
    EXPECT_EQ(Text(D::IDC_DIRECTION), "0");
}

// List lines count from 1 and the array from 0, so zone 2 shows as "3:".
TEST_F(LevelProperties, ASetZoneShowsItsDirectionAndPlace)
{
    doc.m_dropZones[2].Set(100, 60, 5);
    doc.m_dropZones[7].Set(3, 4, 30);
    Open();
    EXPECT_EQ(ListBoxGetText(&dialog, D::IDC_DROPZONE_LIST, 2), "3: Direction - 5, Pos - 100,60");
    EXPECT_EQ(ListBoxGetText(&dialog, D::IDC_DROPZONE_LIST, 7), "8: Direction - 30, Pos - 3,4");
    SelectLine(&dialog, D::IDC_DROPZONE_LIST, 2);
    EXPECT_EQ(Text(D::IDC_DIRECTION), "5");
    EXPECT_EQ(dialog.Preview()->GetDirection(), 5);
    for (int id : {D::IDC_DIRECTION, D::IDC_DIRECTION_SPIN, D::IDC_DIRECTION_PREVIEW})
        EXPECT_TRUE(Enabled(&dialog, id)) << id;
    // Selecting an unset zone turns the controls off and leaves the last picture.
    SelectLine(&dialog, D::IDC_DROPZONE_LIST, 0);
    EXPECT_FALSE(Enabled(&dialog, D::IDC_DIRECTION));
    // Only the controls are switched off: the preview still holds the 5 of the zone selected
    // before.
    EXPECT_EQ(dialog.Preview()->GetDirection(), 5);
}

// Directions run from 0 to 31. What lies outside is moved to the nearest end, so 40 becomes 31 and
// -3 becomes 0, and the edit is rewritten with the value that was really taken.
TEST_F(LevelProperties, TypedDirectionsAreClamped)
{
    doc.m_dropZones[2].Set(100, 60, 5);
    Open();
    SelectLine(&dialog, D::IDC_DROPZONE_LIST, 2);
    struct Case
    {
        const char* typed;
        int direction;
    };
    for (const Case& c : {Case{"40", 31}, Case{"-3", 0}, Case{"17", 17}}) {
        // A typed value counts once the edit loses the focus, so the helper types it and then
        // moves on to the level name.
        TypeAndLeave(&dialog, D::IDC_DIRECTION, c.typed, D::IDC_LEVEL_NAME);
        EXPECT_EQ(Text(D::IDC_DIRECTION), QString::number(c.direction)) << c.typed;
        EXPECT_EQ(dialog.m_dropZones[2].GetDirection(), c.direction) << c.typed;
        EXPECT_EQ(ListBoxGetText(&dialog, D::IDC_DROPZONE_LIST, 2),
                  QStringLiteral("3: Direction - %1, Pos - 100,60").arg(c.direction));
        // Updating the zone's line in the list must not lose the selection, otherwise the next
        // value typed would have no zone to go to.
        EXPECT_EQ(ListBoxGetCurSel(&dialog, D::IDC_DROPZONE_LIST), 2);
        EXPECT_EQ(dialog.Preview()->GetDirection(), c.direction);
    }
}

// The spin button stops at the ends and doesn't wrap round: 30 goes to 31 and stays there.
TEST_F(LevelProperties, TheSpinStepsAndStopsAtTheEnds)
{
    doc.m_dropZones[0].Set(0, 0, 30);
    Open();
    SelectLine(&dialog, D::IDC_DROPZONE_LIST, 0);
    ASSERT_NE(Spin(), nullptr);
    Spin()->Step(+1);
    EXPECT_EQ(dialog.m_dropZones[0].GetDirection(), 31);
    Spin()->Step(+1);
    EXPECT_EQ(dialog.m_dropZones[0].GetDirection(), 31);
    EXPECT_EQ(Text(D::IDC_DIRECTION), "31");
    EXPECT_EQ(ListBoxGetText(&dialog, D::IDC_DROPZONE_LIST, 0), "1: Direction - 31, Pos - 0,0");
    // 31 steps would reach 0. The two extra ones show that it stays there.
    for (int i = 0; i < 33; ++i)
        Spin()->Step(-1);
    EXPECT_EQ(dialog.m_dropZones[0].GetDirection(), 0);
    EXPECT_EQ(dialog.Preview()->GetDirection(), 0);
}

// The spin has already changed the dialog's own zone when Cancel is pressed, so this proves that
// the dialog doesn't work on the document's zones directly.
TEST_F(LevelProperties, CancelKeepsTheZones)
{
    doc.m_dropZones[1].Set(10, 20, 8);
    Open();
    SelectLine(&dialog, D::IDC_DROPZONE_LIST, 1);
    Spin()->Step(+1);
    SetText(&dialog, D::IDC_LEVEL_NAME, "Other");
    Click(&dialog, IDCANCEL);
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_EQ(doc.m_dropZones[1].GetDirection(), 8);
    EXPECT_EQ(doc.m_strLevelName, "Level Name");
    EXPECT_FALSE(doc.IsModified());
}

// Covers both conversions on the way back. Line breaks are "\r\n" in the document and "\n" in the
// edit, and the text is Unicode in the dialog but one byte per character in the document.
TEST_F(LevelProperties, OkTakesBackTextsAndZones)
{
    doc.m_dropZones[1].Set(10, 20, 8);
    doc.m_strOtherInfo = "one\r\ntwo";
    Open();
    EXPECT_EQ(Text(D::IDC_OTHER_INFO), "one\ntwo");
    // The accented letter takes two bytes in UTF-8 and comes back below as the single byte 0xe9.
    SetText(&dialog, D::IDC_LEVEL_NAME, QString::fromUtf8("Caf\xc3\xa9"));
    SetText(&dialog, D::IDC_AUTHOR, "Me");
    SetText(&dialog, D::IDC_OTHER_INFO, "a\nb\nc");
    SelectLine(&dialog, D::IDC_DROPZONE_LIST, 1);
    Spin()->Step(-1);
    Click(&dialog, IDOK);
    ASSERT_EQ(dialog.result(), IDOK);
    // OK only closes the dialog. The caller has to copy the values back, and may do so only after
    // IDOK.
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(doc.m_strLevelName, "Caf\xe9"); // single-byte text, as the files keep it
    EXPECT_EQ(doc.m_strAuthor, "Me");
    EXPECT_EQ(doc.m_strOtherInfo, "a\r\nb\r\nc");
    EXPECT_EQ(doc.m_dropZones[1].GetDirection(), 7);
    EXPECT_EQ(doc.m_dropZones[1].GetX(), 10);
    EXPECT_TRUE(doc.IsModified());
}

// There is no comparison with the old values: applying the dialog counts as a change in itself.
TEST_F(LevelProperties, OkWithNothingChangedStillMarksTheDocument)
{
    Open();
    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    EXPECT_TRUE(doc.IsModified());
}

// With 6 players, zones 6 and 7 are unset when the dialog is applied. Only the mark that they are
// set goes away, while their directions stay 6 and 7.
TEST_F(LevelProperties, ZonesBeyondThePlayerCountAreUnsetOnOk)
{
    for (int i = 0; i < kDropZoneCount; ++i)
        doc.m_dropZones[static_cast<std::size_t>(i)].Set(i * 60, 0, i);
    doc.m_nMaxPlayers = 6;
    Open();
    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    for (int i = 0; i < kDropZoneCount; ++i) {
        EXPECT_EQ(doc.m_dropZones[static_cast<std::size_t>(i)].IsSet(), i < 6) << i;
        EXPECT_EQ(doc.m_dropZones[static_cast<std::size_t>(i)].GetDirection(), i) << i;
    }
}

// Return presses OK while the edit still has the focus, so the usual update on leaving it can't be
// relied on. The typed 77 must be taken over, and limited to 31, before the dialog closes.
TEST_F(LevelProperties, EnterInTheDirectionEditStillSetsTheZone)
{
    doc.m_dropZones[3].Set(0, 0, 2);
    Open();
    SelectLine(&dialog, D::IDC_DROPZONE_LIST, 3);
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(&dialog, D::IDC_DIRECTION));
    edit->setFocus();
    edit->setText("77");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(dialog.result(), IDOK);
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(doc.m_dropZones[3].GetDirection(), 31);
}

// In the multi-line field Return has to stay with the text. If the default button took it, the
// dialog would close after the first line.
TEST_F(LevelProperties, EnterInOtherInfoBreaksTheLine)
{
    Open();
    auto* info = qobject_cast<QPlainTextEdit*>(GetDlgItem(&dialog, D::IDC_OTHER_INFO));
    ASSERT_NE(info, nullptr);
    info->setFocus();
    QTest::keyClicks(info, "x");
    QTest::keyClick(info, Qt::Key_Return);
    QTest::keyClicks(info, "y");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(info->toPlainText(), "x\ny");
}

} // namespace
