#pragma once
// The job cost sheet of one production order: direct materials (the issues
// tagged with the order's number, else the bill-of-materials estimate),
// direct labor (the order's time tickets) and overhead applied by the
// predetermined rate of the order's period (else prorated from the period's
// actual overhead). Computed on demand and stored nowhere.
//
// Overhead is applied by one rule (aplicar_cif), which the sheet of an order
// and the month's total applied (cif_aplicado_periodo, read by the overhead
// variance) both use, so the two always agree.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <optional>
#include <string>
#include <vector>

#include "costing/dominio.h"
#include "costing/lineas.h"
#include "costing/overhead.h"

namespace tavik {

// How overhead was applied to an order.
enum class ModoCif {
  ninguno,             // no usable budget and no actual overhead: CIF 0
  tasa_horas,          // budget rate x the order's direct labor hours ("horas_mod")
  tasa_costo_mod,      // budget rate (a fraction) x the order's direct labor cost ("costo_mod")
  tasa_horas_maquina,  // budget rate x the order's machine hours ("horas_maquina")
  tasa_unidades,       // budget rate x the order's quantity ("unidades", and any other base text)
  prorrateo,           // the period's actual overhead / its number of orders
};

// What a period applies overhead by. With a usable budget (lines whose amounts
// add up to other than 0 over a largest base quantity above 0) the rate is
// their sum over that largest quantity and the base is the greatest base text
// of the period in text order ("unidades", then "horas_mod", "horas_maquina",
// "costo_mod"; empty counts as "unidades"). Without one, the period's actual
// overhead is shared equally by all its orders.
struct BaseCif {
  TasaPredeterminada presupuesto;
  double real_total = 0;     // sum of the period's actual overhead (read without a usable budget)
  long long ordenes = 0;     // orders of the period, whatever their state (idem)
  ModoCif modo = ModoCif::ninguno;
  double tasa = 0;           // the predetermined rate when one applies
};

// The period's base; no period (an order filed under none) applies nothing.
BaseCif base_cif(Base& db, std::optional<long long> periodo_id);

// What one order brings to the base.
struct ConductoresCif {
  double cantidad = 0;            // Q
  double horas = 0;               // hours of its time tickets
  double costo_mod = 0;           // cost of its time tickets
  double horas_maquina_unidad = 0;  // machine hours of one unit: its bill of materials' lines added up
  double horas_maquina() const { return horas_maquina_unidad * cantidad; }
};

struct CifAplicado {
  ModoCif modo = ModoCif::ninguno;
  double tasa = 0;
  double conductor = 0;  // the hours, labor cost or units the rate multiplied
  double cif = 0;
  // A machine-hour base for an order whose bill of materials records no
  // machine hours: it applies 0, and says so rather than falling back to units.
  bool sin_horas_maquina = false;
};

// The one rule by which an order takes overhead from its period's base.
CifAplicado aplicar_cif(const BaseCif& base, const ConductoresCif& orden);

// The overhead the sheets of a period's orders apply, added up.
struct CifAplicadoPeriodo {
  double aplicado = 0;
  long long ordenes = 0;            // orders with a sheet (those whose product exists)
  long long sin_horas_maquina = 0;  // of them, those a machine-hour base could not apply to
  ModoCif modo = ModoCif::ninguno;
};

CifAplicadoPeriodo cif_aplicado_periodo(Base& db, long long periodo_id);

struct HojaCosto {
  long long orden_id = 0;
  std::string numero;
  std::string producto;  // "codigo - descripcion"
  double cantidad = 0;   // Q
  std::string estado;
  std::string periodo;   // the order's period label; empty when it has none

  double md = 0;
  bool md_estimado = false;  // from the bill of materials: no issue is tagged with the order
  double mod = 0;
  double horas = 0;          // H
  double horas_maquina = 0;  // under a machine-hour base: Q x the machine hours of one unit; else 0
  ModoCif modo_cif = ModoCif::ninguno;
  double tasa = 0;           // the predetermined rate, when one was applied
  double cif = 0;
  double costo_total = 0;
  double costo_unitario = 0;  // 0 when Q is not above 0

  // Title, header lines, the three sections with their totals, the rule and
  // the two cost lines, in drawing order. The overhead line names the base:
  // "  Tasa: 9.60 Bs/hr x 12.00 hrs", "  Tasa: 120.00% x 8,000.00 Bs MOD",
  // "  Tasa: 9.60 Bs/hr maq x 50.00 hrs maq" or "  Tasa: 9.60 Bs/ud x 100.00 uds".
  std::vector<LineaReporte> lineas;
  // "Hoja de costo {numero}: {total}".
  std::string texto_estado;
};

// The sheet of the order a label ("numero - descripcion") names; nothing (the
// area stays empty) when no order is chosen (a placeholder "(...)" or an
// empty text). A label that names no order is refused ("Orden no encontrada:
// OP-9.").
std::optional<HojaCosto> calc_hoja(Base& db, const std::string& orden);
std::optional<HojaCosto> calc_hoja(const std::string& orden);

// The sheet as a report, of the order's period.
Reporte reporte_hoja(const HojaCosto& h);

}  // namespace tavik
