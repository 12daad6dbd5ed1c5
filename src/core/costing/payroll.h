#pragma once
// The labor-cost payroll: the monthly cost of a worker to the company (integral
// salary, employer contributions and provisions for benefits) as a pure
// function, the calculation that stores it for a period, the detail of one
// worker, and the summary of a period by direct and indirect labor.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "costing/dominio.h"
#include "costing/labor.h"
#include "costing/lineas.h"

namespace tavik {

inline constexpr const char* kMsgNominaSinDatos = "Sin datos. Calcule la Nomina primero.";

// ---- the computation -------------------------------------------------------------

// Every legal parameter, clave -> valor.
using ParametrosLegales = std::map<std::string, double, std::less<>>;

// All rows of parametros_legales.
ParametrosLegales leer_parametros(Base& db);

// The worker fields the cost is computed from.
struct TrabajadorNomina {
  long long id = 0;
  std::string nombre;
  std::string tipo_mo;
  double salario_basico_mensual = 0;
  long long dias_utilidades = 0;       // 0: the legal minimum
  long long dias_bono_vacacional = 0;  // 0: the legal base
  std::string riesgo_ivss;             // empty: "minimo"
  std::string fecha_ingreso;
};

// A worker's monthly labor cost. Daily amounts are per day, the rest per
// month; nothing is rounded.
struct CostoNomina {
  double salario_basico_mensual = 0;
  double dias_utilidades = 0;  // the days used, after the fallback
  double dias_bono_vac = 0;    // the worker's or the base days, plus seniority
  double tasa_sso = 0;         // fraction, 0.09 for 9 %
  double base_sso = 0;         // the monthly salary social security is charged on
  long long anios_servicio = 0;  // on the last day of the period
  double dias_vacaciones = 0;

