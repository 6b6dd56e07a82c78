/*
 * Drives the background dialog through its controls and checks what it shows and what it hands
 * back to a document. The usual path is to fill the document, call Open(), click or type, press OK
 * and then call ApplyToDocument, since OK alone leaves the document as it was. Message boxes and
 * file choices go through the DialogTest hooks, so answers are queued before the click that needs
 * them and boxes are read from m_boxes afterwards. One test runs the whole modal command instead.
 */
#include "ui/dialogs/BackgroundPropertiesDlg.h"

#include "DialogTestSupport.h"
#include "core/TredlokEditorDoc.h"
#include "ui/dialogs/PictureFileDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using editor::test::DialogTest;
using editor::test::WriteBmp;
using D = CBackgroundPropertiesDlg;

class BackgroundProperties : public DialogTest
{
  protected:
    // Pictures a (id 5), b (id 6) and c (id 7), each used by cells, one of them outside the
    // background size.
    void MakeThreePictures(int bWidth = 50)
    {
        WriteBmp(Path("a.bmp"), 50, 50);
        WriteBmp(Path("b.bmp"), bWidth, 50);
        WriteBmp(Path("c.bmp"), 50, 50);
        // The counter holds the last id given out, so starting it at 4 makes the three pictures 5,
        // 6 and 7, different from their list indexes 0, 1 and 2.
        doc.m_pIdCounter->Set(4);
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
            AddBackground(doc, Path(name));
        // Cells store a picture's index in the list, not its id, which is why a removal has to
        // renumber them.
        doc.Cell(0, 0) = 0;
        doc.Cell(1, 0) = 1;
        doc.Cell(2, 0) = 2;
        doc.Cell(3, 7) = 1;
        doc.Cell(254, 254) = 2;
    }
    // The entries must be loaded before OnInitDialog fills the controls from them, and the window
    // must be active before a test can move the focus.
    void Open()
    {
        dialog.LoadFromDocument(doc);
        dialog.OnInitDialog();
        ShowActive(&dialog);
    }
    QString Text(int id) const { return GetDlgItemText(&dialog, id); }

    CTredlokEditorDoc doc;
    D dialog;
};

