#pragma once

#include <filesystem>
#include <string>

namespace e2e {

// Writes a compiled description of an 8-colour terminal named `name` into `dir` (to be
// given as TERMINFO). Its colour strings are visible text, "<N>" to set colour N and "</>"
// to reset, so that coloured reports read plainly.
void write_fixture_terminal(const std::filesystem::path& dir, const std::string& name);

}  // namespace e2e
