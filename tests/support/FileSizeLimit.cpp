/*
 * Runs work in a forked child with a capped file size, so the limit ends with the child. The exit
 * status carries the result back.
 */
#include "FileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tredlok::test {

namespace {
constexpr int kLimitRefused = 100;
}

int RunUnderFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(kLimitRefused);
        const int result = work();
        // _exit skips atexit handlers inherited from the parent. Results outside 0 to 99 become
        // 100, which the parent reports as -1.
        _exit(result >= 0 && result < kLimitRefused ? result : kLimitRefused);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) >= kLimitRefused)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace tredlok::test