// Removing b (index 1, id 6) leaves ids 5 and 7. Cells that held 1 lose their picture, and cells
// that held 2 follow id 7 to its new index 1, including the one at 254, 254 outside the background
// size.
TEST_F(BackgroundProperties, RemovingAPictureRenumbersTheCellsById)
{
    MakeThreePictures();
    Open();
    EXPECT_EQ(Lines(&dialog, D::IDC_PICTURE_LIST), QStringList({"a.bmp", "b.bmp", "c.bmp"}));
    EXPECT_EQ(ListBoxGetCurSel(&dialog, D::IDC_PICTURE_LIST), -1);
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 1);
    Click(&dialog, D::IDC_REMOVE);
    EXPECT_EQ(Lines(&dialog, D::IDC_PICTURE_LIST), QStringList({"a.bmp", "c.bmp"}));
    EXPECT_EQ(ListBoxGetCurSel(&dialog, D::IDC_PICTURE_LIST), -1);
    EXPECT_FALSE(Enabled(&dialog, D::IDC_REMOVE));
    // Nothing reaches the document before OK.
    EXPECT_EQ(doc.m_nBackgroundPictureCount, 3);

    Click(&dialog, IDOK);
    ASSERT_EQ(dialog.result(), IDOK);
    dialog.ApplyToDocument(doc);
    ASSERT_EQ(doc.m_nBackgroundPictureCount, 2);
    EXPECT_EQ(doc.m_backgroundPictures[0].m_nId, 5u);
    EXPECT_EQ(doc.m_backgroundPictures[1].m_nId, 7u);
    EXPECT_EQ(doc.m_backgroundPictures[1].m_strTitle, "c.bmp");
    EXPECT_TRUE(doc.m_backgroundPictures[1].IsLoaded());
    // The slot that c moved out of must be emptied, or the old entry would linger beyond the
    // count.
    EXPECT_TRUE(doc.m_backgroundPictures[2].m_strPath.isEmpty());
    EXPECT_EQ(doc.Cell(0, 0), 0);
    EXPECT_EQ(doc.Cell(1, 0), kEmptyCell);
    EXPECT_EQ(doc.Cell(3, 7), kEmptyCell);
    EXPECT_EQ(doc.Cell(2, 0), 1);
    EXPECT_EQ(doc.Cell(254, 254), 1);
    EXPECT_EQ(doc.Cell(5, 5), kEmptyCell);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(BackgroundProperties, ChangingAFileKeepsItsIdAndItsCells)
{
    MakeThreePictures();
    WriteBmp(Path("d.bmp"), 40, 30);
    Open();
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    // The file hook takes its answer while the click is running, so the path has to be queued
    // first.
    m_fileAnswers.push_back(Path("d.bmp"));
    Click(&dialog, D::IDC_CHANGE);
    // The file dialog must open on the picture being replaced, in its folder.
    EXPECT_EQ(m_lastFileName, "a.bmp");
    EXPECT_EQ(m_lastFolder, m_dir.path());
    EXPECT_EQ(Lines(&dialog, D::IDC_PICTURE_LIST), QStringList({"d.bmp", "b.bmp", "c.bmp"}));
    EXPECT_EQ(ListBoxGetCurSel(&dialog, D::IDC_PICTURE_LIST), 0);
    EXPECT_EQ(Text(D::IDC_PICTURE_SIZE), "Size: 40 x 30 pixels");
    EXPECT_EQ(Text(D::IDC_PICTURE_PATH), Path("d.bmp"));

    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    // Only the file behind the entry changes. The id stays 5, so the cells still match it and keep
    // index 0.
    EXPECT_EQ(doc.m_backgroundPictures[0].m_nId, 5u);
    EXPECT_EQ(doc.m_backgroundPictures[0].m_strPath, Path("d.bmp"));
    ASSERT_TRUE(doc.m_backgroundPictures[0].IsLoaded());
    EXPECT_EQ(doc.m_backgroundPictures[0].m_pOlePicture->m_nWidth, 40);
    EXPECT_EQ(doc.Cell(0, 0), 0);
    EXPECT_EQ(doc.Cell(2, 0), 2);
}

TEST_F(BackgroundProperties, AFileThatIsNoPictureChangesNothing)
{
    MakeThreePictures();
    editor::test::WriteFile(Path("notes.txt"), {'h', 'e', 'l', 'l', 'o'});
    Open();
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 2);
    m_fileAnswers.push_back(Path("notes.txt"));
    Click(&dialog, D::IDC_CHANGE);
    // The first click used up the first answer, so Add needs one of its own.
    m_fileAnswers.push_back(Path("notes.txt"));
    Click(&dialog, D::IDC_ADD);
    ASSERT_EQ(m_boxes.size(), 2u);
    for (const MessageBoxCall& box : m_boxes) {
        EXPECT_EQ(box.text, "Could not load the picture!\nNot a supported format.");
        EXPECT_EQ(box.caption, "Tredlok Level Editor");
        EXPECT_EQ(box.icon, MessageBoxIcon::None);
        EXPECT_EQ(box.buttons, MessageBoxButtons::Ok);
    }
    EXPECT_EQ(Lines(&dialog, D::IDC_PICTURE_LIST), QStringList({"a.bmp", "b.bmp", "c.bmp"}));
    // The failed Change must leave the old path in the entry, not just the old title in the list.
    EXPECT_EQ(dialog.Entry(2).strPath, Path("c.bmp"));
    EXPECT_EQ(dialog.PictureCount(), 3);
    EXPECT_EQ(doc.m_pIdCounter->m_nLastId, 7u); // a failed Add draws no id
}

TEST_F(BackgroundProperties, RemoveWithoutASelectionSaysSo)
{
    MakeThreePictures();
    Open();
    // Called directly because the Remove button is disabled without a selection, and Click insists
    // on an enabled button.
    dialog.OnRemovePicture();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "No picture selected!");
    EXPECT_EQ(m_boxes[0].caption, "Tredlok Level Editor");
    EXPECT_EQ(dialog.PictureCount(), 3);
}

