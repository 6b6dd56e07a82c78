/*
 * Turns an editor document into a game level file in two steps: a check that renumbers what is in
 * use and gathers findings, then a write that is refused unless the last check passed. The check
 * leaves its remap tables, export tile map and object list in the members. The write combines
 * these with the document's own fields, so the document must stay unchanged between the two steps.
 * Picture bytes are read from the picture files at write time, not taken from the loaded pictures.
 */
#include "core/LevelExport.h"

#include "core/LevelFileWriter.h"
#include "core/OlePicture.h"
#include "core/WholeFile.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

constexpr int kMinTileSize = 8;
constexpr int kMaxTileSize = 255;
constexpr int kMinLevelPixels = 512; // the game's view

// A record without a picture object gets no number in the exported file.
bool IsLoadedRecord(const CPictureRecord& record)
{
    return record.m_pOlePicture != nullptr;
}

// The length counts bytes. Too long a text is just a warning in the check, so the write has to
// shorten it here.
std::string Cut(const std::string& text, std::size_t length)
{
    return text.substr(0, std::min(text.size(), length));
}

QString PictureError(const QString& path)
{
    return QStringLiteral("Error: Couldn't open picture '%1'!").arg(path);
}

} // namespace

// Whole seconds since the clock's epoch, narrowed to 32 bits; counted from 1970 they fit until
// 2106.
std::uint32_t CurrentExportTime()
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(seconds.count());
}

// In all three tables -1 means "nothing here". The tile map is allocated on the heap because 255 x
// 255 ints take about 260 KB.
CLevelExport::CLevelExport(const CTredlokEditorDoc& document)
    : m_clock(CurrentExportTime),
      m_exportTileMap(std::make_unique<std::array<std::array<int, kMaxTiles>, kMaxTiles>>()),
      m_document(document)
{
    m_objectPictureMap.fill(-1);
    m_backgroundPictureMap.fill(-1);
    for (auto& column : *m_exportTileMap)
        column.fill(-1);
}

// The check builds its tables before it tests the map size, so a size out of range must be clamped
// here to keep the loops inside the arrays. A negative width gives no columns.
int CLevelExport::TilesWide() const
{
    return std::clamp(m_document.m_nTilesWide, 0, kMaxTiles);
}
int CLevelExport::TilesHigh() const
{
    return std::clamp(m_document.m_nTilesHigh, 0, kMaxTiles);
}

// Fills two tables: file number to document slot, and cell to file number. A cell that is empty or
// whose picture isn't loaded stays at -1, which the check later reports as an incomplete
// background.
void CLevelExport::BuildBackgroundRemap()
{
    const CTredlokEditorDoc& doc = m_document;
    m_nUsedBackgroundPictureCount = 0;
    m_backgroundPictureMap.fill(-1);
    for (auto& column : *m_exportTileMap)
        column.fill(-1);
    const int wide = TilesWide();
    const int high = TilesHigh();
    auto& cells = *m_exportTileMap;
    const int count = std::clamp(doc.m_nBackgroundPictureCount, 0, kMaxPictures);

    // Here the document's cells are ignored: the selected picture becomes file number 0 and fills
    // the map. If it isn't loaded, the map stays at -1 and the check fails.
    if (doc.m_bTileSideBySide) {
        const int selected = doc.m_nSelBackground;
        if (selected >= 0 && selected < count &&
            IsLoadedRecord(doc.m_backgroundPictures[std::size_t(selected)])) {
            m_backgroundPictureMap[0] = selected;
            for (int x = 0; x < wide; ++x)
                std::fill_n(cells[std::size_t(x)].begin(), high, 0);
            m_nUsedBackgroundPictureCount = 1;
        }
        return;
    }
    // One walk finds the pictures the map uses, a second writes their numbers: the cost follows
    // the map, not the map times the pictures.
    std::array<int, kMaxPictures> fileIndex;
    fileIndex.fill(-1);
    const auto loadedPicture = [&](int p) {
        return p >= 0 && p < count && IsLoadedRecord(doc.m_backgroundPictures[std::size_t(p)]);
    };
    for (int x = 0; x < wide; ++x) {
        for (int y = 0; y < high; ++y) {
            const int p = doc.Cell(x, y);
            // The 0 is just a mark for "in use"; the real number replaces it in the next loop.
            if (loadedPicture(p))
                fileIndex[std::size_t(p)] = 0;
        }
    }
    // Numbers are given without gaps in slot order: if the map uses slots 2 and 7, they become 0
    // and 1.
    for (int p = 0; p < count; ++p) {
        if (fileIndex[std::size_t(p)] < 0)
            continue;
        const int k = m_nUsedBackgroundPictureCount++;
        fileIndex[std::size_t(p)] = k;
        m_backgroundPictureMap[std::size_t(k)] = p;
    }
    for (int x = 0; x < wide; ++x) {
        for (int y = 0; y < high; ++y) {
            const int p = doc.Cell(x, y);
            if (loadedPicture(p))
                cells[std::size_t(x)][std::size_t(y)] = fileIndex[std::size_t(p)];
        }
    }
}

