/*
 * Pins the exported level format down to the byte, along with the order and numbering of what goes
 * into it. Most tests build a document, let CLevelExport check it and write it, and compare the
 * file or the exporter's prepared tables with values worked out by hand. The check has to come
 * first, because it prepares the picture maps, the tile map and the object list. The last test
 * bypasses the exporter and feeds EncodeLevelFile directly with content that overflows its fields.
 */
#include "core/LevelExport.h"

#include "EditorTestSupport.h"
#include "core/LevelFileWriter.h"

#include <QFile>

namespace {

using editor::test::AppendText;
using editor::test::AppendU16;
using editor::test::AppendU32;
using editor::test::Bytes;
using editor::test::EditorTest;
using editor::test::ReadFile;
using editor::test::WriteBmp;

// A fixed time stamp, so that two exports of the same document give identical bytes.
constexpr std::uint32_t kStamp = 0x5F5E1000;

// Gives the export tests one way to produce a file and keeps the report of the latest run for them
// to inspect.
class LevelExport : public EditorTest
{
  protected:
    // Checks and writes; returns the file's bytes.
    Bytes Export(CTredlokEditorDoc& doc, bool expected = true, const QString& name = "out.tredloklevel")
    {
        // A new exporter for each call, so nothing prepared for an earlier export can leak into
        // this one.
        CLevelExport exporter(doc);
        exporter.m_clock = [] { return kStamp; };
        // The check is expected to pass even when the write is expected to fail: a picture that
        // was loaded earlier and has since vanished from disk is noticed only while writing.
        EXPECT_TRUE(exporter.CheckLevel()) << exporter.Results().join('|').toStdString();
        EXPECT_EQ(exporter.WriteLevelFile(Path(name)), expected)
            << exporter.Results().join('|').toStdString();
        // Copied into the fixture because the exporter and its list are gone when this function
        // returns.
        m_results = exporter.Results();
        // Read back after a failed write too, since an export that misses a picture still leaves a
        // file whose contents the tests examine.
        return ReadFile(Path(name));
    }
    QStringList m_results;
};

// A zone record takes 9 bytes: one for the direction and four for each coordinate. Coordinates can
// be negative, and the cast keeps their bit pattern: -26 is stored as 0xFFFFFFE6.
void AppendZone(Bytes& out, std::uint8_t direction, std::int32_t x, std::int32_t y)
{
    out.push_back(direction);
    AppendU32(out, static_cast<std::uint32_t>(x));
    AppendU32(out, static_cast<std::uint32_t>(y));
}

// An object record takes 10 bytes, 2 + 4 + 4. The size sums in the tests below rely on that.
void AppendObject(Bytes& out, std::uint16_t picture, std::int32_t x, std::int32_t y)
{
    AppendU16(out, picture);
    AppendU32(out, static_cast<std::uint32_t>(x));
    AppendU32(out, static_cast<std::uint32_t>(y));
}

// Spells out a whole file by hand, field by field. When the format changes on purpose, this is the
// list to update. An accidental change shows up as a mismatch here.
TEST_F(LevelExport, WritesTheGoldenBytes)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    doc.m_strOtherInfo = "two\r\nlines";
    const Bytes tile = editor::test::ReadFile(Path("tile.bmp"));
    const Bytes rock = WriteBmp(Path("rock.bmp"), 31, 20, 0x808080);
    AddObject(doc, Path("rock.bmp"), kObjectStopsTanks, 1);
    doc.m_placedObjects.push_front({QPoint(200, 100), 0});
    // Zone 1 gets values unlike its neighbours, so a mix-up of x, y and direction can't go
    // unnoticed.
    doc.m_dropZones[1].Set(100, 60, 31);

