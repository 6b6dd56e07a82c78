/*
 * Builds four complete levels in code and writes each as an editor document and as an exported
 * level. A shelf first writes the pictures to disk; a builder then prepares a new document for
 * each level, registers pictures from the shelf and hands back their list indices, which the build
 * functions use for tiles and objects. Drop zones go in before objects, because the builder checks
 * for conflicts only when it places an object. Picture and layout problems travel as exceptions to
 * the outermost function, while saving and exporting report by return value.
 */
#include "SampleLevels.h"

#include "Pictures.h"
#include "core/LevelExport.h"
#include "core/Placement.h"
#include "core/TredlokEditorDoc.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace levelgen {

namespace {

constexpr int kTile = 32;
constexpr int kTiles = 40;
constexpr int kLevel = kTile * kTiles; // 1280 pixels
constexpr double kPi = 3.14159265358979323846;

// Every picture the samples use, drawn once into the Pictures folder.
class PictureShelf
{
  public:
    // The folder must exist already, since nothing in this class creates it. The constructor
    // throws at the first picture that cannot be written.
    explicit PictureShelf(const QString& folder) : m_folder(folder)
    {
        Add("grass.bmp", GrassTile(kTile));
        Add("sand.bmp", SandTile(kTile));
        Add("stone.bmp", StoneTile(kTile, 92));
        Add("stone-dark.bmp", StoneTile(kTile, 70));
        Add("metal-floor.bmp", MetalTile(kTile));
        Add("brick.bmp", BrickWall(kTile, kTile));
        Add("pillar.bmp", BrickWall(2 * kTile, 2 * kTile));
        Add("bar-long.bmp", MetalBar(128, 16));
        Add("bar-tall.bmp", MetalBar(16, 128));
        Add("bar-short.bmp", MetalBar(64, 16));
        Add("bar-stub.bmp", MetalBar(16, 64));
        Add("rock-large.bmp", Rock(48, 40, 21));
        Add("rock-small.bmp", Rock(30, 26, 22));
        Add("flowers.bmp", Flowers(16, 31));
        Add("crater.bmp", Crater(40));
    }

    const QString& Path(const QString& name) const { return m_files.at(name); }

  private:
    void Add(const QString& name, const QImage& image)
    {
        const QString path = QDir(m_folder).filePath(name);
        if (!SaveBmp(image, path))
            throw std::runtime_error(("cannot write " + path).toStdString());
        m_files[name] = path;
    }

    QString m_folder;
    std::map<QString, QString> m_files;
};

// Fills a document through the same records the editor's dialogs fill, and refuses layouts that
// would not play: objects that overlap or leave the level, drop zones with something solid in
// their area.
class LevelBuilder
{
  public:
    LevelBuilder(CTredlokEditorDoc& doc, const PictureShelf& shelf) : m_doc(doc), m_shelf(shelf)
    {
        doc.OnNewDocument();
        doc.m_nTilesWide = kTiles;
        doc.m_nTilesHigh = kTiles;
        doc.m_nTileWidth = kTile;
        doc.m_nTileHeight = kTile;
        // At 0 the ground comes from the cells that Tiles fills; the bounce level sets 1 and
        // selects a single background instead.
        doc.m_bTileSideBySide = 0;
        doc.m_nRasterWidth = kTile;
        doc.m_nRasterHeight = kTile;
    }

    int Background(const QString& name)
    {
        return Record(name, m_doc.m_backgroundPictures, m_doc.m_nBackgroundPictureCount,
                      [](PictureEntry&) {});
    }

    int Object(const QString& name, std::uint8_t type, bool transparent)
    {
        // The fill runs only when the picture is new to the document. Asking again for the same
        // name with another type returns the first record unchanged.
        return Record(name, m_doc.m_objectPictures, m_doc.m_nObjectPictureCount, [&](PictureEntry& entry) {
            entry.nTypeIndex = TypeIndexFromCode(type);
            entry.bBlackTransparent = transparent ? 1 : 0;
        });
    }

