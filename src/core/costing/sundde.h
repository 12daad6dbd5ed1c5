#pragma once
// Regulated prices: the cost structure of one product in one period with the
// highest sale price the legal margin allows, and the fair price check of a
// cost against a desired price. Nothing here writes to the store.
// Errors follow costing/dominio.h.
//
// Invariants of the structure:
// - Every cost is counted once. An issue tagged with an order's number is a
//   direct material of that order, whatever the material's type; indirect
//   materials are the month's issues of indirect materials tagged with no
//   order.
// - The month's indirect costs (actual overhead, indirect materials and
//   indirect labor) are shared among the month's orders, never charged whole
//   to each product: over all the orders of a month (in a month without
//   orders, over its active products) the shares add up to the month's
//   indirect costs.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <optional>
#include <string>
#include <vector>

#include "costing/dominio.h"
#include "costing/lineas.h"

namespace tavik {

// The legal margin used when margen_max_lopj reads 0 (missing or stored 0).
inline constexpr double kMargenLopjDefault = 30.0;
// The cap on administrative and selling expenses used when
// tope_gastos_adm_ventas reads 0 (missing or stored 0), as the margin does.
inline constexpr double kTopeGastosDefault = 12.5;
inline constexpr const char* kMsgCostoPositivo = "Costo debe ser mayor a 0.";
// The field of the structure form that holds the expenses per unit (in
// bolivares per unit of product).
inline constexpr const char* kCampoGastosAdm = "Gastos Adm. y Ventas";

// The legal maximum margin, a percentage of the unit cost.
double margen_max_lopj(Base& db);
double margen_max_lopj();

// The legal cap on administrative and selling expenses, a percentage of the
// unit production cost.
double tope_gastos_adm_ventas(Base& db);

// "Gastos Adm. y Ventas superan el tope de 12.5% del costo unitario de
// produccion (12.50 Bs)."
std::string msg_tope_gastos(double tope, double maximo);

// Labels "codigo - descripcion" of the active products in creation order;
// {"(sin productos)"} when there is none.
std::vector<std::string> get_productos_sundde();

// What the month's indirect costs are shared by.
enum class BaseReparto {
  horas_mod,      // the direct labor hours of each order's tickets
  costo_mod,      // the direct labor cost of each order's tickets
  horas_maquina,  // machine hours of the bill of materials x the order's quantity
  unidades,       // each order's quantity
  ordenes,        // equal shares per order: the orders carry none of the base above
  productos,      // no order in the month: equal shares among the active products
};

// The month's indirect costs, whole, and the share of them the structure's
// product carries.
//
// The share follows the base the month's budget applies overhead by (its
// greatest base text, as the job cost sheet picks it): "horas_mod",
// "costo_mod", "horas_maquina"; "unidades" and any other text share by units.
// A month without a usable budget (no line, amounts adding to 0, no base
// quantity above 0) shares by units. The product's part is that of the order
// the structure shows (the last one of the month) in the base of all the
// month's orders, of every product; when those orders carry none of the base
// they share by units, and with no units either in equal parts per order.
// A product without an order in the month takes no share when the month has
// orders (they carry it all); when the month has none, the active products
// share it equally (a lone product carries it whole). Such a product's
// estimate takes the month's direct-labor payroll by the same share.
struct RepartoIndirectos {
  BaseReparto base = BaseReparto::unidades;
  double cif = 0, mi = 0, moi = 0;  // the month's whole indirect costs
  double parte = 0;                 // this product's share, 0 to 1
  double base_producto = 0;         // the product's measure of the base
  double base_mes = 0;              // the month's measure of the base
};

struct EstructuraSundde {
  std::string empresa;   // "rif - razon_social"
  std::string producto;  // "codigo - descripcion"
  std::string codigo;    // the product's code
  std::string periodo;   // the label as chosen
  bool con_orden = false;
  std::string orden;     // the number of the order used, when there is one
  double unidades = 1;
  RepartoIndirectos reparto;
  // The product's figures: direct ones whole, indirect ones its share.
  double md = 0, mi = 0, mod = 0, moi = 0, cif = 0;
  double costo_total = 0;
  double costo_unitario = 0;
  double tope_gastos = kTopeGastosDefault;  // the legal cap, % of the unit cost
  double gastos_adm = 0;                    // administrative and selling expenses per unit
  double costo_unitario_total = 0;          // unit cost + those expenses
  double margen = kMargenLopjDefault;
  double ganancia_maxima = 0;               // costo_unitario_total x margen / 100
  double pvp_maximo = 0;                    // costo_unitario_total + ganancia_maxima
  std::vector<LineaReporte> lineas;  // the structure in drawing order
};

// The structure of the product a label names in the period a label names,
// with the administrative and selling expenses per unit typed on its form
// (empty is 0). Nothing (the page draws nothing) when no product is chosen
// ("(sin productos)" or an empty text). Refused: a text that is not a period
// (kMsgPeriodoInvalido), a period missing from the store
// (kMsgPeriodoNoEncontrado), a product that names no record ("Producto no
// encontrado: P9."), expenses that do not read or are negative, and expenses
// above the legal cap of the unit production cost (msg_tope_gastos, compared
// at the cent). Periods are never created here. Figures are unrounded; the
// lines carry them formatted.
std::optional<EstructuraSundde> gen_estructura(Base& db, const std::string& periodo,
                                               const std::string& producto,
                                               const std::string& gastos_adm = "");
std::optional<EstructuraSundde> gen_estructura(const std::string& periodo,
                                               const std::string& producto,
                                               const std::string& gastos_adm = "");

// The fair price check of a typed unit cost and desired price (empty is 0).
struct PrecioJusto {
  double costo = 0;
  double pvp = 0;
  double margen = kMargenLopjDefault;  // the legal maximum used
  double margen_real = 0;              // (pvp - costo) / costo x 100
  double pvp_maximo = 0;               // costo x (1 + margen / 100)
  // The price is within the legal margin: at the cent, the price is not above
  // the highest permitted price (the same test as margen_real <= margen,
  // without the binary remainders that put 1.30 over a cost of 1.00 at 30%).
  bool cumple = false;
  std::string texto;                   // the seven result lines
};

// Refuses a cost or price that does not read ("Costo Unitario Bs invalido:
// use numeros con punto decimal."), a negative price and a cost that is not
// above 0 (kMsgCostoPositivo).
PrecioJusto verificar_pj(Base& db, const std::string& costo, const std::string& pvp);
PrecioJusto verificar_pj(const std::string& costo, const std::string& pvp);

// ---- as reports ----------------------------------------------------------------------

// The structure as a report, named after its product's code and period
// ("Estructura_PROD-001_2026-02").
Reporte reporte_estructura(const EstructuraSundde& e);
// The seven lines of a check, in GREEN when the price complies, else RED.
Reporte reporte_pj(const PrecioJusto& p);

// ---- history of generated structures -------------------------------------------------
// Every structure generated is kept as it was generated: its product, period,
// figures, margin and cap, the date and time, and every line of its report,
// so a structure handed to the regulator reads the same after costs or
// parameters change. Nothing here recomputes a kept structure.

struct EstructuraGuardada {
  long long id = 0;
  std::string generado;  // YYYY-MM-DD HH:MM:SS
  std::string producto;  // "codigo - descripcion"
  std::string periodo;
  double costo_unitario = 0;
  double costo_unitario_total = 0;  // with the administrative and selling expenses
  double pvp_maximo = 0;
  double margen = 0;
  // Fecha, Producto, Periodo, Costo Unitario, PVP Maximo
  std::vector<std::string> celdas;
};

// Keeps a generated structure; gives its id.
long long guardar_estructura(Base& db, const EstructuraSundde& e);

// Generates the structure and keeps it, in one transaction; nothing when no
// product is chosen. Refusals as gen_estructura.
std::optional<EstructuraSundde> generar_y_guardar(const std::string& periodo, const std::string& producto,
                                                  const std::string& gastos_adm = "");

inline constexpr const char* kTodos = "(todos)";

// The kept structures, newest first, of the product a label names and the
// period a label names; kTodos or an empty text leaves either unfiltered.
// A period text that is not a period is refused.
std::vector<EstructuraGuardada> historial_estructuras(Base& db, const std::string& producto,
                                                      const std::string& periodo);
std::vector<EstructuraGuardada> historial_estructuras(const std::string& producto, const std::string& periodo);

// The report of a kept structure, line for line as it was generated;
// "El registro ya no existe." when there is none with that id.
Reporte abrir_estructura(Base& db, long long id);
Reporte abrir_estructura(long long id);

}  // namespace tavik
