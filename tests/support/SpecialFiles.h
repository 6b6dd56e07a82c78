#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tredlok::test {

// Makes a FIFO at `path`; false when it cannot.
bool MakeFifo(const std::string& path);

// Makes a file of `size` bytes that holds no data, only a hole, or extends one with a hole.
bool MakeSparseFile(const std::string& path, std::uint64_t size);

// Runs `work` and tells whether it ended within ten seconds without anybody writing to the FIFO
// at `fifo`. A work that waits on the FIFO is let go (the FIFO gets a writer that closes at once)
// before this returns false, so a failing test never hangs.
bool FinishesWithoutWaiting(const std::string& fifo, const std::function<void()>& work);

} // namespace tredlok::test