    Bytes expected;
    AppendText(expected, "TREDLOK");
    AppendU32(expected, 0x103);
    AppendU32(expected, kStamp);
    expected.push_back(8);
    // Text lengths include the closing zero: 5 letters of the name plus 1 make 6, and 7 letters of
    // the author plus 1 make 8.
    expected.push_back(6);
    AppendText(expected, "Arena");
    expected.push_back(0);
    expected.push_back(8);
    AppendText(expected, "Someone");
    expected.push_back(0);
    // Two bytes here, as this text may be longer than one byte can count. 3 letters, the line
    // break's 2 characters, 5 letters and the zero make 11.
    AppendU16(expected, 11);
    AppendText(expected, "two\r\nlines");
    expected.push_back(0);
    for (std::uint16_t v : {11, 11, 47, 47})
        AppendU16(expected, v);
    expected.push_back(1);  // tile pictures
    AppendU16(expected, 1); // object pictures
    AppendU16(expected, 1); // objects
    // Zones are stored with 26 taken off each coordinate. Zone 1 was set at (100, 60) and becomes
    // (74, 34). Zone 0 sits at x = 0 and becomes -26, which covers the negative case.
    for (int i = 0; i < 8; ++i) {
        if (i == 1)
            AppendZone(expected, 31, 74, 34);
        else
            AppendZone(expected, static_cast<std::uint8_t>(i * 4), 60 * i - 26, 100 - 26);
    }
    AppendU32(expected, static_cast<std::uint32_t>(tile.size()));
    expected.insert(expected.end(), tile.begin(), tile.end());
    // One byte for each of the 121 cells, all naming picture 0.
    expected.insert(expected.end(), 11 * 11, 0);
    AppendU32(expected, static_cast<std::uint32_t>(rock.size()));
    expected.push_back(kObjectStopsTanks);
    expected.push_back(1);
    expected.insert(expected.end(), rock.begin(), rock.end());
    // The document keeps an object's centre and the file its top left corner. Half of 31 by 20,
    // rounded down, is 15 and 10, so (200, 100) becomes (185, 90).
    AppendObject(expected, 0, 200 - 15, 100 - 10);

    EXPECT_EQ(Export(doc), expected);
    EXPECT_TRUE(m_results.isEmpty());
    // Exporting reads the document and must not make the editor ask to save it.
    EXPECT_FALSE(doc.IsModified());
}

// Objects are grouped by picture from the highest number down, and within a picture the tail of
// the list comes first. Pictures that nothing uses, or that failed to load, drop out, and so do
// the objects placed with them.
TEST_F(LevelExport, ObjectsComeHighestPictureFirstEachInReverseListOrder)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    WriteBmp(Path("p.bmp"), 10, 10);
    WriteBmp(Path("unused.bmp"), 10, 10);
    WriteBmp(Path("q.bmp"), 20, 20);
    AddObject(doc, Path("p.bmp"));
    AddObject(doc, Path("unused.bmp"));
    AddObject(doc, Path("q.bmp"));
    AddObject(doc, Path("missing.bmp"));
    // List order from head to tail: p1, q1, p2, m1 (each placed at the head).
    doc.m_placedObjects.push_front({QPoint(400, 400), 3});
    doc.m_placedObjects.push_front({QPoint(300, 300), 0});
    doc.m_placedObjects.push_front({QPoint(200, 200), 2});
    doc.m_placedObjects.push_front({QPoint(100, 100), 0});

    CLevelExport exporter(doc);
    ASSERT_TRUE(exporter.CheckLevel());
    EXPECT_EQ(exporter.m_nUsedObjectPictureCount, 2);
    // The map leads from the number in the file to the number in the document: file picture 1 is
    // document picture 2. The first unused place holds -1.
    EXPECT_EQ(exporter.m_objectPictureMap[0], 0);
    EXPECT_EQ(exporter.m_objectPictureMap[1], 2);
    EXPECT_EQ(exporter.m_objectPictureMap[2], -1);
    // q is 20 wide, so 200 - 10 gives 190. p is 10 wide, so 300 - 5 gives 295 and 100 - 5 gives
    // 95, with the object placed at 300 first because it lies nearer the tail.
    const std::vector<PlacedObject> expected = {
        {QPoint(190, 190), 1}, {QPoint(295, 295), 0}, {QPoint(95, 95), 0}};
    EXPECT_EQ(exporter.m_exportObjects, expected);
}

