/*
 * Breaks the level rules one at a time and reads back what CLevelExport reports. Each test builds
 * a document, usually through MakeCleanLevel, changes some fields, and runs CheckLevel before it
 * looks at Results. The verdict depends on errors alone, while warnings are listed but let the
 * level pass. The table of RuleCase values places documents on both sides of many limits, so a
 * limit that moves by one makes a named case fail.
 */
#include "EditorTestSupport.h"
#include "core/LevelExport.h"

#include <functional>

namespace {

using editor::test::EditorTest;
using editor::test::WriteBmp;

using LevelCheck = EditorTest;

// A default document still holds its placeholder texts, has no background and has no drop zones
// set, so it trips two warnings and two errors. The whole list is compared, which fixes the
// layout: findings first, then an empty line, the counts, and a closing verdict that appears when
// there are errors.
TEST_F(LevelCheck, ANewDocumentHasTwoWarningsAndTwoErrors)
{
    CTredlokEditorDoc doc;
    CLevelExport exporter(doc);
    EXPECT_FALSE(exporter.CheckLevel());
    EXPECT_EQ(exporter.Results(), (QStringList{
                                      "Warning: No level name as been entered!",
                                      "Warning: No author name as been entered!",
                                      "Error: The background isn't complete.",
                                      "Error: All DropZones is not set.",
                                      "",
                                      "Search Done! - 2 error(s), 2 warning(s).",
                                      "Errors found! You can't export this level.",
                                  }));
    // Writing after a failed check has to be refused before a file is created, so both the return
    // value and the disk are looked at.
    EXPECT_FALSE(exporter.WriteLevelFile(Path("refused.tredloklevel")));
    EXPECT_FALSE(QFile::exists(Path("refused.tredloklevel")));
}

// With no findings the empty separator line is left out as well, so the list is the summary line
// alone.
TEST_F(LevelCheck, ACleanLevelOnlyReportsTheSearch)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    CLevelExport exporter(doc);
    EXPECT_TRUE(exporter.CheckLevel());
    EXPECT_EQ(exporter.Results(), QStringList{"Search Done! - 0 error(s), 0 warning(s)."});
}

// One row of the rule table: a change applied to a clean level and the single finding it must
// cause. Because the starting level is clean, anything else that turns up in the list comes from
// the change itself.
struct RuleCase
{
    const char* name;
    std::function<void(CTredlokEditorDoc&)> change;
    const char* finding; // nullptr: the level stays clean
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter. Without it a
// failure would print the raw bytes of the struct instead of the case name.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class LevelRules : public EditorTest, public testing::WithParamInterface<RuleCase>
{
};

// Expects exactly one finding, or none at all. A change that trips a second rule by accident fails
// here, because the line count and both totals are checked, not just the text of the finding.
TEST_P(LevelRules, FireExactlyAtTheirBoundary)
{
    const RuleCase& c = GetParam();
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    c.change(doc);
    CLevelExport exporter(doc);
    const bool passed = exporter.CheckLevel();
    const QStringList& lines = exporter.Results();
    // A clean result is one summary line, so a size of 1 also rules out a warning that leaves the
    // verdict true.
    if (c.finding == nullptr) {
        EXPECT_TRUE(passed) << lines.join('|').toStdString();
        EXPECT_EQ(lines.size(), 1);
        return;
    }
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QString::fromLatin1(c.finding));
    EXPECT_EQ(lines[1], "");
    // The kind of finding is read from its own text, so a row doesn't have to state it separately.
    // Everything expected below follows from this one flag.
    const bool isError = QString::fromLatin1(c.finding).startsWith("Error");
    EXPECT_EQ(lines[2], isError ? "Search Done! - 1 error(s), 0 warning(s)."
                                : "Search Done! - 0 error(s), 1 warning(s).");
    EXPECT_EQ(passed, !isError);
    // A warning gives three lines: finding, empty line, counts. An error adds the verdict that the
    // level can't be exported, which makes four.
    EXPECT_EQ(lines.size(), isError ? 4 : 3);
}

