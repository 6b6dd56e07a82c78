/*
 * Checks how a CTredlokEditorDoc is turned into bytes and back: the exact layout, the refusal of
 * bad input, older versions, stored paths and the file operations around them. A typical test
 * fills a document by hand, saves it, sometimes patches bytes at a fixed offset, loads the result
 * into a second document and compares. Loading has two routes: LoadFromBytes throws BadFormat,
 * while OnOpenDocument turns a failure into a return value and a message in m_messages.
 */
#include "core/DocumentFile.h"

#include "ChildLimits.h"
#include "EditorTestSupport.h"
#include "SpecialFiles.h"
#include "core/ByteArchive.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <functional>
#include <unistd.h>

namespace {

using editor::BadFormat;
using editor::test::AppendText;
using editor::test::AppendU32;
using editor::test::Bytes;
using editor::test::EditorTest;
using editor::test::I32At;
using editor::test::PutI32;
using editor::test::ReadFile;
using editor::test::WriteBmp;
using editor::test::WriteFile;

constexpr std::size_t kVersionOffset = 4;
// Last of the 25 numbers after tag, version and id counter: 12 + 24 * 4 = 108. With a count of
// zero the tile cells follow at once, at 112.
constexpr std::size_t kBackgroundCountOffset = 108;
// Right only while the file has no background pictures and 625 cells, since both lie before it.
// The count of placed objects sits four bytes later.
constexpr std::size_t kNewObjectCountOffset = 112 + 625 * 4;

// Builds the expected file without the document's own writer, so the same slip in saving and
// loading still shows. A field added before the counts also moves the offsets above.
Bytes NewDocumentBytes(int tool)
{
    Bytes b;
    AppendText(b, "TRKE");
    AppendU32(b, 0x103);
    AppendU32(b, 1); // the id counter, advanced by the save
    // tool, layers, selected background, side by side, 25 x 25 tiles of 50, background frame,
    // follow, dots, blue, selected object, raster 52 x 52, snap, object frame, follow, dots, red,
    // reserved, selected drop zone, no background pictures.
    for (int v : {tool, 1, 1, 1, -1, 1, 25, 25, 50, 50, 1, 1, 1, 3, -1, 52, 52, 1, 1, 1, 1, 1, 0, -1, 0})
        AppendU32(b, static_cast<std::uint32_t>(v));
    // An empty cell is stored as -1, in four bytes, and the 25 x 25 default level has 625 of them.
    for (int i = 0; i < 625; ++i)
        AppendU32(b, 0xFFFFFFFFu);
    AppendU32(b, 0); // object pictures
    AppendU32(b, 0); // placed objects
    AppendU32(b, 8);
    b.insert(b.end(), 8 * 16, 0);
    // Each text is a length byte and its characters without a terminator: 10 for "Level Name", 11
    // for "Author Name", and a lone 0 for the empty last text.
    b.push_back(10);
    AppendText(b, "Level Name");
    b.push_back(11);
    AppendText(b, "Author Name");
    b.push_back(0);
    return b;
}

class DocumentFile : public EditorTest
{
  protected:
    // Returns what is on disk, not what SaveToBytes gives, so the file writing is covered too. A
    // failed save is recorded but does not stop the test.
    Bytes Save(CTredlokEditorDoc& doc, const QString& name = "level.tredlok")
    {
        EXPECT_TRUE(doc.OnSaveDocument(Path(name)));
        return ReadFile(Path(name));
    }
    // Loads bytes through the file, as File/Open does.
    bool Open(CTredlokEditorDoc& doc, const Bytes& bytes, const QString& name = "open.tredlok")
    {
        WriteFile(Path(name), bytes);
        return doc.OnOpenDocument(Path(name));
    }
    // Uses a new document each time, so nothing carries over between calls. Only BadFormat counts
    // as a refusal: any other exception leaves this function and fails the test.
    bool Loads(const Bytes& bytes)
    {
        CTredlokEditorDoc doc;
        try {
            doc.LoadFromBytes(bytes.data(), bytes.size(), m_dir.path());
            return true;
        } catch (const BadFormat&) {
            return false;
        }
    }
    // A small document with one picture of each kind, an object and a zone.
    void MakeSmallDocument(CTredlokEditorDoc& doc)
    {
        // The files have to exist before they are added, or the records would stay unloaded. The
        // rock's odd height of 31 lets the centre conversion show its rounding: 31 / 2 gives 15.
        WriteBmp(Path("tile.bmp"), 16, 16);
        WriteBmp(Path("rock.bmp"), 40, 31);
        doc.m_nTilesWide = 2;
        doc.m_nTilesHigh = 2;
        AddBackground(doc, Path("tile.bmp"));
        AddObject(doc, Path("rock.bmp"), kObjectStopsTanks, 1);
        // Set off the diagonal, so a load that swapped columns and rows would put it in cell (0,
        // 1) and be noticed.
        doc.Cell(1, 0) = 0;
        doc.m_placedObjects.push_front({QPoint(100, 100), 0});
        // Half of a 52-unit zone is 26, so read as a centre this becomes (100, 100), while read as
        // a corner it stays (126, 126).
        doc.m_dropZones[2].Set(126, 126, 9);
        doc.m_strLevelName = "Small";
        doc.m_strOtherInfo = "line one\r\nline two";
    }
};

TEST_F(DocumentFile, NewDocumentIsTheGoldenBytes)
{
    CTredlokEditorDoc doc;
    doc.m_nTool = 2;
    doc.OnNewDocument();
    const Bytes bytes = Save(doc);
    // 112 bytes up to the cells, 2500 for the cells, 8 for two counts, 4 for the players, 128 for
    // the zones and 11 + 12 + 1 for the texts make 2776.
    EXPECT_EQ(bytes.size(), 2776u);
    EXPECT_EQ(bytes, NewDocumentBytes(2));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), Path("level.tredlok"));
}

