#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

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

// One test per element of `cases`, which must live as long as the process (a table at
// namespace scope, defined before the macro).
template <class Cases, class Row>
bool register_each(const RegistrationSite& site, const Cases& cases, void (*body)(const Row&),
                   std::initializer_list<TestOption> options) {
  const auto count = static_cast<std::size_t>(std::distance(std::begin(cases), std::end(cases)));
  std::size_t index = 0;
  for (const auto& row : cases) {
    const std::string name = std::string(site.name) + "::" + row_name(row, index, count);
    register_test(
        {name, site.file, site.line, site.column},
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

}  // namespace testrun::detail

#define TESTRUN_DETAIL_CAT2(a, b) a##b
#define TESTRUN_DETAIL_CAT(a, b) TESTRUN_DETAIL_CAT2(a, b)
#define TESTRUN_DETAIL_ID(prefix) TESTRUN_DETAIL_CAT(prefix, __COUNTER__)
// The column is the macro's: the compiler gives every token of an expansion that place.
#define TESTRUN_DETAIL_REGISTRATION_SITE(name)                         \
  ::testrun::detail::RegistrationSite {                                \
    name, __FILE__, __LINE__, std::source_location::current().column() \
  }

#define TESTRUN_TEST(...) TESTRUN_DETAIL_TEST(TESTRUN_DETAIL_ID(testrun_test_), __VA_ARGS__)
#define TESTRUN_DETAIL_TEST(id, name, ...)                                          \
  static void id();                                                                 \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =          \
      ::testrun::detail::register_test(TESTRUN_DETAIL_REGISTRATION_SITE(name), &id, \
                                       {__VA_ARGS__});                              \
  static void id()

#define TESTRUN_TEST_F(...) TESTRUN_DETAIL_TEST_F(TESTRUN_DETAIL_ID(testrun_fixture_), __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_F(id, fixture, name, ...)                          \
  namespace {                                                                  \
  struct id : fixture {                                                        \
    void testrun_body();                                                       \
  };                                                                           \
  }                                                                            \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =     \
      ::testrun::detail::register_test(TESTRUN_DETAIL_REGISTRATION_SITE(name), \
                                       +[] {                                   \
                                         id testrun_fixture;                   \
                                         testrun_fixture.testrun_body();       \
                                       },                                      \
                                       {__VA_ARGS__});                         \
  void id::testrun_body()

#define TESTRUN_TEST_EACH(...) \
  TESTRUN_DETAIL_TEST_EACH(TESTRUN_DETAIL_ID(testrun_each_), __VA_ARGS__)
#define TESTRUN_DETAIL_TEST_EACH(id, name, cases, row, ...)                                \
  static void id(const ::testrun::detail::RowOf<decltype(cases)>& row);                    \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =                 \
      ::testrun::detail::register_each(TESTRUN_DETAIL_REGISTRATION_SITE(name), cases, &id, \
                                       {__VA_ARGS__});                                     \
  static void id(const ::testrun::detail::RowOf<decltype(cases)>& row)

#define TESTRUN_BENCH(...) TESTRUN_DETAIL_BENCH(TESTRUN_DETAIL_ID(testrun_bench_), __VA_ARGS__)
#define TESTRUN_DETAIL_BENCH(id, name, bencher, ...)                                 \
  static void id(::testrun::Bencher& bencher);                                       \
  [[maybe_unused]] static const bool TESTRUN_DETAIL_CAT(id, _registered) =           \
      ::testrun::detail::register_bench(TESTRUN_DETAIL_REGISTRATION_SITE(name), &id, \
                                        {__VA_ARGS__});                              \
  static void id(::testrun::Bencher& bencher)
