// A full repaint of the editing view: 1920 x 1080 pixels over a 255 x 255 map of 8-pixel tiles
// with 5000 placed objects, raster dots, frames and all eight drop zones. It should take at most
// 16 ms, one frame at 60 Hz; the "of_frame" counter gives the share of that budget used.
#include "core/TredlokEditorDoc.h"
#include "ui/EditorView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr double kFrameBudgetSeconds = 0.016;

QString WritePicture(const QTemporaryDir& dir, const QString& name, int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "BMP");
    return path;
}

struct BusyLevel
{
    QTemporaryDir dir;
    CTredlokEditorDoc doc;

    BusyLevel()
    {
        doc.m_nTilesWide = doc.m_nTilesHigh = kMaxTiles;
        doc.m_nTileWidth = doc.m_nTileHeight = 8;
        doc.m_bTileSideBySide = 0;
        for (int i = 0; i < 4; ++i) {
            CTile& tile = doc.m_backgroundPictures[static_cast<std::size_t>(i)];
            tile.m_strPath = WritePicture(dir, QStringLiteral("tile%1.bmp").arg(i), 8, 0x203040u * (i + 1));
            tile.ReloadPicture(false);
            CObjectPicture& object = doc.m_objectPictures[static_cast<std::size_t>(i)];
            object.m_strPath =
                WritePicture(dir, QStringLiteral("object%1.bmp").arg(i), 12 + 4 * i, 0x406080u + i);
            object.ReloadPicture(false);
        }
        doc.m_nBackgroundPictureCount = doc.m_nObjectPictureCount = 4;
        for (int x = 0; x < kMaxTiles; ++x) {
            for (int y = 0; y < kMaxTiles; ++y)
                doc.Cell(x, y) = (x + 3 * y) % 5 - 1; // every fifth cell empty
        }
        // 5000 objects over the level, about half of them in the view.
        for (int i = 0; i < 5000; ++i)
            doc.m_placedObjects.push_front({QPoint((i % 71) * 28, (i / 71) * 28), i % 4});
        for (int i = 0; i < kDropZoneCount; ++i)
            doc.m_dropZones[static_cast<std::size_t>(i)].Set(200 + 120 * i, 300, i * 4);
        doc.m_nTool = 1;
        doc.m_nSelObject = 2;
    }
};

void BM_FullRepaint(benchmark::State& state)
{
    BusyLevel level;
    CTredlokEditorView view(level.doc, nullptr);
    view.resize(1920, 1080);
    view.OnInitialUpdate();
    view.m_ptObjectFrame = {500, 500};
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        view.OnDraw(painter, QRect(0, 0, 1920, 1080));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["of_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