// Offset 8 holds the id counter. Two saves of a new document store 1 and then 2; the load takes
// over the 2, so the next id handed out is 3.
TEST_F(DocumentFile, EachSaveAdvancesTheIdCounterAndALoadKeepsIt)
{
    CTredlokEditorDoc doc;
    const Bytes first = Save(doc);
    const Bytes second = Save(doc);
    EXPECT_EQ(I32At(first, 8) + 1, I32At(second, 8));
    CTredlokEditorDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(Path("level.tredlok")));
    EXPECT_EQ(reopened.m_pIdCounter->Next(), 3u);
}

// The stored counter can lag behind the picture ids: here the save writes 5 beside ids 70 and 90.
// The load must raise it to 90, or a new picture could get an id in use.
TEST_F(DocumentFile, AfterALoadTheIdCounterIsAboveEveryId)
{
    CTredlokEditorDoc doc;
    MakeSmallDocument(doc);
    doc.m_backgroundPictures[0].m_nId = 70;
    doc.m_objectPictures[0].m_nId = 90;
    doc.m_pIdCounter->Set(4);
    Bytes bytes = Save(doc);
    EXPECT_EQ(I32At(bytes, 8), 5);
    CTredlokEditorDoc reopened;
    ASSERT_TRUE(Open(reopened, bytes));
    EXPECT_EQ(reopened.m_pIdCounter->Next(), 91u);
}

// The values differ from the defaults, because a field that the save or the load forgot would
// otherwise still compare equal.
TEST_F(DocumentFile, SaveAndReloadKeepEveryField)
{
    CTredlokEditorDoc doc;
    MakeSmallDocument(doc);
    doc.m_nTool = 1;
    doc.m_dwReserved = 0xDEADBEEF;
    doc.m_nSelObject = 0;
    doc.m_bShowObjects = 0;
    doc.m_nRasterWidth = 13;
    doc.m_nMaxPlayers = 6;
    // 300 characters do not fit a single length byte, so this text needs a longer form of the
    // length.
    doc.m_strAuthor = std::string(300, 'a');
    Save(doc);

    CTredlokEditorDoc reopened;
    int comboUpdates = 0;
    reopened.m_updateItemCombo = [&] { ++comboUpdates; };
    ASSERT_TRUE(reopened.OnOpenDocument(Path("level.tredlok")));
    EXPECT_EQ(comboUpdates, 1);
    EXPECT_FALSE(reopened.IsModified());
    EXPECT_EQ(reopened.m_nTool, 1);
    EXPECT_EQ(reopened.m_dwReserved, 0xDEADBEEF);
    EXPECT_EQ(reopened.m_nSelObject, 0);
    EXPECT_EQ(reopened.m_bShowObjects, 0);
    EXPECT_EQ(reopened.m_nRasterWidth, 13);
    EXPECT_EQ(reopened.m_nMaxPlayers, 6);
    EXPECT_EQ(reopened.m_strAuthor, doc.m_strAuthor);
    EXPECT_EQ(reopened.m_strOtherInfo, doc.m_strOtherInfo);
    EXPECT_EQ(reopened.Cell(1, 0), 0);
    EXPECT_EQ(reopened.Cell(0, 0), kEmptyCell);
    ASSERT_EQ(reopened.m_nObjectPictureCount, 1);
    const CObjectPicture& object = reopened.m_objectPictures[0];
    EXPECT_EQ(object.m_strTitle, "rock.bmp");
    EXPECT_EQ(object.m_strPath, Path("rock.bmp"));
    EXPECT_EQ(object.m_nType, kObjectStopsTanks);
    EXPECT_EQ(object.m_bBlackTransparent, 1);
    EXPECT_TRUE(object.IsLoaded());
    EXPECT_EQ(reopened.m_placedObjects.front(), (PlacedObject{QPoint(100, 100), 0}));
    EXPECT_TRUE(reopened.m_dropZones[2].IsSet());
    EXPECT_EQ(reopened.m_dropZones[2].GetPosition(), QPoint(126, 126));
    EXPECT_EQ(reopened.m_dropZones[2].GetDirection(), 9);
}

