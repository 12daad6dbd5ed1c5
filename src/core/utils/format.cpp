/*
 * Turns money, numbers, periods and dates into the text the user sees, and reads typed text back
 * into values. One process-wide habit decides whether the decimal mark is a point or a comma; the
 * grouped formatters, the entry texts and parse_decimal consult it on every call, so a change
 * affects only later calls. Typed figures in the comma habit are first rewritten to the point
 * form, then one strict point reader judges both. Readers return nothing for text they refuse,
 * while fmt_fecha hands back unreadable text unchanged.
 */
#include "utils/format.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tavik {
namespace {

// Atomic, so one thread can change the habit while others are formatting.
std::atomic<FormatoNumeros> g_formato{FormatoNumeros::punto_decimal};

// Number form: optional minus, thousands separated by commas, `decimales`
// decimals. to_chars rounds the exact binary value, ties to even, and unlike
// printf it ignores the process locale (a decimal comma would corrupt figures).
std::string number_form(double valor, int decimales) {
  // to_chars takes a negative precision as omitted and would write six decimals.
  if (decimales < 0) decimales = 0;
  if (!std::isfinite(valor)) return plain_text(valor);
  // The largest double has 309 digits before the point, so with sign and point there is room for
  // 201 decimals.
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed, decimales);
  std::string raw(buf, res.ptr);

  std::string sign;
  // The sign comes off before grouping, or -123456 would come out as "-,123,456". A small negative
  // keeps it: -0.001 with two decimals gives "-0.00".
  if (!raw.empty() && raw[0] == '-') {
    sign = "-";
    raw.erase(0, 1);
  }
  // Read once, so the decimal mark and the grouping mark of one figure cannot come from different
  // habits.
  const bool coma = formato_numeros() == FormatoNumeros::coma_decimal;
  auto point = raw.find('.');
  if (coma && point != std::string::npos) raw[point] = ',';
  std::string entero = raw.substr(0, point);
  std::string resto = point == std::string::npos ? std::string() : raw.substr(point);
  std::string grouped;
  int count = 0;
  for (auto it = entero.rbegin(); it != entero.rend(); ++it) {
    // Walking from the right, a separator goes in before the fourth, seventh, ... digit:
    // 1234567.89 gives "1,234,567.89", or "1.234.567,89" in the comma habit.
    if (count > 0 && count % 3 == 0) grouped.insert(grouped.begin(), coma ? '.' : ',');
    grouped.insert(grouped.begin(), *it);
    ++count;
  }
  return sign + grouped + resto;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string local_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &local);
  return buf;
}

// Reads 1 or 2 digits (month, day) as the whole of `s`.
bool read_small(std::string_view s, int& out) {
  // The two-character limit also rules out overflow. Zero passes ("0", "00"), so the caller checks
  // the range.
  if (s.empty() || s.size() > 2) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// A text in the "1.234,56" habit in the "1234.56" form the point reader
// takes; nothing when a point is not a thousands separator in its place.
// What follows the decimal comma passes on unchanged for the point reader to
// judge (an exponent, or junk it refuses).
std::optional<std::string> a_punto(std::string_view text) {
  // "1.234,56" collects "1234", turns the comma into a point and appends "56", giving "1234.56".
  // "1.234" gives "1234", and "1.5" is refused rather than read as 15 or 1.5.
  const std::string s = trim(text);
  std::string out;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
  std::size_t grupo = 0;  // digits since the start or the last point
  bool agrupado = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      out += c;
      ++grupo;
    } else if (c == '.') {
      // The first group holds 1 to 3 digits, every later one exactly 3.
      if (grupo == 0 || grupo > 3 || (agrupado && grupo != 3)) return std::nullopt;
      agrupado = true;
      grupo = 0;
    } else {
      break;
    }
  }
  // The loop checks a group only when the next point arrives, so the last one is checked here:
  // "12.34" ends with two digits and is refused.
  if (agrupado && grupo != 3) return std::nullopt;
  if (i < s.size() && s[i] == ',') {
    out += '.';
    ++i;
  }
  // A point past the whole part belongs to the other habit: "1,234.56" is refused here.
  if (s.find('.', i) != std::string::npos) return std::nullopt;
  out += s.substr(i);
  return out;
}

}  // namespace

void fijar_formato_numeros(FormatoNumeros f) { g_formato.store(f); }
FormatoNumeros formato_numeros() { return g_formato.load(); }

const char* muestra_formato(FormatoNumeros f) {
  return f == FormatoNumeros::coma_decimal ? "1.234,56" : "1,234.56";
}

// Inverse of muestra_formato: only the two exact samples, blanks around them aside, name a habit.
std::optional<FormatoNumeros> formato_de_muestra(std::string_view muestra) {
  const std::string t = trim(muestra);
  if (t == muestra_formato(FormatoNumeros::punto_decimal)) return FormatoNumeros::punto_decimal;
  if (t == muestra_formato(FormatoNumeros::coma_decimal)) return FormatoNumeros::coma_decimal;
  return std::nullopt;
}

