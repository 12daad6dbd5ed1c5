// Text forms of amounts and dates, and the readers of typed numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <tuple>

#include "costing/dominio.h"
#include "utils/format.h"
#include "utils/hoja.h"

namespace tavik {
namespace {

// The cases run in the default point habit. A missing amount shows as zero: with its two decimals
// in fmt_bs and fmt_usd, but as a bare "0" in fmt_num, even when four decimals are asked for.
// Exact ties go to the even digit, so 2.5 gives "2" and 1.5 gives "2" as well.
TEST(Format, NumberForms) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {fmt_bs(1234.56), "1,234.56 Bs"},
      {fmt_bs(-5), "-5.00 Bs"},
      {fmt_bs(0.0), "0.00 Bs"},
      {fmt_bs(std::nullopt), "0.00 Bs"},
      {fmt_bs(1234567.891), "1,234,567.89 Bs"},
      {fmt_bs(-1234567.5), "-1,234,567.50 Bs"},
      {fmt_bs(1.005), "1.00 Bs"},  // the stored double is just below 1.005
      {fmt_usd(1234.56), "$1,234.56"},
      {fmt_usd(-5), "$-5.00"},
      {fmt_usd(std::nullopt), "$0.00"},
      {fmt_num(1234.56), "1,234.56"},
      {fmt_num(0.5, 4), "0.5000"},
      {fmt_num(2.5, 0), "2"},
      {fmt_num(0.5, 0), "0"},
      {fmt_num(1.5, 0), "2"},
      {fmt_num(0.125), "0.12"},  // exact tie goes to the even digit
      {fmt_num(0.0), "0.00"},
      {fmt_num(std::nullopt), "0"},
      {fmt_num(std::nullopt, 4), "0"},
      {fmt_num(100.0, 0), "100"},
      {fmt_num(1000.0, 0), "1,000"},
      {fmt_num(-999.0, 2), "-999.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A double is written with the few digits that identify it, and a whole one keeps its ".0". The
// cases pin where the exponent form begins: 0.0001 is still written out but 1e-05 is not, and
// 9999999999999998.0 is written out while 1e16 is not.
TEST(Format, PlainTextForm) {
  struct Case {
    double v;
    std::string want;
  };
  const Case cases[] = {
      {44.0, "44.0"},   {9.0, "9.0"},     {2.5, "2.5"},       {0.1, "0.1"},
      {1e-05, "1e-05"}, {1e16, "1e+16"},  {0.0001, "0.0001"}, {123456789.0, "123456789.0"},
      {-3.25, "-3.25"}, {0.0, "0.0"},     {1.5e-07, "1.5e-07"}, {9999999999999998.0, "9999999999999998.0"},
      {2.2, "2.2"},     {330.0 / 150.0, "2.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_text(c.v), c.want) << c.v;
  // A whole number held in a Value gets no ".0", unlike a double; text passes through as it is,
  // and an empty Value gives empty text.
  EXPECT_EQ(plain_text(Value(2026LL)), "2026");
  EXPECT_EQ(plain_text(Value(std::string("abc"))), "abc");
  EXPECT_EQ(plain_text(Value()), "");
}

// A readable ISO date turns into day/month/year, padded to two digits and without its time. Text
// that is no calendar day comes back untouched: February 29 is turned around for 2024 but left
// alone for 2025.
TEST(Format, Dates) {
  EXPECT_EQ(fmt_fecha("2026-02-05"), "05/02/2026");
  EXPECT_EQ(fmt_fecha("2026-02-05 14:30:00"), "05/02/2026");
  EXPECT_EQ(fmt_fecha("2026-2-5"), "05/02/2026");
  EXPECT_EQ(fmt_fecha("2024-02-29"), "29/02/2024");
  EXPECT_EQ(fmt_fecha("05/02/2026"), "05/02/2026");
  EXPECT_EQ(fmt_fecha("2026-02-30"), "2026-02-30");
  EXPECT_EQ(fmt_fecha("2025-02-29"), "2025-02-29");
  EXPECT_EQ(fmt_fecha("2026-13-01"), "2026-13-01");
  EXPECT_EQ(fmt_fecha("hoy"), "hoy");
  EXPECT_EQ(fmt_fecha(""), "");
  // The clock decides these values, so only their shape can be checked.
  EXPECT_TRUE(std::regex_match(fecha_hoy(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
  EXPECT_TRUE(std::regex_match(fecha_hora(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
}

// Two layouts are read, year first with hyphens and day first with slashes; swapping the
// separators is refused. The year needs four digits and cannot be 0000. The leap rule covers
// centuries: 2000 has a February 29, 1900 has none.
TEST(Format, TypedDateReader) {
  const struct {
    const char* text;
    std::optional<std::string> iso;
  } cases[] = {
      {"2026-02-05", "2026-02-05"}, {" 2026-2-5 ", "2026-02-05"}, {"15/02/2026", "2026-02-15"},
      {"5/2/2026", "2026-02-05"},   {"29/02/2024", "2024-02-29"}, {"2000-02-29", "2000-02-29"},
      {"29/02/2025", std::nullopt}, {"1900-02-29", std::nullopt}, {"2026-02-30", std::nullopt},
      {"31/04/2026", std::nullopt}, {"2026-13-01", std::nullopt}, {"00/01/2026", std::nullopt},
      {"15-02-2026", std::nullopt}, {"2026/02/15", std::nullopt}, {"26-02-15", std::nullopt},
      {"2026-02-05x", std::nullopt}, {"2026-02", std::nullopt},   {"", std::nullopt},
      {"0000-01-01", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_fecha(c.text), c.iso) << c.text;
}

// The whole text must be a number, so "12,5" is refused and not read as 12. The magnitude may
// reach 1e15 but not pass it: 1000000000000000.5 is already too much. Spaces are accepted around
// the number, not inside it.
TEST(Format, DecimalReader) {
  struct Case {
    std::string text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"2.5", 2.5},     {" 12.75 ", 12.75}, {"-3", -3.0},    {"+4", 4.0},
      {".5", 0.5},      {"5.", 5.0},        {"1e3", 1000.0}, {"2.5E-2", 0.025},
      {"0", 0.0},       {"12,5", std::nullopt}, {"1,234.5", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt},
      {"Infinity", std::nullopt}, {"1e999", std::nullopt}, {"", std::nullopt},
      {"   ", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
      {"1e", std::nullopt}, {".", std::nullopt}, {"--1", std::nullopt}, {"0x10", std::nullopt},
      {"1 000", std::nullopt},    {"1e15", 1e15},       {"-1e15", -1e15},
      {"1000000000000000.5", std::nullopt}, {"1e308", std::nullopt}, {"-2e15", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.want) << "'" << c.text << "'";
}

// Only a sign and digits count as a whole number, so "2.0" and "1e3" are refused although their
// values are whole. Twenty nines do not fit in 64 bits and give nothing instead of a wrapped
// value.
TEST(Format, WholeReader) {
  EXPECT_EQ(parse_entero("2026"), 2026);
  EXPECT_EQ(parse_entero(" -7 "), -7);
  EXPECT_EQ(parse_entero("+3"), 3);
  EXPECT_EQ(parse_entero("2.0"), std::nullopt);
  EXPECT_EQ(parse_entero("1e3"), std::nullopt);
  EXPECT_EQ(parse_entero("12a"), std::nullopt);
  EXPECT_EQ(parse_entero(""), std::nullopt);
  EXPECT_EQ(parse_entero("-"), std::nullopt);
  EXPECT_EQ(parse_entero("99999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

// The habit is one for the whole process: each case sets it and the fixture
// puts the default back, so no other test sees it changed.
class FormatoNumerosTest : public ::testing::Test {
 protected:
  // GoogleTest runs this after a failed assertion too, so a failing case does not leave the comma
  // habit behind.
  void TearDown() override { fijar_formato_numeros(FormatoNumeros::punto_decimal); }
};

constexpr auto kPunto = FormatoNumeros::punto_decimal;
constexpr auto kComa = FormatoNumeros::coma_decimal;
// The refusals are compared whole. Their first word is the field name that the test passes as
// Campo.
const std::string kNoPunto = "Monto invalido: use numeros con punto decimal.";
const std::string kNoComa = "Monto invalido: use numeros con coma decimal, como 1.234,56.";

// What a typed text becomes in each habit: its value, or the refusal that
// names the habit. Never a different number: a text of the other habit is
// refused, not read with the separators swapped.
TEST_F(FormatoNumerosTest, EntryReadsInTheHabitAndRefusesTheOther) {
  struct Caso {
    const char* texto;
    std::optional<double> punto, coma;  // nothing: refused
  };
  // "1.500" is valid in both habits with different values: 1.5 with the point, 1500 with the
  // comma. In the comma habit dots must mark groups of three after a first group of one to three
  // digits, so "12.34.567", "1234.567,8" and ".500,5" are refused. The point habit takes no
  // thousands separator when typing, not even in "1,234.56".
  const Caso casos[] = {
      {"1234.56", 1234.56, std::nullopt},
      {"1,234.56", std::nullopt, std::nullopt},
      {"1.234,56", std::nullopt, 1234.56},
      {"1234,56", std::nullopt, 1234.56},
      {"3.5", 3.5, std::nullopt},
      {"3,5", std::nullopt, 3.5},
      {"1.500", 1.5, 1500},
      {"1.234.567,8", std::nullopt, 1234567.8},
      {"-1.234,5", std::nullopt, -1234.5},
      {"+2,5", std::nullopt, 2.5},
      {"1234", 1234, 1234},
      {"  7 ", 7, 7},
      {"2,5e3", std::nullopt, 2500},
      {"2.5e3", 2500, std::nullopt},
      {"12.34.567", std::nullopt, std::nullopt},
      {"1234.567,8", std::nullopt, std::nullopt},
      {".500,5", std::nullopt, std::nullopt},
      {"1.5.3", std::nullopt, std::nullopt},
      {"1,5,3", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"1e16", std::nullopt, std::nullopt},
      {"1.000.000.000.000.001", std::nullopt, std::nullopt},
  };
  for (const Caso& c : casos) {
    // Each text is read twice, once per habit, with the value or the refusal that belongs to that
    // habit.
    for (const auto& [habito, esperado, mensaje] :
         {std::tuple{kPunto, c.punto, kNoPunto}, std::tuple{kComa, c.coma, kNoComa}}) {
      fijar_formato_numeros(habito);
      const std::string donde = std::string(c.texto) + " en " + muestra_formato(habito);
      if (esperado) {
        // Signo::cualquiera lets negative amounts through, which "-1.234,5" needs.
        EXPECT_DOUBLE_EQ(leer_decimal(c.texto, Campo{"Monto"}, std::nullopt, Signo::cualquiera), *esperado)
            << donde;
      } else {
        // The message is part of what is tested, so the exception is caught and its text compared.
        // The failure line is reached only when the text was accepted.
        try {
          leer_decimal(c.texto, Campo{"Monto"}, std::nullopt, Signo::cualquiera);
          ADD_FAILURE() << donde << " fue aceptado";
        } catch (const EntradaInvalida& e) {
          EXPECT_EQ(e.what(), mensaje) << donde;
        }
      }
    }
  }
}

TEST_F(FormatoNumerosTest, FiguresShowInTheHabit) {
  struct Caso {
    // A function and not a finished string: the text must be made after the habit is set, whereas
    // a string built along with the table would keep the habit in force at that moment.
    std::function<std::string()> texto;
    const char* punto;
    const char* coma;
  };
  // The fmt_ functions group thousands, and the CSV text does not: -1234.5 becomes "-1234,50".
  // Rounding comes before grouping, so 999.5 without decimals becomes 1000 and gains a separator.
  const Caso casos[] = {
      {[] { return fmt_bs(1234.56); }, "1,234.56 Bs", "1.234,56 Bs"},
      {[] { return fmt_bs(std::nullopt); }, "0.00 Bs", "0,00 Bs"},
      {[] { return fmt_usd(-5); }, "$-5.00", "$-5,00"},
      {[] { return fmt_num(1234567.891, 4); }, "1,234,567.8910", "1.234.567,8910"},
      {[] { return fmt_num(999.5, 0); }, "1,000", "1.000"},
      {[] { return fmt_num(12.5, 1); }, "12.5", "12,5"},
      {[] { return texto_entrada(44.0); }, "44.0", "44,0"},
      {[] { return texto_entrada(12.5, 4); }, "12.5000", "12,5000"},
      {[] { return texto_csv(Celda::de_numero(-1234.5, 2)); }, "-1234.50", "-1234,50"},
  };
  for (const Caso& c : casos) {
    fijar_formato_numeros(kPunto);
    EXPECT_EQ(c.texto(), c.punto);
    fijar_formato_numeros(kComa);
    EXPECT_EQ(c.texto(), c.coma);
  }
  // In the comma habit what a page shows is read back as the same figure.
  fijar_formato_numeros(kComa);
  // The shown text carries two decimals, so it reads back as the amount rounded to centimos; the
  // entry text must give back the very same double.
  for (double v : {0.0, 0.5, 1234.56, -98765432.1, 1e12}) {
    EXPECT_EQ(parse_decimal(fmt_num(v, 2)), std::optional<double>(redondear_centimos(v))) << v;
    EXPECT_EQ(parse_decimal(texto_entrada(v)), std::optional<double>(v)) << v;
  }
}

// A table orders a column of figures by value: the cell texts read back.
TEST_F(FormatoNumerosTest, ShownFiguresReadBackForOrdering) {
  // Unlike the reader of typed amounts, this one accepts thousands separators in the point habit
  // and ignores the currency or percent sign. Texts that merely contain digits, such as "V-14.567"
  // or a date, must give nothing, or they would be ordered as amounts.
  struct Caso {
    FormatoNumeros habito;
    const char* texto;
    std::optional<double> valor;
  };
  const Caso casos[] = {
      {kPunto, "1,234.56 Bs", 1234.56}, {kPunto, "$-5.00", -5},       {kPunto, "12.5%", 12.5},
      {kPunto, "48,732,195.00", 48732195}, {kPunto, "7", 7},          {kComa, "1.234,56 Bs", 1234.56},
      {kComa, "$-5,00", -5},              {kComa, "48.732.195,00", 48732195},
      {kPunto, "V-14.567", std::nullopt}, {kPunto, "05/02/2026", std::nullopt},
      {kPunto, "2026-02", std::nullopt},  {kPunto, "", std::nullopt}, {kPunto, "Bs", std::nullopt},
  };
  for (const Caso& c : casos) {
    fijar_formato_numeros(c.habito);
    EXPECT_EQ(cifra_mostrada(c.texto), c.valor) << c.texto;
  }
}

// A habit is recognised by its sample text, with spaces around it ignored. "1234,56" is a valid
// amount in the comma habit but not its sample, so it names none.
TEST_F(FormatoNumerosTest, HabitNamedBySample) {
  EXPECT_EQ(formato_de_muestra("1,234.56"), kPunto);
  EXPECT_EQ(formato_de_muestra(" 1.234,56 "), kComa);
  EXPECT_EQ(formato_de_muestra("1234,56"), std::nullopt);
  EXPECT_EQ(formato_de_muestra(""), std::nullopt);
}

}  // namespace
}  // namespace tavik