// The save walks the list from its head and the load puts each object it reads at the front, so
// one round trip reverses the order.
TEST_F(DocumentFile, PlacedObjectsAreStoredHeadFirstAndComeBackReversed)
{
    CTredlokEditorDoc doc;
    for (int i : {1, 2, 3}) // placed A, B, C: the list holds C, B, A
        doc.m_placedObjects.push_front({QPoint(i, i), 0});
    const Bytes bytes = Save(doc);
    // Skips the counts of object pictures and of placed objects. Each object takes 12 bytes, x
    // first, so the x values lie at first, first + 12 and first + 24.
    const std::size_t first = kNewObjectCountOffset + 8;
    EXPECT_EQ(I32At(bytes, first - 4), 3);
    EXPECT_EQ(I32At(bytes, first), 3);
    EXPECT_EQ(I32At(bytes, first + 12), 2);
    EXPECT_EQ(I32At(bytes, first + 24), 1);
    CTredlokEditorDoc reopened;
    ASSERT_TRUE(Open(reopened, bytes));
    std::vector<int> order;
    for (const PlacedObject& placed : reopened.m_placedObjects)
        order.push_back(placed.ptTopLeft.x());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// One document object reads file after file: each must show its own objects in their order,
// whatever the documents before it held and however an open before it ended.
TEST_F(DocumentFile, EachOpenShowsItsOwnObjectsWhateverCameBefore)
{
    // Lists the objects as a load should show them. The tag goes into y and is the step's number,
    // so objects left from another step cannot pass for this one's.
    const auto objectsOf = [](int count, int tag) {
        std::vector<PlacedObject> objects;
        for (int i = 0; i < count; ++i)
            objects.push_back({QPoint(i, tag), i % 3});
        return objects;
    };
    struct Step
    {
        int count;
        bool cutInTheObjects; // the file ends half-way through its objects
    };
    const std::vector<Step> steps = {{3, false}, {5, false}, {2, false}, {0, false}, {4, false},
                                     {7, true},  {6, false}, {1, false}, {6, false}};
    CTredlokEditorDoc reader;
    std::vector<PlacedObject> shown;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Step& step = steps[s];
        const int tag = static_cast<int>(s);
        CTredlokEditorDoc written;
        // This reversal and the one made by the load cancel out, so the reader ends up in the
        // order of objectsOf.
        for (const PlacedObject& placed : objectsOf(step.count, tag))
            written.m_placedObjects.push_front(placed); // the list ends up tail first
        Bytes bytes = written.SaveToBytes(m_dir.path());
        if (step.cutInTheObjects) {
            // For 7 objects this keeps 45 bytes from the offset on: 8 for the two counts, 36 for
            // three whole objects and 1 byte of the fourth.
            bytes.resize(kNewObjectCountOffset + 4 + 12 * (step.count / 2) + 5);
            // Called directly, because a failed OnOpenDocument would put a new document in place.
            // After the throw the list must still be that of the step before, so shown stays
            // unchanged.
            EXPECT_THROW(reader.LoadFromBytes(bytes.data(), bytes.size(), m_dir.path()), BadFormat) << s;
        } else {
            ASSERT_TRUE(Open(reader, bytes)) << s;
            shown = objectsOf(step.count, tag);
        }
        EXPECT_EQ(std::vector<PlacedObject>(reader.m_placedObjects.begin(), reader.m_placedObjects.end()),
                  shown)
            << s;
    }
    // What the last open shows is the document's own: editing it changes nothing of another.
    reader.m_placedObjects.push_front({QPoint(99, 99), 0});
    reader.m_placedObjects.pop_back();
    CTredlokEditorDoc other;
    ASSERT_TRUE(Open(other, reader.SaveToBytes(m_dir.path())));
    EXPECT_EQ(other.m_placedObjects.size(), 6u);
    EXPECT_EQ(other.m_placedObjects.back(), (PlacedObject{QPoint(99, 99), 0}));
}

TEST_F(DocumentFile, PathsAreRelativeAndStillResolveAfterTheFolderMoves)
{
    QDir root(m_dir.path());
    ASSERT_TRUE(root.mkpath("project/docs/pics"));
    ASSERT_TRUE(root.mkpath("project/shared"));
    const QString docs = Path("project/docs");
    struct Case
    {
        QString picture;
        QString stored;
    };
    // Stored paths are relative to the folder of the document and use backslashes: same folder,
    // subfolder, and a sibling folder reached through the parent.
    const std::vector<Case> cases = {
        {docs + "/same.bmp", ".\\same.bmp"},
        {docs + "/pics/sub.bmp", ".\\pics\\sub.bmp"},
        {Path("project/shared/up.bmp"), "..\\shared\\up.bmp"},
    };
    CTredlokEditorDoc doc;
    for (const Case& c : cases) {
        WriteBmp(c.picture, 12, 10);
        AddBackground(doc, c.picture);
    }
    ASSERT_TRUE(doc.OnSaveDocument(docs + "/level.tredlok"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(editor::PathForFile(cases[i].picture, docs), cases[i].stored);
        // The paths in memory stay full, so an export right after the save finds every picture.
        EXPECT_EQ(doc.m_backgroundPictures[i].m_strPath, cases[i].picture);
    }

    // After the rename the old full paths no longer exist, so a picture can be loaded just by
    // joining its stored path to the folder of the opened document.
    ASSERT_TRUE(root.rename("project", "moved"));
    CTredlokEditorDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(Path("moved/docs/level.tredlok")));
    ASSERT_EQ(reopened.m_nBackgroundPictureCount, 3);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(reopened.m_backgroundPictures[i].IsLoaded()) << i;
        EXPECT_EQ(reopened.m_backgroundPictures[i].m_strPath,
                  QString(cases[i].picture).replace("/project/", "/moved/"));
    }
    EXPECT_TRUE(m_messages.empty());
}

