// The largest document the editor holds: a 255 x 255 map, 255 background and 255 object
// pictures and 65535 placed objects. Export, save and open should each stay within 2 s. The
// figures, each beside its baseline with the ratio: Export Level at most 5x writing the same
// bytes, and opening at most 1.3x reading and decoding each of its picture files once.
#include "BenchFigures.h"
#include "core/LevelExport.h"
#include "core/TredlokEditorDoc.h"
#include "core/WholeFile.h"
#include "picture/Picture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>

namespace {

struct LargestDocument
{
    QTemporaryDir dir;
    CTredlokEditorDoc doc;
    QStringList pictures;

    LargestDocument()
    {
        doc.m_nTilesWide = doc.m_nTilesHigh = kMaxTiles;
        doc.m_nTileWidth = doc.m_nTileHeight = 16;
        doc.m_bTileSideBySide = 0;
        for (int i = 0; i < kMaxPictures; ++i) {
            doc.m_backgroundPictures[std::size_t(i)].FromEntry(Entry("tile", i, 16, 16));
            doc.m_objectPictures[std::size_t(i)].FromEntry(Entry("object", i, 8 + i % 24, 8 + i % 17));
        }
        doc.m_nBackgroundPictureCount = doc.m_nObjectPictureCount = kMaxPictures;
        for (int x = 0; x < kMaxTiles; ++x) {
            for (int y = 0; y < kMaxTiles; ++y)
                doc.Cell(x, y) = (x + y * 7) % kMaxPictures;
        }
        for (int i = 0; i < 65535; ++i)
            doc.m_placedObjects.push_front({QPoint((i % 255) * 16, (i / 255) * 16), i % kMaxPictures});
        for (int i = 0; i < kDropZoneCount; ++i)
            doc.m_dropZones[std::size_t(i)].Set(100 * i, 100, i);
        doc.m_strLevelName = "Largest";
        doc.m_strAuthor = "Bench";
        doc.OnSaveDocument(dir.filePath("largest.tredlok"));
    }

    PictureEntry Entry(const char* kind, int i, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(static_cast<QRgb>(0x010203 * (i + 1))));
        const QString path = dir.filePath(QStringLiteral("%1%2.bmp").arg(kind).arg(i));
        image.save(path, "BMP");
        pictures.append(path);
        PictureEntry entry;
        entry.strTitle = QDir(path).dirName();
        entry.strPath = path;
        entry.nId = static_cast<int>(doc.m_pIdCounter->Next());
        return entry;
    }
};

LargestDocument& Largest()
{
    static auto* largest = new LargestDocument;
    return *largest;
}

void ReadPictureFiles(benchmark::State& state)
{
    LargestDocument& largest = Largest();
    for (auto _ : state) {
        for (const QString& path : largest.pictures)
            benchmark::DoNotOptimize(editor::ReadWholeFile(path));
    }
}

// Reads and decodes each picture file of the document once a turn. With `kept`, each decoded
// picture is kept until the next turn decodes its file again, as an open keeps every picture of
// the document until the next open; a picture dropped as soon as it is decoded leaves its memory to
// the next one, hot in the cache, which no open can do.
void ReadAndDecode(benchmark::State& state, bool kept)
{
    LargestDocument& largest = Largest();
    std::vector<picture::Picture> decoded(static_cast<std::size_t>(largest.pictures.size()));
    for (auto _ : state) {
        auto keep = decoded.begin();
        for (const QString& path : largest.pictures) {
            const auto bytes = editor::ReadWholeFile(path);
            picture::Picture picture;
            if (bytes)
                picture = picture::Picture::Decode(bytes->data(), bytes->size());
            if (picture.IsEmpty())
                state.SkipWithError("a picture did not decode");
            if (kept)
                *keep++ = std::move(picture);
        }
    }
}

void ReadAndDecodePictureFiles(benchmark::State& state)
{
    ReadAndDecode(state, true);
}

void ReadAndDecodePictureFilesDropped(benchmark::State& state)
{
    ReadAndDecode(state, false);
}

// The bytes an export writes, written as they are.
void WriteTheExportedBytes(benchmark::State& state)
{
    LargestDocument& largest = Largest();
    const QString exported = largest.dir.filePath("exported.tredloklevel");
    CLevelExport exporter(largest.doc);
    exporter.m_clock = [] { return 1u; };
    const auto bytes = exporter.CheckLevel() && exporter.WriteLevelFile(exported)
                           ? editor::ReadWholeFile(exported)
                           : std::nullopt;
    if (!bytes) {
        state.SkipWithError("export failed");
        return;
    }
    const QString path = largest.dir.filePath("bytes.tredloklevel");
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(bytes->data()), qint64(bytes->size())) !=
                qint64(bytes->size()) ||
            !file.flush())
            state.SkipWithError("write failed");
    }
}

void ExportLevel(benchmark::State& state)
{
    LargestDocument& largest = Largest();
    const QString path = largest.dir.filePath("largest.tredloklevel");
    for (auto _ : state) {
        CLevelExport exporter(largest.doc);
        exporter.m_clock = [] { return 1u; };
        if (!exporter.CheckLevel() || !exporter.WriteLevelFile(path))
            state.SkipWithError("export failed");
    }
}

void SaveDocument(benchmark::State& state)
{
    LargestDocument& largest = Largest();
    for (auto _ : state) {
        if (!largest.doc.OnSaveDocument(largest.dir.filePath("saved.tredlok")))
            state.SkipWithError("save failed");
    }
}

void OpenDocument(benchmark::State& state)
{
    LargestDocument& largest = Largest();
    CTredlokEditorDoc doc;
    for (auto _ : state) {
        if (!doc.OnOpenDocument(largest.dir.filePath("largest.tredlok")))
            state.SkipWithError("open failed");
    }
    if (doc.m_placedObjects.size() != 65535)
        state.SkipWithError("objects lost");
}

// Each figure and its baseline take turns (see RunInterleaved), many times over, and their
// medians are compared.
constexpr int kTurns = 15;
BENCHMARK(ReadPictureFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndDecodePictureFiles)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(kTurns);
BENCHMARK(ReadAndDecodePictureFilesDropped)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(kTurns);
BENCHMARK(WriteTheExportedBytes)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(kTurns);
BENCHMARK(ExportLevel)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(kTurns);
BENCHMARK(SaveDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenDocument)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(kTurns);

} // namespace

int main(int argc, char** argv)
{
    bench::MedianReporter reporter;
    bench::RunInterleaved(argc, argv, reporter);
    bench::PrintFigure("Export Level, largest document", reporter.Of("ExportLevel"), "writing the same bytes",
                       reporter.Of("WriteTheExportedBytes"), 5.0);
    bench::PrintFigure("open the largest document", reporter.Of("OpenDocument"),
                       "reading and decoding each of its picture files once",
                       reporter.Of("ReadAndDecodePictureFiles"), 1.3);
    bench::PrintFigure("open the largest document", reporter.Of("OpenDocument"),
                       "the same with each picture dropped as soon as it is decoded",
                       reporter.Of("ReadAndDecodePictureFilesDropped"), 1.3);
    return 0;
}
