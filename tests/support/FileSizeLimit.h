#pragma once

#include <cstdint>
#include <functional>

namespace tredlok::test {

// Runs `work` in a child process whose files cannot grow beyond `limitBytes` (RLIMIT_FSIZE, with
// SIGXFSZ ignored so that a refused write fails as on a full disk instead of killing the child).
// Nothing needs mounting; what the child wrote stays on disk for the caller to check. Returns the
// child's result, 0 to 99, or -1 when the child did not end with one.
int RunUnderFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work);

} // namespace tredlok::test
