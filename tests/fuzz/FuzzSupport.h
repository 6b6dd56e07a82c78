#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tredlok::fuzz {

// A QGuiApplication on the offscreen platform, so that fonts and the SVG renderer behind the
// metafile decoders work as in the programs. Called once from LLVMFuzzerInitialize.
void InitGui();

// A private folder for the run; removed at exit. Ends with '/'.
const std::string& ScratchDirectory();

// Writes the bytes to a file, replacing it.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace tredlok::fuzz