TEST_F(LevelExport, OnlyLoadedPicturesInUseReachTheFileRenumbered)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    // With side by side tiling off, the cells decide which pictures are in use.
    doc.m_bTileSideBySide = 0;
    WriteBmp(Path("b.bmp"), 47, 47, 0x00FF00);
    WriteBmp(Path("c.bmp"), 47, 47, 0xFF0000);
    AddBackground(doc, Path("b.bmp"));
    AddBackground(doc, Path("c.bmp"));
    doc.FillTileMap(0);
    doc.Cell(4, 7) = 2;
    doc.Cell(11, 0) = 1; // outside the background: does not make B used
    CLevelExport exporter(doc);
    ASSERT_TRUE(exporter.CheckLevel());
    EXPECT_EQ(exporter.m_nUsedBackgroundPictureCount, 2);
    EXPECT_EQ(exporter.m_backgroundPictureMap[0], 0);
    EXPECT_EQ(exporter.m_backgroundPictureMap[1], 2);
    // The cell held document picture 2. Picture 1 is skipped, so 2 moves up to file number 1.
    EXPECT_EQ((*exporter.m_exportTileMap)[4][7], 1);
    EXPECT_EQ((*exporter.m_exportTileMap)[0][0], 0);
    // Cells outside the 11 by 11 background are emptied in the exported map, whatever the document
    // holds there.
    EXPECT_EQ((*exporter.m_exportTileMap)[11][0], -1);
}

TEST_F(LevelExport, TextsAreCutToTheirFields)
{
    struct Case
    {
        std::size_t nameLength;
        std::uint8_t lengthByte;
    };
    // The length byte includes the closing zero and can't exceed 255, so 254 characters are the
    // most that fit. Names of 255 and 600 characters are cut to 254, and a name without characters
    // still counts 1.
    for (Case c : {Case{0, 1}, Case{254, 255}, Case{255, 255}, Case{600, 255}}) {
        CTredlokEditorDoc doc;
        MakeCleanLevel(doc);
        doc.m_strLevelName.assign(c.nameLength, 'n');
        doc.m_strOtherInfo.assign(2000, 'i');
        const Bytes bytes = Export(doc);
        // Guards the indexing below: with the longest name the last byte read is at 282.
        ASSERT_GT(bytes.size(), 300u);
        EXPECT_EQ(bytes[16], c.lengthByte) << c.nameLength;
        // The name starts at 17, so its closing zero lies at 16 plus the length. A cut that
        // dropped the terminator would fail here.
        EXPECT_EQ(bytes[16 + c.lengthByte], 0) << c.nameLength;
        // Steps over the name, then the author's length byte and the 8 bytes of "Someone" with its
        // zero. With a length of 255 that gives 281.
        const std::size_t info = 17u + c.lengthByte + 1 + 8;
        // The low byte comes first. The 2000 characters are cut to 1024, and the zero makes 1025.
        EXPECT_EQ(bytes[info] | (bytes[info + 1] << 8), 1025) << c.nameLength;
    }
}

TEST_F(LevelExport, AnUnreadableObjectPictureIsMissingWithNoneOfItsObjects)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    WriteBmp(Path("a.bmp"), 10, 10);
    WriteBmp(Path("b.bmp"), 12, 12);
    AddObject(doc, Path("a.bmp"));
    AddObject(doc, Path("b.bmp"));
    doc.m_placedObjects.push_front({QPoint(100, 100), 0});
    doc.m_placedObjects.push_front({QPoint(200, 200), 1});
    // A whole export taken first serves as the yardstick for the damaged one and for the repaired
    // one at the end.
    const Bytes complete = Export(doc);
    ASSERT_TRUE(QFile::remove(Path("a.bmp")));

    const Bytes bytes = Export(doc, false);
    EXPECT_EQ(m_results, QStringList{QString("Error: Couldn't open picture '%1'!").arg(Path("a.bmp"))});
    // Writes the same picture again, both to learn how many bytes are missing and to restore the
    // file for the last export of this test.
    const Bytes a = WriteBmp(Path("a.bmp"), 10, 10);
    // Picture 0 has lost its size, type, flag and bytes, and its object is gone.
    ASSERT_EQ(bytes.size(), complete.size() - a.size() - 2 - 10);
    // Header: 16 fixed bytes, "Arena", "Someone", an empty other info, 8 bytes of sizes, one tile.
    const std::size_t objectPictureCount = 16 + 7 + 9 + 3 + 8 + 1;
    // The lost picture keeps its place in the count, so picture 1 keeps its number. Its size field
    // stays too, which is why the sum above takes off only the type, the flag, the picture's bytes
    // and one object.
    EXPECT_EQ(bytes[objectPictureCount], 2);
    EXPECT_EQ(bytes[objectPictureCount + 2], 1);
    EXPECT_EQ(bytes[objectPictureCount + 3], 0);
    // Objects come last: picture 1 at (200 - 6, 200 - 6).
    Bytes last(bytes.end() - 10, bytes.end());
    Bytes expected;
    AppendObject(expected, 1, 194, 194);
    EXPECT_EQ(last, expected);

    // With the file back the next write is whole again.
    EXPECT_EQ(Export(doc), complete);
}

