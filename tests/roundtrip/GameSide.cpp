/*
 * Loads a level file through the game's world and describes it in the editor's terms. Picture
 * indices from the file go back through the export's maps, and the objects are then sorted as the
 * expected ones are. A second reader takes the header alone and has to agree with the loaded
 * world. SetGameFolder must have run before, since the caller passes a bare file name.
 */
#include "LevelFields.h"
#include "core/level/LevelInfo.h"
#include "core/level/World.h"
#include "core/shell/GamePaths.h"

#include <algorithm>
#include <memory>

namespace roundtrip {

void SetGameFolder(const QString& folder)
{
    // The base directory carries its closing slash: "/tmp/x" becomes "/tmp/x/", and the empty
    // string that ends a test becomes "/".
    SetBaseDirectory(folder.toStdString() + "/");
}

namespace {

// A file index translated back to the document's, -1 when the file has no such picture.
int ToDocument(const std::vector<int>& map, std::uint32_t fileIndex)
{
    // The index is unsigned, so one comparison bounds it. With the map {4, 7}, index 1 gives 7 and
    // index 2 gives -1 instead of a read past the end.
    return fileIndex < map.size() ? map[fileIndex] : -1;
}

} // namespace

// `loaded` must arrive empty, as its vectors are appended to; after a false return it may be
// partly filled.
bool LoadInGame(const std::string& fileName, const ExportMaps& maps, LevelFields& loaded, std::string* why)
{
    auto world = std::make_unique<CWorld>();
    const HRESULT hr = world->LoadLevel(fileName.c_str());
    if (FAILED(hr) || !world->IsLevelLoaded()) {
        *why = "LoadLevel failed: " + std::to_string(hr);
        return false;
    }
    loaded.name = world->GetLevelName();
    loaded.author = world->GetLevelAuthor();
    loaded.otherInfo = world->GetOtherInfo();
    loaded.stamp = world->GetLevelStamp();
    loaded.maxPlayers = world->GetMaxPlayers();
    loaded.mapWidth = world->GetMapWidth();
    loaded.mapHeight = world->GetMapHeight();
    loaded.tileWidth = world->GetTileWidth();
    loaded.tileHeight = world->GetTileHeight();
    // Checked before the cells are read. The level width is in pixels, so 11 tiles of 47 must give
    // 517.
    if (world->GetTilePictureCount() != static_cast<int>(maps.tiles.size()) ||
        world->GetLevelWidth() != loaded.mapWidth * loaded.tileWidth || world->GetFileVersion() != 0x103u) {
        *why = "world sizes disagree";
        return false;
    }
    for (int y = 0; y < loaded.mapHeight; ++y) {
        for (int x = 0; x < loaded.mapWidth; ++x)
            loaded.cells.push_back(ToDocument(maps.tiles, world->GetTile(x, y)));
    }
    // A picture beyond the export's map gets document index -1 here; the count itself is compared
    // through the header below.
    for (int i = 0; i < world->GetObjectPictureCount(); ++i) {
        const WorldObjectPicture& picture = world->GetObjectPicture(i);
        if (!picture.hasSurface) {
            *why = "object picture " + std::to_string(i) + " has no surface";
            return false;
        }
        // Transparency is read back from the blit flags: exactly kBlitKeySrc means transparent,
        // and another value means opaque.
        loaded.objectPictures.push_back({ToDocument(maps.objectPictures, static_cast<std::uint32_t>(i)),
                                         picture.kind, picture.blitFlags == kBlitKeySrc, picture.size.width,
                                         picture.size.height});
    }
    for (int i = 0; i < world->GetObjectCount(); ++i) {
        const WorldObject& object = world->GetObject(i);
        loaded.objects.push_back({ToDocument(maps.objectPictures, object.picture), object.x, object.y});
    }
    // The sort must follow the translation, because the document's picture index is the first key.
    std::sort(loaded.objects.begin(), loaded.objects.end());
    // Zones stay in player order, unsorted, since the position in the list says whose zone it is.
    for (int i = 0; i < loaded.maxPlayers; ++i) {
        const WorldDropZone& zone = world->GetDropZone(i);
        loaded.zones.push_back({zone.x, zone.y, static_cast<int>(zone.direction)});
    }

    // The header alone, as the Create Game and Level Info dialogs read it.
    CLevelInfo info;
    if (!info.ReadLevelHeader(fileName.c_str())) {
        *why = "ReadLevelHeader failed";
        return false;
    }
    // The picture counts are checked against the export's maps, but the object count against the
    // world, as the maps hold no objects.
    const bool agrees = info.GetLevelName() == loaded.name && info.GetAuthor() == loaded.author &&
                        info.GetOtherInfo() == loaded.otherInfo && info.GetMaxPlayers() == 8u &&
                        info.GetVersion() == 0x103u && info.GetTimeStamp() == loaded.stamp &&
                        static_cast<int>(info.GetMapWidth()) == loaded.mapWidth &&
                        static_cast<int>(info.GetMapHeight()) == loaded.mapHeight &&
                        static_cast<int>(info.GetTileWidth()) == loaded.tileWidth &&
                        static_cast<int>(info.GetTileHeight()) == loaded.tileHeight &&
                        info.GetTilePictureCount() == maps.tiles.size() &&
                        info.GetObjectPictureCount() == maps.objectPictures.size() &&
                        static_cast<int>(info.GetObjectCount()) == world->GetObjectCount();
    if (!agrees) {
        *why = "the header disagrees with the loaded level";
        return false;
    }
    return true;
}

} // namespace roundtrip
