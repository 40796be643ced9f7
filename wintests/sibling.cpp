// Misbehaving stand-ins for the sibling program on Windows, where a program ends only
// with an exit code: one source, built once per mode; SIBLING_MODE names the behaviour.
#include <windows.h>

#include <string>
#include <string_view>

#ifndef SIBLING_MODE
#error "SIBLING_MODE must name the behaviour"
#endif

namespace {

constexpr std::string_view MODE = SIBLING_MODE;
constexpr std::string_view ENVELOPE =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zor-live-auto-pick>pick</zor-live-auto-pick>"}})";

void write_all(DWORD which, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      ExitProcess(99);
    bytes.remove_prefix(written);
  }
}

void out(std::string_view bytes) {
  write_all(STD_OUTPUT_HANDLE, bytes);
}
void err(std::string_view bytes) {
  write_all(STD_ERROR_HANDLE, bytes);
}

std::string read_stdin() {
  std::string all;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0)
    all.append(buffer, n);
  return all;
}

}  // namespace

int main() {
  if (MODE == "exit_two") {
    read_stdin();
    out(ENVELOPE);
    out("\n");
    err("hook failed late\n");
    return 2;
  }
  if (MODE == "access_violation") {
    // The status a crashing program ends with: above the largest signed 32-bit number.
    read_stdin();
    out(ENVELOPE);
    out("\n");
    ExitProcess(0xC0000005);
  }
  if (MODE == "exit_at_once") {
    out("bye\n");
    return 4;
  }
  if (MODE == "invalid_utf8") {
    out("a\xE2\x82"
        "b\x80"
        "c\xC0\xAF"
        "\xC3\xA9");
    err("\xFF");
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
    out("\r\n");
    return 0;
  }
  if (MODE == "flood") {
    // More than any pipe holds, on both streams in turns: a suite that drained one stream
    // before the other would stall with the program. Then the envelope, so that the check
    // that expects it passes.
    read_stdin();
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i) {
      out(chunk);
      err(chunk);
    }
    out("\n");
    out(ENVELOPE);
    out("\n");
    return 0;
  }
  return 98;
}
