#pragma once

#include <cstdint>
#include <functional>

namespace tredlok::test {

// Both run `work` in a child process under a limit and return its result, 0 to 99, or -1 when the
// child did not end with one. What the child wrote stays on disk for the caller to check.

// The child's files cannot grow beyond `limitBytes` (RLIMIT_FSIZE, with SIGXFSZ ignored so that a
// refused write fails as on a full disk instead of killing the child). Nothing needs mounting.
int RunUnderFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work);

// The child may map at most `spareBytes` beyond what it holds already (RLIMIT_AS), so work that
// reads a giant file whole fails there instead of swallowing the machine. Under the address
// sanitizer, whose shadow memory needs the address space, no limit is set.
int RunWithAddressSpaceToSpare(std::uint64_t spareBytes, const std::function<int()>& work);

} // namespace tredlok::test
