#pragma once
// One value read from the store: null, whole number, floating number or text.
#include <string>
#include <variant>

namespace tavik {

using Value = std::variant<std::monostate, long long, double, std::string>;

inline bool is_null(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// A value "counts as false" when it is null, a numeric zero or empty text.
inline bool is_falsy(const Value& v) {
  if (is_null(v)) return true;
  if (auto i = std::get_if<long long>(&v)) return *i == 0;
  if (auto d = std::get_if<double>(&v)) return *d == 0.0;
  return std::get<std::string>(v).empty();
}

}  // namespace tavik
