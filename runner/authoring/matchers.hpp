#pragma once

#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runner/authoring/approx.hpp"
#include "runner/authoring/value_printer.hpp"

// <windows.h> defines `near` (and `far`) as nothing; the matcher of that name must still
// be declared when it came first. A suite that uses the matcher after it says `#undef near`.
#pragma push_macro("near")
#undef near

namespace testrun {

// What CHECK_THAT takes: any value with `bool match(const T&) const` and
// `std::string describe() const`, the description reading after "expected: "
// ("contains \"word\""). A user's own matcher is a small struct with those two.
template <class M, class T>
concept Matcher = requires(const M& matcher, const T& value) {
  { matcher.match(value) } -> std::convertible_to<bool>;
  { matcher.describe() } -> std::convertible_to<std::string>;
};

namespace detail {

// A matcher of some type not yet known: what &&, || and ! combine.
template <class M>
concept Describable = requires(const M& matcher) {
  { matcher.describe() } -> std::convertible_to<std::string>;
};

template <class T>
std::string_view text_of(const T& value) {
  if constexpr (CharPointer<T>)
    return value == nullptr ? std::string_view() : std::string_view(value);
  else
    return std::string_view(value);
}

template <class T>
concept Text = TextLike<T> || CharPointer<T>;

// Out of line, so that suites do not compile them again and again.
bool text_contains(std::string_view text, std::string_view part);
bool text_starts_with(std::string_view text, std::string_view part);
bool text_ends_with(std::string_view text, std::string_view part);
// A description with `inner` put in parentheses when it is a combination.
std::string operand_description(const std::string& inner, bool combined);

template <class M>
concept Combined = requires {
  M::COMBINED;
};

template <class M>
std::string describe_operand(const M& matcher) {
  return operand_description(matcher.describe(), Combined<M>);
}

class CompiledRegex;

}  // namespace detail

// contains(x): `x` is a part of a string, or an element of a range.
template <class X>
class Contains {
 public:
  explicit Contains(X wanted) : wanted_(std::move(wanted)) {}
  template <class T>
  bool match(const T& value) const {
    if constexpr (detail::Text<T> && detail::Text<X>) {
      return detail::text_contains(detail::text_of(value), detail::text_of(wanted_));
    } else {
      for (const auto& element : value) {
        if (element == wanted_)
          return true;
      }
      return false;
    }
  }
  std::string describe() const { return "contains " + print_value(wanted_); }

 private:
  X wanted_;
};

template <class X>
auto contains(X wanted) {
  if constexpr (detail::Text<X>)
    return Contains<std::string>(std::string(detail::text_of(wanted)));
  else
    return Contains<X>(std::move(wanted));
}

class StartsWith {
 public:
  explicit StartsWith(std::string prefix) : prefix_(std::move(prefix)) {}
  template <detail::Text T>
  bool match(const T& value) const {
    return detail::text_starts_with(detail::text_of(value), prefix_);
  }
  std::string describe() const;

 private:
  std::string prefix_;
};

class EndsWith {
 public:
  explicit EndsWith(std::string suffix) : suffix_(std::move(suffix)) {}
  template <detail::Text T>
  bool match(const T& value) const {
    return detail::text_ends_with(detail::text_of(value), suffix_);
  }
  std::string describe() const;

 private:
  std::string suffix_;
};

inline StartsWith starts_with(std::string prefix) {
  return StartsWith(std::move(prefix));
}
inline EndsWith ends_with(std::string suffix) {
  return EndsWith(std::move(suffix));
}

// matches(pattern): the whole string matches the ECMAScript regular expression. A pattern
// that is no regular expression fails every check it is in (negated too): its match
// throws std::invalid_argument, which the check reports.
class Matches {
 public:
  explicit Matches(std::string pattern);
  template <detail::Text T>
  bool match(const T& value) const {
    return match_text(detail::text_of(value));
  }
  bool match_text(std::string_view text) const;
  std::string describe() const;

