/*
 * Checks the menu commands that set view and tool options on a document, and the item combo that
 * follows the chosen tool. OnOptionCommand changes a field of CTredlokEditorDoc and returns
 * whether the id was its own; OptionCommandState reads the same field back as the enabled and
 * checked state of the menu item. The tests hook the document's callbacks to count redraws and
 * combo refills. UpdateItemCombo then fills a QComboBox from the document and may write a
 * corrected selection back to it.
 */
#include "ui/OptionCommands.h"

#include "EditorTestSupport.h"
#include "ui/CommandIds.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {

// Pairs a command with the flag it flips. The pointer to member lets one loop read and write a
// different field of the document for each command.
struct ToggleCase
{
    int id;
    int CLevelData::*flag;
};

const ToggleCase kToggles[] = {
    {id::kViewBackground, &CLevelData::m_bShowBackground},
    {id::kViewObjects, &CLevelData::m_bShowObjects},
    {id::kViewDropZones, &CLevelData::m_bShowDropZones},
    {id::kBackgroundUseFrame, &CLevelData::m_bBackgroundUseFrame},
    {id::kBackgroundFrameFollowMode, &CLevelData::m_bBackgroundFrameFollow},
    {id::kBackgroundShowRasterDots, &CLevelData::m_bBackgroundRasterDots},
    {id::kObjectsSnapToRaster, &CLevelData::m_bSnapToRaster},
    {id::kObjectsUseFrame, &CLevelData::m_bObjectsUseFrame},
    {id::kObjectsFrameFollowMode, &CLevelData::m_bObjectsFrameFollow},
    {id::kObjectsShowRasterDots, &CLevelData::m_bObjectsRasterDots},
};

TEST(OptionCommands, TogglesFlipTheirFlagRedrawAndMarkModified)
{
    for (const ToggleCase& c : kToggles) {
        SCOPED_TRACE(c.id);
        CTredlokEditorDoc doc;
        int redraws = 0;
        doc.m_updateAllViews = [&] { ++redraws; };
        // From 5 the first command must give 0 and the second 1: the old value is neither restored
        // nor are its bits inverted.
        doc.*(c.flag) = 5; // any non-zero value is on
        ASSERT_TRUE(OptionCommandState(doc, c.id)->checked);
        ASSERT_TRUE(OnOptionCommand(doc, c.id));
        EXPECT_EQ(doc.*(c.flag), 0);
        EXPECT_FALSE(OptionCommandState(doc, c.id)->checked);
        EXPECT_TRUE(doc.IsModified());
        // Cleared so that the second toggle has to mark the document by itself.
        doc.SetModifiedFlag(false);
        ASSERT_TRUE(OnOptionCommand(doc, c.id));
        EXPECT_EQ(doc.*(c.flag), 1);
        EXPECT_TRUE(OptionCommandState(doc, c.id)->checked);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(redraws, 2);
    }
}

TEST(OptionCommands, FrameFollowModeIsGreyedWhileItsFrameIsOff)
{
    CTredlokEditorDoc doc;
    doc.m_bBackgroundUseFrame = 0;
    doc.m_bBackgroundFrameFollow = 1;
    doc.m_bObjectsUseFrame = 1;
    doc.m_bObjectsFrameFollow = 0;
    // Enabled and checked are independent: the enabled state follows the frame flag, the check
    // mark follows the follow flag, here set in opposite ways for the two frames.
    const CommandState background = *OptionCommandState(doc, id::kBackgroundFrameFollowMode);
    EXPECT_FALSE(background.enabled);
    EXPECT_TRUE(background.checked) << "keeps its check mark";
    const CommandState objects = *OptionCommandState(doc, id::kObjectsFrameFollowMode);
    EXPECT_TRUE(objects.enabled);
    EXPECT_FALSE(objects.checked);
}

TEST(OptionCommands, ToolsAndColoursSetTheirValueEvenWhenAlreadySet)
{
    struct Case
    {
        int id;
        int CLevelData::*field;
        int value;
    };
    // A colour command's id is the first id of its menu plus the colour index, so first + 7 stores
    // 7. The last row stores a value the document already has, and must still mark it modified.
    const Case cases[] = {
        {id::kBackgroundTool, &CLevelData::m_nTool, 0},
        {id::kObjectsTool, &CLevelData::m_nTool, 1},
        {id::kDropZoneTool, &CLevelData::m_nTool, 2},
        {id::kBackgroundRasterColorFirst, &CLevelData::m_nBackgroundRasterColor, 0},
        {id::kBackgroundRasterColorFirst + 7, &CLevelData::m_nBackgroundRasterColor, 7},
        {id::kObjectsRasterColorFirst + 6, &CLevelData::m_nObjectsRasterColor, 6}, // cyan
        {id::kObjectsRasterColorFirst + 1, &CLevelData::m_nObjectsRasterColor, 1}, // the default already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A new document for each case, so that the modified flag and the count of refills come
        // from this one command.
        CTredlokEditorDoc doc;
        int combos = 0;
        doc.m_updateItemCombo = [&] { ++combos; };
        ASSERT_TRUE(OnOptionCommand(doc, c.id));
        EXPECT_EQ(doc.*(c.field), c.value);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(OptionCommandState(doc, c.id)->checked);
        EXPECT_EQ(combos, c.field == &CLevelData::m_nTool ? 1 : 0) << "only the tools refill the combo";
    }
    // The check moves within one colour menu only.
    CTredlokEditorDoc doc;
    OnOptionCommand(doc, id::kObjectsRasterColorFirst + 6);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(OptionCommandState(doc, id::kObjectsRasterColorFirst + i)->checked, i == 6);
        // The background colour was never set here, so its menu still checks the default, 3, while
        // the objects menu checks 6.
        EXPECT_EQ(OptionCommandState(doc, id::kBackgroundRasterColorFirst + i)->checked, i == 3);
    }
}

