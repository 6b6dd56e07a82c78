#include "core/DocumentFile.h"

#include "base/ByteOrder.h"
#include "core/TredlokEditorDoc.h"
#include "win/AnsiText.h"

#include <QDir>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace editor {

namespace {

constexpr std::uint32_t kVersionAbsolutePaths8Players = 0x100; // max players read as 8
constexpr std::uint32_t kVersionRelativePaths = 0x102;
constexpr std::uint32_t kVersionTopLeft = 0x103; // positions are top-left corners from here on
constexpr int kMaxDirection = 31;
constexpr std::size_t kPlacedObjectBytes = 12;
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Hands each of `count` records of `size` bytes to `each`, taking them a run at a time: the
// records are many, and a run keeps what is read at once small.
template <class Each> void ForEachRecord(ArchiveReader& in, std::size_t count, std::size_t size, Each each)
{
    constexpr std::size_t kRun = 4096;
    while (count > 0) {
        const std::size_t run = std::min(count, kRun);
        const std::uint8_t* record = in.Block(run * size);
        for (std::size_t i = 0; i < run; ++i, record += size)
            each(record);
        count -= run;
    }
}

void StorePictureRecord(const CPictureRecord& record, ByteWriter& out, const QString& folder)
{
    out.ArchiveText(record.m_strTitle);
    out.ArchiveText(PathForFile(record.m_strPath, folder));
}

void LoadPictureRecord(CPictureRecord& record, ArchiveReader& in, std::uint32_t version,
                       const QString& folder)
{
    record.m_strTitle = in.ArchiveText();
    record.m_strPath = PathFromFile(in.ArchiveText(), version, folder);
    record.ReloadPicture(true);
}

// A tile size must be at least 1, and the level it makes must fit an int.
std::int32_t TileSize(ArchiveReader& in, std::int32_t tiles)
{
    std::int32_t size = CheckRange(in.I32(), 1, kIntMax);
    if (size > kIntMax / tiles)
        throw BadFormat();
    return size;
}

std::int32_t Selection(ArchiveReader& in, std::int32_t last)
{
    return CheckRange(in.I32(), -1, last);
}

// True when `path` is names between single '/', none of them "." or "..": a path that no
// clean-up changes.
bool PlainSegments(QStringView path)
{
    qsizetype segmentStart = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != QLatin1Char('/'))
            continue;
        const QStringView segment = path.sliced(segmentStart, i - segmentStart);
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
        segmentStart = i + 1;
    }
    return true;
}

} // namespace

QString PathForFile(const QString& path, const QString& folder)
{
    if (!QDir::isAbsolutePath(path) || folder.isEmpty())
        return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString relative = QDir(folder).relativeFilePath(path);
    if (relative != QLatin1String("..") && !relative.startsWith(QLatin1String("../")))
        relative.prepend(QLatin1String("./"));
    return relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString PathFromFile(const QString& stored, std::uint32_t version, const QString& folder)
{
    const auto withSlashes = [](QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); };
    if (version < kVersionRelativePaths || stored.isEmpty() || folder.isEmpty())
        return withSlashes(stored);
    // A drive letter or a leading separator makes the path absolute; everything else hangs off
    // the document's folder.
    const bool drive = stored.size() >= 2 && stored[1] == QLatin1Char(':') && stored[0].isLetter();
    if (drive || stored.startsWith(QLatin1Char('/')) || stored.startsWith(QLatin1Char('\\')))
        return withSlashes(stored);
    QString joined;
    joined.reserve(folder.size() + 1 + stored.size());
    joined.append(folder).append(QLatin1Char('/'));
    const qsizetype start = joined.size();
    joined.append(stored);
    std::replace(joined.begin() + start, joined.end(), QLatin1Char('\\'), QLatin1Char('/'));
    // Most stored paths are "./name" in a folder that is already clean: the join is then clean
    // once the "./" goes, and every picture of a document is spared a clean-up of its whole path.
    QStringView relative = QStringView(joined).sliced(start);
    while (relative.startsWith(QLatin1String("./")))
        relative = relative.sliced(2);
    const QStringView folderPath = QStringView(folder).sliced(folder.startsWith(QLatin1Char('/')) ? 1 : 0);
    if (!PlainSegments(folderPath) || !PlainSegments(relative))
        return QDir::cleanPath(joined);
    return joined.remove(start, joined.size() - start - relative.size());
}