// The picture loads when it is added and is overwritten afterwards. A file that opens but isn't a
// picture must be treated like one that can't be opened, or its bytes would end up in the level.
TEST_F(LevelExport, AnObjectPictureThatNoLongerDecodesIsTreatedAsUnreadable)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    WriteBmp(Path("a.bmp"), 10, 10);
    AddObject(doc, Path("a.bmp"));
    doc.m_placedObjects.push_front({QPoint(100, 100), 0});
    editor::test::WriteFile(Path("a.bmp"), Bytes{'n', 'o', 'p', 'e'});
    const Bytes bytes = Export(doc, false);
    EXPECT_EQ(m_results.size(), 1);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), Bytes(4, 0)); // size 0 and nothing after it
}

TEST_F(LevelExport, AFailedWriteLeavesNoFileAndSaysWhy)
{
    CTredlokEditorDoc doc;
    MakeCleanLevel(doc);
    CLevelExport exporter(doc);
    ASSERT_TRUE(exporter.CheckLevel());
    EXPECT_FALSE(exporter.WriteLevelFile(Path("no/folder/out.tredloklevel")));
    // The failed write replaces the summary left by the check, so the reason is the only line in
    // the list.
    ASSERT_EQ(exporter.Results().size(), 1);
    EXPECT_TRUE(exporter.Results()[0].contains("no/folder/out.tredloklevel"));
    EXPECT_FALSE(QFile::exists(Path("no/folder/out.tredloklevel")));
}

// The encoder guards its own field widths independently of the level rules. Each case starts from
// content that fits and exceeds a single limit, so a refusal can be traced to that one change.
TEST(LevelFileEncoding, RefusesCountsAndLengthsBeyondTheirFields)
{
    struct Case
    {
        const char* name;
        std::function<void(editor::LevelFileContent&)> change;
    };
    const std::vector<Case> cases = {
        {"name", [](auto& c) { c.header.name.assign(255, 'n'); }},
        {"author", [](auto& c) { c.header.author.assign(255, 'a'); }},
        {"info", [](auto& c) { c.header.otherInfo.assign(1025, 'i'); }},
        {"objects", [](auto& c) { c.objects.resize(65536); }},
        {"tile pictures", [](auto& c) { c.tilePictures.resize(256); }},
        {"object pictures", [](auto& c) { c.objectPictures.resize(256); }},
        {"map", [](auto& c) { c.tileMap.push_back(0); }},
    };
    // Sits right on the limits where it can: 2 by 3 tiles with exactly 6 cells, and 65535 objects.
    // It has to be accepted, otherwise the refusals below would prove nothing.
    editor::LevelFileContent fits;
    fits.header.mapWidth = 2;
    fits.header.mapHeight = 3;
    fits.tileMap.resize(6);
    fits.objects.resize(65535);
    editor::ByteWriter out;
    EXPECT_TRUE(editor::EncodeLevelFile(fits, out));
    for (const Case& c : cases) {
        editor::LevelFileContent content = fits;
        c.change(content);
        // A refused encoding must leave the writer without a single byte, so each case gets its
        // own writer to look into.
        editor::ByteWriter refused;
        EXPECT_FALSE(editor::EncodeLevelFile(content, refused)) << c.name;
        EXPECT_TRUE(refused.Data().empty()) << c.name;
    }
}

} // namespace