char separador_decimal() { return formato_numeros() == FormatoNumeros::coma_decimal ? ',' : '.'; }

std::string texto_entrada(double valor) {
  std::string t = plain_text(valor);
  if (separador_decimal() == ',') {
    if (auto p = t.find('.'); p != std::string::npos) t[p] = ',';
  }
  return t;
}

// Rounds as number_form does but without grouping: 1234.567 with two decimals gives "1234,57" in
// the comma habit.
std::string texto_entrada(double valor, int decimales) {
  if (!std::isfinite(valor)) return plain_text(valor);
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed,
                           decimales < 0 ? 0 : decimales);
  std::string t(buf, res.ptr);
  if (separador_decimal() == ',') {
    if (auto p = t.find('.'); p != std::string::npos) t[p] = ',';
  }
  return t;
}

bool dia_valido(int anio, int mes, int dia) {
  static constexpr int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDias. The year has no upper limit here.
  if (anio < 1 || mes < 1 || mes > 12 || dia < 1) return false;
  const bool bisiesto = (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
  return dia <= kDias[mes - 1] + (mes == 2 && bisiesto ? 1 : 0);
}

std::optional<AnioMes> parse_periodo(std::string_view text) {
  const std::string s = trim(text);
  const auto guion = s.find('-');
  // Also refuses a text without a dash, since npos is not 4.
  if (guion != 4) return std::nullopt;
  int anio = 0, mes = 0;
  for (char c : std::string_view(s).substr(0, 4)) {
    if (c < '0' || c > '9') return std::nullopt;
    anio = anio * 10 + (c - '0');
  }
  // A one-digit month is accepted, so "2026-2" and "2026-02" give the same period. A full date is
  // refused: "02-01" is longer than two characters.
  if (!read_small(std::string_view(s).substr(guion + 1), mes)) return std::nullopt;
  if (anio < kAnioMinimo || anio > kAnioMaximo || mes < 1 || mes > 12) return std::nullopt;
  return AnioMes{anio, mes};
}

std::string periodo_label(long long anio, long long mes) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld", anio, mes);
  return buf;
}

// A missing value shows as zero with two decimals, whereas fmt_num gives a bare "0" for it.
std::string fmt_bs(std::optional<double> valor) {
  return number_form(valor.value_or(0.0), 2) + " Bs";
}

std::string fmt_usd(std::optional<double> valor) {
  return "$" + number_form(valor.value_or(0.0), 2);
}

std::string fmt_num(std::optional<double> valor, int decimales) {
  if (!valor) return "0";
  return number_form(*valor, decimales);
}

// Goes through decimal text so the result rounds exactly as the shown figure does: 2.675 is stored
// slightly below that and gives 2.67, and the exact tie 0.125 gives 0.12.
double redondear_centimos(double valor) {
  if (!std::isfinite(valor)) return valor;
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed, 2);
  double out = 0;
  std::from_chars(buf, res.ptr, out);
  return out;
}

std::string fmt_fecha(const std::string& fecha_str) {
  if (fecha_str.empty()) return "";
  std::string_view head(fecha_str);
  // Drops the time of a timestamp: "2026-02-05 14:30:00" gives "05/02/2026".
  head = head.substr(0, 10);
  auto d1 = head.find('-');
  auto d2 = d1 == std::string_view::npos ? d1 : head.find('-', d1 + 1);
  if (d1 != 4 || d2 == std::string_view::npos) return fecha_str;
  int year = 0;
  for (char c : head.substr(0, 4)) {
    if (c < '0' || c > '9') return fecha_str;
    year = year * 10 + (c - '0');
  }
  int month = 0, day = 0;
  if (!read_small(head.substr(d1 + 1, d2 - d1 - 1), month) ||
      !read_small(head.substr(d2 + 1), day)) {
    return fecha_str;
  }
  if (!dia_valido(year, month, day)) return fecha_str;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year);
  return buf;
}

std::string fecha_hoy() { return local_time("%Y-%m-%d"); }
std::string fecha_hora() { return local_time("%Y-%m-%d %H:%M:%S"); }