// Leaves the file number to slot table and the object list in file order. In that list nPicture
// holds a file number, no longer a document slot.
void CLevelExport::BuildObjectRemap()
{
    const CTredlokEditorDoc& doc = m_document;
    m_nUsedObjectPictureCount = 0;
    m_objectPictureMap.fill(-1);
    m_exportObjects.clear();
    // Only the pictures in use belong to the level: a slot beyond the count may still hold an old
    // picture, whose objects the document draws as unloaded and so must not export.
    const int count = std::clamp(doc.m_nObjectPictureCount, 0, kMaxPictures);
    // The file lists the objects by picture, the last picture first, and each picture's objects
    // in the opposite of the document's order. One walk over the document's list takes the
    // objects that go out, at their stored positions, and counts them by picture, which gives
    // each picture its file number and its run of the file's list.
    std::array<bool, kMaxPictures> exported{};
    std::array<QSize, kMaxPictures> half{};
    for (int p = 0; p < count; ++p) {
        exported[std::size_t(p)] = IsLoadedRecord(doc.m_objectPictures[std::size_t(p)]);
        const QSize size = doc.GetObjectPictureSize(p);
        half[std::size_t(p)] = QSize(size.width() / 2, size.height() / 2);
    }
    std::vector<PlacedObject> taken;
    taken.reserve(doc.m_placedObjects.size());
    std::array<std::size_t, kMaxPictures> objects{};
    for (const PlacedObject& placed : doc.m_placedObjects) {
        const int p = placed.nPicture;
        if (p < 0 || p >= count || !exported[std::size_t(p)])
            continue;
        const int x = ClampToInt(std::int64_t{placed.ptTopLeft.x()} - half[std::size_t(p)].width());
        const int y = ClampToInt(std::int64_t{placed.ptTopLeft.y()} - half[std::size_t(p)].height());
        taken.push_back({QPoint(x, y), p});
        ++objects[std::size_t(p)];
    }
    std::array<int, kMaxPictures> fileIndex{};
    std::array<std::size_t, kMaxPictures> next{}; // counted from the end of the file's list
    std::size_t total = 0;
    for (int p = 0; p < count; ++p) {
        if (objects[std::size_t(p)] == 0)
            continue;
        const int k = m_nUsedObjectPictureCount++;
        m_objectPictureMap[std::size_t(k)] = p;
        fileIndex[std::size_t(p)] = k;
        // Each picture's run starts after the objects of the lower slots, so this is a running
        // sum.
        next[std::size_t(p)] = total;
        total += objects[std::size_t(p)];
    }
    m_exportObjects.resize(total);
    for (const PlacedObject& placed : taken) {
        const std::size_t p = std::size_t(placed.nPicture);
        // Filling from the end gives both reversals at once. With objects A and B of slot 3 and C
        // of slot 5, next starts at 0 and 2 and total is 3: A goes to index 2, B to 1 and C to 0,
        // so the file lists C, B, A.
        m_exportObjects[total - 1 - next[p]++] = {placed.ptTopLeft, fileIndex[p]};
    }
}

