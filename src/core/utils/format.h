#pragma once
// Text forms of numbers and dates, and the readers of numbers typed by the user.
#include <optional>
#include <string>
#include <string_view>

#include "utils/value.h"

namespace tavik {

// The company's habit for figures, one for the whole process: every fmt_*
// formatter writes it and parse_decimal reads it. Set when the books open and
// when the company saves the setting.
enum class FormatoNumeros {
  punto_decimal,  // "1,234.56" (the default)
  coma_decimal,   // "1.234,56"
};
void fijar_formato_numeros(FormatoNumeros f);
FormatoNumeros formato_numeros();
// The sample that names a habit: "1,234.56" or "1.234,56".
const char* muestra_formato(FormatoNumeros f);
// The habit a stored or chosen sample names; nothing for any other text.
std::optional<FormatoNumeros> formato_de_muestra(std::string_view muestra);
// The decimal separator of the current habit: '.' or ','.
char separador_decimal();

// "1,234.56 Bs" (in the comma habit "1.234,56 Bs"); no value gives "0.00 Bs".
std::string fmt_bs(std::optional<double> valor);
// "$1,234.56", "$-5.00"; no value gives "$0.00".
std::string fmt_usd(std::optional<double> valor);
// "1,234.56" with `decimales` decimals; no value gives "0".
std::string fmt_num(std::optional<double> valor, int decimales = 2);
// A figure at the cent, as fmt_bs and fmt_usd show it (the exact binary value
// rounded half to even). For a verdict that must agree with the figures on
// the screen; figures themselves are stored and summed unrounded.
double redondear_centimos(double valor);

// "2026-02-05" (or a timestamp starting so) gives "05/02/2026"; text that is
// not such a date comes back unchanged; empty gives empty.
std::string fmt_fecha(const std::string& fecha_str);
std::string fecha_hoy();   // YYYY-MM-DD, local
// A date typed as YYYY-MM-DD or DD/MM/YYYY (day and month of one or two
// digits, a four-digit year) in the store's form YYYY-MM-DD; nothing when the
// text is not a real calendar day (2026-02-30, 31/04/2026).
std::optional<std::string> parse_fecha(std::string_view text);
// The one calendar check: whether day `dia` of month `mes` (1-12) of year
// `anio` (1 and up, Gregorian leap years) exists.
bool dia_valido(int anio, int mes, int dia);

// A month of the books.
struct AnioMes {
  int anio = 0;
  int mes = 0;
  bool operator==(const AnioMes&) const = default;
};
// Years a period may name: the books of a plant that starts today cover
// neither the 19th century nor the 22nd; "0-1" or "20261-02" are typing errors.
inline constexpr int kAnioMinimo = 1900;
inline constexpr int kAnioMaximo = 2100;
// The one period reader: "YYYY-MM" (a four-digit year from kAnioMinimo to
// kAnioMaximo, a month of one or two digits, 1 to 12), blanks around allowed;
// nothing for any other text ("2026-13", "2026-01-xyz", "2026", "abc").
std::optional<AnioMes> parse_periodo(std::string_view text);
// "2026-02" for a year and a month.
std::string periodo_label(long long anio, long long mes);
std::string fecha_hora();  // YYYY-MM-DD HH:MM:SS, local

// The plain text form: the shortest text that reads back as the same double,
// with at least one decimal (44.0, 2.5), or an exponent below 1e-4 and from
// 1e16 up (1e-05, 1e+16).
std::string plain_text(double valor);
// Text unchanged, whole numbers as digits, null as empty text.
std::string plain_text(const Value& valor);
// A figure as an entry shows it for editing: plain_text with the current
// habit's decimal separator ("44.5" or "44,5"), so it reads back unchanged.
std::string texto_entrada(double valor);
// The same with exactly `decimales` decimals and no grouping ("12,5000").
std::string texto_entrada(double valor, int decimales);

// The largest magnitude a typed decimal may have: a thousand million million
// (1e15). Up to it a double still holds every cent exactly (2^53 is about
// 9e15), and products and sums of such figures (quantity times cost, a million
// movements) stay far inside the finite range, so no typed value can make a
// stock, a total or a balance infinite.
inline constexpr double kMaxDecimal = 1e15;

// Number readers for typed input. Surrounding blanks are allowed.
// A decimal in the current habit. In "1,234.56": optional sign, digits with
// at most one point, optional exponent; a comma or a thousands separator does
// not parse ("3,5" could mean either habit, so it is never guessed). In
// "1.234,56": digits optionally grouped by points in threes, at most one
// decimal comma, optional exponent; a decimal point ("3.5", "1,234.56") does
// not parse. "nan", "inf" and a magnitude above kMaxDecimal never parse.
std::optional<double> parse_decimal(std::string_view text);
// The same in the "1,234.56" habit whatever the company's: for texts the
// program wrote itself.
std::optional<double> parse_decimal_punto(std::string_view text);
// A whole number: optional sign and digits only.
std::optional<long long> parse_entero(std::string_view text);

// The figure a cell shows as the fmt_* formatters write it in the current
// habit ("1,234.56 Bs", "$-5.00", "12.5%", "40.00"); nothing for any other
// text. For ordering a table by a column of figures.
std::optional<double> cifra_mostrada(std::string_view texto);

// Text with leading and trailing blanks removed.
std::string trim(std::string_view text);

}  // namespace tavik
