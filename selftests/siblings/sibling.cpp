// Misbehaving stand-ins for the sibling program and fixture programs for running it. One
// source, built once per mode; SIBLING_MODE names the behaviour.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

#ifndef SIBLING_MODE
#error "SIBLING_MODE must name the behaviour"
#endif

namespace {

constexpr std::string_view MODE = SIBLING_MODE;
constexpr std::string_view ENVELOPE =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zor-live-auto-pick>pick</zor-live-auto-pick>"}})";

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0)
      std::_Exit(99);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void out(std::string_view bytes) {
  write_all(STDOUT_FILENO, bytes);
}
void err(std::string_view bytes) {
  write_all(STDERR_FILENO, bytes);
}

std::string read_stdin() {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
    all.append(buffer, static_cast<std::size_t>(n));
  }
  return all;
}

// The byte at position i of the 64 MiB floods; a pattern that a lost or repeated chunk
// breaks.
char flood_byte(std::size_t i) {
  return static_cast<char>('a' + (i % 251) % 26);
}

int flood() {
  constexpr std::size_t TOTAL = 64u << 20;
  constexpr std::size_t CHUNK = 1u << 16;
  std::string chunk(CHUNK, '\0');
  // Alternating chunks: a reader that drains one stream before the other stalls both.
  for (std::size_t offset = 0; offset < TOTAL; offset += CHUNK) {
    for (std::size_t i = 0; i < CHUNK; ++i)
      chunk[i] = flood_byte(offset + i);
    out(chunk);
    err(chunk);
  }
  return 0;
}

// Arguments, one per line, then the environment, one entry per line, sorted by nothing.
int print_args_env(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    out("arg=");
    out(argv[i]);
    out("\n");
  }
  for (char** e = environ; *e != nullptr; ++e) {
    out("env=");
    out(*e);
    out("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (MODE == "exit_two") {
    read_stdin();
    out(ENVELOPE);
    out("\n");
    err("hook failed late\n");
    return 2;
  }
  if (MODE == "spaced_envelope") {
    out(R"({"hookSpecificOutput":{"hookEventName": "SessionStart","additionalContext":"<zor-live-auto-pick></zor-live-auto-pick>"}})");
    out("\n");
    return 0;
  }
  if (MODE == "split_lines") {
    out("{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\",\n");
    out("\"additionalContext\":\"<zor-live-auto-pick></zor-live-auto-pick>\"}}\n");
    err("split\n");
    return 0;
  }
  if (MODE == "bare_tag") {
    out("preamble\r\n");
    out(R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"zor-live-auto-pick"}})");
    out("\r\n");
    return 0;
  }
  if (MODE == "stderr_word") {
    read_stdin();
    err("feature no-auto-picking is on\n");
    return 0;
  }
  if (MODE == "prints_tag") {
    read_stdin();
    out(ENVELOPE);
    out("\n");
    return 0;
  }
  if (MODE == "silent_failure") {
    read_stdin();
    err("could not open the session store\n");
    return 3;
  }
  if (MODE == "echo_stdin") {
    out(read_stdin());
    return 0;
  }
  if (MODE == "flood") {
    read_stdin();
    return flood();
  }
  if (MODE == "exit_at_once") {
    out("bye\n");
    return 4;
  }
  if (MODE == "invalid_utf8") {
    // "a", a truncated 3-byte sequence (one maximal subpart), "b", a lone continuation
    // byte, "c", an overlong lead byte, "é" whole.
    out("a\xE2\x82"
        "b\x80"
        "c\xC0\xAF"
        "\xC3\xA9");
    err("\xFF");
    return 0;
  }
  if (MODE == "killed") {
    out("partial\n");
    ::raise(SIGKILL);
    return 0;
  }
  if (MODE == "print_args_env")
    return print_args_env(argc, argv);
  if (MODE == "never_exits") {
    for (;;)
      ::pause();
  }
  return 98;
}