TEST_F(BackgroundProperties, CancelKeepsTheDocumentButUsesUpTheIds)
{
    MakeThreePictures();
    WriteBmp(Path("e.bmp"), 50, 50);
    m_fileAnswers.push_back(Path("e.bmp"));
    bool driven = false;
    // Through the command itself, as the menu runs it.
    QTimer::singleShot(0, [&] {
        // OnBackgroundProperties does not return until its dialog closes. The zero timer is queued
        // beforehand and fires inside the dialog's own event loop, where the dialog is the active
        // modal widget.
        auto* running = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(running, nullptr);
        Click(running, D::IDC_ADD);
        EXPECT_EQ(Lines(running, D::IDC_PICTURE_LIST).size(), 4);
        EXPECT_EQ(ListBoxGetCurSel(running, D::IDC_PICTURE_LIST), 3);
        EXPECT_EQ(running->Entry(3).nId, 8);
        EXPECT_EQ(running->Entry(3).strTitle, "e.bmp");
        // Set only after the steps above, because a failed ASSERT leaves just this lambda and the
        // test would otherwise not notice that they were skipped.
        driven = true;
        Click(running, IDCANCEL);
    });
    EXPECT_FALSE(OnBackgroundProperties(nullptr, doc));
    EXPECT_TRUE(driven);
    EXPECT_EQ(doc.m_nBackgroundPictureCount, 3);
    // Add drew id 8 from the document's own counter, and Cancel does not give it back; the next
    // picture would get 9.
    EXPECT_EQ(doc.m_pIdCounter->m_nLastId, 8u);
    EXPECT_EQ(doc.Cell(2, 0), 2);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(BackgroundProperties, AddIsDisabledWhenTheListIsFull)
{
    std::array<PictureEntry, D::kMaxEntries> entries;
    for (int i = 0; i < D::kMaxEntries; ++i)
        entries[static_cast<std::size_t>(i)] = {
            QStringLiteral("p%1.bmp").arg(i), QString(), 50, 50, 0, i + 1, 0};
    // Fills the dialog without a document, so the id counter that LoadFromDocument would otherwise
    // supply has to be set by hand.
    dialog.SetEntries(entries, D::kMaxEntries);
    dialog.SetIdCounter(doc.m_pIdCounter.get());
    dialog.OnInitDialog();
    ShowActive(&dialog);
    EXPECT_FALSE(Enabled(&dialog, D::IDC_ADD));
    // A click that still arrives does nothing.
    m_fileAnswers.push_back(Path("never.bmp"));
    dialog.OnAddPicture();
    EXPECT_EQ(dialog.PictureCount(), D::kMaxEntries);
    // The refusal must come before the file dialog opens; the queued path would otherwise have
    // been taken.
    EXPECT_EQ(m_fileDialogs, 0);

    SelectLine(&dialog, D::IDC_PICTURE_LIST, 254);
    Click(&dialog, D::IDC_REMOVE);
    // One free place is enough to bring Add back.
    EXPECT_TRUE(Enabled(&dialog, D::IDC_ADD));
}

TEST_F(BackgroundProperties, TheWarningShowsWhileSizesDiffer)
{
    MakeThreePictures(48);
    Open();
    // isVisible() is true only while the parent window is shown too, so this check depends on
    // Open() having shown the dialog.
    EXPECT_TRUE(GetDlgItem(&dialog, D::IDC_SIZE_WARNING)->isVisible());
    EXPECT_EQ(Text(D::IDC_SIZE_WARNING), "Warning!\nAll pictures doesn't have the same size.");
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 1);
    Click(&dialog, D::IDC_REMOVE);
    EXPECT_FALSE(GetDlgItem(&dialog, D::IDC_SIZE_WARNING)->isVisible());
}

