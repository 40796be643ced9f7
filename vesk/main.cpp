/*
 * Runs the one subcommand: reads the payload from standard input, takes the context from the
 * environment, and passes on the reply's two texts and its status.
 */
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "vesk/binary_streams.hpp"
#include "vesk/session_start.hpp"

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

vesk::HookContext context_from_environment() {
  vesk::HookContext context;
  context.zor_home = env("ZOR_HOME");
  // Only an unset variable falls back to HOME; an empty one counts as set.
  if (!context.zor_home) {
    if (const auto home = env("HOME"))
      context.zor_home = *home + "/.zor";
  }
  context.handoff_child = env("VESK_HANDOFF_CHILD") == "1";
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "plugin-session-start") != 0) {
    std::cerr << "usage: vesk plugin-session-start < payload.json\n";
    return 2;
  }
  // Has to come before the first read, or the payload's early bytes could already have been
  // translated.
  vesk::use_binary_streams();
  const std::string payload(std::istreambuf_iterator<char>(std::cin), {});
  const vesk::HookReply reply = vesk::session_start(payload, context_from_environment());
  std::cout << reply.stdout_text << std::flush;
  std::cerr << reply.stderr_text << std::flush;
  return reply.status;
}
