#pragma once
// The job cost sheet of one production order: direct materials (the issues
// tagged with the order's number, else the bill-of-materials estimate),
// direct labor (the order's time tickets) and overhead applied by the
// predetermined rate of the order's period (else prorated from the period's
// actual overhead). Computed on demand and stored nowhere.
#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>
#include <vector>

#include "costing/dominio.h"
#include "costing/lineas.h"

namespace tavik {

// How the sheet applied overhead.
enum class ModoCif {
  ninguno,        // no usable budget and no actual overhead: CIF 0
  tasa_horas,     // budget rate x the order's direct labor hours
  tasa_unidades,  // budget rate x the order's quantity
  prorrateo,      // the period's actual overhead / its number of orders
};

struct HojaCosto {
  long long orden_id = 0;
  std::string numero;
  std::string producto;  // "codigo - descripcion"
  double cantidad = 0;   // Q
  std::string estado;

  double md = 0;
  bool md_estimado = false;  // from the bill of materials: no issue is tagged with the order
  double mod = 0;
  double horas = 0;          // H
  ModoCif modo_cif = ModoCif::ninguno;
  double tasa = 0;           // the predetermined rate, when one was applied
  double cif = 0;
  double costo_total = 0;
  double costo_unitario = 0;  // 0 when Q is not above 0

  // Title, header lines, the three sections with their totals, the rule and
  // the two cost lines, in drawing order.
  std::vector<LineaReporte> lineas;
  // "Hoja de costo {numero}: {total}".
  std::string texto_estado;
};

// The sheet of the order a label ("numero - descripcion") names; nothing (the
// area stays empty) when no order is chosen (a placeholder "(...)" or an
// empty text). A label that names no order is refused ("Orden no encontrada:
// OP-9.").
std::optional<HojaCosto> calc_hoja(SQLite::Database& db, const std::string& orden);
std::optional<HojaCosto> calc_hoja(const std::string& orden);

}  // namespace tavik
