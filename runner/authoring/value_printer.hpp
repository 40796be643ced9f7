#pragma once

#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace testrun {

// How a failing check shows a value. Specialise it for a type of your own:
//   template <> struct testrun::ValuePrinter<Money> {
//     static std::string print(const Money& m) { return m.text(); }
//   };
// A specialisation wins over every built-in way, also for elements of containers.
template <class T>
struct ValuePrinter;

namespace detail {

// Values nested deeper than this show as "...": a range whose element is itself would
// otherwise be printed until the stack overflows.
inline constexpr int MAX_PRINT_DEPTH = 10;

// Counts the values being printed on this thread, one inside the other.
class PrintDepth {
 public:
  PrintDepth();
  ~PrintDepth();
  PrintDepth(const PrintDepth&) = delete;
  PrintDepth& operator=(const PrintDepth&) = delete;
  bool too_deep() const;
};

std::string print_placeholder(const std::type_info& type);

}  // namespace detail

// The text a failing check shows for `value`. A volatile value is shown through a copy,
// which is all a printer taking a plain reference can read.
template <class T>
std::string print_value(const T& value) {
  using Plain = std::remove_cvref_t<T>;
  const detail::PrintDepth depth;
  if (depth.too_deep())
    return "...";
  if constexpr (!std::is_volatile_v<T>) {
    return ValuePrinter<Plain>::print(value);
  } else if constexpr (std::is_scalar_v<Plain>) {
    const Plain copy = value;
    return ValuePrinter<Plain>::print(copy);
  } else {
    return detail::print_placeholder(typeid(Plain));
  }
}

namespace detail {

// Out of line, so that suites do not compile them again and again.
std::string print_text(std::string_view text);
std::string print_char(char c);
std::string print_signed(long long number);
std::string print_unsigned(unsigned long long number);
std::string print_float(float number);
std::string print_double(double number);
std::string print_long_double(long double number);
std::string print_pointer(const void* pointer);
std::string print_enum(const std::type_info& type, std::string underlying);
// Runs `write` on a string stream: only a type that has operator<< brings the stream in.
std::string print_streamed(void (*write)(std::ostream&, const void*), const void* value);

// A class with an operator<< of its own. Called as a function, so that neither the stream's
// member operators nor conversions to the stream's built-in types count: the answer is
// the same whether or not the translation unit sees a complete std::ostream.
template <class T>
concept Streamable = std::is_class_v<T> && requires(std::ostream& os, const T& value) {
  operator<<(os, value);
};

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view> && !std::is_pointer_v<T>;

template <class T>
concept CharPointer = std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

template <class T>
concept Character =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
concept TupleLike = requires {
  std::tuple_size<T>::value;
}
&&!requires(const T& t) {
  std::begin(t);
};

template <class T>
concept Range = requires(const T& r) {
  std::begin(r);
  std::end(r);
};

template <class T>
concept Map = Range<T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};

template <class Tuple, std::size_t... I>
std::string print_tuple(const Tuple& tuple, std::index_sequence<I...>) {
  std::string out = "(";
  ((out += (I == 0 ? "" : ", "), out += print_value(std::get<I>(tuple))), ...);
  return out + ")";
}

template <class R>
std::string print_range(const R& range) {
  std::string out = "[";
  bool first = true;
  for (const auto& element : range) {
    if (!first)
      out += ", ";
    first = false;
    out += print_value(element);
  }
  return out + "]";
}

template <class M>
std::string print_map(const M& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, mapped] : map) {
    if (!first)
      out += ", ";
    first = false;
    out += print_value(key) + ": " + print_value(mapped);
  }
  return out + "}";
}

template <class T>
std::string print_builtin(const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return "nullptr";
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (Character<T>) {
    return print_char(static_cast<char>(value));
  } else if constexpr (CharPointer<T>) {
    return value == nullptr ? "nullptr" : print_text(value);
  } else if constexpr (TextLike<T>) {
    return print_text(std::string_view(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return print_signed(value);
  } else if constexpr (std::is_integral_v<T>) {
    return print_unsigned(value);
  } else if constexpr (std::is_same_v<T, float>) {
    return print_float(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return print_double(value);
  } else if constexpr (std::is_same_v<T, long double>) {
    return print_long_double(value);
  } else if constexpr (std::is_enum_v<T>) {
    return print_enum(typeid(T), print_value(static_cast<std::underlying_type_t<T>>(value)));
  } else if constexpr (IsOptional<T>::value) {
    return value ? "optional(" + print_value(*value) + ")" : "nullopt";
  } else if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>) {
    if constexpr (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>) {
      return value == nullptr
                 ? "nullptr"
                 : print_pointer(const_cast<const void*>(static_cast<const volatile void*>(value)));
    } else {
      return value == nullptr ? "nullptr" : print_placeholder(typeid(T));
    }
  } else if constexpr (Streamable<T>) {
    return print_streamed([](std::ostream& os, const void* v) { os << *static_cast<const T*>(v); },
                          &value);
  } else if constexpr (TupleLike<T>) {
    return print_tuple(value, std::make_index_sequence<std::tuple_size_v<T>>{});
  } else if constexpr (Map<T>) {
    return print_map(value);
  } else if constexpr (Range<T>) {
    return print_range(value);
  } else {
    return print_placeholder(typeid(T));
  }
}

}  // namespace detail

template <class T>
struct ValuePrinter {
  static std::string print(const T& value) { return detail::print_builtin<T>(value); }
};

}  // namespace testrun
