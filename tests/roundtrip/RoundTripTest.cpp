// Levels exported by the editor's code load in the game's own reader with every field equal to
// what the editor held.
#include "FixtureWriter.h"
#include "LevelFields.h"
#include "SampleLevels.h"
#include "core/TredlokEditorDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using picture::fixtures::Bytes;

// Given to the exporter's clock, so the stamp in the file is known beforehand.
constexpr std::uint32_t kStamp = 1234567890u;

// Gives each test a temporary program folder of its own with a Levels folder inside. TearDown
// points the game away from it before the destruction of m_dir removes it.
class RoundTrip : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("Levels"));
        roundtrip::SetGameFolder(m_dir.path());
    }
    void TearDown() override { roundtrip::SetGameFolder(QString()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Exports the document as Levels/<name> and loads it in the game; the two descriptions.
    void ExpectRoundTrip(const CTredlokEditorDoc& doc, const std::string& name)
    {
        // Made anew on each call, because both sides append to the vectors they are given.
        roundtrip::LevelFields expected, loaded;
        roundtrip::ExportMaps maps;
        QString exportWhy;
        // A failing ASSERT leaves just this helper; the calling test goes on, to its next sample
        // for example.
        ASSERT_TRUE(roundtrip::ExportDocument(doc, Path(QString::fromStdString("Levels/" + name)), kStamp,
                                              expected, maps, &exportWhy))
            << exportWhy.toStdString();
        std::string loadWhy;
        ASSERT_TRUE(roundtrip::LoadInGame(name, maps, loaded, &loadWhy)) << name << ": " << loadWhy;
        // This comparison covers every field, but its message shows just the sizes of the lists.
        // The four checks after it repeat parts of it so that a failure names the list that
        // differs.
        EXPECT_EQ(loaded, expected) << name;
        EXPECT_EQ(loaded.objectPictures, expected.objectPictures) << name;
        EXPECT_EQ(loaded.objects, expected.objects) << name;
        EXPECT_EQ(loaded.zones, expected.zones) << name;
        EXPECT_EQ(loaded.cells, expected.cells) << name;
    }

    QTemporaryDir m_dir;
};

TEST_F(RoundTrip, EverySampleLevelLoadsAsItsDocumentHoldsIt)
{
    QString error;
    const QStringList made =
        levelgen::GenerateSamples(Path("Samples"), Path("Levels"), levelgen::kSampleStamp, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Keeps the test from passing with few or no samples to loop over.
    ASSERT_GE(made.size(), 3);
    for (const QString& name : made) {
        // The designer's route: open the saved document, then export it.
        CTredlokEditorDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Path("Samples/" + name + ".tredlok"))) << name.toStdString();
        EXPECT_GE(doc.GetLevelSize().width(), 512);
        for (const CDropZone& zone : doc.m_dropZones)
            EXPECT_TRUE(zone.IsSet()) << name.toStdString();
        // The suffix keeps this export from overwriting the generated level, which is loaded
        // further down.
        ExpectRoundTrip(doc, name.toStdString() + "-again.tredloklevel");

        // The level the build made loads too, with the stamp it was given.
        roundtrip::LevelFields expected, loaded;
        roundtrip::ExportMaps maps;
        QString ignored;
        // The scratch file is not loaded. Exporting it yields the expectation and the index maps
        // for reading the generated level, so both exports must number their pictures alike and
        // carry the same stamp.
        ASSERT_TRUE(roundtrip::ExportDocument(doc, Path("scratch.tredloklevel"), levelgen::kSampleStamp,
                                              expected, maps, &ignored));
        std::string why;
        ASSERT_TRUE(roundtrip::LoadInGame(name.toStdString() + ".tredloklevel", maps, loaded, &why)) << why;
        EXPECT_EQ(loaded, expected) << name.toStdString();
    }
}

// A picture format at an odd size.
struct FormatCase
{
    // Ends up in the test's name, so it must be unique among the cases and made of letters, digits
    // or underscores.
    const char* name;
    const char* extension;
    // Called in the test body, so the picture is not made while the suite is being registered.
    std::function<Bytes()> write;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

// Stripes of four colours, black among them (the GIF writer takes no more).
QImage OddImage(int width, int height)
{
    const QRgb colours[4] = {qRgb(0, 0, 0), qRgb(200, 40, 40), qRgb(40, 180, 60), qRgb(50, 60, 220)};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Blocks of 3 by 2 pixels take the next colour with each step right or down, which makes
        // diagonal stripes: (3, 0) and (0, 2) both get colour 1, and (9, 2) gets 3 + 1 = 4, so
        // black again.
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(x / 3 + y / 2) % 4]);
    }
    return image;
}

class PictureFormats : public RoundTrip, public testing::WithParamInterface<FormatCase>
{
  protected:
    // Adds a picture record for a file written with these bytes.
    template <typename Record>
    Record& Add(CTredlokEditorDoc& doc, Record* records, int& count, const QString& file, const Bytes& bytes)
    {
        QFile out(Path(file));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        // Closing flushes the bytes to disk before FromEntry is given the path.
        out.close();
        PictureEntry entry;
        entry.strTitle = file;
        entry.strPath = Path(file);
        entry.nId = static_cast<int>(doc.m_pIdCounter->Next());
        // Fills the next place in the document's own array and raises its counter; the caller must
        // leave room. Add does not resize the array, so a reference it returned stays usable after
        // further calls.
        Record& record = records[count++];
        record.FromEntry(entry);
        EXPECT_TRUE(record.IsLoaded()) << file.toStdString();
        return record;
    }
};

