/*
 * Drives the object pictures dialog through simulated clicks and typing, and checks both what its
 * controls show and what ends up in the document. A test fills the document, opens the dialog on
 * it, works the controls, closes it with OK and then calls ApplyToDocument, which carries the
 * edits back. Until that call the edits to pictures and raster live in the dialog alone. Placed
 * objects refer to a picture by its index, while the picture's id is a separate number that
 * survives reordering, so several tests check the two apart.
 */
#include "ui/dialogs/ObjectsPropertiesDlg.h"

#include "DialogTestSupport.h"
#include "core/TredlokEditorDoc.h"

#include <QLineEdit>
#include <QTest>
#include <vector>

namespace {

using editor::test::DialogTest;
using editor::test::WriteBmp;
using D = CObjectsPropertiesDlg;

class ObjectsProperties : public DialogTest
{
  protected:
    // Pictures p (id 3, stops tanks only, black transparent) and q (id 4, stops nothing), with
    // placed objects of both, interleaved.
    void MakeTwoPictures()
    {
        WriteBmp(Path("p.bmp"), 30, 20);
        WriteBmp(Path("q.bmp"), 10, 40);
        // New ids follow the counter's last value, so starting at 2 gives p id 3 and q id 4, the
        // numbers the tests expect.
        doc.m_pIdCounter->Set(2);
        AddObject(doc, Path("p.bmp"), kObjectStopsTanks, 1);
        AddObject(doc, Path("q.bmp"), kObjectNone, 0);
        // The second value is a picture index, 0 for p and 1 for q. Each object has its own x, so
        // a test can tell exactly which ones were kept.
        doc.m_placedObjects = {{{10, 10}, 1}, {{50, 10}, 0}, {{90, 10}, 1}, {{130, 10}, 0}, {{170, 10}, 1}};
    }
    // Reads the document as it stands at this moment, so a test must finish setting up doc before
    // calling this.
    void Open()
    {
        dialog.LoadFromDocument(doc);
        dialog.OnInitDialog();
        ShowActive(&dialog);
    }
    // Returns the id of the first ticked stop-type button, or -1 if none is ticked. The loop
    // relies on the button ids being consecutive, with IDC_STOPS_ALL lowest and IDC_STOPS_NONE
    // highest.
    int TickedRadio() const
    {
        for (int id = D::IDC_STOPS_ALL; id <= D::IDC_STOPS_NONE; ++id) {
            if (IsDlgButtonChecked(&dialog, id))
                return id;
        }
        return -1;
    }
    QString Text(int id) const { return GetDlgItemText(&dialog, id); }

    CTredlokEditorDoc doc;
    // Declared after doc, so it is destroyed first and the document outlives the dialog loaded
    // from it.
    D dialog;
};

TEST_F(ObjectsProperties, RemovingAPictureDeletesItsObjectsAndRenumbersTheRest)
{
    MakeTwoPictures();
    Open();
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    Click(&dialog, D::IDC_REMOVE);
    EXPECT_EQ(Lines(&dialog, D::IDC_PICTURE_LIST), QStringList({"q.bmp"}));
    Click(&dialog, IDOK);
    ASSERT_EQ(dialog.result(), IDOK);
    dialog.ApplyToDocument(doc);

    // The objects at x 50 and 130 had index 0 and go with p. The other three had index 1 and now
    // have 0, because q moved up one place.
    const PlacedObjectList expected = {{{10, 10}, 0}, {{90, 10}, 0}, {{170, 10}, 0}};
    EXPECT_EQ(doc.m_placedObjects, expected);
    // An assertion that ends the test, since the checks below index the picture array on the
    // strength of this count.
    ASSERT_EQ(doc.m_nObjectPictureCount, 1);
    // q keeps id 4 although its index changed from 1 to 0.
    EXPECT_EQ(doc.m_objectPictures[0].m_nId, 4u);
    EXPECT_EQ(doc.m_objectPictures[0].m_nType, kObjectNone);
    // The slot q moved out of must be cleared, not left holding a second copy of it.
    EXPECT_TRUE(doc.m_objectPictures[1].m_strTitle.isEmpty());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ObjectsProperties, ObjectsOfAPictureNotInUseGo)
{
    MakeTwoPictures();
    doc.m_placedObjects.push_back({{0, 0}, 7});  // beyond the pictures in use
    doc.m_placedObjects.push_back({{0, 0}, -1}); // no picture at all
    Open();
    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    // Seven objects went in. Those with index 7 and -1 are dropped on the way through the dialog,
    // even though no picture was removed.
    EXPECT_EQ(doc.m_placedObjects.size(), 5u);
}

TEST_F(ObjectsProperties, ChangingAFileKeepsTypeFlagAndObjects)
{
    MakeTwoPictures();
    WriteBmp(Path("r.bmp"), 16, 16);
    Open();
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    // The answer is queued before the click, because the dialog asks for the file while it handles
    // the click.
    m_fileAnswers.push_back(Path("r.bmp"));
    Click(&dialog, D::IDC_CHANGE);
    EXPECT_EQ(m_lastFileName, "p.bmp");
    EXPECT_EQ(Lines(&dialog, D::IDC_PICTURE_LIST), QStringList({"r.bmp", "q.bmp"}));
    EXPECT_EQ(TickedRadio(), D::IDC_STOPS_TANKS);
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, D::IDC_BLACK_TRANSPARENT));
    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(doc.m_objectPictures[0].m_strTitle, "r.bmp");
    // Still p's id: changing the file does not draw a new one from the counter.
    EXPECT_EQ(doc.m_objectPictures[0].m_nId, 3u);
    EXPECT_EQ(doc.m_objectPictures[0].m_nType, kObjectStopsTanks);
    EXPECT_EQ(doc.m_objectPictures[0].m_bBlackTransparent, 1);
    EXPECT_EQ(doc.m_placedObjects.size(), 5u);
}

