/*
 * Makes FIFOs and sparse files for tests, and runs work on a thread of its own to see whether it
 * gets stuck on a FIFO.
 */
#include "SpecialFiles.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tredlok::test {

bool MakeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool MakeSparseFile(const std::string& path, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return ok;
}

bool FinishesWithoutWaiting(const std::string& fifo, const std::function<void()>& work)
{
    // An exception from the work is kept in the future and counts as having ended.
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool inTime = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!inTime) {
        // A writer that comes and goes ends the reader's wait with an end of file.
        for (int attempt = 0;
             attempt < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready;
             ++attempt) {
            // Without a reader this open fails at once instead of blocking, and the loop tries
            // again, up to 100 times 50 ms.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    runner.join();
    return inTime;
}

} // namespace tredlok::test