// The remaps come first because the tests for background and object count read their tables.
// Errors block the export, warnings don't.
bool CLevelExport::CheckLevel()
{
    BuildBackgroundRemap();
    BuildObjectRemap();
    const CTredlokEditorDoc& doc = m_document;
    QStringList warnings;
    int errors = 0;
    m_results.clear();
    auto finding = [&](bool condition, const char* text, bool isError) {
        if (!condition)
            return;
        m_results.append(QString::fromLatin1(text));
        errors += isError ? 1 : 0;
    };
    const bool warning = false;
    const bool error = true;

    finding(doc.m_strLevelName.empty() || doc.m_strLevelName == "Level Name",
            "Warning: No level name as been entered!", warning);
    finding(doc.m_strAuthor.empty() || doc.m_strAuthor == "Author Name",
            "Warning: No author name as been entered!", warning);
    finding(doc.m_strLevelName.size() > editor::kMaxLevelText,
            "Warning: Too many characters in the Level Name!", warning);
    finding(doc.m_strAuthor.size() > editor::kMaxLevelText,
            "Warning: Too many characters in the Author Name!", warning);
    finding(doc.m_strOtherInfo.size() > editor::kMaxOtherInfo,
            "Warning: Too many characters in the Other Info field!", warning);
    auto outside = [](int value, int low, int high) { return value < low || value > high; };
    finding(outside(doc.m_nTilesWide, 1, kMaxTiles) || outside(doc.m_nTilesHigh, 1, kMaxTiles),
            "Error: Background size not within the boundaries!", error);
    finding(outside(doc.m_nTileWidth, kMinTileSize, kMaxTileSize) ||
                outside(doc.m_nTileHeight, kMinTileSize, kMaxTileSize),
            "Error: Tiles size not within the boundaries!", error);
    const QSize levelSize = doc.GetLevelSize();
    finding(levelSize.width() < kMinLevelPixels || levelSize.height() < kMinLevelPixels,
            "Error: Total level size to small!", error);
    finding(doc.m_nMaxPlayers != kDropZoneCount, "Error: Max number of players not within the boundaries!",
            error);
    // Stops at the first cell without a file number. A map with no cells passes this loop, but the
    // size test above has already counted an error for it.
    bool complete = true;
    for (int x = 0; x < TilesWide() && complete; ++x) {
        for (int y = 0; y < TilesHigh() && complete; ++y)
            complete = ExportCell(x, y) != -1;
    }
    finding(!complete, "Error: The background isn't complete.", error);
    // Clamped so that the end iterator stays inside the array; a wrong player count has its own
    // error above.
    const int zones = std::clamp(doc.m_nMaxPlayers, 0, kDropZoneCount);
    finding(std::any_of(doc.m_dropZones.begin(), doc.m_dropZones.begin() + zones,
                        [](const CDropZone& zone) { return !zone.IsSet(); }),
            "Error: All DropZones is not set.", error);
    // The file counts its objects in 16 bits; more would be stored wrapped.
    finding(m_exportObjects.size() > editor::kMaxLevelObjects, "Error: Too many objects on the level!",
            error);

    // Taken before the blank line and the summary are added, so that it counts findings alone: 5
    // findings with 2 errors leave 3 warnings.
    const int total = static_cast<int>(m_results.size());
    if (total > 0)
        m_results.append(QString());
    m_results.append(
        QStringLiteral("Search Done! - %1 error(s), %2 warning(s).").arg(errors).arg(total - errors));
    if (errors > 0)
        m_results.append(QStringLiteral("Errors found! You can't export this level."));
    m_bCheckPassed = errors == 0;
    return m_bCheckPassed;
}