TEST_F(BackgroundProperties, APictureThatDidNotLoadCountsAsNoSize)
{
    MakeThreePictures();
    QFile::remove(Path("b.bmp"));
    // The file is deleted after the picture was added, so the reload leaves an entry that is still
    // in the list but has no picture.
    doc.m_backgroundPictures[1].ReloadPicture(false);
    Open();
    // The two loaded pictures are both 50 x 50; the unloaded one alone is enough to make the sizes
    // differ.
    EXPECT_TRUE(GetDlgItem(&dialog, D::IDC_SIZE_WARNING)->isVisible());
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 1);
    EXPECT_EQ(Text(D::IDC_PICTURE_SIZE), "Invaldid Picture! (Check the path)");
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    EXPECT_EQ(Text(D::IDC_PICTURE_SIZE), "Size: 50 x 50 pixels");
}

TEST_F(BackgroundProperties, ShowsTheLevelSize)
{
    doc.m_nTileWidth = 50;
    doc.m_nTileHeight = 50;
    doc.m_nTilesWide = 25;
    doc.m_nTilesHigh = 25;
    Open();
    EXPECT_EQ(Text(D::IDC_LEVEL_SIZE), "Total level size: 1250 x 1250 pixels");
    EXPECT_EQ(Text(D::IDC_MIN_LEVEL_SIZE), "(Total level size must be 512 x 512 or more)");
    EXPECT_EQ(Text(D::IDC_PICTURE_SIZE), "");
    EXPECT_FALSE(Enabled(&dialog, D::IDC_SET_PICTURE_SIZE));
    // The total follows as soon as the edit loses the focus: 12 tiles of 50 pixels give 600, while
    // the height stays at 25 times 50, 1250.
    TypeAndLeave(&dialog, D::IDC_TILES_WIDE, "12", D::IDC_TILES_HIGH);
    EXPECT_EQ(Text(D::IDC_LEVEL_SIZE), "Total level size: 600 x 1250 pixels");
}

TEST_F(BackgroundProperties, SizeEditsClampWhenTheyLoseTheFocus)
{
    struct Case
    {
        int id;
        const char* typed;
        const char* shown;
    };
    // Tile counts are held to 1 to 255 and tile sizes to 8 to 255. Values such as 17 and 8 lie
    // within the range and must come back unchanged.
    const Case cases[] = {
        {D::IDC_TILES_HIGH, "0", "1"},     {D::IDC_TILES_HIGH, "300", "255"},  {D::IDC_TILES_WIDE, "-4", "1"},
        {D::IDC_TILES_WIDE, "17", "17"},   {D::IDC_TILE_HEIGHT, "7", "8"},     {D::IDC_TILE_HEIGHT, "8", "8"},
        {D::IDC_TILE_WIDTH, "256", "255"}, {D::IDC_TILE_WIDTH, "1000", "255"},
    };
    Open();
    for (const Case& c : cases) {
        TypeAndLeave(&dialog, c.id, c.typed, D::IDC_SIDE_BY_SIDE);
        EXPECT_EQ(Text(c.id), c.shown) << c.id << " " << c.typed;
    }
    // An out-of-range number is corrected silently; only text that is no number brings up a box.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(BackgroundProperties, ATextThatIsNoNumberIsRefused)
{
    doc.m_nTilesHigh = 20;
    Open();
    TypeAndLeave(&dialog, D::IDC_TILES_HIGH, "abc", D::IDC_SIDE_BY_SIDE);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes[0].text, "Please enter an integer.");
    EXPECT_EQ(Text(D::IDC_TILES_HIGH), "20");
    // Cleared so that the count below covers only the box raised by OK.
    m_boxes.clear();
    SetText(&dialog, D::IDC_TILE_WIDTH, "x");
    Click(&dialog, IDOK);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Please enter an integer.");
    EXPECT_TRUE(dialog.isVisible()); // OK did not end the dialog
}