  double salario_normal_diario = 0;
  double alic_utilidades = 0;
  double alic_bono_vac = 0;
  double salario_integral = 0;          // daily
  double salario_integral_mensual = 0;  // daily x 30, not stored
  double sso_patronal = 0;
  double paro_forzoso = 0;
  double faov = 0;
  double inces = 0;
  double cepp = 0;
  double prov_prestaciones = 0;
  double prov_utilidades = 0;
  double prov_bono_vac = 0;
  double prov_vacaciones = 0;
  double total_beneficios = 0;
  double costo_total_mo = 0;
  double horas_mensuales = 0;  // not stored
  double costo_hora = 0;       // not stored; 0 when the monthly hours are not positive
};

// The value a payroll parameter takes when its key is absent: horas_semanales
// 44, dias_utilidades_min 30, dias_bono_vac_base 15, sso_* 9, paro_forzoso 2,
// faov 2, inces 2, cepp 9, tope_sso_sm 5, salario_minimo 130; 0 for any
// other key.
double param_nomina(const ParametrosLegales& p, std::string_view clave);

// Working hours per week: the legal parameter horas_semanales, 44 when the
// key is absent (the seeded value). A stored 0 or negative stays as it is and
// gives no hourly cost. The one rule for weekly hours: the payroll, the
// ticket price and the payroll detail all read them here.
double horas_semanales(const ParametrosLegales& p);
double horas_semanales(Base& db);
// horas_semanales x 4.33.
double horas_mensuales(const ParametrosLegales& p);
double horas_mensuales(Base& db);

// The labor law's ceilings: the vacation bonus grows one day a year of
// service up to 30 days, and vacations (15 days plus one a year) up to 30.
inline constexpr double kDiasBonoVacMaximo = 30;
inline constexpr double kDiasVacacionesBase = 15;
inline constexpr double kDiasVacacionesMaximo = 30;

// The last day of a month: the day a period's seniority is counted to, so a
// month's payroll gives the same figures whenever it is recomputed.
std::chrono::year_month_day fin_de_periodo(AnioMes periodo);

// Whole years of service on `hasta`: whole days since the hiring date (the
// first ten characters, read as YYYY-MM-DD) divided by 365, rounded down; 0
// for an empty or unreadable date and for a date after `hasta`.
long long anios_servicio(const std::string& fecha_ingreso, std::chrono::year_month_day hasta);

// The worker's monthly labor cost for the period ending on `fin_periodo`
// under the parameters. Nothing for a basic salary of 0 or less: such a
// worker has no payroll.
// - Seniority is counted to `fin_periodo`, never to the day of the calculation.
// - Vacation-bonus days: the worker's own days (the base parameter when the
//   worker has 0) plus one per year of service, at most kDiasBonoVacMaximo;
//   a worker whose own days are above that ceiling keeps them as agreed.
// - Vacation days: 15 plus one per year of service, at most 30.
// - Social security is charged on the basic salary up to tope_sso_sm x
//   salario_minimo; when that product is not positive no cap applies (a cap
//   of 0 would charge nothing). The other contributions have no cap.
std::optional<CostoNomina> costo_nomina(const TrabajadorNomina& t, const ParametrosLegales& p,
                                        std::chrono::year_month_day fin_periodo);

// Today's local date.
std::chrono::year_month_day hoy_local();

// ---- the calculation ---------------------------------------------------------------

struct FilaNomina {
  long long trabajador_id = 0;
  std::string nombre;
  std::string tipo_mo;
  CostoNomina costo;
  // Trabajador (first 20 characters), Tipo, Sal.Basico, Sal.Integral (monthly),
  // Cargas, Costo Total, Costo/Hr (4 decimals).
  std::vector<std::string> celdas;
};

struct ResultadoNomina {
  long long periodo_id = 0;
  long long trabajadores_leidos = 0;  // active workers read, the skipped included
  std::vector<FilaNomina> filas;      // workers with a positive salary, by id
  double total_mod = 0;               // tipo_mo exactly "MOD"
  double total_moi = 0;               // any other tipo_mo
  std::string totales;                // "MOD: .. | MOI: .. | TOTAL: .."
  std::string estado;                 // "Nomina calculada: {n} trabajadores"
};

// Replaces the period's payroll rows with those of the active workers now,
// creating the period when it is missing. Seniority runs to the period's last
// day, so the figures do not depend on the day of the calculation. A text
// that is not a period ("YYYY-MM", month 1 to 12) is refused with
// kMsgPeriodoInvalido before anything is written.
ResultadoNomina calc_nomina(Base& db, const std::string& periodo);
ResultadoNomina calc_nomina(const std::string& periodo);

// ---- detail of one worker ------------------------------------------------------------

struct DetalleNomina {
  std::string titulo;      // "Detalle - {nombre}"
  std::string encabezado;  // "{nombre} ({cedula})"
  std::string subtitulo;   // "Cargo: {cargo} | IVSS: {riesgo_ivss}"
  // The figures in drawing order; a group heading ("--- Provisiones ---")
  // is a line without value, bold BLUE.
  std::vector<LineaReporte> lineas;
  std::string periodo;
};

// The stored payroll row of the worker in the period, with the worker's
// current name, salary and risk, as report lines; the day counts in the
// aliquot labels are those the stored amounts were computed with. A text that
// is not a period is refused (kMsgPeriodoInvalido); nothing when the period is
// missing or the worker has no row in it.
std::optional<DetalleNomina> detalle_trab(const std::string& periodo, long long trabajador_id);

// ---- summary by direct and indirect labor ----------------------------------------------

struct TarjetaResumen {
  std::string nombre;  // "  {nombre} - {cargo}"
  std::string basico;  // "Basico: {fmt_bs}"
  std::string cargas;  // "Cargas: {fmt_bs}"
  std::string total;   // "TOTAL: {fmt_bs}"
  double salario_basico = 0;
  double total_beneficios = 0;
  double costo_total_mo = 0;
};

struct SeccionResumen {
  std::string tipo;    // "MOD" or "MOI"
  std::string titulo;  // "MANO DE OBRA DIRECTA (MOD)"
  Tinta color = Tinta::GREEN;
  std::vector<TarjetaResumen> tarjetas;
  double subtotal = 0;
  std::string pie;                             // "  SUBTOTAL: {fmt_bs}", or "  (sin registros)"
  Tinta color_pie = Tinta::GREEN;  // the kind's colour, gray without rows
};

struct ResumenNomina {
  bool sin_datos = false;                 // no payroll row: only `aviso` is shown
  std::string aviso;                      // kMsgNominaSinDatos when sin_datos
  std::vector<SeccionResumen> secciones;  // MOD, then MOI
  double total = 0;                       // every row, also of a kind that is neither
  std::string total_texto;                // "TOTAL COSTO MANO DE OBRA: {fmt_bs}"
  std::string periodo;
};

// The stored payroll of the period split by the workers' current tipo_mo;
// sin_datos when the period is missing or has no payroll. A text that is not
// a period is refused (kMsgPeriodoInvalido).
ResumenNomina gen_res(const std::string& periodo);

// The detail and the summary as reports (costing/lineas.h).
Reporte reporte_detalle(const DetalleNomina& d);
Reporte reporte_resumen(const ResumenNomina& r);

}  // namespace tavik
