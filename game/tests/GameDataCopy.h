#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test {

// The Data files the build generates, copied into `folder` but for the ones named in `leaveOut`.
inline void CopyGameData(const std::string& folder, const std::vector<std::string>& leaveOut = {})
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(TREDLOK_DATA_DIR)) {
        const std::string name = entry.path().filename().string();
        bool skip = false;
        for (const std::string& left : leaveOut)
            skip = skip || left == name;
        if (!skip)
            fs::copy_file(entry.path(), fs::path(folder) / name, fs::copy_options::overwrite_existing);
    }
}

} // namespace test
