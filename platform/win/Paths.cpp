/*
 * Finds the running program's folder, looks up files whose names may differ in case, and trims the
 * version text. The file system calls that take an error code report failure through it, and the
 * functions then fall back to an empty folder or the unchanged path.
 */
#include "win/Paths.h"

#include "TredlokVersion.h"

#include <QString>
#include <algorithm>
#include <system_error>
#include <vector>

std::string ProgramDirectory()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    std::string folder = program.parent_path().string();
    // The root folder already ends in a slash and must not get a second one.
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

std::filesystem::path FindFileNoCase(const std::filesystem::path& path)
{
    std::error_code error;
    // An exact match wins before the folder is read, so entries that differ only in case cannot
    // replace it.
    if (path.empty() || std::filesystem::exists(path, error))
        return path;
    const QString wanted = QString::fromStdString(path.filename().string());
    if (wanted.isEmpty())
        return path;
    std::filesystem::path folder = path.parent_path();
    std::filesystem::directory_iterator entries(folder.empty() ? std::filesystem::path(".") : folder, error);
    if (error)
        return path;
    std::vector<std::string> matches;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (QString::fromStdString(name).compare(wanted, Qt::CaseInsensitive) == 0)
            matches.push_back(std::move(name));
    }
    if (matches.empty())
        return path;
    // Directory order is unspecified; sorting makes the pick repeatable, with "A.dat" before
    // "a.dat".
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

std::string TrimVersionText(std::string_view text)
{
    std::size_t length = text.size();
    // Stopping at length 1 turns "1.0  " into "1.0" and a text of blanks into a single blank.
    while (length > 1 && text[length - 1] == ' ')
        --length;
    return std::string(text.substr(0, length));
}

std::string FileVersionText()
{
    return TrimVersionText(TREDLOK_FILE_VERSION);
}