    void Tiles(const std::function<int(int x, int y)>& cell)
    {
        for (int x = 0; x < kTiles; ++x) {
            for (int y = 0; y < kTiles; ++y)
                m_doc.Cell(x, y) = cell(x, y);
        }
    }

    // Places under the editor's rules, except that a picture no tank or missile collides with may
    // lie on a drop zone's square; returns whether it did.
    bool TryPlace(int picture, int x, int y)
    {
        const PlacedObject candidate{QPoint(x, y), picture};
        // The check runs against the zones and objects already in the document, so the order of
        // calls decides which of two conflicting objects stays. A refused candidate leaves the
        // document as it was.
        const ObjectPlacement placement = CheckObjectPlacement(m_doc, candidate);
        const bool decoration = m_doc.m_objectPictures[std::size_t(picture)].m_nType == kObjectNone;
        if (placement != ObjectPlacement::kFits &&
            !(placement == ObjectPlacement::kOverDropZone && decoration))
            return false;
        m_doc.m_placedObjects.push_front(candidate);
        return true;
    }

    void Place(int picture, int x, int y)
    {
        if (!TryPlace(picture, x, y))
            throw std::runtime_error("object does not fit at " + std::to_string(x) + "," + std::to_string(y));
    }

    // A drop zone whose tank looks at the level's centre.
    void Zone(int index, int x, int y)
    {
        // A zone is 52 pixels square, so adding 26 gives its middle. dx and dy run from the
        // level's centre to the zone.
        const double dx = (x + 26) - kLevel / 2.0;
        const double dy = (y + 26) - kLevel / 2.0;
        // 0 points up and the numbers grow clockwise; the tank faces the centre.
        const double turn = std::atan2(-dx, dy) / (2 * kPi);
        // lround gives -16 to 16, and the double remainder brings that into 0 to 31. The zone
        // halfway down the right side has dx = 542 and dy = 0, a turn of -0.25, hence -8 and then
        // 24, which points left.
        const int direction = (static_cast<int>(std::lround(turn * 32)) % 32 + 32) % 32;
        m_doc.m_dropZones[std::size_t(index)].Set(x, y, direction);
    }

    // A ring of walls along the level's edge.
    void Border(int wall)
    {
        for (int i = 0; i < kTiles; ++i) {
            Place(wall, i * kTile, 0);
            Place(wall, i * kTile, kLevel - kTile);
            // The top and bottom rows have already filled the corners; a second wall there would
            // overlap and make Place throw.
            if (i > 0 && i < kTiles - 1) {
                Place(wall, 0, i * kTile);
                Place(wall, kLevel - kTile, i * kTile);
            }
        }
    }

  private:
    template <typename Records>
    int Record(const QString& name, Records& records, int& count,
               const std::function<void(PictureEntry&)>& fill)
    {
        const QString path = m_shelf.Path(name);
        for (int i = 0; i < count; ++i) {
            if (records[std::size_t(i)].m_strPath == path)
                return i;
        }
        PictureEntry entry;
        entry.strTitle = QFileInfo(path).fileName();
        entry.strPath = path;
        entry.nId = static_cast<int>(m_doc.m_pIdCounter->Next());
        fill(entry);
        // The slot after the last record is filled first and counted only once its picture has
        // loaded, so a failure does not leave a broken record within the count.
        records[std::size_t(count)].FromEntry(entry);
        if (!records[std::size_t(count)].IsLoaded())
            throw std::runtime_error(("picture does not load: " + path).toStdString());
        return count++;
    }

    CTredlokEditorDoc& m_doc;
    const PictureShelf& m_shelf;
};

// A tiny deterministic generator for the maze.
class Lcg
{
  public:
    explicit Lcg(std::uint32_t seed) : m_state(seed) {}
    std::uint32_t Next(std::uint32_t bound)
    {
        m_state = m_state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. bound must not be zero.
        return (m_state >> 8) % bound;
    }

