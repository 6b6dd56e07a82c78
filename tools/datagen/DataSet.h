#pragma once

#include "Encode.h"
#include "Image.h"

#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

struct DataFile
{
    std::string name; // as the game opens it: Tank0.dat to Tank7.dat, Missiles.dat, ...
    Bytes bytes;
};

// Every file of the game's Data folder, in the same bytes on every run and machine.
std::vector<DataFile> GenerateDataFiles();

// Writes the files into dir (made when missing); each file is written beside its final name and
// renamed over it, so a reader never sees half a file. Throws std::runtime_error on failure.
void WriteDataFiles(const std::vector<DataFile>& files, const std::filesystem::path& dir);

// All pictures on one sheet, each on black in a cell of its own, to look at the art.
Image ContactSheet();

// Writes bytes to path through a temporary file and a rename. Throws std::runtime_error on failure.
void WriteFileAtomically(const std::filesystem::path& path, const Bytes& bytes);

} // namespace datagen