TEST_F(ObjectsProperties, ANewPictureStopsEverythingAndIsNotTransparent)
{
    MakeTwoPictures();
    WriteBmp(Path("n.bmp"), 8, 8);
    Open();
    // p stops tanks only and is transparent, so selecting it first shows that the new entry does
    // not inherit the settings of the selected one.
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    m_fileAnswers.push_back(Path("n.bmp"));
    Click(&dialog, D::IDC_ADD);
    EXPECT_EQ(ListBoxGetCurSel(&dialog, D::IDC_PICTURE_LIST), 2);
    // The id after 3 and 4 is taken as soon as the picture is added, before OK.
    EXPECT_EQ(dialog.Entry(2).nId, 5);
    EXPECT_EQ(TickedRadio(), D::IDC_STOPS_ALL);
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, D::IDC_BLACK_TRANSPARENT));
    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(doc.m_objectPictures[2].m_nType, kObjectStopsAll);
    EXPECT_EQ(doc.m_objectPictures[2].m_bBlackTransparent, 0);
}

TEST_F(ObjectsProperties, TypeControlsFollowTheSelection)
{
    MakeTwoPictures();
    Open();
    const int typeControls[] = {D::IDC_TYPE_GROUP, D::IDC_STOPS_ALL,         D::IDC_STOPS_TANKS,
                                D::IDC_STOPS_NONE, D::IDC_BLACK_TRANSPARENT, D::IDC_REMOVE,
                                D::IDC_CHANGE,     D::IDC_SET_PICTURE_SIZE};
    // Nothing is selected after opening, so no radio button is ticked and the controls that act on
    // a picture are disabled.
    EXPECT_EQ(TickedRadio(), -1);
    for (int id : typeControls)
        EXPECT_FALSE(Enabled(&dialog, id)) << id;
    // This button sets a fixed raster size and needs no picture, so it stays enabled without a
    // selection.
    EXPECT_TRUE(Enabled(&dialog, D::IDC_SET_DROPZONE_SIZE));

    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    for (int id : typeControls)
        EXPECT_TRUE(Enabled(&dialog, id)) << id;
    EXPECT_EQ(TickedRadio(), D::IDC_STOPS_TANKS);
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, D::IDC_BLACK_TRANSPARENT));
    EXPECT_EQ(Text(D::IDC_PICTURE_SIZE), "Size: 30 x 20 pixels");

    SelectLine(&dialog, D::IDC_PICTURE_LIST, 1);
    EXPECT_EQ(TickedRadio(), D::IDC_STOPS_NONE);
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, D::IDC_BLACK_TRANSPARENT));

    // Clicks change the selected entry at once; the other keeps its own.
    Click(&dialog, D::IDC_STOPS_ALL);
    // The box toggles: this click turns q's flag from off to on, and the later click with p
    // selected turns p's from on to off.
    Click(&dialog, D::IDC_BLACK_TRANSPARENT);
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    EXPECT_EQ(TickedRadio(), D::IDC_STOPS_TANKS);
    Click(&dialog, D::IDC_BLACK_TRANSPARENT);
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 1);
    EXPECT_EQ(TickedRadio(), D::IDC_STOPS_ALL);
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, D::IDC_BLACK_TRANSPARENT));

    Click(&dialog, IDOK);
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(doc.m_objectPictures[0].m_nType, kObjectStopsTanks);
    EXPECT_EQ(doc.m_objectPictures[0].m_bBlackTransparent, 0);
    EXPECT_EQ(doc.m_objectPictures[1].m_nType, kObjectStopsAll);
    EXPECT_EQ(doc.m_objectPictures[1].m_bBlackTransparent, 1);
}

