// Workers, the labor-cost payroll, time tickets and the MOD/MOI summary.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "costing/labor.h"
#include "costing/payroll.h"
#include "ambos_motores.h"
#include "temp_store.h"
#include "utils/format.h"

namespace tavik {
namespace {
using testing::falla_en_el_motor;
using testing::rechazado_por_duplicado;
using testing::rechazar_inserciones;

using namespace std::chrono;

// The last day of the period 2026-02: the day seniority is counted to.
constexpr year_month_day kFinFebrero{year{2026}, February, day{28}};

ParametrosLegales seeded_params() {
  return {{"sso_minimo", 9},
          {"sso_medio", 10},
          {"sso_maximo", 11},
          {"paro_forzoso", 2},
          {"faov", 2},
          {"inces", 2},
          {"cepp", 9},
          {"dias_utilidades_min", 30},
          {"dias_bono_vac_base", 15},
          {"horas_semanales", 44}};
}

// The date `dias` days before `fin`, as YYYY-MM-DD.
std::string dias_antes(year_month_day fin, long long dias) {
  const year_month_day d{sys_days(fin) - std::chrono::days{dias}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

TrabajadorNomina ejemplo(const std::string& riesgo = "minimo",
                         const std::string& fecha = "2025-06-01") {
  TrabajadorNomina t;
  t.nombre = "Ana Perez";
  t.tipo_mo = "MOD";
  t.salario_basico_mensual = 600;
  t.dias_utilidades = 30;
  t.dias_bono_vacacional = 15;
  t.riesgo_ivss = riesgo;
  t.fecha_ingreso = fecha;
  return t;
}

// ---- the pure computation ------------------------------------------------------

// The two worked examples, every amount through the display rounding. The
// first stands as it always was; in the second, three years of service raise
// the vacation bonus from 15 to 18 days, which reaches the bonus aliquot, the
// integral salary and everything charged on it.
TEST(Payroll, WorkedExamplesHoldToTheCent) {
  struct Caso {
    const char* riesgo;
    const char* fecha;  // under a year, and three years before kFinFebrero
    long long anios;
    double dias_bono, dias_vacaciones;
    // salario_normal_diario, alic_utilidades, alic_bono_vac, salario_integral,
    // monthly integral, sso, paro_forzoso, faov, inces, cepp, prov_prestaciones,
    // prov_utilidades, prov_bono_vac, prov_vacaciones, total_beneficios,
    // costo_total_mo, monthly hours
    std::vector<std::string> montos;
    const char* por_hora;
  };
  const Caso casos[] = {
      {"minimo", "2025-06-01", 0, 15, 15,
       {"20.00", "1.67", "0.83", "22.50", "675.00", "54.00", "12.00", "13.50", "12.00", "54.00",
        "112.50", "50.00", "25.00", "25.00", "358.00", "958.00", "190.52"},
       "5.0283"},
      {"maximo", "2023-01-10", 3, 18, 18,
       {"20.00", "1.67", "1.00", "22.67", "680.00", "66.00", "12.00", "13.60", "12.00", "54.00",
        "113.33", "50.00", "30.00", "30.00", "380.93", "980.93", "190.52"},
       "5.1487"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.riesgo);
    const auto c = costo_nomina(ejemplo(k.riesgo, k.fecha), seeded_params(), kFinFebrero);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->anios_servicio, k.anios);
    EXPECT_EQ(c->dias_bono_vac, k.dias_bono);
    EXPECT_EQ(c->dias_vacaciones, k.dias_vacaciones);
    const double montos[] = {c->salario_normal_diario, c->alic_utilidades, c->alic_bono_vac,
                             c->salario_integral,      c->salario_integral_mensual,
                             c->sso_patronal,          c->paro_forzoso,
                             c->faov,                  c->inces,
                             c->cepp,                  c->prov_prestaciones,
                             c->prov_utilidades,       c->prov_bono_vac,
                             c->prov_vacaciones,       c->total_beneficios,
                             c->costo_total_mo,        c->horas_mensuales};
    ASSERT_EQ(std::size(montos), k.montos.size());
    for (std::size_t i = 0; i < k.montos.size(); ++i) {
      EXPECT_EQ(fmt_num(montos[i]), k.montos[i]) << "amount " << i;
    }
    EXPECT_EQ(fmt_num(c->costo_hora, 4), k.por_hora);
    EXPECT_EQ(fmt_bs(c->costo_total_mo), k.montos[15] + " Bs");
    // Through the weekly salary, social security is the salary times the rate
    // up to the last bits.
    EXPECT_NEAR(c->sso_patronal, 600 * c->tasa_sso, 1e-9);
  }
}

// Seniority adds a day of vacation bonus a year up to 30, and vacations run
// 15 plus a day a year up to 30; days agreed above the ceiling stay.
TEST(Payroll, VacationBonusAndVacationsGrowWithSeniorityUpTo30) {
  const struct {
    long long anios;
    long long dias_propios;  // the worker's field; 0 takes the base parameter (15)
    double bono, vacaciones;
  } casos[] = {
      {0, 15, 15, 15},  {1, 15, 16, 16},  {2, 15, 17, 17},  {15, 15, 30, 30},
      {20, 15, 30, 30}, {0, 0, 15, 15},   {2, 0, 17, 17},   {20, 0, 30, 30},
      {2, 20, 22, 17},  {14, 20, 30, 29}, {0, 35, 35, 15},  {20, 35, 35, 30},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(std::to_string(k.anios) + " years, own days " + std::to_string(k.dias_propios));
    TrabajadorNomina t = ejemplo("minimo", dias_antes(kFinFebrero, k.anios * 365));
    t.dias_bono_vacacional = k.dias_propios;
    const auto c = costo_nomina(t, seeded_params(), kFinFebrero);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->anios_servicio, k.anios);
    EXPECT_EQ(c->dias_bono_vac, k.bono);
    EXPECT_EQ(c->dias_vacaciones, k.vacaciones);
    EXPECT_DOUBLE_EQ(c->prov_bono_vac, k.bono / 360 * 600);
    EXPECT_DOUBLE_EQ(c->prov_vacaciones, k.vacaciones / 360 * 600);
    EXPECT_DOUBLE_EQ(c->alic_bono_vac, 20 * k.bono / 360);
  }

  // Two years at 100 Bs a day: 17 days of bonus, 1,700 Bs a year.
  TrabajadorNomina t = ejemplo("minimo", "2024-01-15");
  t.salario_basico_mensual = 3000;
  const auto c = costo_nomina(t, seeded_params(), kFinFebrero);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->anios_servicio, 2);
  EXPECT_EQ(c->dias_bono_vac, 17);
  EXPECT_EQ(fmt_num(c->dias_bono_vac * c->salario_normal_diario), "1,700.00");
  EXPECT_EQ(fmt_num(c->prov_bono_vac * 12), "1,700.00");
}

// The employer's social security is charged on the salary up to tope_sso_sm
// minimum salaries (5 x 130.00 = 650.00 as seeded); the other contributions on
// the whole salary.
TEST(Payroll, SocialSecurityStopsAtTheCap) {
  const auto con = [](std::initializer_list<std::pair<const std::string, double>> cambios) {
    ParametrosLegales p = seeded_params();
    p["tope_sso_sm"] = 5;
    p["salario_minimo"] = 130;
    for (const auto& [k, v] : cambios) p[k] = v;
    return p;
  };
  const struct {
    const char* nombre;
    ParametrosLegales p;
    double salario;
    const char* riesgo;
    const char* base;
    const char* sso;
    const char* paro;
  } casos[] = {
      {"below", con({}), 600, "minimo", "600.00", "54.00", "12.00"},
      {"just below", con({}), 649.99, "minimo", "649.99", "58.50", "13.00"},
      {"at", con({}), 650, "minimo", "650.00", "58.50", "13.00"},
      {"above", con({}), 1000, "minimo", "650.00", "58.50", "20.00"},
      {"far above, maximo", con({}), 5000, "maximo", "650.00", "71.50", "100.00"},
      {"a raised minimum salary", con({{"salario_minimo", 200}}), 1000, "minimo", "1,000.00",
       "90.00", "20.00"},
      {"a lower cap", con({{"tope_sso_sm", 3}}), 1000, "minimo", "390.00", "35.10", "20.00"},
      // A cap of 0 would charge nothing: no cap.
      {"minimum salary 0", con({{"salario_minimo", 0}}), 1000, "minimo", "1,000.00", "90.00",
       "20.00"},
      {"cap 0", con({{"tope_sso_sm", 0}}), 1000, "minimo", "1,000.00", "90.00", "20.00"},
      // Both keys absent: the seeded 5 and 130.00.
      {"keys absent", seeded_params(), 1000, "minimo", "650.00", "58.50", "20.00"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nombre);
    TrabajadorNomina t = ejemplo(k.riesgo);
    t.salario_basico_mensual = k.salario;
    const auto c = costo_nomina(t, k.p, kFinFebrero);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(fmt_num(c->base_sso), k.base);
    EXPECT_EQ(fmt_num(c->sso_patronal), k.sso);
    EXPECT_EQ(fmt_num(c->paro_forzoso), k.paro);
    EXPECT_DOUBLE_EQ(c->inces, k.salario * 0.02);
    EXPECT_DOUBLE_EQ(c->costo_total_mo, k.salario + c->total_beneficios);
    EXPECT_DOUBLE_EQ(c->total_beneficios,
                     c->sso_patronal + c->paro_forzoso + c->faov + c->inces + c->cepp +
                         c->prov_prestaciones + c->prov_utilidades + c->prov_bono_vac +
                         c->prov_vacaciones);
  }
}

TEST(Payroll, ParameterFallbacks) {
  const auto con = [](std::initializer_list<std::pair<const std::string, double>> cambios) {
    ParametrosLegales p = seeded_params();
    for (const auto& [k, v] : cambios) p[k] = v;
    return p;
  };
  struct Caso {
    const char* nombre;
    ParametrosLegales p;
    long long dias_u, dias_bv;  // the worker's fields
    const char* riesgo;
    double tasa_sso, du, dbv;
    const char* costo;
    const char* por_hora;
  };
  const Caso casos[] = {
      // Every key absent: the documented values, which are the seeded ones
      // except sso_medio and sso_maximo.
      {"no parameters", {}, 0, 0, "maximo", 0.09, 30, 15, "958.00", "5.0283"},
      {"whole part of the day parameters",
       con({{"dias_utilidades_min", 30.5}, {"dias_bono_vac_base", 15.9}}), 0, 0, "minimo", 0.09, 30,
       15, "958.00", "5.0283"},
      {"worker days win over the parameters", con({{"dias_utilidades_min", 60}}), 30, 15, "minimo",
       0.09, 30, 15, "958.00", "5.0283"},
      {"unknown risk is 9 %", con({{"sso_minimo", 10}}), 30, 15, "alto", 0.09, 30, 15, "958.00",
       "5.0283"},
      {"empty risk is minimo", con({{"sso_minimo", 10}}), 30, 15, "", 0.10, 30, 15, "964.00",
       "5.0598"},
      {"no weekly hours: no hourly cost", con({{"horas_semanales", 0}}), 30, 15, "minimo", 0.09, 30,
       15, "958.00", "0.0000"},
      {"negative days are used as entered", seeded_params(), -30, 15, "minimo", 0.09, -30, 15,
       "839.33", "4.4055"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nombre);
    TrabajadorNomina t = ejemplo(k.riesgo);
    t.dias_utilidades = k.dias_u;
    t.dias_bono_vacacional = k.dias_bv;
    const auto c = costo_nomina(t, k.p, kFinFebrero);
    ASSERT_TRUE(c.has_value());
    EXPECT_DOUBLE_EQ(c->tasa_sso, k.tasa_sso);
    EXPECT_EQ(c->dias_utilidades, k.du);
    EXPECT_EQ(c->dias_bono_vac, k.dbv);
    EXPECT_EQ(fmt_num(c->costo_total_mo), k.costo);
    EXPECT_EQ(fmt_num(c->costo_hora, 4), k.por_hora);
  }

  for (double sb : {0.0, -600.0}) {
    TrabajadorNomina t = ejemplo();
    t.salario_basico_mensual = sb;
    EXPECT_FALSE(costo_nomina(t, seeded_params(), kFinFebrero).has_value()) << sb;
  }
}

// Whole days over 365, from the first ten characters read as YYYY-MM-DD.
TEST(Payroll, YearsOfService) {
  const struct {
    const char* fecha;
    year_month_day hoy;
    long long anios;
  } casos[] = {
      {"2024-03-01", year{2025} / March / 1, 1},      // exactly 365 days
      {"2024-03-02", year{2025} / March / 1, 0},      // one day less
      {"2023-03-01", year{2024} / February / 29, 1},  // 365 days, short of the calendar year
      {"2015-06-30 08:00:00", year{2025} / June / 30, 10},
      {"2024-3-1", year{2025} / March / 1, 1},
      {"2027-01-01", year{2026} / January / 1, 0},  // hired in the future
      {"", year{2026} / January / 1, 0},
      {"enero 2020", year{2026} / January / 1, 0},
      {"01/03/2020", year{2026} / January / 1, 0},
      {"2020-02-30", year{2026} / January / 1, 0},
  };
  for (const auto& c : casos) EXPECT_EQ(anios_servicio(c.fecha, c.hoy), c.anios) << c.fecha;

  // A period's seniority is counted to its last day.
  const struct {
    AnioMes periodo;
    year_month_day fin;
  } fines[] = {{{2026, 1}, year{2026} / January / 31},
               {{2026, 2}, kFinFebrero},
               {{2024, 2}, year{2024} / February / 29},
               {{2026, 4}, year{2026} / April / 30},
               {{2026, 12}, year{2026} / December / 31}};
  for (const auto& f : fines) EXPECT_EQ(fin_de_periodo(f.periodo), f.fin) << f.periodo.mes;

  // One year of service gives 16 vacation days.
  const auto c = costo_nomina(ejemplo("minimo", "2025-02-15"), seeded_params(), kFinFebrero);
  EXPECT_EQ(c->dias_vacaciones, 16);
  EXPECT_EQ(fmt_num(c->prov_vacaciones), "26.67");
}

TEST(Payroll, FirstCharactersCountCharactersNotBytes) {
  EXPECT_EQ(primeros_caracteres("Maria Jose Nunez Garcia", 20), "Maria Jose Nunez Gar");
  EXPECT_EQ(primeros_caracteres("Ñandú", 3), "Ñan");
  EXPECT_EQ(primeros_caracteres("José Ñúñez Peña López Díaz", 20), "José Ñúñez Peña Lópe");
  EXPECT_EQ(primeros_caracteres("Ana", 20), "Ana");
}

// ---- with a store ----------------------------------------------------------------

class Labor : public testing::TempStore {
 protected:
  long long trabajador(const std::string& cedula, const std::string& nombre,
                       const std::string& salario = "600", const std::string& tipo = "MOD",
                       const std::string& riesgo = "minimo",
                       const std::string& fecha = "2025-06-01") {
    TrabajadorForm f;
    f.cedula = cedula;
    f.nombre = nombre;
    f.salario = salario;
    f.tipo_mo = tipo;
    f.riesgo_ivss = riesgo;
    f.fecha_ingreso = fecha;
    return save_trab(std::nullopt, f).id;
  }