std::string plain_text(double valor) {
  if (std::isnan(valor)) return "nan";
  if (std::isinf(valor)) return valor < 0 ? "-inf" : "inf";
  // Shortest round-trip digits, in scientific form: [-]d[.ddd]e±XX
  char buf[64];
  // For 1234.5 this is "1.2345e+03": digits "12345" and exponent 3, so the point goes after four
  // digits.
  auto res = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  auto e = sci.find('e');
  int exponent = std::atoi(sci.c_str() + e + 1);
  // Outside this range the scientific form stands as it is: 1e16 gives "1e+16".
  if (exponent < -4 || exponent >= 16) return sci;

  std::string sign;
  std::string mantissa = sci.substr(0, e);
  if (mantissa[0] == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;

  std::string out;
  if (exponent >= 0) {
    std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      // Whole doubles keep a ".0", so 100 gives "100.0" while an integer Value prints as "100".
      out = digits + std::string(int_len - digits.size(), '0') + ".0";
    } else {
      out = digits.substr(0, int_len) + "." + digits.substr(int_len);
    }
  } else {
    // 0.00012 has exponent -4, so three zeros come before the digits "12".
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return sign + out;
}

std::string plain_text(const Value& valor) {
  if (auto i = std::get_if<long long>(&valor)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&valor)) return plain_text(*d);
  if (auto s = std::get_if<std::string>(&valor)) return *s;
  return "";
}

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::optional<std::string> parse_fecha(std::string_view text) {
  // The views y, m and d point into this string, so it must outlive them.
  const std::string s = trim(text);
  std::string_view y, m, d;
  const auto split3 = [&s](char sep, std::string_view& a, std::string_view& b, std::string_view& c) {
    const auto p1 = s.find(sep);
    if (p1 == std::string::npos) return false;
    const auto p2 = s.find(sep, p1 + 1);
    if (p2 == std::string::npos || s.find(sep, p2 + 1) != std::string::npos) return false;
    const std::string_view v(s);
    a = v.substr(0, p1);
    b = v.substr(p1 + 1, p2 - p1 - 1);
    c = v.substr(p2 + 1);
    return true;
  };
  // Dashes mean year first, slashes day first: "5/2/2026" gives "2026-02-05". Each form needs
  // exactly two separators, and a failed split leaves the views untouched for the second try.
  if (!split3('-', y, m, d) && !split3('/', d, m, y)) return std::nullopt;
  int anio = 0, mes = 0, dia = 0;
  if (y.size() != 4) return std::nullopt;
  for (char c : y) {
    if (c < '0' || c > '9') return std::nullopt;
    anio = anio * 10 + (c - '0');
  }
  if (!read_small(m, mes) || !read_small(d, dia) || !dia_valido(anio, mes, dia)) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", anio, mes, dia);
  return std::string(buf);
}

std::optional<double> parse_decimal(std::string_view text) {
  // The habit changes the meaning of the same text: "1.234" is 1234 with the decimal comma and
  // 1.234 with the point. In the point habit a comma is refused, even as grouping.
  if (formato_numeros() == FormatoNumeros::coma_decimal) {
    const auto punto = a_punto(text);
    if (!punto) return std::nullopt;
    return parse_decimal_punto(*punto);
  }
  return parse_decimal_punto(text);
}

std::optional<double> parse_decimal_punto(std::string_view text) {
  // The grammar is checked by hand first because from_chars alone would accept "inf" and "nan" and
  // stop quietly at trailing junk. ".5" and "5." pass; "." and "5e" do not.
  const std::string s = trim(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  // The text is a valid decimal; from_chars reads it correctly rounded and
  // independent of the locale. Out of range (overflow) does not parse.
  const char* first = s.data();
  // from_chars does not accept a leading plus.
  if (*first == '+') ++first;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
  // The negated comparison would also refuse a NaN.
  if (ec != std::errc() || ptr != s.data() + s.size() || !(std::fabs(value) <= kMaxDecimal)) {
    return std::nullopt;
  }
  return value;
}

// Undoes fmt_bs, fmt_usd and fmt_num under the current habit: "1.234,56 Bs" becomes "1234.56".
// Grouping marks are dropped wherever they stand, without the placement check parse_decimal makes
// in the comma habit.
std::optional<double> cifra_mostrada(std::string_view texto) {
  std::string t = trim(texto);
  auto quitar_fin = [&t](std::string_view fin) {
    if (t.size() >= fin.size() && t.compare(t.size() - fin.size(), fin.size(), fin) == 0) {
      t = trim(t.substr(0, t.size() - fin.size()));
    }
  };
  quitar_fin("Bs");
  quitar_fin("%");
  if (!t.empty() && t[0] == '$') t.erase(0, 1);
  if (t.empty()) return std::nullopt;
  // The grouping separator of the habit goes; the decimal one stays.
  const char grupo = separador_decimal() == ',' ? '.' : ',';
  std::string limpio;
  for (char c : t) {
    if (c == grupo) continue;
    limpio += c == ',' ? '.' : c;
  }
  return parse_decimal_punto(limpio);
}

std::optional<long long> parse_entero(std::string_view text) {
  const std::string s = trim(text);
  if (s.empty()) return std::nullopt;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  if (first == last) return std::nullopt;
  for (const char* p = first; p != last; ++p)
    if (*p < '0' || *p > '9') return std::nullopt;
  // Unsigned, because the lowest long long has a magnitude of 2^63, one more than the highest can
  // hold.
  unsigned long long magnitude = 0;
  auto [ptr, ec] = std::from_chars(first, last, magnitude);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  if (negative) {
    if (magnitude > 9223372036854775808ULL) return std::nullopt;
    // Negating while unsigned wraps instead of overflowing: 5 becomes 2^64 - 5, which converts to
    // -5.
    return static_cast<long long>(0 - magnitude);
  }
  if (magnitude > 9223372036854775807ULL) return std::nullopt;
  return static_cast<long long>(magnitude);
}

}  // namespace tavik