// A false result doesn't mean that no file was written: when a picture fails, the level still goes
// out with an empty entry for it, and the results name the picture. Without a passed check it
// returns at once and leaves the results as they were.
bool CLevelExport::WriteLevelFile(const QString& path)
{
    if (!m_bCheckPassed)
        return false;
    const CTredlokEditorDoc& doc = m_document;
    m_results.clear();
    bool result = true;

    editor::LevelFileContent content;
    // An empty clock falls back to the system time.
    content.header.timeStamp = m_clock ? m_clock() : CurrentExportTime();
    content.header.name = Cut(doc.m_strLevelName, editor::kMaxLevelText);
    content.header.author = Cut(doc.m_strAuthor, editor::kMaxLevelText);
    content.header.otherInfo = Cut(doc.m_strOtherInfo, editor::kMaxOtherInfo);
    // These casts lose nothing after a passed check, which holds the map to 255 tiles and the tile
    // size to 255 pixels each way.
    content.header.mapWidth = static_cast<std::uint16_t>(doc.m_nTilesWide);
    content.header.mapHeight = static_cast<std::uint16_t>(doc.m_nTilesHigh);
    content.header.tileWidth = static_cast<std::uint16_t>(doc.m_nTileWidth);
    content.header.tileHeight = static_cast<std::uint16_t>(doc.m_nTileHeight);
    // The index stays inside the zones because the check passes no player count but
    // kDropZoneCount.
    for (int i = 0; i < doc.m_nMaxPlayers; ++i) {
        const CDropZone& zone = doc.m_dropZones[std::size_t(i)];
        content.dropZones.push_back({static_cast<std::uint8_t>(zone.GetDirection()),
                                     ClampToInt(std::int64_t{zone.GetX()} - CDropZone::kMargin),
                                     ClampToInt(std::int64_t{zone.GetY()} - CDropZone::kMargin)});
    }

    for (int i = 0; i < m_nUsedBackgroundPictureCount; ++i) {
        const CTile& tile = doc.m_backgroundPictures[std::size_t(m_backgroundPictureMap[std::size_t(i)])];
        auto bytes = editor::ReadWholeFile(tile.m_strPath, kPictureMaxBytes);
        if (!bytes) {
            m_results.append(PictureError(tile.m_strPath));
            result = false;
        }
        // An unreadable picture still takes its place as an empty entry; skipping it would shift
        // the numbers of the later pictures away from those in the tile map.
        content.tilePictures.push_back(bytes ? std::move(*bytes) : std::vector<std::uint8_t>());
    }
    content.tileMap.reserve(std::size_t(content.header.mapWidth) * content.header.mapHeight);
    // The file takes the map row by row although the table is indexed by column: in a map 10 wide,
    // cell (3, 2) lands at 23. The check has ruled out -1, and with at most 255 pictures the
    // highest number is 254, so a byte holds it.
    for (int y = 0; y < doc.m_nTilesHigh; ++y) {
        for (int x = 0; x < doc.m_nTilesWide; ++x)
            content.tileMap.push_back(static_cast<std::uint8_t>(ExportCell(x, y)));
    }

    // The game refuses a level with an object picture it cannot decode, so a picture that cannot
    // be read or no longer decodes goes in as missing, and its objects stay out.
    std::array<bool, kMaxPictures> missing{};
    for (int i = 0; i < m_nUsedObjectPictureCount; ++i) {
        const CObjectPicture& object = doc.m_objectPictures[std::size_t(m_objectPictureMap[std::size_t(i)])];
        auto bytes = editor::ReadWholeFile(object.m_strPath, kPictureMaxBytes);
        const bool decoded = bytes && object.m_pOlePicture && object.m_pOlePicture->IsDecodedFrom(*bytes);
        // The trial decode is needed when the loaded picture doesn't confirm these bytes, as after
        // the file was changed on disk. An empty result drops the bytes, which sends the picture
        // down the missing branch.
        if (bytes && !decoded && picture::Picture::Decode(bytes->data(), bytes->size()).IsEmpty())
            bytes.reset();
        editor::LevelFileContent::ObjectPicture entry;
        if (bytes) {
            entry.kind = object.m_nType;
            entry.transparent = object.m_bBlackTransparent ? 1 : 0;
            entry.bytes = std::move(*bytes);
        } else {
            m_results.append(PictureError(object.m_strPath));
            missing[std::size_t(i)] = true;
            result = false;
        }
        // Pushed for a missing picture too, with its default values, so that file numbers still
        // match positions in this list.
        content.objectPictures.push_back(std::move(entry));
    }
    content.objects.reserve(m_exportObjects.size());
    for (const PlacedObject& placed : m_exportObjects) {
        // Both missing and nPicture go by file number here, so no mapping back to slots is needed.
        if (!missing[std::size_t(placed.nPicture)])
            content.objects.push_back(
                {static_cast<std::uint16_t>(placed.nPicture), placed.ptTopLeft.x(), placed.ptTopLeft.y()});
    }

    editor::ByteWriter out;
    // The level is encoded in memory first. If that fails, ReplaceFile isn't called and a file
    // already at the path is left alone.
    if (!editor::EncodeLevelFile(content, out) || !editor::ReplaceFile(path, out.Data())) {
        m_results.append(QStringLiteral("Error: Couldn't write the level file '%1'!").arg(path));
        return false;
    }
    // True when every picture went in as well as the file being written.
    return result;
}