TEST_P(PictureFormats, KeepPositionsSizesKindsAndTransparency)
{
    const FormatCase& c = GetParam();
    const Bytes bytes = c.write();
    CTredlokEditorDoc doc;
    // Four different numbers, so that a swapped width and height, or map and tile size, cannot
    // compare equal.
    doc.m_nTilesWide = 11;
    doc.m_nTilesHigh = 13;
    doc.m_nTileWidth = 47;
    doc.m_nTileHeight = 41;
    doc.m_bTileSideBySide = 0;
    doc.m_strLevelName = std::string("Formats ") + c.name;
    doc.m_strAuthor = "Round Trip";
    // The lone byte 0xE9 is not valid UTF-8, so the text has to pass through byte for byte, line
    // break included.
    doc.m_strOtherInfo = "Odd sizes\r\nand \xE9 accents";
    const QString file = QString("picture.") + c.extension;
    Add(doc, doc.m_backgroundPictures.data(), doc.m_nBackgroundPictureCount, "tile.bmp",
        picture::fixtures::WriteBmp(OddImage(47, 41)));
    Add(doc, doc.m_backgroundPictures.data(), doc.m_nBackgroundPictureCount, "tile-" + file, bytes);
    // A chessboard of pictures 0 and 1, so both backgrounds are in use and neighbouring cells
    // differ.
    for (int x = 0; x < doc.m_nTilesWide; ++x) {
        for (int y = 0; y < doc.m_nTilesHigh; ++y)
            doc.Cell(x, y) = (x + y) % 2;
    }
    CObjectPicture& solid = Add(doc, doc.m_objectPictures.data(), doc.m_nObjectPictureCount, file, bytes);
    solid.m_nType = kObjectStopsAll;
    solid.m_bBlackTransparent = 1;
    CObjectPicture& rock = Add(doc, doc.m_objectPictures.data(), doc.m_nObjectPictureCount, "rock.bmp",
                               picture::fixtures::WriteBmp(OddImage(31, 19)));
    rock.m_nType = kObjectStopsTanks;
    CObjectPicture& flat =
        Add(doc, doc.m_objectPictures.data(), doc.m_nObjectPictureCount, "flat-" + file, bytes);
    // The same bytes as `solid` under another file name, but with another kind, so the kind must
    // stay with its record.
    flat.m_nType = kObjectNone;
    // A picture that came out empty on both sides would compare equal; this rules that out for the
    // format under test.
    ASSERT_GT(solid.m_pOlePicture->m_nWidth, 1);

    // The map is 11 x 47 = 517 pixels wide, so x 511 lies near its right edge and -7 beyond its
    // left one: the sign must survive. The number after each point is the object picture's index,
    // in the order of the Add calls above.
    for (QPoint at : {QPoint(-7, 13), QPoint(301, 77), QPoint(511, 3), QPoint(0, 0)})
        doc.m_placedObjects.push_front({at, 0});
    doc.m_placedObjects.push_front({QPoint(123, 457), 1});
    doc.m_placedObjects.push_front({QPoint(-1, -1), 1});
    doc.m_placedObjects.push_front({QPoint(333, 222), 2});
    // Zone 0 is (17, 5) facing 3 and zone 1 is (78, 42) facing 8. The remainder keeps directions
    // within 0 to 31.
    for (int i = 0; i < kDropZoneCount; ++i)
        doc.m_dropZones[std::size_t(i)].Set(17 + 61 * i, 5 + 37 * i, (i * 5 + 3) % 32);

    ExpectRoundTrip(doc, std::string(c.name) + ".tredloklevel");
}

const picture::fixtures::EmfDevice kEmfDevice{1280, 1024, 338, 270};

// The raster formats carry the stripes of OddImage; the two metafiles hold drawing records, so
// they get boxes instead.
INSTANTIATE_TEST_SUITE_P(
    Odd, PictureFormats,
    testing::Values(
        FormatCase{"Bmp", "bmp", [] { return picture::fixtures::WriteBmp(OddImage(37, 23)); }},
        FormatCase{"Gif", "gif", [] { return picture::fixtures::WriteGif({OddImage(29, 17)}); }},
        FormatCase{"Jpeg", "jpg", [] { return picture::fixtures::WriteWithQt(OddImage(41, 27), "jpeg"); }},
        FormatCase{"Ico", "ico", [] { return picture::fixtures::WriteIco(OddImage(33, 21)); }},
        FormatCase{
            "Wmf", "wmf",
            [] { return picture::fixtures::WriteWmf(370, 230, 1000, picture::fixtures::SceneBoxes()); }},
        FormatCase{
            "Emf", "emf",
            [] { return picture::fixtures::WriteEmf(45, 29, kEmfDevice, picture::fixtures::SceneBoxes()); }}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

} // namespace