TEST(OptionCommands, OtherIdsAreNotOptionCommands)
{
    CTredlokEditorDoc doc;
    // Each colour menu has eight entries, 0 to 7, so first + 8 is the first id past its end and
    // must not be taken as a colour.
    for (const int other : {id::kFileNew, id::kLevelProperties, id::kResetAllToDefault,
                            id::kObjectsRasterColorFirst + 8, id::kBackgroundRasterColorFirst + 8}) {
        EXPECT_FALSE(OnOptionCommand(doc, other)) << other;
        EXPECT_FALSE(OptionCommandState(doc, other).has_value()) << other;
    }
    EXPECT_FALSE(doc.IsModified());
    // Three tools, the ten toggles of kToggles and two menus of eight colours make 29 ids.
    EXPECT_EQ(OptionCommandIds().size(), 3u + 10u + 16u);
}

// Gives each test an empty document and combo on top of the fixture's temporary files and message
// capture.
class ItemCombo : public editor::test::EditorTest
{
  protected:
    // Titles are written by index from 0, so this must be called on a document that has no object
    // pictures yet; otherwise the titles would land on earlier entries.
    void AddObjects(int count)
    {
        editor::test::WriteBmp(Path("o.bmp"), 10, 10);
        for (int i = 0; i < count; ++i) {
            AddObject(m_doc, Path("o.bmp"));
            m_doc.m_objectPictures[static_cast<std::size_t>(i)].m_strTitle =
                QStringLiteral("object %1").arg(i);
        }
    }
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < m_combo.count(); ++i)
            items << m_combo.itemText(i);
        return items;
    }

    CTredlokEditorDoc m_doc;
    QComboBox m_combo;
};

TEST_F(ItemCombo, ObjectsToolKeepsAValidSelectionAndRepairsAStaleOne)
{
    AddObjects(3);
    m_doc.m_nTool = 1;
    struct Case
    {
        int stored;
        int selected;
    };
    // With three objects the valid indexes are 0 to 2. Index 2 is kept, while 5 and -1 both fall
    // back to the first item, in the combo and in the document.
    for (const Case c : {Case{2, 2}, Case{5, 0}, Case{-1, 0}}) {
        m_doc.m_nSelObject = c.stored;
        UpdateItemCombo(m_doc, m_combo);
        EXPECT_EQ(Items(), QStringList({"object 0", "object 1", "object 2"}));
        EXPECT_EQ(m_combo.currentIndex(), c.selected);
        EXPECT_EQ(m_doc.m_nSelObject, c.selected);
    }
    // Only the count is lowered and the entries stay in the array, so the list must go by the
    // count. With nothing to select, the stored index becomes -1 instead of 0.
    m_doc.m_nObjectPictureCount = 0;
    m_doc.m_nSelObject = 2;
    UpdateItemCombo(m_doc, m_combo);
    EXPECT_EQ(m_combo.count(), 0);
    EXPECT_EQ(m_doc.m_nSelObject, -1);
}

TEST_F(ItemCombo, BackgroundToolListsItsPicturesInOrder)
{
    editor::test::WriteBmp(Path("b.bmp"), 10, 10);
    for (int i = 0; i < 30; ++i)
        AddBackground(m_doc, Path("b.bmp"));
    m_doc.m_nSelBackground = 25;
    m_doc.m_nTool = 0;
    UpdateItemCombo(m_doc, m_combo);
    EXPECT_EQ(m_combo.count(), 30);
    EXPECT_EQ(m_combo.currentIndex(), 25);
    EXPECT_EQ(m_doc.m_nSelBackground, 25);
}

TEST_F(ItemCombo, DropZoneToolListsTheZonesInUse)
{
    m_doc.m_nTool = 2;
    UpdateItemCombo(m_doc, m_combo);
    ASSERT_EQ(m_combo.count(), 8);
    // The labels count from 1 while the stored selection counts from 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m_combo.itemText(i), QStringLiteral("Drop Zone #%1").arg(i + 1));
    EXPECT_EQ(m_doc.m_nSelDropZone, 0);
    // The number of players limits the zones on offer, and the refill must replace the eight old
    // items, not add to them.
    m_doc.m_nMaxPlayers = 3;
    UpdateItemCombo(m_doc, m_combo);
    EXPECT_EQ(m_combo.count(), 3);
}

TEST_F(ItemCombo, AnUnknownToolShowsTheErrorItemAndKeepsTheSelections)
{
    AddObjects(2);
    m_doc.m_nTool = 7;
    // The document has no background pictures, so 4 is a stale index. It has to survive, because
    // with an unknown tool no selection is checked or repaired.
    m_doc.m_nSelBackground = 4;
    m_doc.m_nSelObject = 1;
    m_doc.m_nSelDropZone = 6;
    UpdateItemCombo(m_doc, m_combo);
    EXPECT_EQ(Items(), QStringList({"Error, No correct tool selected!"}));
    EXPECT_EQ(m_combo.currentIndex(), 0);
    EXPECT_EQ(m_doc.m_nSelBackground, 4);
    EXPECT_EQ(m_doc.m_nSelObject, 1);
    EXPECT_EQ(m_doc.m_nSelDropZone, 6);
}

} // namespace
