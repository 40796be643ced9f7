/*
 * Gathers the context that a failing check adds to its message, and cuts macro argument text into
 * names. A ContextScope links itself into a per-thread list when built and unlinks itself when
 * destroyed, making no text. Only a failure calls context_lines(), which puts the section path
 * first, then runs each linked writer and indents its output. A capture's writer ends in
 * write_captures(), which pairs the names from split_top_level() with the printed values.
 */
#include "runner/authoring/check_context.hpp"

#include <vector>

#include "runner/authoring/sections.hpp"

namespace testrun::detail {
namespace {

thread_local const ContextScope* t_innermost = nullptr;

// Indents every line by itself: "a\nb" is added as "\n  a\n  b". An empty text still adds one
// line.
void append_lines(std::string& out, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    out += "\n  ";
    out += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos)
      return;
    start = end + 1;
  }
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

ContextScope::ContextScope(Writer writer, const void* context)
    : write(writer), data(context), previous(t_innermost) {
  t_innermost = this;
}

// Scopes must end in the reverse order of their making and on the same thread, or the list would
// keep a pointer to a dead scope.
ContextScope::~ContextScope() {
  t_innermost = previous;
}

std::string context_lines() {
  std::string out;
  const std::string path = section_path();
  if (!path.empty())
    out += "\n  in section " + path;
  std::vector<const ContextScope*> scopes;
  for (const ContextScope* scope = t_innermost; scope != nullptr; scope = scope->previous)
    scopes.push_back(scope);
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    std::string text;
    (*it)->write(text, (*it)->data);
    append_lines(out, text);
  }
  return out;
}

// The count goes on past `capacity`, though only that many pieces are stored, so a caller can see
// that there were more. An empty text gives one empty piece.
std::size_t split_top_level(std::string_view text, bool angles, std::string_view* pieces,
                            std::size_t capacity) {
  std::size_t count = 0;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  const auto emit = [&](std::size_t end) {
    if (count < capacity)
      pieces[count] = trimmed(text.substr(start, end - start));
    ++count;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{' || (angles && c == '<')) {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || (angles && c == '>')) {
      --depth;
    } else if (c == ',' && depth == 0) {
      emit(i);
      start = i + 1;
    }
  }
  emit(text.size());
  return count;
}

void write_captures(std::string& out, std::string_view names, const std::string* values,
                    std::size_t count) {
  std::vector<std::string_view> pieces(count);
  // A name list that does not split into one name per value (a macro that expands to
  // several) is shown whole, once, before the values.
  const bool one_each = split_top_level(names, false, pieces.data(), count) == count;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      out += '\n';
    out += one_each ? pieces[i] : names;
    out += " := ";
    out += values[i];
  }
}

}  // namespace testrun::detail