 private:
  std::string pattern_;
  // Compiled once; <regex> stays out of the suites' translation units.
  std::shared_ptr<const detail::CompiledRegex> regex_;
};

inline Matches matches(std::string pattern) {
  return Matches(std::move(pattern));
}

// is_empty(), has_size(n): of a string or a range (or anything with empty()/size()).
class IsEmpty {
 public:
  template <class T>
  bool match(const T& value) const {
    if constexpr (requires { value.empty(); })
      return value.empty();
    else
      return std::begin(value) == std::end(value);
  }
  std::string describe() const { return "is empty"; }
};

class HasSize {
 public:
  explicit HasSize(std::size_t size) : size_(size) {}
  template <class T>
  bool match(const T& value) const {
    if constexpr (requires { value.size(); })
      return static_cast<std::size_t>(value.size()) == size_;
    else
      return static_cast<std::size_t>(std::distance(std::begin(value), std::end(value))) == size_;
  }
  std::string describe() const { return "has size " + std::to_string(size_); }

 private:
  std::size_t size_;
};

inline IsEmpty is_empty() {
  return {};
}
inline HasSize has_size(std::size_t size) {
  return HasSize(size);
}

// each(m), any(m): every element of a range matches `m` (an empty range does), or one does
// (an empty range does not).
template <class M>
class Each {
 public:
  explicit Each(M inner) : inner_(std::move(inner)) {}
  template <class T>
  bool match(const T& value) const {
    for (const auto& element : value) {
      if (!inner_.match(element))
        return false;
    }
    return true;
  }
  std::string describe() const { return "each element " + detail::describe_operand(inner_); }

 private:
  M inner_;
};

template <class M>
class AnyOf {
 public:
  explicit AnyOf(M inner) : inner_(std::move(inner)) {}
  template <class T>
  bool match(const T& value) const {
    for (const auto& element : value) {
      if (inner_.match(element))
        return true;
    }
    return false;
  }
  std::string describe() const { return "any element " + detail::describe_operand(inner_); }

 private:
  M inner_;
};

template <detail::Describable M>
Each<M> each(M inner) {
  return Each<M>(std::move(inner));
}
template <detail::Describable M>
AnyOf<M> any(M inner) {
  return AnyOf<M>(std::move(inner));
}

// near(x): a number equal to testrun::approx(x), with its tolerances
// (near(0.3).epsilon(0.01)).
class Near {
 public:
  explicit Near(Approx approx) : approx_(approx) {}
  Near epsilon(double relative) const { return Near(approx_.epsilon(relative)); }
  Near margin(double absolute) const { return Near(approx_.margin(absolute)); }
  template <class T>
  requires std::is_arithmetic_v<T>
  bool match(const T& value) const { return approx_ == value; }
  std::string describe() const { return "is near " + print_value(approx_); }

 private:
  Approx approx_;
};

template <class T>
requires std::is_arithmetic_v<T> Near near(T value) {
  return Near(approx(value));
}

// m1 && m2, m1 || m2, !m: both, either, not.
template <class L, class R>
class AllOf {
 public:
  static constexpr bool COMBINED = true;
  AllOf(L left, R right) : left_(std::move(left)), right_(std::move(right)) {}
  template <class T>
  bool match(const T& value) const {
    return left_.match(value) && right_.match(value);
  }
  std::string describe() const {
    return detail::describe_operand(left_) + " and " + detail::describe_operand(right_);
  }

 private:
  L left_;
  R right_;
};

template <class L, class R>
class EitherOf {
 public:
  static constexpr bool COMBINED = true;
  EitherOf(L left, R right) : left_(std::move(left)), right_(std::move(right)) {}
  template <class T>
  bool match(const T& value) const {
    return left_.match(value) || right_.match(value);
  }
  std::string describe() const {
    return detail::describe_operand(left_) + " or " + detail::describe_operand(right_);
  }

 private:
  L left_;
  R right_;
};

template <class M>
class Not {
 public:
  explicit Not(M inner) : inner_(std::move(inner)) {}
  template <class T>
  bool match(const T& value) const {
    return !inner_.match(value);
  }
  std::string describe() const { return "not " + detail::describe_operand(inner_); }

 private:
  M inner_;
};

template <detail::Describable L, detail::Describable R>
AllOf<L, R> operator&&(L left, R right) {
  return {std::move(left), std::move(right)};
}
template <detail::Describable L, detail::Describable R>
EitherOf<L, R> operator||(L left, R right) {
  return {std::move(left), std::move(right)};
}
template <detail::Describable M>
Not<M> operator!(M inner) {
  return Not<M>(std::move(inner));
}

}  // namespace testrun

#pragma pop_macro("near")
