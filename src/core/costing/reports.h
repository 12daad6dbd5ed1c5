#pragma once
// Cost reports of a month, read-only: the statement of cost of production and
// sales, the cost dashboard and the comparison of the newest periods. A text
// that is not a period is refused (kMsgPeriodoInvalido); a period the store
// does not hold is a result the page shows in words (kMsgPeriodoNoEncontrado),
// never created here.
// Inventory movements carry no period: a movement belongs to the month whose
// prefix ("YYYY-MM") begins its date. Payroll, actual overhead and orders
// belong to a period by periodo_id.
#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

#include "costing/dominio.h"
#include "costing/lineas.h"
#include "utils/database.h"

namespace tavik {

inline constexpr const char* kMsgPeriodoNoEncontrado = "Periodo no encontrado.";
// How many periods the comparison sets side by side, newest first.
inline constexpr int kPeriodosComparados = 6;

// The dates of one month as a range the date index serves: every text that
// begins with `prefijo` is >= desde and < hasta, and no other text is.
struct RangoMes {
  std::string desde;  // the prefix itself
  std::string hasta;  // the prefix with its last character raised by one
};
RangoMes rango_mes(long long anio, long long mes);

// ---- statement of cost of production and sales ---------------------------------------

struct EstadoCostos {
  // The period has a row: the figures and lines are filled. Otherwise the
  // page shows kMsgPeriodoNoEncontrado.
  bool encontrado = false;
  std::string empresa;           // datos_empresa, or "Empresa" without a name
  std::string periodo;           // the period's label
  double compras_md = 0;         // receipts of direct materials in the month
  double md_consumidos = 0;      // issues of direct materials in the month
  double mod = 0;                // payroll of "MOD" workers of the period
  double moi = 0;                // payroll of "MOI" workers of the period
  double materiales_indirectos = 0;  // issues of indirect materials in the month
  double otros_cif = 0;          // actual overhead of the period
  double total_cif = 0;          // moi + materiales_indirectos + otros_cif
  double costo_produccion = 0;   // md_consumidos + mod + total_cif
  std::vector<LineaReporte> lineas;  // the statement in drawing order
  std::string texto_estado;          // "Estado de Costos generado: {costo}"
};

// The statement of the period a label names.
EstadoCostos gen_estado(SQLite::Database& db, const std::string& periodo);
EstadoCostos gen_estado(const std::string& periodo);

// ---- dashboard ---------------------------------------------------------------------

struct ParteCosto {
  std::string nombre;  // "Materiales Directos", "Mano de Obra Directa", "CIF"
  double monto = 0;
  double porcentaje = 0;  // monto / total x 100
  std::string texto;      // "Materiales Directos: 60.0%"
};

// The four figures of one period and its number of orders.
struct CifrasPeriodo {
  std::string periodo;  // "YYYY-MM"
  double md = 0;        // every issue of the month, direct and indirect
  double mod = 0;       // payroll of "MOD" workers of the period
  double cif = 0;       // actual overhead of the period
  double total = 0;     // md + mod + cif
  long long ordenes = 0;
};

CifrasPeriodo cifras_periodo(SQLite::Database& db, long long periodo_id, long long anio, long long mes);

struct Dashboard {
  bool encontrado = false;  // false: no such period; the page shows kMsgPeriodoNoEncontrado
  CifrasPeriodo cifras;
  // Materials, labor, overhead in that order; empty unless the total is above 0.
  std::vector<ParteCosto> composicion;
  std::string texto_ordenes;  // "Ordenes del periodo: {n}"
};

Dashboard gen_dash(SQLite::Database& db, const std::string& periodo);
Dashboard gen_dash(const std::string& periodo);

// ---- comparison ---------------------------------------------------------------------

// The six newest periods (by year, then month), newest first, with or without data.
std::vector<CifrasPeriodo> gen_comp(SQLite::Database& db);
std::vector<CifrasPeriodo> gen_comp();

}  // namespace tavik
