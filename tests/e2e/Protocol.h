#pragma once

#include <string>
#include <string_view>
#include <vector>

// The driven game and the test talk in lines: fields separated by tabs, each field escaped so that
// a tab, a line break or a backslash inside a text cannot split it.
//
//   test -> game:  <command>\t<argument>...
//   game -> test:  ok\t<field>...      the answer to one command, in the order they were sent
//                  err\t<reason>       a command that could not be carried out
//                  event\t<kind>\t...  something the game showed on its own (a message box)
namespace e2e {

std::string EscapeField(std::string_view field);
std::string JoinFields(const std::vector<std::string>& fields);
// The inverse of JoinFields; an escape it does not know stands for the character after the
// backslash, and a trailing lone backslash is kept.
std::vector<std::string> SplitFields(std::string_view line);

} // namespace e2e
