#include "core/shell/GamePaths.h"

#include "win/Files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string& BaseDirectoryStore()
{
    static std::string directory;
    return directory;
}
} // namespace

void SetBaseDirectory(std::string directory)
{
    BaseDirectoryStore() = std::move(directory);
}
const std::string& BaseDirectory()
{
    return BaseDirectoryStore();
}

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

namespace {

// Asked without opening the file, which for a FIFO would wait for a writer.
bool Exists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals `name` without regard to ASCII case, or "".
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return {};
    while (dirent* entry = readdir(dir.get())) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0)
            return entry->d_name;
    }
    return {};
}

bool ReadFrom(const std::string& path, std::size_t limit, std::uint64_t maxFileBytes,
              std::vector<std::uint8_t>& out)
{
    out.clear();
    std::uint64_t length = 0;
    const int fd = OpenRegularFile(path.c_str(), maxFileBytes, nullptr, &length);
    if (fd < 0)
        return false;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The length is known, so the bytes go straight into one block of that size, with no buffer
    // between and no block grown and copied on the way; a file that grew since is read on in chunks.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, limit)));
    std::size_t got = 0;
    std::uint8_t chunk[65536];
    while (got < limit) {
        const bool inBlock = got < out.size();
        std::uint8_t* to = inBlock ? out.data() + got : chunk;
        const std::size_t want = inBlock ? out.size() - got : std::min(sizeof chunk, limit - got);
        const ssize_t step = ::read(fd, to, want);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            out.resize(got);
            return step == 0;
        }
        if (!inBlock)
            out.insert(out.end(), chunk, chunk + step);
        got += static_cast<std::size_t>(step);
    }
    return true;
}

} // namespace

std::string GameFilePath(std::string_view folder, std::string_view name)
{
    if (!IsPlainFileName(name))
        return {};
    std::string dir = BaseDirectory() + std::string(folder) + "/";
    std::string path = dir + std::string(name);
    if (path.size() + 1 > kMaxGamePath)
        return {};
    if (Exists(path))
        return path;
    std::string found = FindNoCase(dir, std::string(name));
    return found.empty() ? path : dir + found;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t maxFileBytes)
{
    return ReadFrom(path, static_cast<std::size_t>(-1), maxFileBytes, out);
}

bool ReadFilePrefix(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out,
                    std::uint64_t maxFileBytes)
{
    return ReadFrom(path, limit, maxFileBytes, out);
}
