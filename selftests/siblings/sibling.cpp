// Misbehaving stand-ins for the sibling program and fixture programs for running it, for the
// self-tests and for the Windows end-to-end cases. One source, built once per mode;
// SIBLING_MODE names the behaviour. A few modes are one system's own: ending by a signal
// or waiting for one on POSIX, ending with a crash status on Windows.
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

extern char** environ;
#endif

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#ifndef SIBLING_MODE
#error "SIBLING_MODE must name the behaviour"
#endif

namespace {

constexpr std::string_view MODE = SIBLING_MODE;
constexpr std::string_view ENVELOPE =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zor-live-auto-pick>pick</zor-live-auto-pick>"}})";

#ifdef _WIN32

constexpr bool ON_WINDOWS = true;

// The handles themselves, not the C runtime's descriptors, which would write "\n" as
// "\r\n".
using Stream = DWORD;
constexpr Stream STDOUT = STD_OUTPUT_HANDLE;
constexpr Stream STDERR = STD_ERROR_HANDLE;

void write_all(Stream which, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      ExitProcess(99);
    bytes.remove_prefix(written);
  }
}

std::string read_stdin() {
  std::string all;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0)
    all.append(buffer, n);
  return all;
}

char** environment() {
  return _environ;
}

#else

constexpr bool ON_WINDOWS = false;

using Stream = int;
constexpr Stream STDOUT = STDOUT_FILENO;
constexpr Stream STDERR = STDERR_FILENO;

void write_all(Stream fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0)
      std::_Exit(99);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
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

char** environment() {
  return environ;
}

#endif

void out(std::string_view bytes) {
  write_all(STDOUT, bytes);
}
void err(std::string_view bytes) {
  write_all(STDERR, bytes);
}

// The byte at position i of a flood; a pattern that a lost or repeated chunk breaks.
char flood_byte(std::size_t i) {
  return static_cast<char>('a' + (i % 251) % 26);
}

// The self-tests compare every byte of the flood, 64 MiB on each stream. The Windows cases
// run it through the whole check of a clean startup instead, which passes only on the
// envelope after it; 4 MiB, many pipes' worth, is enough there, and under wine more only
// costs time.
int flood() {
  constexpr std::size_t TOTAL = ON_WINDOWS ? 4u << 20 : 64u << 20;
  constexpr std::size_t CHUNK = 1u << 16;
  std::string chunk(CHUNK, '\0');
  // Alternating chunks: a reader that drains one stream before the other stalls both.
  for (std::size_t offset = 0; offset < TOTAL; offset += CHUNK) {
    for (std::size_t i = 0; i < CHUNK; ++i)
      chunk[i] = flood_byte(offset + i);
    out(chunk);
    err(chunk);
  }
  if constexpr (ON_WINDOWS) {
    out("\n");
    out(ENVELOPE);
    out("\n");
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
  for (char** e = environment(); *e != nullptr; ++e) {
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
    // A Windows program ends its lines with "\r\n"; the checks must find the tag there too.
    out(ON_WINDOWS ? "\r\n" : "\n");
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
  if (MODE == "print_args_env")
    return print_args_env(argc, argv);
#ifdef _WIN32
  if (MODE == "access_violation") {
    // The status a crashing program ends with: above the largest signed 32-bit number.
    read_stdin();
    out(ENVELOPE);
    out("\n");
    ExitProcess(0xC0000005);
  }
#else
  if (MODE == "killed") {
    out("partial\n");
    ::raise(SIGKILL);
    return 0;
  }
  if (MODE == "never_exits") {
    for (;;)
      ::pause();
  }
  if (MODE == "leaves_child") {
    // A background child that keeps both output pipes open long after the program is
    // done; bounded, so that a reader waiting for it still ends some day.
    read_stdin();
    out(ENVELOPE);
    out("\n");
    const pid_t child = ::fork();
    if (child < 0)
      return 97;
    if (child == 0) {
      ::sleep(30);
      std::_Exit(0);
    }
    err("group " + std::to_string(::getpgrp()) + " child " + std::to_string(child) + "\n");
    return 0;
  }
  if (MODE == "kills_keeper") {
    // Kills every process its parent started beside it under the name the frame gives
    // its group keeper, then hangs with a child in its group as above.
    const std::string parent = std::to_string(::getppid());
    int killed = 0;
    if (DIR* proc = ::opendir("/proc")) {
      while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
          continue;
        std::string name;
        std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
        std::string stat;
        std::getline(std::ifstream("/proc/" + pid + "/stat"), stat);
        const std::size_t after_name = stat.rfind(')');
        if (name != "testrun-keeper" || after_name == std::string::npos)
          continue;
        // "pid (name) S ppid ...": the parent is the second field after the name.
        const std::string rest = stat.substr(after_name + 4);
        if (rest.substr(0, rest.find(' ')) == parent && ::kill(std::stoi(pid), SIGKILL) == 0)
          ++killed;
      }
      ::closedir(proc);
    }
    if (killed == 0)
      return 96;
    const pid_t child = ::fork();
    if (child < 0)
      return 97;
    for (;;)
      ::pause();
  }
  if (MODE == "hangs_with_child") {
    // A child in the program's own group, and both wait for good: only a kill of the
    // group ends the child once the program is gone.
    const pid_t child = ::fork();
    if (child < 0)
      return 97;
    for (;;)
      ::pause();
  }
#endif
  return 98;
}
