#pragma once
// Regulated prices: the cost structure of one product in one period with the
// highest sale price the legal margin allows, and the fair price check of a
// cost against a desired price. Nothing here writes to the store.
// Errors follow costing/dominio.h.
#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>
#include <vector>

#include "costing/dominio.h"

namespace tavik {

// The legal margin used when margen_max_lopj reads 0 (missing or stored 0).
inline constexpr double kMargenLopjDefault = 30.0;
inline constexpr const char* kMsgCostoPositivo = "Costo debe ser mayor a 0.";

// The legal maximum margin, a percentage of the unit cost.
double margen_max_lopj(SQLite::Database& db);
double margen_max_lopj();

// Labels "codigo - descripcion" of the active products in creation order;
// {"(sin productos)"} when there is none.
std::vector<std::string> get_productos_sundde();

// Colours of report text; NORMAL is the dark gray of ordinary lines.
enum class Tono { NORMAL, NAVY, GREEN, BLUE, ORANGE, TEAL, RED, GRAY };

// One element of a drawn report.
struct LineaEstructura {
  enum class Tipo { encabezado, linea, seccion, regla };
  Tipo tipo = Tipo::linea;
  std::string etiqueta;
  std::string valor;
  bool negrita = false;
  Tono color = Tono::NORMAL;
  int sangria = 0;
  // Heading and section: font size; rule: height.
  int px = 12;
  // Section: space above it.
  int arriba = 0;
};

struct EstructuraSundde {
  std::string empresa;   // "rif - razon_social"
  std::string producto;  // "codigo - descripcion"
  std::string periodo;   // the label as chosen
  bool con_orden = false;
  std::string orden;     // the number of the order used, when there is one
  double unidades = 1;
  double md = 0, mi = 0, mod = 0, moi = 0, cif = 0;
  double costo_total = 0;
  double costo_unitario = 0;
  double margen = kMargenLopjDefault;
  double ganancia_maxima = 0;
  double pvp_maximo = 0;
  std::vector<LineaEstructura> lineas;  // the structure in drawing order
};

// The structure of the product a label names in the period a label names.
// Nothing (the page draws nothing) when no product is chosen ("(sin
// productos)" or an empty text). Refused: a text that is not a period
// (kMsgPeriodoInvalido), a period missing from the store
// (kMsgPeriodoNoEncontrado) and a product that names no record ("Producto no
// encontrado: P9."). Periods are never created here. Figures are unrounded;
// the lines carry them formatted.
std::optional<EstructuraSundde> gen_estructura(SQLite::Database& db, const std::string& periodo,
                                               const std::string& producto);
std::optional<EstructuraSundde> gen_estructura(const std::string& periodo,
                                               const std::string& producto);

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
PrecioJusto verificar_pj(SQLite::Database& db, const std::string& costo, const std::string& pvp);
PrecioJusto verificar_pj(const std::string& costo, const std::string& pvp);

}  // namespace tavik
