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

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "costing/dominio.h"
#include "costing/inventory.h"
#include "costing/lineas.h"
#include "costing/terminados.h"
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

// ---- figures of a month -------------------------------------------------------------

// The value of every material on hand, direct and indirect, at the close of
// a month (anio, mes): for each material, the total_saldo of the last line
// entered among its kardex lines of its latest month with lines up to that
// one (a month's lines may be typed in any order: a receipt typed a few days
// late still counts). A line dated into a month after lines of a later month
// were typed is read from the next close at which the material moves again.
// A material without lines adds 0. Cost: one index step per material,
// whatever the length of the books.
double valor_inventario(Base& db, long long anio, long long mes);

// The cost of production of one month, stated at the cent. Every figure read
// from the books is rounded to the cent once, and each subtotal is the sum of
// the figures above it, so the statement adds up as printed and the dashboard
// and the comparison, which show these same figures, agree with it to the cent.
struct CostosMes {
  // Section 1. The inventory is of every material: the indirect ones used are
  // then taken out to leave the direct materials consumed.
  double inventario_inicial = 0;     // valor_inventario of the month before, plus the month's opening balances
  double compras = 0;                // receipts of the month, every material
  double disponibles = 0;            // inventario_inicial + compras
  double inventario_final = 0;       // valor_inventario of the month
  double materiales_usados = 0;      // disponibles - inventario_final
  double materiales_indirectos = 0;  // issues of indirect materials in the month
  double md_consumidos = 0;          // materiales_usados - materiales_indirectos
  // Sections 2 and 3.
  double mod = 0;                    // payroll of "MOD" workers of the period
  double moi = 0;                    // payroll of "MOI" workers of the period
  double otros_cif = 0;              // actual overhead of the period
  double total_cif = 0;              // moi + materiales_indirectos + otros_cif
  double costo_produccion = 0;       // md_consumidos + mod + total_cif
};

// The figures of the month of a period.
CostosMes costos_mes(Base& db, long long periodo_id, long long anio, long long mes);

// ---- statement of cost of production and sales ---------------------------------------

// From the cost of production to the cost of sales. Valued once the books
// finish orders; a file that has never finished one reads as before (every
// figure 0, the cost of sales equal to the cost of production).
// Work in process and finished goods are valued as the cost sheets and the
// finished-goods kardex hold them, with applied overhead; the month's costs
// carry actual overhead. Their difference (under- or over-applied overhead)
// is stated on its own line; it stays in the month's costs, so each subtotal
// is the sum of the figures above it either way.
// The cost of sales then meets the dispatches' cost by the kardex: the
// dispatches plus what the month spent and the sheets did not take (direct
// materials issued to no order, direct labor without tickets, overhead
// under- or over-applied).
struct CostoVentas {
  bool valorado = false;             // the books have finished at least one order
  double pp_inicial = 0;             // work in process when the month begins
  double pp_final = 0;               // work in process when it ends
  double costo_terminado = 0;        // costo_produccion + pp_inicial - pp_final
  double pt_inicial = 0;             // finished goods when the month begins
  double pt_final = 0;               // finished goods when it ends
  double costo_ventas = 0;           // costo_terminado + pt_inicial - pt_final
  // What the sheets took in the month, by element: in process at its end,
  // less in process at its start, plus what the orders finished in it carried.
  double md_cargados = 0;
  double mod_cargada = 0;
  double cif_aplicado = 0;
  double md_sin_orden = 0;           // md_consumidos - md_cargados
  double mod_sin_orden = 0;          // mod - mod_cargada
  double cif_diferencia = 0;         // total_cif - cif_aplicado: above 0 under-applied
  double costo_despachos = 0;        // cost of the month's dispatches, by the kardex
  // costo_despachos + md_sin_orden + mod_sin_orden + cif_diferencia; equal to
  // costo_ventas but for a cent of rounding, which is stated when it occurs.
  double costo_conciliado = 0;
};

// `en_proceso`, when given, keeps work in process by instant across calls:
// consecutive months share a boundary.
CostoVentas costo_ventas_mes(Base& db, long long anio, long long mes, const CostosMes& c,
                             std::map<std::string, CostoOrden>* en_proceso = nullptr);