// Picture names of any script come back from a saved document as they were, titles too; a name
// single-byte text holds is stored in the one-byte form, as before, anything else in the UTF-16 form.
TEST_F(DocumentFile, PictureNamesOfAnyScriptSurviveSaveAndOpen)
{
    struct Case
    {
        QString name;
        bool oneByteForm;
    };
    // An accented é fits one byte; Cyrillic, Greek and Chinese letters do not, and the emoji even
    // needs two UTF-16 units. The mixed name shows that one such letter makes the whole text wide.
    const Case cases[] = {
        {QStringLiteral("plain.bmp"), true},
        {QStringLiteral("Café déjà vu.bmp"), true},
        {QStringLiteral("тайл.bmp"), false},
        {QStringLiteral("πλακάκι.bmp"), false},
        {QStringLiteral("瓦片.bmp"), false},
        {QStringLiteral("tile \U0001F600.bmp"), false},
        {QStringLiteral("mixed Café тайл.bmp"), false},
    };
    // These three bytes introduce a text in UTF-16 form. Empty cells fill the file with runs of
    // 0xFF, but the 0xFE in the middle keeps them from matching.
    const Bytes marker = {0xFF, 0xFE, 0xFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString picture = Path(c.name);
        WriteBmp(picture, 12, 10);
        CTredlokEditorDoc doc;
        AddBackground(doc, picture);
        AddObject(doc, picture);
        const Bytes bytes = Save(doc);
        const bool wide =
            std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) != bytes.end();
        EXPECT_EQ(wide, !c.oneByteForm);

        CTredlokEditorDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(Path("level.tredlok")));
        for (const CPictureRecord* record :
             {static_cast<const CPictureRecord*>(&reopened.m_backgroundPictures[0]),
              static_cast<const CPictureRecord*>(&reopened.m_objectPictures[0])}) {
            EXPECT_EQ(record->m_strPath, picture);
            EXPECT_EQ(record->m_strTitle, c.name);
            EXPECT_TRUE(record->IsLoaded());
        }
        EXPECT_TRUE(m_messages.empty());
    }
}

