/*
 * Turns drawn pictures and synthesised sounds into the game's data files, built in memory first
 * and written afterwards. Pictures are encoded as BMPs and sounds as waves, and each file packs a
 * list of them into one container. Writing replaces one target at a time through a temporary file.
 * The contact sheet draws the same pictures again onto a single image and does not read the files.
 */
#include "DataSet.h"

#include "Art.h"
#include "Sounds.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace datagen {

namespace {

std::vector<Bytes> AsBmps(const std::vector<Image>& images)
{
    std::vector<Bytes> out;
    for (const Image& img : images)
        out.push_back(EncodeBmp(img));
    return out;
}

} // namespace

// Entries go into a container without names, so their order identifies them: in Logos.dat the
// splash logo is entry 0 and the corner logo entry 1.
std::vector<DataFile> GenerateDataFiles()
{
    std::vector<DataFile> files;
    for (int slot = 0; slot < kSlots; ++slot)
        files.push_back({"Tank" + std::to_string(slot) + ".dat", EncodeContainer(AsBmps(DrawTanks(slot)))});
    files.push_back({"Missiles.dat", EncodeContainer(AsBmps(DrawMissiles()))});
    files.push_back({"Masks.dat", EncodeContainer(AsBmps(DrawMasks()))});
    files.push_back({"Animations.dat", EncodeContainer(AsBmps(DrawAnimations()))});
    std::vector<Bytes> waves;
    for (const std::vector<double>& sound : SynthesiseSounds())
        waves.push_back(EncodeWave(sound));
    files.push_back({"Sounds.dat", EncodeContainer(waves)});
    files.push_back({"Logos.dat", EncodeContainer(AsBmps({DrawSplashLogo(), DrawCornerLogo()}))});
    return files;
}

void WriteFileAtomically(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::path temporary = path;
    // Tank0.dat is first written as Tank0.dat.part in the same folder, so the rename need not
    // cross file systems.
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closed before the check, so that an error in the last flush is seen too; a failed open
        // also ends in the throw.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw std::runtime_error("cannot replace " + path.string());
    }
}

void WriteDataFiles(const std::vector<DataFile>& files, const std::filesystem::path& dir)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        throw std::runtime_error("cannot make " + dir.string() + ": " + error.message());
    // An exception midway leaves the earlier files new and the later ones as they were.
    for (const DataFile& file : files)
        WriteFileAtomically(dir / file.name, file.bytes);
}

Image ContactSheet()
{
    constexpr int cell = kTankSize + 4;
    constexpr int columns = kDirections;
    const Rgb background{46, 46, 78};
    std::vector<std::vector<Image>> rows;
    // Each slot's 64 pictures fill two rows, track frame 0 above frame 1, so a column shows one
    // direction.
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::vector<Image> tanks = DrawTanks(slot);
        rows.emplace_back(tanks.begin(), tanks.begin() + kDirections);
        rows.emplace_back(tanks.begin() + kDirections, tanks.end());
    }
    const std::vector<Image> masks = DrawMasks();
    rows.emplace_back(masks.begin(), masks.begin() + kDirections);
    rows.emplace_back(masks.begin() + kDirections, masks.begin() + 2 * kDirections);
    // The 65th mask does not fit the two rows of 32 and starts the last row, followed by 8
    // missiles and 11 animation frames: 20 pictures, within the 32 columns.
    std::vector<Image> last{masks.back()};
    for (const Image& img : DrawMissiles())
        last.push_back(img);
    for (const Image& img : DrawAnimations())
        last.push_back(img);
    rows.push_back(last);

    const Image splash = DrawSplashLogo(), corner = DrawCornerLogo();
    const int logosTop = int(rows.size()) * cell + 4;
    Image sheet(columns * cell, logosTop + splash.Height() + 4);
    sheet.FillRect(0, 0, sheet.Width(), sheet.Height(), background);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size() && c < std::size_t(columns); ++c) {
            const Image& img = rows[r][c];
            const int x = int(c) * cell + 2, y = int(r) * cell + 2;
            // Even a 4 x 4 missile gets a 52 x 52 patch under it, which sets it off from the
            // sheet's background.
            sheet.FillRect(x, y, x + std::max(img.Width(), kTankSize), y + std::max(img.Height(), kTankSize),
                           {});
            sheet.Blit(img, x, y, false);
        }
    sheet.Blit(splash, 2, logosTop, false);
    sheet.Blit(corner, splash.Width() + 8, logosTop, false);
    return sheet;
}

} // namespace datagen