TEST_F(ObjectsProperties, RasterButtonsAndClamps)
{
    // A size outside the raster range on both sides: the width 2 is raised to 3 and the height 400
    // is cut to 255.
    WriteBmp(Path("tall.bmp"), 2, 400);
    AddObject(doc, Path("tall.bmp"));
    doc.m_nRasterWidth = 20;
    doc.m_nRasterHeight = 30;
    Open();
    EXPECT_EQ(Text(D::IDC_RASTER_WIDTH), "20");
    Click(&dialog, D::IDC_SET_DROPZONE_SIZE); // nothing selected
    EXPECT_EQ(Text(D::IDC_RASTER_WIDTH), "52");
    EXPECT_EQ(Text(D::IDC_RASTER_HEIGHT), "52");
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    Click(&dialog, D::IDC_SET_PICTURE_SIZE);
    EXPECT_EQ(Text(D::IDC_RASTER_WIDTH), "3");
    EXPECT_EQ(Text(D::IDC_RASTER_HEIGHT), "255");

    struct Case
    {
        int id;
        const char* typed;
        const char* shown;
    };
    // The first three values lie just outside the range 3 to 255 and move to the nearest limit; 64
    // is inside and stays as typed.
    const Case cases[] = {{D::IDC_RASTER_WIDTH, "1", "3"},
                          {D::IDC_RASTER_WIDTH, "256", "255"},
                          {D::IDC_RASTER_HEIGHT, "2", "3"},
                          {D::IDC_RASTER_HEIGHT, "64", "64"}};
    for (const Case& c : cases) {
        // The typed value is corrected when the edit loses focus. The button serves only as the
        // place to go next; pressing it would put 52 in the edit.
        TypeAndLeave(&dialog, c.id, c.typed, D::IDC_SET_DROPZONE_SIZE);
        EXPECT_EQ(Text(c.id), c.shown) << c.id << " " << c.typed;
    }
}

TEST_F(ObjectsProperties, EnterInARasterEditStillBringsItIntoRange)
{
    Open();
    // Set from code while the focus is elsewhere, so OK has to correct this edit as well as the
    // one being typed in.
    SetText(&dialog, D::IDC_RASTER_HEIGHT, "900");
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(&dialog, D::IDC_RASTER_WIDTH));
    edit->setFocus();
    edit->setText("1");
    // Return accepts the dialog while the width edit still has the focus, so the value 1 must be
    // raised to 3 without the user leaving the edit first.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(dialog.result(), IDOK);
    dialog.ApplyToDocument(doc);
    EXPECT_EQ(doc.m_nRasterWidth, 3);
    EXPECT_EQ(doc.m_nRasterHeight, 255);
}

TEST_F(ObjectsProperties, CancelLeavesTheDocumentAsItWas)
{
    MakeTwoPictures();
    WriteBmp(Path("n.bmp"), 8, 8);
    Open();
    m_fileAnswers.push_back(Path("n.bmp"));
    Click(&dialog, D::IDC_ADD);
    SelectLine(&dialog, D::IDC_PICTURE_LIST, 0);
    Click(&dialog, D::IDC_REMOVE);
    // ApplyToDocument is not called after this, so the checks below show that adding and removing
    // alone leave the document's pictures and objects untouched.
    Click(&dialog, IDCANCEL);
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_EQ(doc.m_nObjectPictureCount, 2);
    EXPECT_EQ(doc.m_placedObjects.size(), 5u);
    // The counter is the exception: the added picture took id 5, and cancelling does not give it
    // back.
    EXPECT_EQ(doc.m_pIdCounter->m_nLastId, 5u);
}

} // namespace