struct EstadoCostos {
  // The period has a row: the figures and lines are filled. Otherwise the
  // page shows kMsgPeriodoNoEncontrado.
  bool encontrado = false;
  std::string empresa;           // datos_empresa, or "Empresa" without a name
  std::string periodo;           // the period's label
  CostosMes cifras;
  CostoVentas ventas;
  // The statement in drawing order; each "(=)" and total line is the sum of
  // the lines above it as printed.
  std::vector<LineaReporte> lineas;
  std::string texto_estado;          // "Estado de Costos generado: {costo}"
};

// The statement of the period a label names.
EstadoCostos gen_estado(Base& db, const std::string& periodo);
EstadoCostos gen_estado(const std::string& periodo);

// ---- dashboard ---------------------------------------------------------------------

struct ParteCosto {
  std::string nombre;  // "Materiales Directos", "Mano de Obra Directa", "CIF"
  double monto = 0;
  double porcentaje = 0;  // monto / total x 100
  std::string texto;      // "Materiales Directos: 60.0%"
};

// The four figures of one period and its number of orders: the statement's
// groupings, the same figures to the cent.
struct CifrasPeriodo {
  std::string periodo;  // "YYYY-MM"
  double md = 0;        // direct materials consumed (CostosMes::md_consumidos)
  double mod = 0;       // direct labor
  double cif = 0;       // overhead: MOI, indirect materials and other overhead (total_cif)
  double total = 0;     // cost of production: md + mod + cif
  long long ordenes = 0;
  // The statement's cost of sales; without finished orders in the books
  // (valorado false) it equals the cost of production.
  bool valorado = false;
  double costo_ventas = 0;
};

CifrasPeriodo cifras_periodo(Base& db, long long periodo_id, long long anio, long long mes);

struct Dashboard {
  bool encontrado = false;  // false: no such period; the page shows kMsgPeriodoNoEncontrado
  CifrasPeriodo cifras;
  // Materials, labor, overhead in that order; empty unless the total is above 0.
  std::vector<ParteCosto> composicion;
  std::string texto_ordenes;  // "Ordenes del periodo: {n}"
};

Dashboard gen_dash(Base& db, const std::string& periodo);
Dashboard gen_dash(const std::string& periodo);

// ---- comparison ---------------------------------------------------------------------

// The six newest periods (by year, then month), newest first, with or without data.
std::vector<CifrasPeriodo> gen_comp(Base& db);
std::vector<CifrasPeriodo> gen_comp();

// ---- the reports as documents ----------------------------------------------------------

// Each report of this page as the one report model (costing/lineas.h): what
// the screen draws and what a PDF, a printer or a spreadsheet receives.
Reporte reporte_estado(const EstadoCostos& e);
// The four figures, the composition and the number of orders.
Reporte reporte_dash(const Dashboard& d);
// One row per period, newest first: Periodo, MD, MOD, CIF, Total, Ordenes.
Reporte reporte_comp(const std::vector<CifrasPeriodo>& periodos);

// The kardex of one material as a report: its summary line and one row per
// kardex line under the columns of the kardex view (movement cells empty
// when 0). `codigo` names the file.
Reporte reporte_kardex(const std::string& codigo, const std::string& resumen,
                       const std::vector<KardexLinea>& lineas);

// ---- currency ------------------------------------------------------------------------

inline constexpr const char* kMonedas[] = {"Bs", "USD"};
// "Bs" or "USD"; any other text is refused ("Moneda invalida: use Bs o USD.").
Moneda leer_moneda(const std::string& texto);

// The last day of a month, "2026-02-28".
std::string ultimo_dia(const AnioMes& m);

// The BCV rate registered on the latest date on or before `fecha`
// (YYYY-MM-DD); nothing when none is.
struct TasaAl {
  std::string fecha;
  double tasa = 0;  // Bs per dollar
};
std::optional<TasaAl> tasa_hasta(Base& db, const std::string& fecha);

// Puts the report in `moneda`: in dollars, every amount is converted at the
// rate registered on or before the last day of the report's period (today
// for a report of no period) and the header states that rate and its date.
// Without such a rate nothing is converted and the words the page shows
// instead come back: "No hay tasa BCV registrada hasta 2026-02-28.".
std::optional<std::string> en_moneda(Base& db, Reporte& r, Moneda moneda);
std::optional<std::string> en_moneda(Reporte& r, Moneda moneda);

}  // namespace tavik
