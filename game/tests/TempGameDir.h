/*
 * Gives a test its own program folder on disk: the constructor creates it and points the game's
 * base directory there, and the destructor resets the base directory and deletes the folder. The
 * base directory is shared by the whole process, so two of these must not be alive at once.
 */
#pragma once

#include "core/shell/GamePaths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test {

// A private program folder with Data/ and Levels/, made the game's base directory while it lives.
class CTempGameDir
{
  public:
    CTempGameDir()
    {
        // mkdtemp replaces the six X characters in place, hence the writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "tredlok-game-XXXXXX").string();
        m_root = mkdtemp(pattern.data()) ? pattern : std::string();
        std::filesystem::create_directories(m_root + "/Data");
        std::filesystem::create_directories(m_root + "/Levels");
        SetBaseDirectory(m_root + "/");
    }
    ~CTempGameDir()
    {
        SetBaseDirectory({});
        // With an error code remove_all reports a failure there and does not throw out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    CTempGameDir(const CTempGameDir&) = delete;
    CTempGameDir& operator=(const CTempGameDir&) = delete;

    const std::string& Root() const { return m_root; }
    void Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const
    {
        std::ofstream(m_root + "/" + relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::string m_root;
};

} // namespace test