  private:
    std::uint32_t m_state;
};

// The eight zones of an open level: corners and the middles of the sides, inside a border wall.
void ZonesAround(LevelBuilder& b)
{
    // The zones lie 40 pixels clear of the border wall: 32 + 40 = 72 on one side and 1280 - 32 -
    // 40 - 52 = 1156 on the other. mid centres the square on 640.
    const int far = kLevel - kTile - 40 - 52;
    const int mid = kLevel / 2 - 26;
    const int zones[8][2] = {{72, 72},   {mid, 72},  {far, 72}, {far, mid},
                             {far, far}, {mid, far}, {72, far}, {72, mid}};
    for (int i = 0; i < 8; ++i)
        b.Zone(i, zones[i][0], zones[i][1]);
}

// Tries `count` spots inside the border wall for a small picture; spots that are taken are left.
void Scatter(LevelBuilder& b, int picture, int count, Lcg& random)
{
    // Positions run from 40 to 1223, so a 16-pixel flower ends at 1239 at the latest, short of the
    // wall at 1248.
    for (int i = 0; i < count; ++i)
        b.TryPlace(picture, 40 + static_cast<int>(random.Next(kLevel - 96)),
                   40 + static_cast<int>(random.Next(kLevel - 96)));
}

void BuildArena(LevelBuilder& b, CTredlokEditorDoc& doc)
{
    doc.m_strLevelName = "Open Arena";
    doc.m_strOtherInfo = "A wide field walled all round, a few rocks to hide behind and a pillar in the "
                         "middle.\r\nGood for two to eight players.";
    const int grass = b.Background("grass.bmp");
    const int sand = b.Background("sand.bmp");
    b.Tiles([&](int x, int y) {
        // Doubling puts the centre between tiles 19 and 20 at exactly 0, so distances count half
        // tiles. The sand disc has a radius of 6 tiles; the ring from 20 to 23 tiles shows only as
        // arcs towards the corners, because the middles of the sides are nearer than that.
        const int dx = x * 2 + 1 - kTiles;
        const int dy = y * 2 + 1 - kTiles;
        const int d2 = dx * dx + dy * dy;
        return (d2 < 12 * 12 || (d2 > 40 * 40 && d2 < 46 * 46)) ? sand : grass;
    });
    const int brick = b.Object("brick.bmp", kObjectStopsAll, false);
    const int pillar = b.Object("pillar.bmp", kObjectStopsAll, false);
    const int rockLarge = b.Object("rock-large.bmp", kObjectStopsTanks, true);
    const int rockSmall = b.Object("rock-small.bmp", kObjectStopsTanks, true);
    const int flowers = b.Object("flowers.bmp", kObjectNone, true);
    const int crater = b.Object("crater.bmp", kObjectNone, true);

    ZonesAround(b);

    b.Border(brick);
    b.Place(pillar, kLevel / 2 - kTile, kLevel / 2 - kTile);
    // Rocks on two rings around the pillar.
    for (int i = 0; i < 8; ++i) {
        // The large rocks start at 22.5 degrees and the small ones a further 22.5 on, so the small
        // rocks stand on the lines from the centre to the zones and the large ones between them.
        // The subtracted 24, 20, 15 and 13 are half the rocks' sizes.
        const double angle = (i + 0.5) * 2 * kPi / 8;
        b.Place(rockLarge, kLevel / 2 - 24 + static_cast<int>(std::lround(200 * std::cos(angle))),
                kLevel / 2 - 20 + static_cast<int>(std::lround(200 * std::sin(angle))));
        b.Place(rockSmall, kLevel / 2 - 15 + static_cast<int>(std::lround(420 * std::cos(angle + kPi / 8))),
                kLevel / 2 - 13 + static_cast<int>(std::lround(420 * std::sin(angle + kPi / 8))));
    }
    Lcg random(7);
    // Loose decoration comes last: a flower lying in the way of a rock or wall would make Place
    // throw.
    Scatter(b, flowers, 60, random);
    for (int i = 0; i < 6; ++i)
        b.TryPlace(crater, 60 + static_cast<int>(random.Next(kLevel - 160)),
                   60 + static_cast<int>(random.Next(kLevel - 160)));
}

void BuildMaze(LevelBuilder& b, CTredlokEditorDoc& doc)
{
    doc.m_strLevelName = "Corridors";
    doc.m_strOtherInfo =
        "A maze of corridors two tiles wide, with a few short cuts.\r\nGood for two to eight "
        "players.";
    const int stone = b.Background("stone.bmp");
    const int dark = b.Background("stone-dark.bmp");
    b.Tiles([&](int x, int y) { return (x / 3 + y / 3) % 2 ? dark : stone; });
    const int brick = b.Object("brick.bmp", kObjectStopsAll, false);
    const int crater = b.Object("crater.bmp", kObjectNone, true);

    // 13 x 13 cells of 2 x 2 tiles between walls one tile thick: walls on every third tile line.
    constexpr int kCells = 13;
    bool open[kCells][kCells][2] = {}; // [x][y][0]: passage to the right, [1]: passage down
    bool seen[kCells][kCells] = {};
    Lcg random(2026);
    std::vector<std::pair<int, int>> stack = {{0, 0}};
    seen[0][0] = true;
    // Depth-first carving: each round opens the wall to one unvisited neighbour of the newest
    // cell, or steps back when there is none. Each cell is entered once, so this stage links all
    // 169 cells without a loop.
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        const int moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        std::vector<int> choices;
        for (int m = 0; m < 4; ++m) {
            const int nx = x + moves[m][0];
            const int ny = y + moves[m][1];
            if (nx >= 0 && ny >= 0 && nx < kCells && ny < kCells && !seen[nx][ny])
                choices.push_back(m);
        }
        if (choices.empty()) {
            stack.pop_back();
            continue;
        }
        const int m = choices[random.Next(static_cast<std::uint32_t>(choices.size()))];
        const int nx = x + moves[m][0];
        const int ny = y + moves[m][1];
        // A passage is kept with the left or upper of its two cells, where wall looks it up.
        // Moving left from (5, 2) to (4, 2) sets open[4][2][0].
        open[std::min(x, nx)][std::min(y, ny)][moves[m][0] != 0 ? 0 : 1] = true;
        seen[nx][ny] = true;
        stack.push_back({nx, ny});
    }
    // Short cuts, so that no one is cornered in a dead end for long.
    for (int i = 0; i < 30; ++i)
        open[random.Next(kCells - 1)][random.Next(kCells - 1)][random.Next(2)] = true;

