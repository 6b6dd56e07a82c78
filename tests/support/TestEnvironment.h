#pragma once

namespace tredlok::test {

// Points the process at a private settings folder, Qt's offscreen platform and OpenAL's null
// output, unless the caller set them, so that tests never touch the user's settings or speakers
// and parallel test processes never share state.
void PrepareProcessEnvironment();

} // namespace tredlok::test
