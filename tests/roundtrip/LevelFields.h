#pragma once

// A level described in the editor's terms: pictures by their index in the document, positions as
// the editor shows them. The editor side fills one from the document it exports, the game side
// from the world that loaded the file, translating file indices back through the export's maps;
// the two must be equal. The two sides live in separate files because the programs share no code
// and some of their names coincide.

#include <QString>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

class CTredlokEditorDoc;

namespace roundtrip {

struct ObjectPictureFields
{
    int documentIndex = 0;
    unsigned kind = 0;
    bool transparent = false;
    int width = 0;
    int height = 0;
    auto operator<=>(const ObjectPictureFields&) const = default;
};

struct ObjectFields
{
    int documentPicture = 0;
    int x = 0;
    int y = 0;
    auto operator<=>(const ObjectFields&) const = default;
};

struct ZoneFields
{
    int x = 0;
    int y = 0;
    int direction = 0;
    auto operator<=>(const ZoneFields&) const = default;
};

struct LevelFields
{
    std::string name, author, otherInfo;
    std::uint32_t stamp = 0;
    int maxPlayers = 0;
    int mapWidth = 0, mapHeight = 0, tileWidth = 0, tileHeight = 0;
    std::vector<int> cells;                          // document background picture per cell, row after row
    std::vector<ObjectPictureFields> objectPictures; // in file order
    std::vector<ObjectFields> objects;               // sorted
    std::vector<ZoneFields> zones;
    bool operator==(const LevelFields&) const = default;
};

void PrintTo(const LevelFields& fields, std::ostream* os);

// What the export maps: file index -> document index.
struct ExportMaps
{
    std::vector<int> tiles;
    std::vector<int> objectPictures;
};

// Checks and exports the document to levelPath with the stamp; fills the expectation and the
// maps. False, with the result list in *why, when the export fails.
bool ExportDocument(const CTredlokEditorDoc& doc, const QString& levelPath, std::uint32_t stamp,
                    LevelFields& expected, ExportMaps& maps, QString* why);

// Loads Levels/<fileName> in the game's world (the base directory must be set) and describes it;
// also reads its header alone, which must agree. False with *why when either reader refuses.
bool LoadInGame(const std::string& fileName, const ExportMaps& maps, LevelFields& loaded, std::string* why);

// Points the game at a program folder (ending without '/').
void SetGameFolder(const QString& folder);

} // namespace roundtrip
