/*
 * Finds the compiled file of a named terminal by walking an ordered list of directories built from
 * the settings. Each existing directory is tried with two subdirectories derived from the name's
 * first character, and the first path that exists wins. Unsuitable names are refused before any
 * path is built, and file system errors count as "not there", so the search moves on.
 */
#include "runner/terminal/terminfo_search.hpp"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace testrun {
namespace {

constexpr std::string_view DEFAULT_DIRECTORY = "/usr/share/terminfo";

}  // namespace

std::vector<std::filesystem::path> description_search_directories(
    const SettingsSnapshot& settings) {
  std::vector<std::filesystem::path> directories;
  if (settings.terminfo)
    directories.emplace_back(*settings.terminfo);
  if (settings.terminfo_dirs) {
    std::string_view rest = *settings.terminfo_dirs;
    // Handles the part after the last colon too, so "/a:" gives "/a" and then the default
    // directory, and an empty value gives the default alone.
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view element = rest.substr(0, colon);
      directories.emplace_back(element.empty() ? DEFAULT_DIRECTORY : element);
      if (colon == std::string_view::npos)
        break;
      rest.remove_prefix(colon + 1);
    }
    return directories;
  }
  if (settings.home) {
    directories.push_back(std::filesystem::path(*settings.home) / ".terminfo");
  }
  for (const std::string_view fixed :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
    directories.emplace_back(fixed);
  }
  return directories;
}

namespace {

struct FirstCharacter {
  std::uint32_t code_point;
  std::size_t length;  // in bytes
};

// The name's first character; a byte that starts no valid UTF-8 sequence stands for itself.
FirstCharacter first_character(std::string_view name) {
  // Needs a non-empty name, which the caller has checked.
  const auto lead = static_cast<unsigned char>(name[0]);
  const FirstCharacter single{lead, 1};
  std::size_t length = 1;
  std::uint32_t code = lead;
  // The lead byte sets the length and supplies the top bits; each later byte adds six. The bytes
  // 0xC3 0xA9 give 3, then 3 * 64 + 0x29 = 0xE9.
  if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    code = lead & 0x07U;
  }
  if (name.size() < length)
    return single;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if ((byte & 0xC0U) != 0x80U)
      return single;
    code = code << 6 | (byte & 0x3FU);
  }
  return {code, length};
}

// Writes no leading zeros: 'x' (0x78) gives "78", and 0 gives "0".
std::string lower_hex(std::uint32_t value) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

bool path_exists(const std::filesystem::path& path) {
  // This overload reports a failure through the error code instead of throwing, and returns false.
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

bool directory_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

std::optional<std::filesystem::path> find_description_file(std::string_view name,
                                                           const SettingsSnapshot& settings) {
  // The explicit length 3 keeps the NUL in the set; without it the view would stop before that
  // character.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  const FirstCharacter first = first_character(name);
  const std::string letter_directory(name.substr(0, first.length));
  const std::string hex_directory = lower_hex(first.code_point);
  for (const auto& directory : description_search_directories(settings)) {
    if (!directory_exists(directory))
      continue;
    // For "xterm" this tries "x/xterm" and then "78/xterm" before moving to the next directory.
    for (const auto& subdirectory : {letter_directory, hex_directory}) {
      auto candidate = directory / subdirectory / std::string(name);
      if (path_exists(candidate))
        return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace testrun
