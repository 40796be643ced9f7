#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace testrun {

// A source file's path relative to the project root, written with the build platform's
// directory separator (a backslash on Windows), as the compiler names the file there.
template <std::size_t N>
class SourcePath {
 public:
  consteval explicit SourcePath(const char (&portable)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      chars_[i] = portable[i] == '/' ? static_cast<char>(std::filesystem::path::preferred_separator)
                                     : portable[i];
    }
  }
  constexpr std::string_view view() const { return {chars_.data(), N - 1}; }
  constexpr const char* c_str() const { return chars_.data(); }

 private:
  std::array<char, N> chars_{};
};

}  // namespace testrun