// The last argument turns each row's name into the test's name, so the names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, LevelRules,
    testing::Values(RuleCase{"EmptyName", [](auto& d) { d.m_strLevelName.clear(); },
                             "Warning: No level name as been entered!"},
                    RuleCase{"DefaultName", [](auto& d) { d.m_strLevelName = "Level Name"; },
                             "Warning: No level name as been entered!"},
                    RuleCase{"NameOtherCase", [](auto& d) { d.m_strLevelName = "level name"; }, nullptr},
                    RuleCase{"EmptyAuthor", [](auto& d) { d.m_strAuthor.clear(); },
                             "Warning: No author name as been entered!"},
                    RuleCase{"DefaultAuthor", [](auto& d) { d.m_strAuthor = "Author Name"; },
                             "Warning: No author name as been entered!"},
                    RuleCase{"Name254", [](auto& d) { d.m_strLevelName.assign(254, 'n'); }, nullptr},
                    RuleCase{"Name255", [](auto& d) { d.m_strLevelName.assign(255, 'n'); },
                             "Warning: Too many characters in the Level Name!"},
                    RuleCase{"Author254", [](auto& d) { d.m_strAuthor.assign(254, 'a'); }, nullptr},
                    RuleCase{"Author255", [](auto& d) { d.m_strAuthor.assign(255, 'a'); },
                             "Warning: Too many characters in the Author Name!"},
                    RuleCase{"Info1024", [](auto& d) { d.m_strOtherInfo.assign(1024, 'i'); }, nullptr},
                    RuleCase{"Info1025", [](auto& d) { d.m_strOtherInfo.assign(1025, 'i'); },
                             "Warning: Too many characters in the Other Info field!"},
                    RuleCase{"Wide255", [](auto& d) { d.m_nTilesWide = 255; }, nullptr},
                    RuleCase{"Wide256", [](auto& d) { d.m_nTilesWide = 256; },
                             "Error: Background size not within the boundaries!"},
                    RuleCase{"TileWidth8",
                             [](auto& d) {
                                 // Both fields change together to keep the total width legal: 64
                                 // tiles of 8 pixels make 512, the smallest total accepted. Only
                                 // the lower limit of the tile size is then being tested.
                                 d.m_nTileWidth = 8;
                                 d.m_nTilesWide = 64;
                             },
                             nullptr},
                    RuleCase{"TileWidth7",
                             [](auto& d) {
                                 // 74 tiles of 7 pixels make 518, above the 512 minimum, so the
                                 // tile size is the only rule that can object.
                                 d.m_nTileWidth = 7;
                                 d.m_nTilesWide = 74;
                             },
                             "Error: Tiles size not within the boundaries!"},
                    RuleCase{"TileHeight256", [](auto& d) { d.m_nTileHeight = 256; },
                             "Error: Tiles size not within the boundaries!"},
                    RuleCase{"Pixels500",
                             [](auto& d) {
                                 // 10 tiles of 50 pixels make 500. The tile count and the tile
                                 // size are each legal here, and only their product is too small.
                                 d.m_nTilesWide = 10;
                                 d.m_nTileWidth = 50;
                             },
                             "Error: Total level size to small!"},
                    RuleCase{"Pixels512",
                             [](auto& d) {
                                 // 16 tiles of 32 pixels make exactly 512, which shows that the
                                 // minimum itself is accepted and that the height is measured like
                                 // the width.
                                 d.m_nTilesHigh = 16;
                                 d.m_nTileHeight = 32;
                             },
                             nullptr},
                    RuleCase{"Pixels510",
                             [](auto& d) {
                                 // 10 tiles of 51 pixels make 510, the near miss to the 512 of the
                                 // case before.
                                 d.m_nTilesHigh = 10;
                                 d.m_nTileHeight = 51;
                             },
                             "Error: Total level size to small!"},
                    RuleCase{"MaxPlayers7", [](auto& d) { d.m_nMaxPlayers = 7; },
                             "Error: Max number of players not within the boundaries!"},
                    RuleCase{"SideBySideNoSelection", [](auto& d) { d.m_nSelBackground = -1; },
                             "Error: The background isn't complete."},
                    RuleCase{"OneEmptyCell",
                             [](auto& d) {
                                 // Cells count only when the tiles are not laid side by side, so
                                 // the mode is switched off first. The map is then filled
                                 // completely, so that the one hole made afterwards is the sole
                                 // reason for the error.
                                 d.m_bTileSideBySide = 0;
                                 d.FillTileMap(0);
                                 // The clean level is 11 by 11 tiles, so (10, 10) is its last
                                 // cell. A scan that stopped one row or column early would miss
                                 // it.
                                 d.Cell(10, 10) = kEmptyCell;
                             },
                             "Error: The background isn't complete."},
                    RuleCase{"EmptyCellOutsideOnly",
                             [](auto& d) {
                                 d.m_bTileSideBySide = 0;
                                 d.FillTileMap(0);
                                 // Column 11 is the first one outside an 11 tile wide background.
                                 // The map is larger than the level, and a hole out there must not
                                 // count.
                                 d.Cell(11, 0) = kEmptyCell;
                             },
                             nullptr},
                    RuleCase{"CellOfAPictureNotLoaded",
                             [](auto& d) {
                                 d.m_bTileSideBySide = 0;
                                 d.FillTileMap(0);
                                 // Raises the count without loading a second picture, so index 1
                                 // is within the count and still has nothing to draw. The cell set
                                 // below must therefore be judged by whether its picture is
                                 // loaded, not by its number alone.
                                 d.m_nBackgroundPictureCount = 2;
                                 d.Cell(3, 3) = 1;
                             },
                             "Error: The background isn't complete."},
                    RuleCase{"ZoneUnset", [](auto& d) { d.m_dropZones[7].ClearSet(); },
                             "Error: All DropZones is not set."},
                    RuleCase{"Objects65535",
                             [](auto& d) {
                                 // Hands the already loaded background picture to the object slot,
                                 // which spares the case a second file. The background slot is
                                 // then reloaded, because the level must still have a complete
                                 // background to come out clean.
                                 d.m_objectPictures[0].m_pOlePicture =
                                     std::move(d.m_backgroundPictures[0].m_pOlePicture);
                                 d.m_backgroundPictures[0].ReloadPicture(false);
                                 d.m_nObjectPictureCount = 1;
                                 // 65535 is the largest count a 16 bit field can hold. The objects
                                 // all share one point and one picture, which is allowed, so only
                                 // their number matters.
                                 d.m_placedObjects.assign(65535, PlacedObject{QPoint(60, 60), 0});
                             },
                             nullptr},
                    RuleCase{"Objects65536",
                             [](auto& d) {
                                 d.m_objectPictures[0].m_pOlePicture =
                                     std::move(d.m_backgroundPictures[0].m_pOlePicture);
                                 d.m_backgroundPictures[0].ReloadPicture(false);
                                 d.m_nObjectPictureCount = 1;
                                 // One object more than the 16 bit count can express. The rest of
                                 // the setup matches the case before, so the error can only come
                                 // from the count.
                                 d.m_placedObjects.assign(65536, PlacedObject{QPoint(60, 60), 0});
                             },
                             "Error: Too many objects on the level!"}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Findings follow the order of the rules, not the order in which the fields were changed: the name
// is spoiled first here, yet the author's warning is listed first because missing texts are tested
// before long ones.
TEST_F(LevelCheck, FindingsComeInRuleOrderAndWarningsNeverBlock)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    doc.m_strLevelName.assign(300, 'n');
    doc.m_strAuthor.clear();
    CLevelExport exporter(doc);
    EXPECT_TRUE(exporter.CheckLevel());
    EXPECT_EQ(exporter.Results(), (QStringList{"Warning: No author name as been entered!",
                                               "Warning: Too many characters in the Level Name!", "",
                                               "Search Done! - 0 error(s), 2 warning(s)."}));

    // The exporter sees this change although it was built earlier, since it refers to the document
    // and holds no copy. No tiles high breaks two rules at once: the count is out of range, and
    // the total height becomes 0, below 512.
    doc.m_nTilesHigh = 0;
    EXPECT_FALSE(exporter.CheckLevel());
    // The two warnings still take places 0 and 1, so the errors start at 2. This also shows that a
    // second check starts a new list: had it been appended to the old one, place 2 would hold the
    // empty line of the first run.
    EXPECT_EQ(exporter.Results().mid(2, 2), (QStringList{"Error: Background size not within the boundaries!",
                                                         "Error: Total level size to small!"}));
}

} // namespace