void StoreDocument(CLevelData& level, ByteWriter& out, const QString& folder)
{
    out.Reserve(2776);
    out.Bytes(kDocumentMagic, sizeof kDocumentMagic);
    out.U32(CTredlokEditorDoc::kFileVersion);
    out.U32(level.m_pIdCounter->Next());
    for (std::int32_t value : {level.m_nTool,
                               level.m_bShowBackground,
                               level.m_bShowObjects,
                               level.m_bShowDropZones,
                               level.m_nSelBackground,
                               level.m_bTileSideBySide,
                               level.m_nTilesWide,
                               level.m_nTilesHigh,
                               level.m_nTileWidth,
                               level.m_nTileHeight,
                               level.m_bBackgroundUseFrame,
                               level.m_bBackgroundFrameFollow,
                               level.m_bBackgroundRasterDots,
                               level.m_nBackgroundRasterColor,
                               level.m_nSelObject,
                               level.m_nRasterWidth,
                               level.m_nRasterHeight,
                               level.m_bSnapToRaster,
                               level.m_bObjectsUseFrame,
                               level.m_bObjectsFrameFollow,
                               level.m_bObjectsRasterDots,
                               level.m_nObjectsRasterColor})
        out.I32(value);
    out.U32(level.m_dwReserved);
    out.I32(level.m_nSelDropZone);

    // The loops never leave the records and the map, even for counts and sizes the editor's own
    // controls cannot make; such a file then fails its load checks rather than the writer.
    out.I32(level.m_nBackgroundPictureCount);
    for (int i = 0; i < std::min(level.m_nBackgroundPictureCount, kMaxPictures); ++i) {
        const CTile& tile = level.m_backgroundPictures[static_cast<std::size_t>(i)];
        out.U32(tile.m_nId);
        StorePictureRecord(tile, out, folder);
    }
    for (int y = 0; y < level.m_nTilesHigh; ++y) {
        for (int x = 0; x < level.m_nTilesWide; ++x)
            out.I32(x < kMaxTiles && y < kMaxTiles ? level.Cell(x, y) : kEmptyCell);
    }

    out.I32(level.m_nObjectPictureCount);
    for (int i = 0; i < std::min(level.m_nObjectPictureCount, kMaxPictures); ++i) {
        const CObjectPicture& object = level.m_objectPictures[static_cast<std::size_t>(i)];
        out.U32(object.m_nId);
        out.U8(object.m_nType);
        out.I32(object.m_bBlackTransparent);
        StorePictureRecord(object, out, folder);
    }

    out.U32(static_cast<std::uint32_t>(level.m_placedObjects.size()));
    for (const PlacedObject& placed : level.m_placedObjects) {
        out.I32(placed.ptTopLeft.x());
        out.I32(placed.ptTopLeft.y());
        out.I32(placed.nPicture);
    }

    out.I32(level.m_nMaxPlayers);
    for (const CDropZone& zone : level.m_dropZones) {
        out.I32(zone.m_bSet);
        out.I32(zone.m_nX);
        out.I32(zone.m_nY);
        out.I32(zone.m_nDirection);
    }

    out.ArchiveString(level.m_strLevelName);
    out.ArchiveString(level.m_strAuthor);
    out.ArchiveString(level.m_strOtherInfo);
}

