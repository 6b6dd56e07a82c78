#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The folder of the running program, ending with '/': Data/ and Levels/ lie in it. Empty when the
// program's path cannot be read.
std::string ProgramDirectory();

// The exact path when it exists; otherwise the one entry of the same folder whose name equals the
// last component without regard to case (the first in name order when several do); otherwise the
// path unchanged, so that opening it fails as a missing file does. Only the last component is
// looked up.
std::filesystem::path FindFileNoCase(const std::filesystem::path& path);

// The program's FileVersion text, without trailing blanks (but never cut to nothing).
std::string FileVersionText();

// Cuts trailing blanks from a version text, keeping at least its first character.
std::string TrimVersionText(std::string_view text);
