/*
 * Turns the terminal settings into a parsed description by finding the file, reading it whole and
 * parsing its bytes. The first step to fail supplies the error text, unless the settings select
 * the built-in description instead.
 */
#include "runner/terminal/terminfo_load.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "runner/core/io_error.hpp"
#include "runner/terminal/msys_description.hpp"
#include "runner/terminal/terminfo_parse.hpp"
#include "runner/terminal/terminfo_search.hpp"

namespace testrun {
namespace {

// Lets unique_ptr close the file on each way out of read_file; it is not called for a null
// pointer.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

Expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return Unexpected(error ? render_os_error(error.value()) : std::string("not a regular file"));
  }
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  if (!file)
    return Unexpected(render_os_error(errno));
  // Descriptions are a few KiB: read in small pieces rather than zero-filling a buffer of
  // the largest accepted size, which would cost every run start-up time.
  std::string bytes;
  char piece[4096];
  while (true) {
    const std::size_t count = std::fread(piece, 1, sizeof piece, file.get());
    bytes.append(piece, count);
    // Tested after each piece, so at most one piece beyond the limit is held in memory.
    if (bytes.size() > MAX_DESCRIPTION_FILE_BYTES)
      return Unexpected("terminfo file too large");
    // A short read means either the end of the file or an error, which ferror tells apart below.
    if (count < sizeof piece)
      break;
  }
  if (std::ferror(file.get()))
    return Unexpected(render_os_error(errno));
  return bytes;
}

Expected<TerminalDescription, std::string> load_from_file(std::string_view name,
                                                          const SettingsSnapshot& settings) {
  const auto path = find_description_file(name, settings);
  if (!path)
    return Unexpected("terminfo file not found");
  auto bytes = read_file(*path);
  if (!bytes)
    return Unexpected(bytes.error());
  return parse_description(bytes.value());
}

}  // namespace

Expected<TerminalDescription, std::string> load_description_from_settings(
    const SettingsSnapshot& settings) {
  // Comes before the fallback, so an unset TERM fails even when MSYSCON is "mintty.exe".
  if (!settings.term)
    return Unexpected("TERM is not set");
  auto loaded = load_from_file(*settings.term, settings);
  if (!loaded && settings.msyscon == "mintty.exe")
    return msys_description();
  return loaded;
}

}  // namespace testrun