TEST_F(BackgroundProperties, EnterInASizeEditStillBringsTheValuesIntoRange)
{
    Open();
    // SetText writes into the edits without the focus steps of TypeAndLeave, so the correction
    // here has to come from OK itself.
    SetText(&dialog, D::IDC_TILE_WIDTH, "300");
    SetText(&dialog, D::IDC_TILE_HEIGHT, "2");
    SetText(&dialog, D::IDC_TILES_WIDE, "999");
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(&dialog, D::IDC_TILES_HIGH));
    edit->setFocus();
    edit->setText("0");
    // Return is pressed while the edit still has the focus, so it must both accept the dialog and
    // bring 0 up to 1.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(Text(D::IDC_TILES_HIGH), "1");
    EXPECT_EQ(dialog.m_nTileWidth, 255);
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(doc.m_nTilesHigh, 1);
    EXPECT_EQ(doc.m_nTilesWide, 255);
    EXPECT_EQ(doc.m_nTileWidth, 255);
    EXPECT_EQ(doc.m_nTileHeight, 8);
}

TEST_F(BackgroundProperties, SetPictureSizeTakesTheClampedPictureSize)
{
    // Both sides lie outside the tile range: 300 comes down to 255 and 4 goes up to 8.
    WriteBmp(Path("wide.bmp"), 300, 4);
    AddBackground(doc, Path("wide.bmp"));
    Open();
    EXPECT_FALSE(Enabled(&dialog, D::IDC_SET_PICTURE_SIZE));
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    Click(&dialog, D::IDC_SET_PICTURE_SIZE);
    EXPECT_EQ(Text(D::IDC_TILE_WIDTH), "255");
    EXPECT_EQ(Text(D::IDC_TILE_HEIGHT), "8");
    EXPECT_EQ(Text(D::IDC_LEVEL_SIZE), QStringLiteral("Total level size: %1 x %2 pixels")
                                           .arg(255 * doc.m_nTilesWide)
                                           .arg(8 * doc.m_nTilesHigh));
}

TEST_F(BackgroundProperties, SideBySideAndTheSizesReachTheDocumentOnOk)
{
    doc.m_bTileSideBySide = 1;
    Open();
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, D::IDC_SIDE_BY_SIDE));
    // The box starts checked from the document's 1, so one click turns it off.
    Click(&dialog, D::IDC_SIDE_BY_SIDE);
    TypeAndLeave(&dialog, D::IDC_TILE_WIDTH, "64", D::IDC_TILE_HEIGHT);
    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(doc.m_bTileSideBySide, 0);
    EXPECT_EQ(doc.m_nTileWidth, 64);
}

TEST_F(BackgroundProperties, OkWithAnotherToolKeepsTheBackgroundSelectionInItsOwnList)
{
    MakeThreePictures();
    WriteBmp(Path("o.bmp"), 20, 20);
    AddObject(doc, Path("o.bmp"));
    doc.m_nTool = 1;
    doc.m_nSelObject = 0;
    doc.m_nSelBackground = 1; // no index of the one-line objects list
    int refills = 0;
    // Installed after the pictures and the object are added, so the count leaves out whatever
    // refills those steps cause.
    doc.m_updateItemCombo = [&] { ++refills; };
    Open();
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 2);
    Click(&dialog, D::IDC_REMOVE);
    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(refills, 1);
    // Index 1 is still picture b after c is removed. Checked against the objects list, which has
    // only index 0, it would have been out of range and changed.
    EXPECT_EQ(doc.m_nSelBackground, 1);
    EXPECT_EQ(doc.m_nSelObject, 0);
    EXPECT_EQ(doc.m_nTool, 1);
}

TEST(PictureFileDialog, FiltersNameTheirPatternsAsQtReadsThem)
{
    // Qt takes the patterns from the parentheses, separated by spaces, so a wrong separator would
    // leave a filter matching nothing.
    const QStringList filters = PictureNameFilters();
    ASSERT_EQ(filters.size(), 9);
    EXPECT_EQ(filters[0], "Pictures (*.bmp *.dib *.emf *.gif *.ico *.jpg *.jif *.jpeg *.wmf)");
    EXPECT_EQ(filters[6], "JPEG - JFIF Compliant (*.jpg *.jif *.jpeg)");
    EXPECT_EQ(filters[8], "All Files (*.*)");
}

} // namespace
