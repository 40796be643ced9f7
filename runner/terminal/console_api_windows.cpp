/*
 * Answers the questions of ConsoleApi with Win32 calls on the standard output handle. The handle
 * is fetched anew for each call, so a redirected handle is noticed and the one shared object holds
 * no state. A failed query comes back as an empty optional or false, not as an error.
 */
#include <windows.h>

#include "runner/terminal/console_api.hpp"

namespace testrun {
namespace {

class WindowsConsoleApi final : public ConsoleApi {
 public:
  std::optional<std::uint16_t> text_attributes() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle(), &info))
      return std::nullopt;
    return static_cast<std::uint16_t>(info.wAttributes);
  }

  void set_text_attributes(std::uint16_t attributes) override {
    SetConsoleTextAttribute(handle(), attributes);
  }

  bool has_console_mode() override {
    DWORD mode = 0;
    return GetConsoleMode(handle(), &mode) != 0;
  }

  std::optional<std::string> pipe_name() override {
    const HANDLE out = handle();
    if (GetFileType(out) != FILE_TYPE_PIPE)
      return std::nullopt;
    // FILE_NAME_INFO ends in a flexible array of UTF-16 units.
    alignas(FILE_NAME_INFO) char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR)];
    // A name longer than the MAX_PATH units the buffer has room for makes this call fail.
    if (!GetFileInformationByHandleEx(out, FileNameInfo, buffer,
                                      static_cast<DWORD>(sizeof buffer))) {
      return std::nullopt;
    }
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
    // The length is in bytes and the name need not end in a null, so 40 bytes are passed on as 20
    // units.
    const int units = static_cast<int>(info->FileNameLength / sizeof(WCHAR));
    // WideCharToMultiByte fails on an explicit length of 0, so an empty name is answered here.
    if (units == 0)
      return std::string();
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, info->FileName, units, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
      return std::nullopt;
    std::string name(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, info->FileName, units, name.data(), size, nullptr, nullptr);
    return name;
  }

 private:
  static HANDLE handle() { return GetStdHandle(STD_OUTPUT_HANDLE); }
};

}  // namespace

ConsoleApi& windows_console_api() {
  static WindowsConsoleApi api;
  return api;
}

}  // namespace testrun
