/*
 * Turns colour requests into the escape sequences held by a terminal description. A request picks
 * a capability by name, which is expanded with its parameters, stripped of delays and written to
 * the same output as the text, so colours and words keep their order. The colour count is fixed at
 * construction and decides which colours are refused.
 */
#include "runner/terminal/description_terminal.hpp"

#include <array>
#include <utility>

#include "runner/core/io_error.hpp"
#include "runner/terminal/terminfo_delays.hpp"
#include "runner/terminal/terminfo_expand.hpp"

namespace testrun {
namespace {

std::uint32_t colour_count_of(const TerminalDescription& description) {
  if (!description.strings.contains("setaf") || !description.strings.contains("setab"))
    return 0;
  const auto colors = description.numbers.find("colors");
  return colors == description.numbers.end() ? 0 : colors->second;
}

}  // namespace

// The initialisers follow declaration order: output_ is read after the sink has moved in, and the
// count comes from description_, since the parameter is already moved from.
DescriptionTerminal::DescriptionTerminal(TerminalDescription description,
                                         std::unique_ptr<ByteSink> output)
    : owned_output_(std::move(output)),
      output_(owned_output_.get()),
      description_(std::move(description)),
      colour_count_(colour_count_of(description_)) {}

DescriptionTerminal::DescriptionTerminal(TerminalDescription description, ByteSink& output)
    : output_(&output),
      description_(std::move(description)),
      colour_count_(colour_count_of(description_)) {}

bool DescriptionTerminal::set_foreground(std::uint32_t colour) {
  // A bright colour the terminal lacks is shown in its normal form.
  if (colour >= 8 && colour <= 15 && colour >= colour_count_)
    colour -= 8;
  // With 8 colours, 9 has become 1 and is written; with 16 it stays 9; with 4, 13 has become 5 and
  // is refused.
  if (colour >= colour_count_)
    return false;
  const auto setaf = description_.strings.find("setaf");
  if (setaf == description_.strings.end())
    return false;
  const std::array<std::int32_t, 1> params = {static_cast<std::int32_t>(colour)};
  write_expanded(setaf->second, params);
  return true;
}

bool DescriptionTerminal::reset() {
  // The first capability present wins. The last, op, restores only the default colours and leaves
  // attributes such as bold.
  for (const char* name : {"sgr0", "sgr", "op"}) {
    const auto found = description_.strings.find(name);
    if (found == description_.strings.end())
      continue;
    write_expanded(found->second, {});
    return true;
  }
  return false;
}

void DescriptionTerminal::write_expanded(const std::string& capability,
                                         std::span<const std::int32_t> params) {
  auto expanded = expand_capability(capability, params);
  if (!expanded)
    throw IoError(expanded.error());
  output_->write(strip_delays(expanded.value()));
}

}  // namespace testrun