void LoadDocument(CLevelData& level, ArchiveReader& in, const QString& folder)
{
    char magic[sizeof kDocumentMagic];
    for (char& c : magic)
        c = static_cast<char>(in.U8());
    if (std::memcmp(magic, kDocumentMagic, sizeof magic) != 0)
        throw BadFormat();
    const std::uint32_t version = in.U32();
    std::uint32_t lastId = in.U32();

    level.m_nTool = in.I32();
    level.m_bShowBackground = in.I32();
    level.m_bShowObjects = in.I32();
    level.m_bShowDropZones = in.I32();
    level.m_nSelBackground = Selection(in, kMaxPictures - 1);
    level.m_bTileSideBySide = in.I32();
    level.m_nTilesWide = CheckRange(in.I32(), 1, kMaxTiles);
    level.m_nTilesHigh = CheckRange(in.I32(), 1, kMaxTiles);
    level.m_nTileWidth = TileSize(in, level.m_nTilesWide);
    level.m_nTileHeight = TileSize(in, level.m_nTilesHigh);
    level.m_bBackgroundUseFrame = in.I32();
    level.m_bBackgroundFrameFollow = in.I32();
    level.m_bBackgroundRasterDots = in.I32();
    level.m_nBackgroundRasterColor = CheckRange(in.I32(), 0, 7);
    level.m_nSelObject = Selection(in, kMaxPictures - 1);
    level.m_nRasterWidth = CheckRange(in.I32(), 1, kIntMax);
    level.m_nRasterHeight = CheckRange(in.I32(), 1, kIntMax);
    level.m_bSnapToRaster = in.I32();
    level.m_bObjectsUseFrame = in.I32();
    level.m_bObjectsFrameFollow = in.I32();
    level.m_bObjectsRasterDots = in.I32();
    level.m_nObjectsRasterColor = CheckRange(in.I32(), 0, 7);
    level.m_dwReserved = in.U32();
    level.m_nSelDropZone = Selection(in, kDropZoneCount - 1);

    level.m_nBackgroundPictureCount = CheckRange(in.I32(), 0, kMaxPictures);
    for (int i = 0; i < level.m_nBackgroundPictureCount; ++i) {
        CTile& tile = level.m_backgroundPictures[static_cast<std::size_t>(i)];
        tile.m_nId = in.U32();
        lastId = std::max(lastId, tile.m_nId);
        LoadPictureRecord(tile, in, version, folder);
    }

    // Every cell of the map is read below; those outside it hold nothing.
    for (int x = 0; x < kMaxTiles; ++x) {
        auto& column = (*level.m_tileMap)[static_cast<std::size_t>(x)];
        std::fill(column.begin() + (x < level.m_nTilesWide ? level.m_nTilesHigh : 0), column.end(),
                  kEmptyCell);
    }
    const std::size_t cells =
        static_cast<std::size_t>(level.m_nTilesWide) * static_cast<std::size_t>(level.m_nTilesHigh);
    in.Need(cells, 4);
    // The file holds the map row by row and the document column by column: a band of rows is
    // taken at once and written a column at a time, so that a column's cells are written together.
    constexpr int kBand = 16;
    const int wide = level.m_nTilesWide;
    for (int top = 0; top < level.m_nTilesHigh; top += kBand) {
        const int rows = std::min(kBand, level.m_nTilesHigh - top);
        const std::uint8_t* band =
            in.Block(static_cast<std::size_t>(rows) * static_cast<std::size_t>(wide) * 4);
        for (int x = 0; x < wide; ++x) {
            for (int r = 0; r < rows; ++r) {
                const std::uint8_t* cell = band + (static_cast<std::size_t>(r) * wide + x) * 4;
                level.Cell(x, top + r) = CheckRange(tredlok::ReadI32(cell), kEmptyCell, kMaxPictures - 1);
            }
        }
    }

    level.m_nObjectPictureCount = CheckRange(in.I32(), 0, kMaxPictures);
    for (int i = 0; i < level.m_nObjectPictureCount; ++i) {
        CObjectPicture& object = level.m_objectPictures[static_cast<std::size_t>(i)];
        object.m_nId = in.U32();
        lastId = std::max(lastId, object.m_nId);
        object.m_nType = in.U8();
        object.m_bBlackTransparent = in.I32();
        LoadPictureRecord(object, in, version, folder);
    }

    const std::uint32_t placedCount = in.U32();
    in.Need(placedCount, kPlacedObjectBytes);
    // The nodes the list already holds are written over, the file's first object at the tail, so
    // that reading the objects takes no node it need not; more objects than nodes go to the head.
    PlacedObjectList& objects = level.m_placedObjects;
    if (objects.size() > placedCount)
        objects.erase(objects.begin(),
                      std::next(objects.begin(), static_cast<std::ptrdiff_t>(objects.size() - placedCount)));
    std::size_t reusable = objects.size();
    auto reused = objects.rbegin();
    ForEachRecord(in, placedCount, kPlacedObjectBytes, [&](const std::uint8_t* placed) {
        std::int32_t x = tredlok::ReadI32(placed);
        std::int32_t y = tredlok::ReadI32(placed + 4);
        const std::int32_t index = CheckRange(tredlok::ReadI32(placed + 8), 0, kMaxPictures - 1);
        if (version < kVersionTopLeft) {
            // Older files hold the centre of the picture.
            const QSize size = level.GetObjectPictureSize(index);
            x = ClampToInt(std::int64_t{x} - size.width() / 2);
            y = ClampToInt(std::int64_t{y} - size.height() / 2);
        }
        if (reusable > 0) {
            *reused++ = {QPoint(x, y), index};
            --reusable;
        } else {
            objects.push_front({QPoint(x, y), index});
        }
    });

    std::int32_t maxPlayers = in.I32();
    if (version == kVersionAbsolutePaths8Players)
        maxPlayers = kDropZoneCount;
    level.m_nMaxPlayers = CheckRange(maxPlayers, 0, kDropZoneCount);
    for (CDropZone& zone : level.m_dropZones) {
        zone.m_bSet = in.I32();
        zone.m_nX = in.I32();
        zone.m_nY = in.I32();
        zone.m_nDirection = CheckRange(in.I32(), 0, kMaxDirection);
        if (version < kVersionTopLeft) {
            // Older files hold the centre of the 52 x 52 square.
            zone.m_nX = ClampToInt(std::int64_t{zone.m_nX} - CDropZone::kMargin);
            zone.m_nY = ClampToInt(std::int64_t{zone.m_nY} - CDropZone::kMargin);
        }
    }

    level.m_strLevelName = in.ArchiveString();
    level.m_strAuthor = in.ArchiveString();
    level.m_strOtherInfo = in.ArchiveString();
    // The next picture added must not take an id the file already uses.
    level.m_pIdCounter->Set(lastId);
}

} // namespace editor
