#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runner/authoring/value_printer.hpp"

namespace testrun::detail {

// What INFO and CAPTURE leave for a failing check to list: a writer kept on the calling
// thread for the life of its scope. Nothing is formatted unless a check fails in scope.
// The scopes nest as the blocks do; the thread holds only a plain pointer to the innermost.
class ContextScope {
 public:
  using Writer = void (*)(std::string& out, const void* data);
  ContextScope(Writer write, const void* data);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

  Writer write;
  const void* data;
  const ContextScope* previous;
};

// A context whose text `write(std::string&)` makes, only when asked.
template <class F>
class LazyContext {
 public:
  explicit LazyContext(F write) : write_(std::move(write)), scope_(&thunk, this) {}

 private:
  static void thunk(std::string& out, const void* self) {
    static_cast<const LazyContext*>(self)->write_(out);
  }
  F write_;
  ContextScope scope_;
};

// The lines a failing check on the calling thread adds to its message: the section path,
// then each INFO and CAPTURE in scope, outermost first; each line starts "\n  ". Empty
// without any.
std::string context_lines();

// INFO's stream: texts join as they are, any other value as a failing check shows it.
class InfoStream {
 public:
  explicit InfoStream(std::string& out) : out_(out) {}
  template <class T>
  InfoStream& operator<<(const T& value) {
    if constexpr (std::is_same_v<T, char>) {
      out_ += value;
    } else if constexpr (TextLike<T>) {
      out_ += std::string_view(value);
    } else if constexpr (CharPointer<T>) {
      out_ += value == nullptr ? "nullptr" : value;
    } else {
      out_ += print_value(value);
    }
    return *this;
  }

 private:
  std::string& out_;
};

// CAPTURE's lines, "name := value" each, from the macro's argument text and the values.
void write_captures(std::string& out, std::string_view names, const std::string* values,
                    std::size_t count);
template <class... T>
void write_captures(std::string& out, std::string_view names, const T&... values) {
  const std::string printed[] = {print_value(values)...};
  write_captures(out, names, printed, sizeof...(T));
}

// `text` cut at its top-level commas (outside brackets, parentheses, braces, angle brackets
// when `angles`, and quotes), each piece without surrounding spaces.
std::size_t split_top_level(std::string_view text, bool angles, std::string_view* pieces,
                            std::size_t capacity);

}  // namespace testrun::detail