  BoletaGuardada boleta(const std::string& trab, const std::string& horas = "8",
                        const std::string& orden = "", const std::string& fecha = "2026-02-10") {
    return save_bol({trab, fecha, horas, orden});
  }

  long long count(const std::string& table) {
    Conexion db = get_connection();
    return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
  }

  void sql(const std::string& stmt) {
    Conexion db = get_connection();
    db.exec(stmt);
  }

  // costo_total_mo (2 decimals) of each payroll row of the period, by worker id.
  std::vector<std::pair<long long, std::string>> nomina(const std::string& periodo) {
    Conexion db = get_connection();
    const long long per = get_periodo_id(db, periodo, false).value();
    Sentencia q(
        db,
        "SELECT trabajador_id, costo_total_mo FROM nomina_costos WHERE periodo_id = ?"
        " ORDER BY trabajador_id");
    q.bind(1, static_cast<int64_t>(per));
    std::vector<std::pair<long long, std::string>> out;
    while (q.executeStep()) {
      out.emplace_back(col_int(q, "trabajador_id"), fmt_num(col_double(q, "costo_total_mo")));
    }
    return out;
  }

  template <typename F>
  static void expect_mensaje(F&& f, const char* mensaje) {
    try {
      f();
      ADD_FAILURE() << "no refusal, expected: " << mensaje;
    } catch (const EntradaInvalida& e) {
      EXPECT_STREQ(e.what(), mensaje);
    }
  }
};

// The worked example through the calculation: stored row, table row, totals,
// detail lines and summary.
TEST_F(Labor, WorkedExampleInTableTotalsDetailAndSummary) {
  const long long ana = trabajador("V-1", "Ana Perez");
  const ResultadoNomina r = calc_nomina("2026-02");
  ASSERT_EQ(r.filas.size(), 1u);
  EXPECT_EQ(r.filas[0].trabajador_id, ana);
  EXPECT_EQ(r.filas[0].celdas, (std::vector<std::string>{"Ana Perez", "MOD", "600.00", "675.00",
                                                         "358.00", "958.00", "5.0283"}));
  EXPECT_EQ(r.totales, "MOD: 958.00 Bs | MOI: 0.00 Bs | TOTAL: 958.00 Bs");
  EXPECT_EQ(r.estado, "Nomina calculada: 1 trabajadores");

  // Stored unrounded: the column holds the computed figure, not 958.00 rounded.
  Conexion db = get_connection();
  Sentencia q(db, "SELECT * FROM nomina_costos");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(col_int(q, "periodo_id"), r.periodo_id);
  EXPECT_DOUBLE_EQ(col_double(q, "alic_utilidades"), 20.0 * 30 / 360);
  EXPECT_DOUBLE_EQ(col_double(q, "costo_total_mo"), r.filas[0].costo.costo_total_mo);
  EXPECT_EQ(fmt_num(col_double(q, "salario_integral")), "22.50");

  // A group heading is a line without value, bold BLUE.
  const struct {
    TipoLinea tipo;
    const char* etiqueta;
    const char* valor;
    bool negrita;
    Tinta color;
  } esperado[] = {
      {TipoLinea::linea, "Salario Basico Mensual", "600.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "--- Salario Integral (LOTTT) ---", "", true, Tinta::BLUE},
      {TipoLinea::linea, "Salario Normal Diario", "20.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "Alic. Utilidades (30d/360)", "1.67 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "Alic. Bono Vac. (15d/360)", "0.83 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "SALARIO INTEGRAL DIARIO", "22.50 Bs", true, Tinta::NAVY},
      {TipoLinea::linea, "SALARIO INTEGRAL MENSUAL", "675.00 Bs", true, Tinta::NAVY},
      {TipoLinea::linea, "--- Cargas Patronales ---", "", true, Tinta::BLUE},
      {TipoLinea::linea, "SSO Patronal", "54.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "Paro Forzoso", "12.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "FAOV", "13.50 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "INCES", "12.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "CEPP", "54.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "--- Provisiones ---", "", true, Tinta::BLUE},
      {TipoLinea::linea, "Prov. Prestaciones (15d/trim)", "112.50 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "Prov. Utilidades", "50.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "Prov. Bono Vacacional", "25.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::linea, "Prov. Vacaciones", "25.00 Bs", false, Tinta::NORMAL},
      {TipoLinea::regla, "", "", false, Tinta::NAVY},
      {TipoLinea::linea, "TOTAL BENEFICIOS/CARGAS", "358.00 Bs", true, Tinta::ORANGE},
      {TipoLinea::linea, "COSTO TOTAL MO MENSUAL", "958.00 Bs", true, Tinta::NAVY},
      {TipoLinea::linea, "COSTO POR HORA", "5.03 Bs", true, Tinta::TEAL},
  };
  const auto d = detalle_trab("2026-02", ana);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->titulo, "Detalle - Ana Perez");
  EXPECT_EQ(d->encabezado, "Ana Perez (V-1)");
  EXPECT_EQ(d->subtitulo, "Cargo:  | IVSS: Minimo");
  ASSERT_EQ(d->lineas.size(), std::size(esperado));
  for (std::size_t i = 0; i < d->lineas.size(); ++i) {
    const LineaReporte& l = d->lineas[i];
    SCOPED_TRACE(esperado[i].etiqueta);
    EXPECT_EQ(l.tipo, esperado[i].tipo);
    EXPECT_EQ(l.etiqueta, esperado[i].etiqueta);
    EXPECT_EQ(l.valor, esperado[i].valor);
    EXPECT_EQ(l.negrita, esperado[i].negrita);
    EXPECT_EQ(l.color, esperado[i].color);
  }

  const ResumenNomina res = gen_res("2026-02");
  ASSERT_EQ(res.secciones.size(), 2u);
  const TarjetaResumen& t = res.secciones[0].tarjetas.at(0);
  EXPECT_EQ(t.nombre, "  Ana Perez - ");
  EXPECT_EQ(t.basico, "Basico: 600.00 Bs");
  EXPECT_EQ(t.cargas, "Cargas: 358.00 Bs");
  EXPECT_EQ(t.total, "TOTAL: 958.00 Bs");
  EXPECT_EQ(res.total_texto, "TOTAL COSTO MANO DE OBRA: 958.00 Bs");
}

// The detail reads the worker's salary now, names the days the stored
// aliquots were computed with, and its hourly line reads the weekly hours as
// the calculation does; a text that is no period is refused, a missing period
// or no row gives nothing.
TEST_F(Labor, DetailUsesCurrentFieldsAndTheCalculationsHours) {
  const long long ana = trabajador("V-1", "Ana Perez");
  const long long sin_fila = trabajador("V-2", "Beto", "0");
  calc_nomina("2026-02");

  TrabajadorForm f = *sel_trab(ana);
  f.dias_utilidades = "0";
  f.salario = "800";
  save_trab(ana, f);
  sql("DELETE FROM parametros_legales WHERE clave = 'horas_semanales'");

  const auto d = detalle_trab("2026-02", ana);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->lineas[0].valor, "800.00 Bs");  // current salary
  // The days of the stored amount, not the field now at 0.
  EXPECT_EQ(d->lineas[3].etiqueta, "Alic. Utilidades (30d/360)");
  EXPECT_EQ(d->lineas[3].valor, "1.67 Bs");  // stored amount
  // 44 hours when the key is absent, as the calculation takes them: 958.00 / 190.52.
  EXPECT_EQ(d->lineas.back().valor, "5.03 Bs");
  // 800.00 pays social security on 650.00 only: 1,263.83 / 190.52.
  EXPECT_EQ(calc_nomina("2026-02").filas.at(0).celdas.back(), "6.6336");
  EXPECT_EQ(detalle_trab("2026-02", ana)->lineas.back().valor, "6.63 Bs");

  sql("INSERT INTO parametros_legales (clave, valor) VALUES ('horas_semanales', 0)");
  EXPECT_EQ(detalle_trab("2026-02", ana)->lineas.back().valor, "0.00 Bs");

  for (const char* periodo : {"2026", "abc", "2026-13", "0-1", "2026-02-xyz"}) {
    expect_mensaje([&] { detalle_trab(periodo, ana); }, kMsgPeriodoInvalido);
  }
  EXPECT_FALSE(detalle_trab("2019-01", ana).has_value());
  EXPECT_FALSE(detalle_trab("2026-02", sin_fila).has_value());
}

// A kind that is neither MOD nor MOI counts as MOI in the payroll totals and
// in no section of the summary, but in its total.
TEST_F(Labor, MixedKindsInTotalsAndSummary) {
  trabajador("V-1", "Ana", "600", "MOD");
  trabajador("V-2", "Beto", "600", "MOI");
  trabajador("V-3", "Carla", "600", "MOI");
  // The form refuses another kind; an older book may still hold one.
  sql("UPDATE trabajadores SET tipo_mo = 'Otro' WHERE cedula = 'V-3'");
  trabajador("V-4", "Dario", "0", "MOD");     // no salary: read, counted, skipped
  del_trab(trabajador("V-5", "Eva", "600"));  // inactive: not read

  const ResultadoNomina r = calc_nomina("2026-02");
  EXPECT_EQ(r.trabajadores_leidos, 4);
  EXPECT_EQ(r.filas.size(), 3u);
  EXPECT_EQ(r.totales, "MOD: 958.00 Bs | MOI: 1,916.00 Bs | TOTAL: 2,874.00 Bs");
  EXPECT_EQ(r.estado, "Nomina calculada: 4 trabajadores");

  const ResumenNomina res = gen_res("2026-02");
  EXPECT_FALSE(res.sin_datos);
  ASSERT_EQ(res.secciones.size(), 2u);
  const struct {
    const char* titulo;
    Tinta color;
    std::vector<std::string> nombres;
    const char* pie;
  } esperado[] = {
      {"MANO DE OBRA DIRECTA (MOD)", Tinta::GREEN, {"  Ana - "}, "  SUBTOTAL: 958.00 Bs"},
      {"MANO DE OBRA INDIRECTA (MOI)", Tinta::ORANGE, {"  Beto - "}, "  SUBTOTAL: 958.00 Bs"},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const SeccionResumen& s = res.secciones[i];
    EXPECT_EQ(s.titulo, esperado[i].titulo);
    EXPECT_EQ(s.color, esperado[i].color);
    EXPECT_EQ(s.color_pie, esperado[i].color);
    std::vector<std::string> nombres;
    for (const auto& t : s.tarjetas) nombres.push_back(t.nombre);
    EXPECT_EQ(nombres, esperado[i].nombres);
    EXPECT_EQ(s.pie, esperado[i].pie);
  }
  EXPECT_EQ(res.total_texto, "TOTAL COSTO MANO DE OBRA: 2,874.00 Bs");
}

TEST_F(Labor, SummaryWithoutRowsOrWithOneKind) {
  trabajador("V-1", "Ana", "600", "MOD");
  calc_nomina("2026-02");
  const ResumenNomina res = gen_res("2026-02");
  EXPECT_EQ(res.secciones.at(1).pie, "  (sin registros)");
  EXPECT_EQ(res.secciones.at(1).color_pie, Tinta::GRAY);
  EXPECT_TRUE(res.secciones.at(1).tarjetas.empty());

  // A kind changed after the calculation is listed under the new kind.
  TrabajadorForm f = *sel_trab(get_trab_id_from_combo("V-1").value());
  f.tipo_mo = "MOI";
  save_trab(get_trab_id_from_combo("V-1"), f);
  EXPECT_EQ(gen_res("2026-02").secciones.at(0).pie, "  (sin registros)");
  EXPECT_EQ(gen_res("2026-02").secciones.at(1).tarjetas.size(), 1u);

  // A text that is no period is refused, not shown as an empty area.
  for (const char* periodo : {"2026", "", "0-1", "2026-02-xyz"}) {
    expect_mensaje([&] { gen_res(periodo); }, kMsgPeriodoInvalido);
  }
  {
    Conexion db = get_connection();
    get_periodo_id(db, "2025-12", true);  // a period with no payroll
  }
  for (const char* periodo : {"2019-01", "2025-12"}) {
    const ResumenNomina vacio = gen_res(periodo);
    EXPECT_TRUE(vacio.sin_datos) << periodo;
    EXPECT_EQ(vacio.aviso, kMsgNominaSinDatos);
    EXPECT_TRUE(vacio.secciones.empty());
  }
}

TEST_F(Labor, RecalculationReplacesThePeriodRows) {
  const long long ana = trabajador("V-1", "Ana");
  const long long beto = trabajador("V-2", "Beto");
  calc_nomina("2026-01");
  calc_nomina("2026-02");
  EXPECT_EQ(nomina("2026-02").size(), 2u);
  calc_nomina("2026-02");
  EXPECT_EQ(nomina("2026-02").size(), 2u);

  // A worker deactivated since loses the row of the period recalculated only.
  del_trab(beto);
  calc_nomina("2026-02");
  EXPECT_EQ(nomina("2026-02"), (std::vector<std::pair<long long, std::string>>{{ana, "958.00"}}));
  EXPECT_EQ(nomina("2026-01").size(), 2u);

  // No worker with a salary: the earlier rows go, the totals are zero.
  TrabajadorForm f = *sel_trab(ana);
  f.salario = "";
  save_trab(ana, f);
  const ResultadoNomina r = calc_nomina("2026-02");
  EXPECT_TRUE(r.filas.empty());
  EXPECT_EQ(r.totales, "MOD: 0.00 Bs | MOI: 0.00 Bs | TOTAL: 0.00 Bs");
  EXPECT_EQ(r.estado, "Nomina calculada: 1 trabajadores");
  EXPECT_TRUE(nomina("2026-02").empty());
}

// A failure on the last insert leaves the period's earlier rows as they were,
// and creates no period.
TEST_F(Labor, FailedRecalculationLeavesTheEarlierRows) {
  const long long ana = trabajador("V-1", "Ana");
  const long long beto = trabajador("V-2", "Beto");
  calc_nomina("2026-02");
  const auto antes = nomina("2026-02");
  const long long periodos = count("periodos");

  TrabajadorForm f = *sel_trab(ana);
  f.salario = "900";
  save_trab(ana, f);
  rechazar_inserciones("nomina_costos", "NEW.trabajador_id = " + std::to_string(beto));
  EXPECT_TRUE(falla_en_el_motor([] { calc_nomina("2026-02"); }));
  EXPECT_TRUE(falla_en_el_motor([] { calc_nomina("2031-07"); }));
  EXPECT_EQ(nomina("2026-02"), antes);
  EXPECT_EQ(count("periodos"), periodos);
}

// Seniority runs to the period's last day: January computed again in
// December, after the worker's anniversary, gives January's figures, while
// December has one year more. The calculation reads no clock.
TEST_F(Labor, RecalculatingAPastMonthLaterGivesTheSameFigures) {
  trabajador("V-1", "Ana", "600", "MOD", "maximo", "2025-06-15");
  // One day short of a year on 31 January 2026, exactly a year on 1 February.
  trabajador("V-2", "Beto", "600", "MOD", "minimo", "2025-01-31");
  trabajador("V-3", "Carla", "600", "MOD", "minimo", "2025-02-01");

  const auto filas = [&](const std::string& periodo) {
    Conexion db = get_connection();
    Sentencia q(db,
                        "SELECT * FROM nomina_costos WHERE periodo_id = ? ORDER BY trabajador_id");
    q.bind(1, static_cast<int64_t>(get_periodo_id(db, periodo, false).value()));
    std::vector<std::vector<double>> out;
    while (q.executeStep()) {
      std::vector<double> fila;
      for (int i = 0; i < q.getColumnCount(); ++i) {
        const std::string nombre = q.getColumnName(i);
        if (nombre != "id" && nombre != "periodo_id") fila.push_back(q.getColumn(i).getDouble());
      }
      out.push_back(std::move(fila));
    }
    return out;
  };

  const ResultadoNomina enero = calc_nomina("2026-01");
  const auto enero_filas = filas("2026-01");
  const ResultadoNomina diciembre = calc_nomina("2026-12");
  const ResultadoNomina enero_otra_vez = calc_nomina("2026-01");
  EXPECT_EQ(filas("2026-01"), enero_filas);
  ASSERT_EQ(enero_otra_vez.filas.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(enero_otra_vez.filas[i].celdas, enero.filas[i].celdas) << i;
  }

  const struct {
    const ResultadoNomina* r;
    const char* periodo;
    long long anios[3];
  } esperado[] = {{&enero, "2026-01", {0, 1, 0}}, {&diciembre, "2026-12", {1, 1, 1}}};
  for (const auto& e : esperado) {
    for (std::size_t i = 0; i < 3; ++i) {
      const CostoNomina& c = e.r->filas.at(i).costo;
      SCOPED_TRACE(std::string(e.periodo) + " worker " + std::to_string(i));
      EXPECT_EQ(c.anios_servicio, e.anios[i]);
      EXPECT_EQ(c.dias_bono_vac, 15 + e.anios[i]);
      EXPECT_EQ(c.dias_vacaciones, 15 + e.anios[i]);
    }
  }
  EXPECT_EQ(enero.filas[0].celdas.at(5), "970.00");      // maximo, no year yet
  EXPECT_EQ(diciembre.filas[0].celdas.at(5), "973.64");  // one year: 16 days each

  // The detail names the bonus days each month's amount was computed with,
  // although the worker's field says 15 in both.
  const long long ana = enero.filas[0].trabajador_id;
  EXPECT_EQ(detalle_trab("2026-01", ana)->lineas.at(4).etiqueta, "Alic. Bono Vac. (15d/360)");
  const LineaReporte bono = detalle_trab("2026-12", ana)->lineas.at(4);
  EXPECT_EQ(bono.etiqueta, "Alic. Bono Vac. (16d/360)");
  EXPECT_EQ(bono.valor, "0.89 Bs");
}

// An older file has no minimum salary: its next start adds it at the end with
// the seeded value, keeping every value the user changed, and the payroll caps
// social security with it.
TEST_F(Labor, AnOlderFileReceivesTheMinimumSalaryAtItsNextStart) {
  sql("DELETE FROM parametros_legales WHERE clave = 'salario_minimo'");
  sql("UPDATE parametros_legales SET valor = 4 WHERE clave = 'tope_sso_sm'");
  trabajador("V-1", "Ana", "1000");
  EXPECT_EQ(calc_nomina("2026-02").filas.at(0).costo.base_sso, 520.0);  // 4 x 130.00 when absent

  init_db();
  Conexion db = get_connection();
  Sentencia q(db,
                      "SELECT clave, valor, descripcion, base_legal FROM parametros_legales"
                      " ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(col_text(q, "clave"), "salario_minimo");
  EXPECT_EQ(col_double(q, "valor"), 130.0);
  EXPECT_EQ(col_text(q, "descripcion"), "Salario minimo mensual");
  EXPECT_EQ(col_text(q, "base_legal"), "Decreto salario minimo");
  q.reset();
  EXPECT_EQ(get_param("tope_sso_sm"), 4.0);
  EXPECT_EQ(count("parametros_legales"), static_cast<long long>(parametros_semilla().size()));

  // The user's minimum salary is kept by later starts and used by the payroll.
  db.exec("UPDATE parametros_legales SET valor = 150 WHERE clave = 'salario_minimo'");
  init_db();
  EXPECT_EQ(get_param("salario_minimo"), 150.0);
  const CostoNomina c = calc_nomina("2026-02").filas.at(0).costo;
  EXPECT_EQ(c.base_sso, 600.0);
  EXPECT_EQ(fmt_num(c.sso_patronal), "54.00");
}

TEST_F(Labor, CalculationPeriodLabel) {
  trabajador("V-1", "Ana");
  const long long periodos = count("periodos");
  for (const char* periodo :
       {"", "2026", "abc-02", "2026-13", "2026-00", "(sin periodos)", "0-1", "2026-01-xyz"}) {
    expect_mensaje([&] { calc_nomina(periodo); }, kMsgPeriodoInvalido);
  }
  EXPECT_EQ(count("periodos"), periodos);
  EXPECT_EQ(count("nomina_costos"), 0);

  // A missing period is created; the fallback label of an empty period list too.
  sql("DELETE FROM periodos");
  const std::string fallback = get_periodos().front();
  const ResultadoNomina r = calc_nomina(fallback);
  EXPECT_EQ(count("periodos"), 1);
  EXPECT_EQ(nomina(fallback).size(), 1u);
  EXPECT_EQ(get_periodos(), std::vector<std::string>{fallback});
  EXPECT_GT(r.periodo_id, 0);
}

// ---- tickets ------------------------------------------------------------------

TEST_F(Labor, TicketPricing) {
  const long long ana = trabajador("V-1", "Ana Perez");
  BoletaGuardada b = boleta("V-1 - Ana Perez");
  EXPECT_EQ(fmt_num(b.costo_hora, 4), "3.1493");
  EXPECT_EQ(fmt_bs(b.costo_total), "25.19 Bs");
  EXPECT_EQ(b.estado, "Boleta: 8.0 hrs = 25.19 Bs");
  EXPECT_EQ(b.trabajador_id, ana);

  calc_nomina("2026-02");
  b = boleta("V-1 - Ana Perez");
  EXPECT_EQ(fmt_num(b.costo_hora, 4), "5.0283");
  EXPECT_EQ(fmt_bs(b.costo_total), "40.23 Bs");
  EXPECT_EQ(b.estado, "Boleta: 8.0 hrs = 40.23 Bs");

  // The period created last wins, even when it is the earlier month: 2025-12
  // is created after 2026-02, with the salary at 900.
  TrabajadorForm f = *sel_trab(ana);
  f.salario = "900";
  save_trab(ana, f);
  calc_nomina("2025-12");
  b = boleta("V-1 - Ana Perez", "2.5");
  // 958.00 x 1.5 = 1,437.00, less the social security above 650.00: 1,414.50 a month.
  EXPECT_EQ(fmt_num(b.costo_hora, 4), "7.4244");
  EXPECT_EQ(b.estado, "Boleta: 2.5 hrs = 18.56 Bs");

  // Weekly hours absent: the 44 the payroll takes, not a free ticket.
  sql("DELETE FROM parametros_legales WHERE clave = 'horas_semanales'");
  b = boleta("V-1 - Ana Perez");
  EXPECT_EQ(fmt_num(b.costo_hora, 4), "7.4244");
  EXPECT_EQ(b.estado, "Boleta: 8.0 hrs = 59.40 Bs");

  // Weekly hours stored as 0: recorded at no cost.
  sql("INSERT INTO parametros_legales (clave, valor) VALUES ('horas_semanales', 0)");
  b = boleta("V-1 - Ana Perez");
  EXPECT_EQ(b.costo_hora, 0.0);
  EXPECT_EQ(b.estado, "Boleta: 8.0 hrs = 0.00 Bs");
  EXPECT_EQ(count("boletas_trabajo"), 5);

  // Recorded tickets keep their price.
  EXPECT_EQ(load_bols().back().celdas.at(3), "3.1493");
}

TEST_F(Labor, TicketOrderDateAndList) {
  trabajador("V-1", "Maria Fernanda Gonzalez Rivas");
  sql("INSERT INTO ordenes_produccion (numero) VALUES ('ORD-001')");
  const BoletaGuardada con = boleta("V-1", "8", "ORD-001", "15/02/2026");
  EXPECT_TRUE(con.orden_id.has_value());
  EXPECT_EQ(con.fecha, "2026-02-15");
  const BoletaGuardada sin = boleta("V-1", "4", "", "");
  EXPECT_FALSE(sin.orden_id.has_value());
  EXPECT_EQ(sin.fecha, fecha_hoy());

  const auto filas = load_bols();
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_EQ(filas[0].id, sin.id);
  EXPECT_EQ(filas[1].celdas, (std::vector<std::string>{"15/02/2026", "Maria Fernanda Gonza", "8.00",
                                                       "3.1493", "25.19 Bs", "ORD-001"}));
  EXPECT_EQ(filas[0].celdas.back(), "");

  for (int i = 0; i < 50; ++i) boleta("V-1", "1");
  EXPECT_EQ(load_bols().size(), 50u);
  EXPECT_EQ(load_bols().back().celdas.at(2), "1.00");
}

TEST_F(Labor, TicketRefusalsWriteNothing) {
  const long long ana = trabajador("V-1", "Ana");
  del_trab(trabajador("V-2", "Beto"));
  sql("INSERT INTO ordenes_produccion (numero) VALUES ('OP-1')");
  const struct {
    const char* trab;
    const char* horas;
    const char* fecha;
    const char* orden;
    const char* mensaje;
  } casos[] = {
      {"", "8", "", "", kMsgBoletaSinTrabajador},
      {SIN_TRABAJADORES, "8", "", "", kMsgBoletaSinTrabajador},
      {"V-9 - Nadie", "8", "", "", "Trabajador no encontrado: V-9 - Nadie."},
      {"V-1 - Ana", "ocho", "", "", kMsgBoletaHorasInvalidas},
      {"V-1 - Ana", "8,5", "", "", kMsgBoletaHorasInvalidas},
      {"V-1 - Ana", "", "", "", kMsgBoletaHorasNoPositivas},
      {"V-1 - Ana", "0", "", "", kMsgBoletaHorasNoPositivas},
      {"V-1 - Ana", "-2", "", "", kMsgBoletaHorasNoPositivas},
      {"V-1 - Ana", "8", "ayer", "", kMsgFechaInvalida},
      {"V-1 - Ana", "1e308", "", "", kMsgBoletaHorasInvalidas},  // beyond what a typed number may be
      // A mistyped order would keep the labor off the order's job cost sheet.
      {"V-1 - Ana", "8", "", "OP-9", "Orden no encontrada: OP-9."},
      {"V-1 - Ana", "8", "", "op-1", "Orden no encontrada: op-1."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.trab) + " / " + c.horas + " / " + c.fecha + " / " + c.orden);
    expect_mensaje([&] { boleta(c.trab, c.horas, c.orden, c.fecha); }, c.mensaje);
  }
  EXPECT_EQ(count("boletas_trabajo"), 0);

  // A deactivated worker named by its label still takes tickets; an order
  // number typed with blanks around it is found.
  const BoletaGuardada b = boleta("V-2 - Beto", "8", "  OP-1 ");
  EXPECT_NE(b.trabajador_id, ana);
  EXPECT_TRUE(b.orden_id.has_value());
}

// ---- workers ------------------------------------------------------------------

TEST_F(Labor, WorkerFormDefaultsAndRoundTrip) {
  sql("INSERT INTO departamentos (nombre) VALUES ('Produccion'), ('Empaque')");
  EXPECT_EQ(get_deptos_trabajador(), (std::vector<std::string>{"Empaque", "Produccion"}));

  const struct {
    const char* salario;
    const char* du;
    const char* dbv;
    const char* depto;
    const char* fecha;
    const char* tipo;
    const char* riesgo;
    // What selecting the worker shows.
    const char* sel_salario;
    const char* sel_du;
    const char* sel_dbv;
    const char* sel_depto;
    const char* sel_fecha;
    const char* sel_tipo;
    const char* sel_riesgo;
    const char* celda_salario;
  } casos[] = {
      {"800", "", "", "Produccion", "2024-01-15", "MOD", "medio", "800.0", "30", "15", "Produccion",
       "2024-01-15", "MOD", "medio", "800.00"},
      // Empty salary is 0 (no payroll); 0 days mean the legal parameter; the
      // kinds are read without regard to case.
      {"", "0", "0", kSinDeptosTrabajador, "", "moi", "MAXIMO", "", "", "", "", "", "MOI", "maximo",
       "0.00"},
      // Empty kinds are the form's first values.
      {" 1234.5 ", " 45 ", "+20", "", "15/01/2024", "", " ", "1234.5", "45", "20", "", "2024-01-15",
       "MOD", "minimo", "1,234.50"},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.salario);
    TrabajadorForm f;
    f.cedula = "  V-" + std::to_string(++n) + " ";
    f.nombre = " Trabajador " + std::to_string(n) + " ";
    f.cargo = " Operador ";
    f.salario = c.salario;
    f.dias_utilidades = c.du;
    f.dias_bono_vacacional = c.dbv;
    f.departamento = c.depto;
    f.fecha_ingreso = c.fecha;
    f.tipo_mo = c.tipo;
    f.riesgo_ivss = c.riesgo;
    const TrabajadorGuardado g = save_trab(std::nullopt, f);
    EXPECT_EQ(g.nombre, "Trabajador " + std::to_string(n));
    EXPECT_EQ(g.estado, "Trabajador Trabajador " + std::to_string(n) + " guardado");

    const TrabajadorForm s = *sel_trab(g.id);
    EXPECT_EQ(s.cedula, "V-" + std::to_string(n));
    EXPECT_EQ(s.cargo, "Operador");
    EXPECT_EQ(s.salario, c.sel_salario);
    EXPECT_EQ(s.dias_utilidades, c.sel_du);
    EXPECT_EQ(s.dias_bono_vacacional, c.sel_dbv);
    EXPECT_EQ(s.departamento, c.sel_depto);
    EXPECT_EQ(s.fecha_ingreso, c.sel_fecha);
    EXPECT_EQ(s.tipo_mo, c.sel_tipo);
    EXPECT_EQ(s.riesgo_ivss, c.sel_riesgo);
    const auto filas = load_trabs();
    EXPECT_EQ(filas.back().celdas,
              (std::vector<std::string>{std::to_string(g.id), s.cedula, s.nombre, "Operador",
                                        c.sel_tipo, c.celda_salario, c.sel_depto}));
  }
  EXPECT_FALSE(sel_trab(999).has_value());
}

// Each field that does not read is refused, as a new worker and as an edit,
// and the worker being edited stays as it was.
TEST_F(Labor, WorkerRefusalsLeaveTheStoreAsItWas) {
  sql("INSERT INTO departamentos (nombre) VALUES ('Produccion')");
  const long long ana = trabajador("V-1", "Ana");
  del_trab(trabajador("V-2", "Beto"));
  const TrabajadorForm ana_antes = *sel_trab(ana);
  using Cambio = std::function<void(TrabajadorForm&)>;
  const struct {
    const char* caso;
    Cambio cambio;
    const char* mensaje;
  } casos[] = {
      {"no cedula", [](TrabajadorForm& f) { f.cedula = ""; }, kMsgCedulaNombre},
      {"blank name", [](TrabajadorForm& f) { f.nombre = "   "; }, kMsgCedulaNombre},
      {"separator", [](TrabajadorForm& f) { f.cedula = "V - 3"; }, kMsgCedulaSeparador},
      {"trailing dash", [](TrabajadorForm& f) { f.cedula = "V-3 -"; }, kMsgCedulaSeparador},
      {"placeholder-like", [](TrabajadorForm& f) { f.cedula = "(V7)"; }, kMsgCedulaSeparador},
      {"hiring date", [](TrabajadorForm& f) { f.fecha_ingreso = "hace tiempo"; }, kMsgFechaInvalida},
      // A salary that silently became 0 dropped the worker out of payroll.
      {"salary comma", [](TrabajadorForm& f) { f.salario = "1500,50"; },
       "Salario basico invalido: use numeros con punto decimal."},
      {"negative salary", [](TrabajadorForm& f) { f.salario = "-1000"; },
       "Salario basico no puede ser negativo."},
      {"decimal days", [](TrabajadorForm& f) { f.dias_utilidades = "30.5"; },
       "Dias Utilidades invalido: use solo digitos."},
      {"negative days", [](TrabajadorForm& f) { f.dias_bono_vacacional = "-3"; },
       "Dias Bono Vac. no puede ser negativo."},
      {"department by another case", [](TrabajadorForm& f) { f.departamento = "produccion"; },
       "Departamento no encontrado: produccion."},
      {"kind of labor", [](TrabajadorForm& f) { f.tipo_mo = "Otro"; }, kMsgTipoMOInvalido},
      {"risk level", [](TrabajadorForm& f) { f.riesgo_ivss = "alto"; }, kMsgRiesgoInvalido},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TrabajadorForm f;
    f.cedula = "V-3";
    f.nombre = "Carla";
    f.salario = "700";
    f.departamento = "Produccion";
    c.cambio(f);
    expect_mensaje([&] { save_trab(std::nullopt, f); }, c.mensaje);
    expect_mensaje([&] { save_trab(ana, f); }, c.mensaje);
  }
  EXPECT_EQ(count("trabajadores"), 2);
  const TrabajadorForm ana_ahora = *sel_trab(ana);
  EXPECT_EQ(ana_ahora.cedula, ana_antes.cedula);
  EXPECT_EQ(ana_ahora.nombre, ana_antes.nombre);
  EXPECT_EQ(ana_ahora.salario, ana_antes.salario);
  EXPECT_EQ(ana_ahora.departamento, ana_antes.departamento);

  // The cedula of another worker, active or not, is refused by the store.
  TrabajadorForm dup;
  dup.cedula = "V-2";
  dup.nombre = "Otra Beto";
  EXPECT_TRUE(rechazado_por_duplicado([&] { save_trab(std::nullopt, dup); }));
  EXPECT_TRUE(rechazado_por_duplicado([&] { save_trab(ana, dup); }));
  EXPECT_EQ(count("trabajadores"), 2);
  EXPECT_EQ(sel_trab(ana)->nombre, "Ana");

  // Editing or deactivating a worker that is gone is not a save.
  expect_mensaje([&] { save_trab(999, dup); }, kMsgRegistroNoExiste);
  expect_mensaje([&] { del_trab(999); }, kMsgRegistroNoExiste);
}

TEST_F(Labor, WorkerLabelsAndDeactivation) {
  EXPECT_EQ(get_trab_list(), std::vector<std::string>{SIN_TRABAJADORES});
  EXPECT_EQ(load_trabs().size(), 0u);
  const long long zoe = trabajador("V-1", "Zoe");
  const long long ana = trabajador("V-20", "Ana");
  EXPECT_EQ(get_trab_list(), (std::vector<std::string>{"V-20 - Ana", "V-1 - Zoe"}));
  del_trab(zoe);
  EXPECT_EQ(get_trab_list(), std::vector<std::string>{"V-20 - Ana"});
  ASSERT_EQ(load_trabs().size(), 1u);
  EXPECT_EQ(load_trabs()[0].id, ana);

  const struct {
    const char* texto;
    std::optional<long long> id;
  } casos[] = {{"V-20 - Ana", ana},         {"  V-20  ", ana},     {"V-20 - otro nombre", ana},
               {"V-1 - Zoe", zoe},          {"", std::nullopt},    {SIN_TRABAJADORES, std::nullopt},
               {"V-2 - Ana", std::nullopt}, {"v-20", std::nullopt}};
  for (const auto& c : casos) EXPECT_EQ(get_trab_id_from_combo(c.texto), c.id) << c.texto;

  sql("DELETE FROM departamentos");
  EXPECT_EQ(get_deptos_trabajador(), std::vector<std::string>{kSinDeptosTrabajador});
}

}  // namespace
}  // namespace tavik
