/*
 * Turns a test's descriptor into the class and test name of its XML element by cutting the test
 * name as text. Both public functions choose by kind; the one that keeps cases handles unit tests
 * itself and hands the other kinds to junit_names. Where a name offers no usable cut, it stays
 * whole under a fixed class.
 */
#include "runner/reports/junit_names.hpp"

#include <string_view>
#include <vector>

namespace testrun {
namespace {

// Returns at least one part: text without the separator, even empty text, comes back as a single
// part.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos)
      return parts;
    text.remove_prefix(at + separator.size());
  }
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(SPACE);
  return std::string(text.substr(first, last - first + 1));
}

JunitNames unit_names(const std::string& name) {
  const std::vector<std::string_view> parts = split(name, "::");
  if (parts.size() == 1)
    return {PACKAGE_ROOT_CLASS_NAME, name};
  std::string class_name;
  // Joins all parts but the last again: "a::b::c" gives class "a::b" and test "c".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0)
      class_name += "::";
    class_name += parts[i];
  }
  return {class_name, std::string(parts.back())};
}

JunitNames doc_names(const std::string& name) {
  const std::vector<std::string_view> parts = split(name, " - ");
  if (parts.size() != 2)
    return {"doc", name};
  return {trimmed(parts[0]), trimmed(parts[1])};
}

// Where the last "::" outside brackets begins; npos for none.
std::size_t last_top_level_separator(std::string_view name) {
  std::size_t found = std::string_view::npos;
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Depth never goes below zero, so a stray closing bracket, as in "operator>", does not hide
    // later separators. In "S<a::b>::c" only the pair at 7 counts.
    if (c == '<' || c == '(' || c == '[')
      ++depth;
    else if ((c == '>' || c == ')' || c == ']') && depth > 0)
      --depth;
    else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
      found = i++;
  }
  return found;
}

}  // namespace

JunitNames junit_names_keeping_cases(const TestDescriptor& test) {
  if (test.kind != TestKind::Unit)
    return junit_names(test);
  const std::string& name = test.name;
  // The offset must leave room for the "::" before it, or the subtraction would wrap.
  // "Typed::std::string" with case_at 7 gives "Typed" and "std::string".
  if (test.case_at >= 2 && test.case_at < name.size() &&
      name.compare(test.case_at - 2, 2, "::") == 0)
    return {name.substr(0, test.case_at - 2), name.substr(test.case_at)};
  const std::size_t at = last_top_level_separator(name);
  if (at == std::string_view::npos)
    return {PACKAGE_ROOT_CLASS_NAME, name};
  return {name.substr(0, at), name.substr(at + 2)};
}

JunitNames junit_names(const TestDescriptor& test) {
  switch (test.kind) {
    case TestKind::Unit:
      return unit_names(test.name);
    case TestKind::Integration:
      return {"integration", test.name};
    case TestKind::Doc:
      return doc_names(test.name);
    case TestKind::Unknown:
      break;
  }
  return {"unknown", test.name};
}

}  // namespace testrun
