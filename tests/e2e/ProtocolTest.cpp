/*
 * Checks that joined fields split back unchanged, and how splitting treats hand-written lines.
 */
#include "Protocol.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(Protocol, FieldsSurviveTheLine)
{
    // The last case begins with a backslash and a letter t; its backslash is doubled on the line,
    // so it cannot return as a tab.
    const std::vector<std::vector<std::string>> cases = {
        {"ping"},
        {""},
        {"type", "10001", "11002", "Name\twith tab"},
        {"ok", "line one\nline two", "back\\slash", "cr\r"},
        {"ok", "", "", ""},
        {"\\t is not a tab", "\\"},
    };
    for (const auto& fields : cases) {
        const std::string line = JoinFields(fields);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(SplitFields(line), fields) << line;
    }
}

TEST(Protocol, OddEscapesKeepTheirCharacter)
{
    struct Case
    {
        std::string line;
        std::vector<std::string> fields;
    };
    // JoinFields never writes the first two lines, so SplitFields is tested alone.
    const Case cases[] = {
        {"a\\qb", {"aqb"}},
        {"trailing\\", {"trailing\\"}},
        {"a\t\tb", {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitFields(c.line), c.fields) << c.line;
}

} // namespace
} // namespace e2e