TEST(StoredPaths, AreJoinedOnlyFromVersion0x102AndWhenRelative)
{
    struct Case
    {
        QString stored;
        std::uint32_t version;
        QString expected;
    };
    // At 0x101 just the slashes are turned. From 0x102 on, a leading backslash or a drive letter
    // marks a full path that is not joined, and an empty path stays empty rather than becoming the
    // folder.
    const std::vector<Case> cases = {
        {".\\a.bmp", 0x102, "/d/docs/a.bmp"},
        {"..\\x\\a.bmp", 0x103, "/d/x/a.bmp"},
        {"pics\\a.bmp", 0x103, "/d/docs/pics/a.bmp"},
        {".\\a.bmp", 0x101, "./a.bmp"},
        {"\\abs\\a.bmp", 0x103, "/abs/a.bmp"},
        {"C:\\pics\\a.bmp", 0x103, "C:/pics/a.bmp"},
        {"", 0x103, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor::PathFromFile(c.stored, c.version, "/d/docs"), c.expected) << c.stored.toStdString();
}

// A relative path joined to the folder is always as clean as QDir makes it, whether or not the
// join needs a clean-up.
TEST(StoredPaths, JoinToACleanPathInEveryFolder)
{
    struct Case
    {
        QString folder;
        QString stored;
        QString expected;
    };
    // Three steps up from /d/docs pass the root, and the surplus one stays, giving /../a.bmp.
    // Three dots are an ordinary folder name, and a relative folder gives a relative result.
    const std::vector<Case> cases = {
        {"/d/docs", ".\\a.bmp", "/d/docs/a.bmp"},
        {"/d/docs", ".\\.\\a.bmp", "/d/docs/a.bmp"},
        {"/d/docs", "pics\\.\\a.bmp", "/d/docs/pics/a.bmp"},
        {"/d/docs", ".\\pics\\..\\a.bmp", "/d/docs/a.bmp"},
        {"/d/docs", "..\\..\\..\\a.bmp", "/../a.bmp"},
        {"/d/docs", "pics\\\\a.bmp", "/d/docs/pics/a.bmp"},
        {"/d/docs", "pics\\", "/d/docs/pics"},
        {"/d/docs", ".", "/d/docs"},
        {"/d/docs", "...\\a.bmp", "/d/docs/.../a.bmp"},
        {"/d/docs/", ".\\a.bmp", "/d/docs/a.bmp"},
        {"/d//docs", ".\\a.bmp", "/d/docs/a.bmp"},
        {"/d/./docs/..", ".\\a.bmp", "/d/a.bmp"},
        {"/", ".\\a.bmp", "/a.bmp"},
        {"docs", ".\\a.bmp", "docs/a.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor::PathFromFile(c.stored, 0x103, c.folder), c.expected)
            << c.folder.toStdString() << " " << c.stored.toStdString();
}

// Up to 0x102 the stored positions are centres, from 0x103 on top left corners. For the 40 x 31
// rock the load takes off 20 and 15, so (100, 100) becomes (80, 85); a 52 x 52 zone at (126, 126)
// loses 26 each way.
TEST_F(DocumentFile, OlderVersionsConvertCentresAndMaxPlayers)
{
    CTredlokEditorDoc doc;
    MakeSmallDocument(doc);
    // A picture that fails to load counts as 1 x 1, whose half is 0, so this object keeps (100,
    // 100) in each version.
    doc.m_placedObjects.push_front({QPoint(100, 100), 1}); // a picture slot that cannot be loaded
    WriteFile(Path("broken.bmp"), Bytes{'n', 'o'});
    AddObject(doc, Path("broken.bmp"));
    // Differs from 8 to tell version 0x100 apart: there the load gives 8 whatever is stored, yet
    // still steps over the field, as the zones after it come out right.
    doc.m_nMaxPlayers = 5;
    // Stored with full paths, as the older versions hold them.
    const Bytes current = doc.SaveToBytes(QString());

    struct Case
    {
        std::uint32_t version;
        QPoint object, brokenObject, zone;
        int maxPlayers;
    };
    // 0x1FF reads like 0x103, so a number above the current version is not by itself a reason to
    // refuse.
    const std::vector<Case> cases = {
        {0x100, {80, 85}, {100, 100}, {100, 100}, 8},   {0x101, {80, 85}, {100, 100}, {100, 100}, 5},
        {0x102, {80, 85}, {100, 100}, {100, 100}, 5},   {0x103, {100, 100}, {100, 100}, {126, 126}, 5},
        {0x1FF, {100, 100}, {100, 100}, {126, 126}, 5},
    };
    for (const Case& c : cases) {
        Bytes bytes = current;
        PutI32(bytes, kVersionOffset, static_cast<std::int32_t>(c.version));
        CTredlokEditorDoc reopened;
        ASSERT_TRUE(Open(reopened, bytes)) << c.version;
        ASSERT_EQ(reopened.m_placedObjects.size(), 2u);
        // Stored broken-picture object first, so it comes back last.
        EXPECT_EQ(reopened.m_placedObjects.front().ptTopLeft, c.object) << c.version;
        EXPECT_EQ(reopened.m_placedObjects.back().ptTopLeft, c.brokenObject) << c.version;
        EXPECT_EQ(reopened.m_dropZones[2].GetPosition(), c.zone) << c.version;
        EXPECT_EQ(reopened.m_nMaxPlayers, c.maxPlayers) << c.version;
        EXPECT_EQ(reopened.m_objectPictures[0].m_strPath, Path("rock.bmp")) << c.version;
    }
}

// Taking half a size off these centres would go below INT_MIN, for example INT_MIN + 3 - 15 for
// the object. Signed overflow is undefined, so the load has to stop at INT_MIN.
TEST_F(DocumentFile, CentresNearTheIntLimitDoNotOverflow)
{
    CTredlokEditorDoc doc;
    MakeSmallDocument(doc);
    doc.m_placedObjects.front().ptTopLeft = QPoint(INT_MIN, INT_MIN + 3);
    doc.m_dropZones[2].Set(INT_MIN + 1, INT_MIN, 0);
    Bytes bytes = Save(doc);
    // The current version stores corners and would not reach the subtraction at all.
    PutI32(bytes, kVersionOffset, 0x102);
    CTredlokEditorDoc reopened;
    ASSERT_TRUE(Open(reopened, bytes));
    EXPECT_EQ(reopened.m_placedObjects.front().ptTopLeft, QPoint(INT_MIN, INT_MIN));
    EXPECT_EQ(reopened.m_dropZones[2].GetPosition(), QPoint(INT_MIN, INT_MIN));
}

// Each load check at its boundary: the value just inside loads, the value just outside does not.
struct CheckCase
{
    const char* name;
    std::function<void(CTredlokEditorDoc&, int)> apply;
    int inside;
    int outside;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase; without it a failing case would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadChecks : public DocumentFile, public testing::WithParamInterface<CheckCase>
{
};

TEST_P(LoadChecks, RefuseTheFirstValueOutside)
{
    const CheckCase& c = GetParam();
    for (auto [value, accepted] : {std::pair{c.inside, true}, std::pair{c.outside, false}}) {
        CTredlokEditorDoc doc;
        doc.m_nTilesWide = 3;
        doc.m_nTilesHigh = 2;
        // Some cases change this object's picture number. No picture is loaded for it, so the load
        // limits the number by range and not by the pictures present.
        doc.m_placedObjects.push_front({QPoint(0, 0), 0});
        c.apply(doc, value);
        EXPECT_EQ(Loads(doc.SaveToBytes(m_dir.path())), accepted) << c.name << " = " << value;
    }
}

// Picture numbers end at 254 and tile counts at 255; -1 is accepted for a selection or a cell, but
// not for a placed object. The level size must fit an int: 3 * (INT_MAX / 3) is 2147483646, while
// one unit more per tile gives 2147483649.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, LoadChecks,
    testing::Values(
        CheckCase{"tiles wide low", [](auto& d, int v) { d.m_nTilesWide = v; }, 1, 0},
        CheckCase{"tiles wide high", [](auto& d, int v) { d.m_nTilesWide = v; }, 255, 256},
        CheckCase{"tiles high low", [](auto& d, int v) { d.m_nTilesHigh = v; }, 1, 0},
        CheckCase{"tiles high high", [](auto& d, int v) { d.m_nTilesHigh = v; }, 255, 256},
        CheckCase{"tile width", [](auto& d, int v) { d.m_nTileWidth = v; }, 1, 0},
        CheckCase{"tile height", [](auto& d, int v) { d.m_nTileHeight = v; }, 1, -5},
        CheckCase{"level width fits", [](auto& d, int v) { d.m_nTileWidth = v; }, INT_MAX / 3,
                  INT_MAX / 3 + 1},
        CheckCase{"level height fits", [](auto& d, int v) { d.m_nTileHeight = v; }, INT_MAX / 2,
                  INT_MAX / 2 + 1},
        CheckCase{"raster width", [](auto& d, int v) { d.m_nRasterWidth = v; }, 1, 0},
        CheckCase{"raster height", [](auto& d, int v) { d.m_nRasterHeight = v; }, 1, 0},
        CheckCase{"background colour high", [](auto& d, int v) { d.m_nBackgroundRasterColor = v; }, 7, 8},
        CheckCase{"background colour low", [](auto& d, int v) { d.m_nBackgroundRasterColor = v; }, 0, -1},
        CheckCase{"objects colour", [](auto& d, int v) { d.m_nObjectsRasterColor = v; }, 7, 8},
        CheckCase{"selected background high", [](auto& d, int v) { d.m_nSelBackground = v; }, 254, 255},
        CheckCase{"selected background low", [](auto& d, int v) { d.m_nSelBackground = v; }, -1, -2},
        CheckCase{"selected object", [](auto& d, int v) { d.m_nSelObject = v; }, 254, 255},
        CheckCase{"selected drop zone high", [](auto& d, int v) { d.m_nSelDropZone = v; }, 7, 8},
        CheckCase{"selected drop zone low", [](auto& d, int v) { d.m_nSelDropZone = v; }, -1, -2},
        CheckCase{"cell high", [](auto& d, int v) { d.Cell(2, 1) = v; }, 254, 255},
        CheckCase{"cell low", [](auto& d, int v) { d.Cell(0, 0) = v; }, -1, -2},
        CheckCase{"placed picture high", [](auto& d, int v) { d.m_placedObjects.front().nPicture = v; }, 254,
                  255},
        CheckCase{"placed picture low", [](auto& d, int v) { d.m_placedObjects.front().nPicture = v; }, 0,
                  -1},
        CheckCase{"max players high", [](auto& d, int v) { d.m_nMaxPlayers = v; }, 8, 9},
        CheckCase{"max players low", [](auto& d, int v) { d.m_nMaxPlayers = v; }, 0, -1},
        CheckCase{"direction high", [](auto& d, int v) { d.m_dropZones[7].m_nDirection = v; }, 31, 32},
        CheckCase{"direction low", [](auto& d, int v) { d.m_dropZones[0].m_nDirection = v; }, 0, -1}),
    [](const testing::TestParamInfo<CheckCase>& info) {
        // GoogleTest accepts letters, digits and underscores here, so "tiles wide low" becomes
        // tiles_wide_low. Case names have to stay distinct after this, as duplicates are refused.
        std::string name = info.param.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(DocumentFile, CountsAboveTheLimitOrTheBytesLeftAreRefused)
{
    CTredlokEditorDoc doc;
    const Bytes clean = doc.SaveToBytes(m_dir.path());
    ASSERT_TRUE(Loads(clean));
    struct Case
    {
        std::size_t offset;
        std::int32_t value;
        bool accepted;
    };
    // The fifth case claims a placed object that is not there: the next 12 bytes are taken for it
    // and the later fields slip by as much, until they no longer fit. 0x15555555 * 12 is
    // 4294967292, which is -4 as a signed 32-bit number and would pass a bytes-left check done in
    // int.
    for (Case c : {Case{kBackgroundCountOffset, 256, false}, Case{kBackgroundCountOffset, -1, false},
                   Case{kNewObjectCountOffset, 256, false}, Case{kNewObjectCountOffset, -1, false},
                   Case{kNewObjectCountOffset + 4, 1, false}, Case{kNewObjectCountOffset + 4, -1, false},
                   Case{kNewObjectCountOffset + 4, 0x15555555, false}}) {
        Bytes bytes = clean;
        PutI32(bytes, c.offset, c.value);
        EXPECT_EQ(Loads(bytes), c.accepted) << c.offset << " = " << c.value;
    }
    // A text whose length runs past the end.
    Bytes text = clean;
    // Takes off the zero length of the last text and puts 0xFF bytes there, which ask for ever
    // wider lengths: one byte, then two, then four.
    text.resize(text.size() - 1);
    text.insert(text.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(Loads(text));
}

TEST_F(DocumentFile, EveryTruncationIsABadFormat)
{
    CTredlokEditorDoc doc;
    MakeSmallDocument(doc);
    const Bytes bytes = doc.SaveToBytes(m_dir.path());
    ASSERT_TRUE(Loads(bytes));
    // Starts at 1 because an empty file is a case of its own and opens as a new document. A cut
    // that ended in another exception would fail too, as Loads lets it through.
    for (std::size_t length = 1; length < bytes.size(); ++length)
        ASSERT_FALSE(Loads(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)))) << length;
    // Anything after the last text is ignored.
    Bytes longer = bytes;
    longer.push_back(7);
    EXPECT_TRUE(Loads(longer));
}

TEST_F(DocumentFile, AFailedOpenLeavesACleanNewDocument)
{
    CTredlokEditorDoc bad;
    MakeSmallDocument(bad);
    bad.m_nTool = 2;
    Bytes bytes = bad.SaveToBytes(m_dir.path());
    bytes.resize(bytes.size() - 3); // cut in the last text

    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    Bytes magic = NewDocumentBytes(0);
    magic[3] = 'F';
    Bytes cutMap = NewDocumentBytes(0);
    // Ends in the middle of a cell: 112 bytes before the map, 300 whole cells and half of the
    // next.
    cutMap.resize(112 + 300 * 4 + 2);
    Bytes tooManyPictures = NewDocumentBytes(0);
    PutI32(tooManyPictures, kBackgroundCountOffset, 300);
    for (const Case& c : {Case{"cut late", bytes}, Case{"magic", magic}, Case{"map", cutMap},
                          Case{"300 pictures", tooManyPictures}}) {
        CTredlokEditorDoc doc;
        // Starts from a changed document, so leftovers would show. The tool stays at 1, not the 2
        // or 0 of the file, because making a new document keeps it, while the level name goes back
        // to its default.
        doc.m_nTool = 1;
        doc.m_strLevelName = "Before";
        m_messages.clear();
        EXPECT_FALSE(Open(doc, c.bytes)) << c.name;
        ASSERT_EQ(m_messages.size(), 1u) << c.name;
        EXPECT_EQ(m_messages[0].text, "Unexpected file format.");
        EXPECT_EQ(doc.m_nTool, 1) << c.name;
        EXPECT_EQ(doc.m_strLevelName, "Level Name") << c.name;
        EXPECT_EQ(doc.m_nBackgroundPictureCount, 0) << c.name;
        // In the late cut the pictures come before the broken text, so any that were loaded have
        // to be let go.
        EXPECT_FALSE(doc.m_backgroundPictures[0].IsLoaded()) << c.name;
        EXPECT_FALSE(doc.m_objectPictures[0].IsLoaded()) << c.name;
        EXPECT_TRUE(doc.GetPathName().isEmpty()) << c.name;
    }
}

// A FIFO given to File > Open is refused at once as a file that cannot be opened.
TEST_F(DocumentFile, AFifoIsRefusedWithoutWaiting)
{
    const QString fifo = Path("pipe.tredlok");
    // Opening a FIFO for reading normally blocks until a writer appears, which would freeze the
    // program.
    ASSERT_TRUE(tredlok::test::MakeFifo(fifo.toStdString()));
    CTredlokEditorDoc doc;
    // Starts as true, so the check below passes only if OnOpenDocument really returned false.
    bool opened = true;
    EXPECT_TRUE(tredlok::test::FinishesWithoutWaiting(fifo.toStdString(),
                                                      [&] { opened = doc.OnOpenDocument(fifo); }));
    EXPECT_FALSE(opened);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, QStringLiteral("Failed to open document %1.").arg(fifo));
}

// A document is read only as far as it goes: one followed by gigabytes of nothing opens in a child
// that could not hold them, holding what was saved; one larger than any document the format can
// describe is refused before it is read.
TEST_F(DocumentFile, IsReadOnlyAsFarAsItGoesAndAGiantIsRefusedUnread)
{
    CTredlokEditorDoc doc;
    MakeSmallDocument(doc);
    // Longer than a read at a time, so the document itself comes in several reads.
    doc.m_strOtherInfo = std::string(200000, 'o');
    const Bytes saved = Save(doc, "padded.tredlok");
    // Extends the saved file to 3 GiB, three times what the child gets to spare, without filling
    // the disk.
    ASSERT_TRUE(tredlok::test::MakeSparseFile(Path("padded.tredlok").toStdString(), std::uint64_t{3} << 30));
    // The messages of a child process do not reach this one, so the outcome is judged there and
    // handed back as one of these codes.
    constexpr int kOpened = 0, kRefused = 1, kOpenedOther = 2;
    const auto open = [this](const QString& name, const Bytes& expected) {
        return [this, name, expected] {
            CTredlokEditorDoc reopened;
            if (!reopened.OnOpenDocument(Path(name)))
                return m_messages.size() == 1 && m_messages[0].text == "Unexpected file format."
                           ? kRefused
                           : kOpenedOther;
            // Saving again gives the old size only if the padding was not taken into the document.
            return reopened.SaveToBytes(m_dir.path()).size() == expected.size() &&
                           reopened.m_strOtherInfo == std::string(200000, 'o') && m_messages.empty()
                       ? kOpened
                       : kOpenedOther;
        };
    };
    EXPECT_EQ(
        tredlok::test::RunWithAddressSpaceToSpare(std::uint64_t{1} << 30, open("padded.tredlok", saved)),
        kOpened);

    // The same valid document, but one byte over the limit as a file: its content gives no cause
    // for refusal, so the size must.
    WriteFile(Path("giant.tredlok"), saved);
    if (!tredlok::test::MakeSparseFile(Path("giant.tredlok").toStdString(), editor::kDocumentMaxBytes + 1))
        GTEST_SKIP() << "this file system holds no file of " << editor::kDocumentMaxBytes + 1 << " bytes";
    EXPECT_EQ(tredlok::test::RunWithAddressSpaceToSpare(std::uint64_t{1} << 30, open("giant.tredlok", saved)),
              kRefused);
}

TEST_F(DocumentFile, AnEmptyFileOpensAsANewDocumentOfThatName)
{
    CTredlokEditorDoc doc;
    // This content has to vanish: an empty file counts as a successful open, which clears the
    // document and gives it the file's name.
    MakeSmallDocument(doc);
    EXPECT_TRUE(Open(doc, {}, "empty.tredlok"));
    EXPECT_EQ(doc.GetPathName(), Path("empty.tredlok"));
    EXPECT_EQ(doc.m_strLevelName, "Level Name");
    EXPECT_EQ(doc.m_nBackgroundPictureCount, 0);
    EXPECT_TRUE(doc.m_placedObjects.empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DocumentFile, AFileThatCannotBeOpenedChangesNothing)
{
    CTredlokEditorDoc doc;
    // Unlike a file that opens but cannot be understood, a missing one must leave the present
    // document as it is.
    MakeSmallDocument(doc);
    EXPECT_FALSE(doc.OnOpenDocument(Path("none.tredlok")));
    EXPECT_EQ(doc.m_strLevelName, "Small");
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(DocumentFile, ACutMapAfterALargerLevelLeavesEmptyCellsOutside)
{
    CTredlokEditorDoc doc;
    doc.m_nTilesWide = doc.m_nTilesHigh = 20;
    doc.FillTileMap(3);
    Save(doc, "big.tredlok");
    CTredlokEditorDoc small;
    small.m_nTilesWide = small.m_nTilesHigh = 10;
    small.FillTileMap(1);
    Save(small, "small.tredlok");

    // Each open after the first reads into cells that an earlier document held, the larger
    // level's as well as the smaller one's.
    CTredlokEditorDoc reopened;
    // The order covers each change: large to small, small to small, small to large and large to
    // large. The small level has cells 0 to 9, so the cells checked from 10 on must be empty, even
    // where a 3 was before.
    for (const bool big : {true, false, false, true, true, false, true, false}) {
        ASSERT_TRUE(reopened.OnOpenDocument(Path(big ? "big.tredlok" : "small.tredlok")));
        if (big) {
            EXPECT_EQ(reopened.Cell(19, 19), 3);
            EXPECT_EQ(reopened.Cell(20, 0), kEmptyCell);
            continue;
        }
        EXPECT_EQ(reopened.Cell(9, 9), 1);
        EXPECT_EQ(reopened.Cell(15, 15), kEmptyCell);
        EXPECT_EQ(reopened.Cell(10, 0), kEmptyCell);
        EXPECT_EQ(reopened.Cell(0, 10), kEmptyCell);
    }
}

// Replacing matters because a save that broke off while writing in place would leave neither the
// old level nor a whole new one.
TEST_F(DocumentFile, SavingReplacesTheFileInsteadOfWritingIntoIt)
{
    CTredlokEditorDoc doc;
    const Bytes before = Save(doc);
    // A second name for the old file: an in-place write would change what it shows.
    ASSERT_EQ(::link(QFile::encodeName(Path("level.tredlok")).constData(),
                     QFile::encodeName(Path("before")).constData()),
              0);
    doc.m_strLevelName = "Changed";
    Save(doc);
    EXPECT_EQ(ReadFile(Path("before")), before);
    EXPECT_NE(ReadFile(Path("level.tredlok")), before);
}

TEST_F(DocumentFile, AFailedSaveReportsAndLeavesNoFile)
{
    CTredlokEditorDoc doc;
    // Set by hand, so the check below shows that a failed save leaves the flag on; otherwise the
    // changes would look saved.
    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.OnSaveDocument(Path("no/such/folder/level.tredlok")));
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(QFile::exists(Path("no/such/folder/level.tredlok")));
}

} // namespace
