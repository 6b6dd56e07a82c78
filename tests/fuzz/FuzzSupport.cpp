/*
 * Gives fuzz targets a GUI application without a display, and a scratch folder made on first use
 * and removed at normal exit. Setup failures abort the process.
 */
#include "FuzzSupport.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace tredlok::fuzz {

void InitGui()
{
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Must precede the construction below, which reads it to choose the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

const std::string& ScratchDirectory()
{
    // Kept for the whole process: the exit handler that removes the folder runs after static
    // objects are destroyed.
    static const std::string* dir = [] {
        std::string pattern = "/tmp/tredlok-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        // The slash lets callers append a bare file name.
        auto* made = new std::string(pattern + "/");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory(), ignored);
        });
        return made;
    }();
    return *dir;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    // Empty input skips the write and leaves an empty file.
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

} // namespace tredlok::fuzz
