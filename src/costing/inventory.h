#pragma once
// Materials and inventory: the catalog, receipts and issues with their kardex
// lines, and the valuation of an issue by first in, first out or by weighted
// average. Every function opens its own connection unless it is handed one;
// store failures travel as SQLite::Exception.
#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavik {

inline constexpr const char* SIN_MATERIALES = "(sin materiales)";
inline constexpr int ULTIMOS_MOVIMIENTOS = 30;

// Input the inventory refuses before anything is written; what() is the
// message for the user.
class InventarioInvalido : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// ---- catalog ------------------------------------------------------------------

// The ten values the catalog form writes. The category travels by name and is
// stored as the id of the category with exactly that name (null when none).
struct MaterialDatos {
  std::string codigo;
  std::string descripcion;
  std::string unidad_medida = "Und";
  std::string tipo = "directo";
  std::string categoria;
  std::string proveedor;
  double precio_unitario_bs = 0;
  double stock_minimo = 0;
  std::string presentacion_comercial;
  double cantidad_por_presentacion = 1;
};

struct Material {
  long long id = 0;
  std::string codigo;
  std::string descripcion;
  std::string unidad_medida;
  std::string tipo;
  std::optional<std::string> categoria;  // name, when the material has an existing category
  std::string proveedor;
  double precio_unitario_bs = 0;
  double stock_actual = 0;
  double stock_minimo = 0;
  std::string presentacion_comercial;
  double cantidad_por_presentacion = 1;
  bool activo = true;
};

// Category names ordered by name; {"General"} when there is none.
std::vector<std::string> get_categorias();

// Active materials ordered by code.
std::vector<Material> listar_materiales();

// One material, active or not.
std::optional<Material> get_material(long long id);

// Inserts (no id) or updates a material; gives its id. Refuses an empty code
// or description and a code holding " - " with InventarioInvalido; a duplicate
// code is refused by the store (SQLite::Exception).
long long guardar_material(std::optional<long long> id, const MaterialDatos& datos);

// Sets activo = 0; the row, its movements and its kardex stay.
void desactivar_material(long long id);

// Unit price of a commercial presentation; nothing when the quantity is not positive.
std::optional<double> precio_unitario_presentacion(double cantidad, double precio);

// ---- selection labels -------------------------------------------------------------

// "codigo - descripcion".
std::string material_label(const std::string& codigo, const std::string& descripcion);

// Labels of the active materials ordered by code; {"(sin materiales)"} when none.
std::vector<std::string> get_mat_list();

// The material whose code is the text before the first " - " (trimmed), active
// or not; nothing for an empty text, "(sin materiales)" or an unknown code.
std::optional<long long> get_mat_id_from_combo(const std::string& texto);

// ---- receipts and issues -------------------------------------------------------------

enum class MetodoValuacion { PEPS, CPP };

// The method the legal parameter metodo_inventario selects now: 1 is PEPS,
// anything else (or no parameter) CPP.
MetodoValuacion metodo_inventario();
const char* metodo_nombre(MetodoValuacion m);

struct Valuacion {
  double costo_unitario = 0;
  double costo_total = 0;
};

struct Saldo {
  double cantidad = 0;
  double costo_unitario = 0;
  double total = 0;
};

// Balance after the material's latest kardex line (highest id); zero without one.
Saldo saldo_actual(SQLite::Database& db, long long material_id);

// Appends the kardex line of a receipt on the receipt's open transaction.
void registrar_kardex_entrada(SQLite::Database& db, long long material_id, long long movimiento_id,
                              const std::string& fecha, double cantidad, double costo_unitario,
                              double total);

struct EntradaDatos {
  long long material_id = 0;
  double cantidad = 0;
  double costo_unitario = 0;
  std::string factura;
  std::string proveedor;
  std::string fecha;
  std::string lote;
};
// Records a receipt (quantity > 0) as one transaction: movement, stock and
// price, kardex line. An empty date is today's. Gives the movement id.
long long registrar_entrada(const EntradaDatos& e);

// Values `cantidad` (> 0) of a material on the caller's connection.
Valuacion calcular_salida_peps(SQLite::Database& db, long long material_id, double cantidad);
Valuacion calcular_salida_cpp(SQLite::Database& db, long long material_id, double cantidad);

struct SalidaDatos {
  long long material_id = 0;
  double cantidad = 0;
  std::string fecha;
  std::string nota_orden;
};

struct SalidaResultado {
  bool registrada = false;     // false: the stock did not cover the quantity
  double stock_disponible = 0;  // the stock read before the issue
  MetodoValuacion metodo = MetodoValuacion::CPP;
  Valuacion valuacion;
  long long movimiento_id = 0;
};

// Records an issue as one transaction: valued by the method in force now,
// movement, stock and kardex line. Writes nothing when stock_actual is below
// the quantity. An empty date is today's.
SalidaResultado registrar_salida(const SalidaDatos& s);

// ---- lists ---------------------------------------------------------------------------

struct MovimientoFila {
  long long id = 0;
  std::string fecha;
  std::string material;  // description
  double cantidad = 0;
  double costo_unitario = 0;
  double costo_total = 0;
  std::string referencia;  // invoice of a receipt, note of an issue
};

// The newest receipts / issues (up to 30), newest movement first.
std::vector<MovimientoFila> ultimas_entradas();
std::vector<MovimientoFila> ultimas_salidas();

struct KardexLinea {
  std::string fecha;
  std::string tipo;
  double cantidad_entrada = 0, costo_unit_entrada = 0, total_entrada = 0;
  double cantidad_salida = 0, costo_unit_salida = 0, total_salida = 0;
  double cantidad_saldo = 0, costo_unit_saldo = 0, total_saldo = 0;
};

// The material's kardex lines in order of entry.
std::vector<KardexLinea> get_kardex(long long material_id);

}  // namespace tavik
