/*
 * Runs the export dialog through its real widgets, with the clock and the file name prompt
 * replaced. Each test that needs the level check opens the dialog on a document and lets the event
 * loop run that check, which fills the list and decides whether Save is enabled. Saving then asks
 * for a name, writes the level and closes, or stays open with the reason in the list. An empty
 * answer from the prompt stands for a cancelled one.
 */
#include "ui/ExportLevelDlg.h"

#include "EditorTestSupport.h"

#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using editor::test::EditorTest;
using editor::test::ReadFile;
using editor::test::WriteBmp;

class ExportLevelDialog : public EditorTest
{
  protected:
    // Opens the dialog and lets its posted check run.
    void Open(CExportLevelDlg& dialog, CTredlokEditorDoc& doc)
    {
        dialog.m_pDocument = &doc;
        // A fixed time makes the exported bytes predictable.
        dialog.m_clock = [] { return 42u; };
        // The answer is read when Save asks for it, so a test can set or change it after the
        // dialog is open.
        dialog.m_askFileName = [this](QWidget*) {
            ++asked;
            return answer;
        };
        dialog.show();
        EXPECT_FALSE(SaveButton(dialog)->isEnabled()); // until the check has run
        // Delivers the posted check; without it the list would stay empty and Save disabled.
        QCoreApplication::processEvents();
    }
    static QPushButton* SaveButton(const CExportLevelDlg& dialog)
    {
        // Controls carry their numeric id as object name, which is how the tests find them.
        return dialog.findChild<QPushButton*>(QString::number(CExportLevelDlg::IDC_SAVE));
    }
    static QStringList Lines(const CExportLevelDlg& dialog)
    {
        QStringList lines;
        for (int i = 0; i < ListBoxGetCount(&dialog, CExportLevelDlg::IDC_RESULTS); ++i)
            lines.append(ListBoxGetText(&dialog, CExportLevelDlg::IDC_RESULTS, i));
        return lines;
    }
    void ClickSave(CExportLevelDlg& dialog) { QTest::mouseClick(SaveButton(dialog), Qt::LeftButton); }

    QString answer;
    int asked = 0;
};

TEST_F(ExportLevelDialog, IsLaidOutFromItsTemplate)
{
    CExportLevelDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Export Level");
    ASSERT_NE(dialog.findChild<QGroupBox*>("-1"), nullptr);
    EXPECT_EQ(dialog.findChild<QGroupBox*>("-1")->title(), "Errors / Warnings");
    auto* list = dialog.findChild<QListWidget*>("1047");
    ASSERT_NE(list, nullptr);
    // Sorting would break up the order of the findings and the summary below them.
    EXPECT_FALSE(list->isSortingEnabled());
    auto* cancel = dialog.findChild<QPushButton*>("2");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    ASSERT_NE(SaveButton(dialog), nullptr);
    EXPECT_EQ(SaveButton(dialog)->text(), "Save");
    EXPECT_FALSE(cancel->isDefault());
    EXPECT_FALSE(SaveButton(dialog)->isDefault());
}

TEST_F(ExportLevelDialog, ANewDocumentListsItsFindingsAndKeepsSaveOff)
{
    CTredlokEditorDoc doc;
    CExportLevelDlg dialog;
    Open(dialog, doc);
    // Findings come first, then an empty line and the totals. Warnings alone would not add the
    // last line; the two errors do, and they keep Save off.
    EXPECT_EQ(Lines(dialog),
              (QStringList{
                  "Warning: No level name as been entered!", "Warning: No author name as been entered!",
                  "Error: The background isn't complete.", "Error: All DropZones is not set.", "",
                  "Search Done! - 2 error(s), 2 warning(s).", "Errors found! You can't export this level."}));
    EXPECT_FALSE(SaveButton(dialog)->isEnabled());
}

TEST_F(ExportLevelDialog, SaveWritesTheFileAndCloses)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    CExportLevelDlg dialog;
    Open(dialog, doc);
    EXPECT_EQ(Lines(dialog), QStringList{"Search Done! - 0 error(s), 0 warning(s)."});
    ASSERT_TRUE(SaveButton(dialog)->isEnabled());

    answer.clear(); // cancelled: nothing happens
    ClickSave(dialog);
    // Shows that the prompt did appear and that the empty answer, not a missing click, kept the
    // dialog open.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isVisible());

    answer = Path("level.tredloklevel");
    ClickSave(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDOK);
    const auto bytes = ReadFile(answer);
    // Stops the test before byte 11 is read from a file that is missing or too short.
    ASSERT_GT(bytes.size(), 15u);
    EXPECT_EQ(bytes[11], 42); // the dialog's clock
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ExportLevelDialog, AMissingPictureIsReportedAndASecondSaveCompletes)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    CExportLevelDlg dialog;
    Open(dialog, doc);
    // Renamed only after the check has passed, so the export itself is what meets the missing
    // picture.
    ASSERT_TRUE(QFile::rename(Path("tile.bmp"), Path("away.bmp")));
    answer = Path("level.tredloklevel");
    ClickSave(dialog);
    EXPECT_TRUE(dialog.isVisible());
    // The error replaces the earlier summary instead of being added to it.
    EXPECT_EQ(Lines(dialog),
              QStringList{QString("Error: Couldn't open picture '%1'!").arg(Path("tile.bmp"))});
    // Save has to stay usable, because the second attempt below runs in the same dialog without a
    // new check.
    EXPECT_TRUE(SaveButton(dialog)->isEnabled());

    ASSERT_TRUE(QFile::rename(Path("away.bmp"), Path("tile.bmp")));
    ClickSave(dialog);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ExportLevelDialog, AFileThatCannotBeWrittenSaysWhyAndStaysOpen)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    CExportLevelDlg dialog;
    Open(dialog, doc);
    // These folders don't exist and the export doesn't create them, so opening the file fails.
    answer = Path("missing/folder/level.tredloklevel");
    ClickSave(dialog);
    EXPECT_TRUE(dialog.isVisible());
    const QStringList lines = Lines(dialog);
    ASSERT_EQ(lines.size(), 1);
    // Only the path is compared, since the wording of the reason may differ between systems.
    EXPECT_TRUE(lines[0].contains(answer));
    EXPECT_FALSE(QFile::exists(answer));
}

TEST_F(ExportLevelDialog, EscapeClosesWithoutWriting)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    CExportLevelDlg dialog;
    Open(dialog, doc);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDCANCEL);
    // The level was ready to export, so a count of 0 shows that Escape never reached the prompt.
    EXPECT_EQ(asked, 0);
}

} // namespace