    // The edge tests come before the lookup in open, so that column 0 does not read cell -1. Tile
    // (3, 4) lies between cells (0, 1) and (1, 1) and is wall unless open[0][1][0] is set.
    auto wall = [&](int tx, int ty) {
        const int cx = tx / 3;
        const int cy = ty / 3;
        if (tx % 3 == 0 && ty % 3 == 0)
            return true; // posts
        if (tx % 3 == 0) // a vertical wall between cell cx - 1 and cx
            return tx == 0 || tx == kTiles - 1 || !open[cx - 1][cy][0];
        if (ty % 3 == 0)
            return ty == 0 || ty == kTiles - 1 || !open[cx][cy - 1][1];
        return false;
    };
    // These are cell numbers, not pixels: cell 6 starts at tile 19, and 19 * 32 + 6 = 614. The 6
    // centres a 52-pixel zone in a 64-pixel cell.
    const int cellPixels[8][2] = {{0, 0}, {6, 0}, {12, 0}, {12, 6}, {12, 12}, {6, 12}, {0, 12}, {0, 6}};
    for (int i = 0; i < 8; ++i)
        b.Zone(i, (3 * cellPixels[i][0] + 1) * kTile + 6, (3 * cellPixels[i][1] + 1) * kTile + 6);
    // The outer wall comes from this loop too, so Border is not called; its bricks would take the
    // same places.
    for (int ty = 0; ty < kTiles; ++ty) {
        for (int tx = 0; tx < kTiles; ++tx) {
            if (wall(tx, ty))
                b.Place(brick, tx * kTile, ty * kTile);
        }
    }
    for (int i = 0; i < 12; ++i)
        b.TryPlace(crater, (3 * static_cast<int>(random.Next(kCells)) + 1) * kTile + 12,
                   (3 * static_cast<int>(random.Next(kCells)) + 1) * kTile + 12);
}

