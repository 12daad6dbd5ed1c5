// Text forms of amounts and dates, and the readers of typed numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "utils/format.h"

namespace tavik {
namespace {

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
  EXPECT_EQ(plain_text(Value(2026LL)), "2026");
  EXPECT_EQ(plain_text(Value(std::string("abc"))), "abc");
  EXPECT_EQ(plain_text(Value()), "");
}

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
  EXPECT_TRUE(std::regex_match(fecha_hoy(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
  EXPECT_TRUE(std::regex_match(fecha_hora(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
}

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
