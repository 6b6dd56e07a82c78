/*
 * Sets the process's environment variables and has its temporary settings folder removed at exit;
 * it must run before anything reads them.
 */
#include "TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tredlok::test {

namespace {
std::string g_configDir;

void RemoveConfigDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_configDir, ignored);
}
} // namespace

void PrepareProcessEnvironment()
{
    // The final 0 keeps a value already set, whereas XDG_CONFIG_HOME below is replaced.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (!std::getenv("TREDLOK_TEST_KEEP_CONFIG")) {
        std::string pattern = "/tmp/tredlok-test-config-XXXXXX";
        if (char* dir = mkdtemp(pattern.data())) {
            g_configDir = dir;
            setenv("XDG_CONFIG_HOME", dir, 1);
            std::atexit(RemoveConfigDir);
        }
    }
}

} // namespace tredlok::test