void BuildBounce(LevelBuilder& b, CTredlokEditorDoc& doc)
{
    doc.m_strLevelName = "Bounce Hall";
    doc.m_strOtherInfo =
        "A metal hall of long straight walls that throw missiles back.\r\nTurn bounce on in the "
        "game options. Good for two to eight players.";
    doc.m_bTileSideBySide = 1;
    doc.m_nSelBackground = b.Background("metal-floor.bmp");
    const int brick = b.Object("brick.bmp", kObjectStopsAll, false);
    const int barLong = b.Object("bar-long.bmp", kObjectStopsAll, false);
    const int barTall = b.Object("bar-tall.bmp", kObjectStopsAll, false);
    const int barShort = b.Object("bar-short.bmp", kObjectStopsAll, false);
    const int barStub = b.Object("bar-stub.bmp", kObjectStopsAll, false);
    const int rock = b.Object("rock-small.bmp", kObjectStopsTanks, true);

    ZonesAround(b);
    b.Border(brick);

    // Long walls on both axes, mirrored about the centre, with open corners between them.
    for (int along : {384, 512, 640, 768}) {
        // Four bars of 128 pixels join into one wall from 384 to 896, equally far from both edges.
        // The upright walls span the same range, which leaves the corners open.
        b.Place(barLong, along, 288);
        b.Place(barLong, along, kLevel - 288 - 16);
        b.Place(barTall, 288, along);
        b.Place(barTall, kLevel - 288 - 16, along);
    }
    // A box in the middle with a gap in every side.
    const int c = kLevel / 2;
    for (int x : {c - 128, c + 64}) {
        // The box spans 512 to 768. Its horizontal bars leave a gap from 576 to 704; the upright
        // ones start 16 pixels further in, so they meet the corners without overlapping, and leave
        // a gap of 96.
        b.Place(barShort, x, c - 128);
        b.Place(barShort, x, c + 112);
    }
    for (int y : {c - 112, c + 48}) {
        b.Place(barStub, c - 128, y);
        b.Place(barStub, c + 112, y);
    }
    // Deflectors in the bands between the long walls and the border.
    for (int along : {448, 816}) {
        // The band between the border at 32 and the long wall at 288 has its middle at 160, so a
        // 64-pixel bar starts at 128. 448 and 816 are mirrored once the bar's 16 pixels are
        // counted: 816 + 16 = 1280 - 448.
        b.Place(barShort, 128, along);
        b.Place(barShort, kLevel - 128 - 64, along);
        b.Place(barStub, along, 128);
        b.Place(barStub, along, kLevel - 128 - 64);
    }
    // Rocks that stop tanks but let missiles through, at the diagonals.
    for (int i : {0, 1})
        for (int j : {0, 1})
            b.Place(rock, 200 + i * (kLevel - 430), 200 + j * (kLevel - 426));
}

