/*
 * Cuts the wrapper setting into argument pieces, one for each stretch between spaces.
 */
#include "tests/target_runner.hpp"

namespace testrun {

std::optional<std::vector<std::string>> target_runner(const Environment& env) {
  const std::optional<std::string> value = env.get(TARGET_RUNNER_SETTING);
  if (!value)
    return std::nullopt;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = value->find(' ', start);
    // What follows the last space is the final piece: "a  b" gives "a", "" and "b", and an empty
    // value gives one empty piece.
    if (space == std::string::npos) {
      pieces.push_back(value->substr(start));
      return pieces;
    }
    pieces.push_back(value->substr(start, space - start));
    start = space + 1;
  }
}

}  // namespace testrun
