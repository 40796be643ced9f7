#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runner/authoring/test_option.hpp"
#include "runner/authoring/test_registry.hpp"
#include "runner/execution/bencher.hpp"

namespace testrun::detail {

template <class Cases>
using RowOf = std::remove_cvref_t<decltype(*std::begin(std::declval<const Cases&>()))>;

// `index` with leading zeros to the width of `count`, so that byte order is row order.
std::string padded_index(std::size_t index, std::size_t count);

template <class Row>
std::string row_name(const Row& row, std::size_t index, std::size_t count) {
  if constexpr (requires { row.name; }) {
    return std::string(row.name);
  } else {
    return padded_index(index, count);
  }
}

// A table without rows registers one failing test under the table's name: otherwise a
// table that came out empty would register nothing, and the suite would pass without
// testing anything.
bool register_empty_table(const RegistrationSite& site);

// One test per element of `cases`, which must live as long as the process (a table at
// namespace scope, defined before the macro).
template <class Cases, class Row>
bool register_each(const RegistrationSite& site, const Cases& cases, void (*body)(const Row&),
                   std::initializer_list<TestOption> options) {
  const auto count = static_cast<std::size_t>(std::distance(std::begin(cases), std::end(cases)));
  if (count == 0)
    return register_empty_table(site);
  std::size_t index = 0;
  for (const auto& row : cases) {
    const std::string name = std::string(site.name) + "::" + row_name(row, index, count);
    register_test(
        {name, site.file, site.line, site.column, site.name.size() + 2},
        [&cases, index, body] {
          auto it = std::begin(cases);
          std::advance(it, static_cast<std::ptrdiff_t>(index));
          body(*it);
        },
        options);
    ++index;
  }
  return true;
}

// The names of TEST_TYPES: `spelled`, the macro's list of types as written, cut at its
// top-level commas; positions when it does not cut into `count` names (a macro among the
// types that expands to several).
std::vector<std::string> type_names(std::string_view spelled, std::size_t count);

// One test per type, named "name::<type as written>", each running Body<T>::run.
template <template <class> class Body, class... Types>
bool register_types(const RegistrationSite& site, std::string_view spelled) {
  void (*const bodies[])() = {&Body<Types>::run...};
  const std::vector<std::string> names = type_names(spelled, sizeof...(Types));
  for (std::size_t i = 0; i < sizeof...(Types); ++i) {
    const std::string name = std::string(site.name) + "::" + names[i];
    register_test({name, site.file, site.line, site.column, site.name.size() + 2}, bodies[i], {});
  }
  return true;
}

}  // namespace testrun::detail

#define TESTRUN_DETAIL_CAT2(a, b) a##b
#define TESTRUN_DETAIL_CAT(a, b) TESTRUN_DETAIL_CAT2(a, b)
#define TESTRUN_DETAIL_ID(prefix) TESTRUN_DETAIL_CAT(prefix, __COUNTER__)
// The compiler gives every token of a macro's expansion the place of the macro's name, so
// the column of the test's name is counted on from there: `before_name` is the macro's
// text up to the name as formatted code writes it ("TEST(", "TEST_F(Fixture, ").
#define TESTRUN_DETAIL_REGISTRATION_SITE(name, before_name)                                      \
  ::testrun::detail::RegistrationSite {                                                          \
    name, __FILE__, __LINE__, std::source_location::current().column() + sizeof(before_name) - 1 \
  }

// Each macro takes the name it was spelled with (the short one or the TESTRUN_ one) first.
#define TESTRUN_TEST(...) TESTRUN_DETAIL_TEST("TESTRUN_TEST", __VA_ARGS__)
#define TESTRUN_DETAIL_TEST(macro, ...) \
  TESTRUN_DETAIL_TEST_AT(TESTRUN_DETAIL_ID(testrun_test_), macro "(", __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_AT(id, before_name, name, ...)                                       \
  static void id();                                                                              \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =                       \
      ::testrun::detail::register_test(TESTRUN_DETAIL_REGISTRATION_SITE(name, before_name), &id, \
                                       {__VA_ARGS__});                                           \
  static void id()

#define TESTRUN_TEST_F(...) TESTRUN_DETAIL_TEST_F("TESTRUN_TEST_F", __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_F(macro, fixture, ...)                                                \
  TESTRUN_DETAIL_TEST_F_AT(TESTRUN_DETAIL_ID(testrun_fixture_), macro "(" #fixture ", ", fixture, \
                           __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_F_AT(id, before_name, fixture, name, ...)                       \
  namespace {                                                                               \
  struct id : fixture {                                                                     \
    void testrun_body();                                                                    \
  };                                                                                        \
  }                                                                                         \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =                  \
      ::testrun::detail::register_test(TESTRUN_DETAIL_REGISTRATION_SITE(name, before_name), \
                                       +[] {                                                \
                                         id testrun_fixture;                                \
                                         testrun_fixture.testrun_body();                    \
                                       },                                                   \
                                       {__VA_ARGS__});                                      \
  void id::testrun_body()

#define TESTRUN_TEST_EACH(...) TESTRUN_DETAIL_TEST_EACH("TESTRUN_TEST_EACH", __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_EACH(macro, ...) \
  TESTRUN_DETAIL_TEST_EACH_AT(TESTRUN_DETAIL_ID(testrun_each_), macro "(", __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_EACH_AT(id, before_name, name, cases, row, ...)                        \
  static void id(const ::testrun::detail::RowOf<decltype(cases)>& row);                            \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =                         \
      ::testrun::detail::register_each(TESTRUN_DETAIL_REGISTRATION_SITE(name, before_name), cases, \
                                       &id, {__VA_ARGS__});                                        \
  static void id(const ::testrun::detail::RowOf<decltype(cases)>& row)

#define TESTRUN_BENCH(...) TESTRUN_DETAIL_BENCH("TESTRUN_BENCH", __VA_ARGS__)
#define TESTRUN_DETAIL_BENCH(macro, ...) \
  TESTRUN_DETAIL_BENCH_AT(TESTRUN_DETAIL_ID(testrun_bench_), macro "(", __VA_ARGS__)
#define TESTRUN_DETAIL_BENCH_AT(id, before_name, name, bencher, ...)                              \
  static void id(::testrun::Bencher& bencher);                                                    \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =                        \
      ::testrun::detail::register_bench(TESTRUN_DETAIL_REGISTRATION_SITE(name, before_name), &id, \
                                        {__VA_ARGS__});                                           \
  static void id(::testrun::Bencher& bencher)

#define TESTRUN_TEST_TYPES(...) TESTRUN_DETAIL_TEST_TYPES("TESTRUN_TEST_TYPES", __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_TYPES(macro, ...) \
  TESTRUN_DETAIL_TEST_TYPES_AT(TESTRUN_DETAIL_ID(testrun_types_), macro "(", __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_TYPES_AT(id, before_name, name, T, ...)           \
  namespace {                                                                 \
  template <class T>                                                          \
  struct id {                                                                 \
    static void run();                                                        \
  };                                                                          \
  }                                                                           \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =    \
      ::testrun::detail::register_types<id, __VA_ARGS__>(                     \
          TESTRUN_DETAIL_REGISTRATION_SITE(name, before_name), #__VA_ARGS__); \
  template <class T>                                                          \
  void id<T>::run()