// The level a new host is offered first: the game's default level name is "Tredlok Level".
void BuildFirstLevel(LevelBuilder& b, CTredlokEditorDoc& doc)
{
    doc.m_strLevelName = "Tredlok Level";
    doc.m_strOtherInfo = "A walled meadow crossed by two sandy roads, with four pillars and a few rocks to "
                         "hide behind.\r\nA first level for two to eight players.";
    const int grass = b.Background("grass.bmp");
    const int sand = b.Background("sand.bmp");
    b.Tiles([&](int x, int y) {
        const bool road = (x >= 19 && x <= 20) || (y >= 19 && y <= 20);
        return road ? sand : grass;
    });
    const int brick = b.Object("brick.bmp", kObjectStopsAll, false);
    const int pillar = b.Object("pillar.bmp", kObjectStopsAll, false);
    const int rock = b.Object("rock-large.bmp", kObjectStopsTanks, true);
    const int flowers = b.Object("flowers.bmp", kObjectNone, true);

    ZonesAround(b);
    b.Border(brick);
    for (int x : {kLevel / 4, kLevel * 3 / 4})
        for (int y : {kLevel / 4, kLevel * 3 / 4})
            b.Place(pillar, x - kTile, y - kTile);
    for (int i = 0; i < 4; ++i) {
        // At 45 degrees and radius 150 the rocks' centres lie 106 pixels from both axes, which
        // keeps them off the roads, whose edges are 32 pixels out.
        const double angle = (i + 0.5) * 2 * kPi / 4;
        b.Place(rock, kLevel / 2 - 24 + static_cast<int>(std::lround(150 * std::cos(angle))),
                kLevel / 2 - 20 + static_cast<int>(std::lround(150 * std::sin(angle))));
    }
    Lcg random(17);
    Scatter(b, flowers, 40, random);
}

bool SaveAndExport(CTredlokEditorDoc& doc, const QString& documentPath, const QString& levelPath,
                   std::uint32_t stamp, QString* error)
{
    doc.m_strAuthor = "Tredlok";
    // The document is saved before the level is checked, so a level that fails the check still
    // leaves its document on disk.
    if (!doc.OnSaveDocument(documentPath)) {
        *error = "cannot save " + documentPath;
        return false;
    }
    CLevelExport exporter(doc);
    // The exporter's clock returns this fixed value, so the time of the build does not enter the
    // level through it.
    exporter.m_clock = [stamp] { return stamp; };
    if (!exporter.CheckLevel() || !exporter.WriteLevelFile(levelPath)) {
        *error = levelPath + ": " + exporter.Results().join(" / ");
        return false;
    }
    return true;
}

} // namespace

QStringList GenerateSamples(const QString& samplesDir, const QString& levelsDir, std::uint32_t stamp,
                            QString* error)
{
    QStringList made;
    const QString pictures = QDir(samplesDir).filePath("Pictures");
    if (!QDir().mkpath(pictures) || !QDir().mkpath(levelsDir)) {
        *error = "cannot make the output folders";
        return made;
    }
    try {
        // One shelf serves all four levels and has to outlive the builders, which keep a reference
        // to it. It is made inside the try because its constructor can throw.
        const PictureShelf shelf(pictures);
        struct Sample
        {
            const char* name;
            void (*build)(LevelBuilder&, CTredlokEditorDoc&);
        };
        for (Sample sample : {Sample{"Arena", BuildArena}, Sample{"Corridors", BuildMaze},
                              Sample{"BounceHall", BuildBounce}, Sample{"Tredlok Level", BuildFirstLevel}}) {
            // A new document for each sample keeps the pictures, zones and objects of one level
            // out of the next. The builder must exist before build runs, because its constructor
            // sets up the document.
            CTredlokEditorDoc doc;
            LevelBuilder builder(doc, shelf);
            sample.build(builder, doc);
            const QString name = QString::fromLatin1(sample.name);
            if (!SaveAndExport(doc, QDir(samplesDir).filePath(name + ".tredlok"),
                               QDir(levelsDir).filePath(name + ".tredloklevel"), stamp, error))
                return made;
            // A name is listed only once both of its files are written. *error stays untouched on
            // success, and main takes an empty text to mean that all went well.
            made.append(name);
        }
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
    }
    return made;
}

} // namespace levelgen
