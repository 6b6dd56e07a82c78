/*
 * Runs work in a forked child under a resource limit, so that the limit ends with the child and
 * the test process keeps its own. Each public function gives RunInChild a step that sets the limit
 * inside the child before the work starts. The exit status carries the result back, and 100 is
 * kept to mean that there is none.
 */
#include "ChildLimits.h"

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tredlok::test {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr int kNoResult = 100;

// Forks; the child calls `limit` (false when the limit cannot be set) and then `work`.
int RunInChild(const std::function<bool()>& limit, const std::function<int()>& work)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (!limit())
            _exit(kNoResult);
        const int result = work();
        // _exit skips atexit handlers inherited from the parent, such as RemoveConfigDir. A result
        // of 7 passes as 7, while -3 or 250 becomes 100 and reaches the caller as -1.
        _exit(result >= 0 && result < kNoResult ? result : kNoResult);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) >= kNoResult)
        return -1;
    return WEXITSTATUS(status);
}

bool SetLimit(int resource, std::uint64_t bytes)
{
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return setrlimit(resource, &limit) == 0;
}

} // namespace

int RunUnderFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work)
{
    return RunInChild(
        [limitBytes] {
            std::signal(SIGXFSZ, SIG_IGN);
            return SetLimit(RLIMIT_FSIZE, limitBytes);
        },
        work);
}

int RunWithAddressSpaceToSpare(std::uint64_t spareBytes, const std::function<int()>& work)
{
    return RunInChild(
        [spareBytes] {
            if (kAddressSanitizer)
                return true;
            // Measured in the child, whose space is limited: 1000 pages of 4096 bytes count as
            // 4,096,000 held. If the file cannot be read, pages stays 0 and the work does not run.
            std::uint64_t pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const auto held = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
            return pages > 0 && SetLimit(RLIMIT_AS, held + spareBytes);
        },
        work);
}

} // namespace tredlok::test
