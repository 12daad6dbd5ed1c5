#pragma once
// Production master data: departments, finished products with their bills of
// materials, and production orders. Forms arrive as the texts the user left in
// them; the rules (defaults of empty fields, refusals, labels) live here, so a
// page only turns widgets into a form struct and shows what comes back.
// Errors follow costing/dominio.h: EntradaInvalida carries the user's message
// (a figure that does not read or is negative, an unknown product or
// material, a key that could not be chosen again, an edit of a record that no
// longer exists), store refusals (a duplicate name, code or number) travel as
// the engine's failure (es_duplicado holds for them).
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <optional>
#include <string>
#include <vector>

#include "costing/busqueda.h"
#include "costing/dominio.h"

namespace tavik {

inline constexpr const char* SIN_PRODUCTOS = "(sin productos)";
inline constexpr const char* SIN_ORDENES = "(sin ordenes)";

// What an empty number field stores.
inline constexpr long long kOrdenSecuenciaDefault = 1;
inline constexpr double kCapacidadNormalDefault = 176.0;
inline constexpr double kCantidadBomDefault = 1.0;
inline constexpr double kCantidadOrdenDefault = 1.0;
// How many orders the orders list shows, newest first.
inline constexpr int kOrdenesListadas = 50;
// Characters of the product description the orders list shows.
inline constexpr std::size_t kOrdenProductoAncho = 25;

// Where product and order labels keep their key and name, for resolver_etiqueta.
// An order's label names its product's description, so its source is the
// orders joined with their products.
inline constexpr FuenteEtiqueta kFuenteProducto{"productos_terminados", "codigo", "descripcion"};
inline constexpr FuenteEtiqueta kFuenteOrden{
    "(SELECT o.id AS id, o.numero AS numero, p.descripcion AS descripcion"
    " FROM ordenes_produccion o JOIN productos_terminados p ON p.id = o.producto_id) AS ordenes",
    "numero", "descripcion"};

// ---- departments ----------------------------------------------------------------

// The departments form as typed.
struct DepartamentoForm {
  std::string nombre;
  std::string orden_secuencia;       // whole number, 0 or more; empty stores 1
  std::string capacidad_normal_hrs;  // decimal, 0 or more; empty stores 176
  std::string recibe_costos_fijos;   // "SI" stores 1, anything else 0
};

struct Departamento {
  long long id = 0;
  std::string nombre;
  long long orden_secuencia = 0;
  double capacidad_normal_hrs = 0;
  bool recibe_costos_fijos = false;
};

// Active departments in process order (orden_secuencia, then id).
std::vector<Departamento> listar_departamentos();

// One department, active or not.
std::optional<Departamento> get_departamento(long long id);

// Names of all departments, active or not, ordered by name; empty when there
// is none (each caller shows its own placeholder).
std::vector<std::string> get_dep_nombres();

// Inserts (no id) or updates a department; gives its id. Refuses an empty
// name ("Nombre obligatorio."), a name beginning with "(" (other forms choose
// a department by its name, and such a text reads as "nothing chosen"), a
// sequence or capacity that does not read or is negative, and an edit of a
// department that no longer exists.
long long guardar_departamento(Base& db, std::optional<long long> id,
                               const DepartamentoForm& form);
long long guardar_departamento(std::optional<long long> id, const DepartamentoForm& form);

// Deletes a department typed by mistake: refused while workers belong to it
// (kMsgDepartamentoConTrabajadores) or records name it
// (kMsgDepartamentoConRegistros), and when it no longer exists.
inline constexpr const char* kMsgDepartamentoConTrabajadores =
    "El departamento tiene trabajadores; asignelos a otro departamento primero.";
inline constexpr const char* kMsgDepartamentoConRegistros =
    "El departamento tiene CIF reales o movimientos registrados; eliminelos primero.";
void eliminar_departamento(Base& db, long long id);
void eliminar_departamento(long long id);

// ---- finished products and bills of materials --------------------------------------

struct ProductoForm {
  std::string codigo;
  std::string descripcion;
  std::string unidad_medida;  // the "Unidad" combo text, stored as given
};

struct Producto {
  long long id = 0;
  std::string codigo;
  std::string descripcion;
  std::string unidad_medida;
};

// One bill-of-materials line, valued at the material's current price.
struct BomLinea {
  long long id = 0;
  std::string producto_codigo;
  std::string material_descripcion;
  double cantidad_estandar = 0;
  double precio_unitario_bs = 0;  // the material's price now
  double valor = 0;               // cantidad_estandar x precio_unitario_bs
};

// A product with its lines, as the form shows it when a row is picked.
struct ProductoDetalle {
  Producto producto;
  std::vector<BomLinea> bom;
};

// Active products ordered by code: the view's window of those whose code or
// description holds its filter (by default all of them).
std::vector<Producto> listar_productos(const VistaLista& vista = {});

// Labels "codigo - descripcion" of the active products ordered by code;
// {"(sin productos)"} when there is none.
std::vector<std::string> get_prod_list();

// One product (active or not) with its lines; nothing for an unknown id.
std::optional<ProductoDetalle> get_producto(long long id);

// The lines of one product ordered by material description.
std::vector<BomLinea> listar_bom(long long producto_id);
std::vector<BomLinea> listar_bom(Base& db, long long producto_id);

// Inserts (no id) or updates a product; gives its id. Refuses an empty code
// or description ("Codigo y Descripcion requeridos."), a code its label could
// not be read back from (" - " inside, "(" first), and an edit of a product
// that no longer exists.
long long guardar_producto(Base& db, std::optional<long long> id,
                           const ProductoForm& form);
long long guardar_producto(std::optional<long long> id, const ProductoForm& form);

// Deletes a product typed by mistake: refused while orders are of it
// (kMsgProductoConOrdenes) or it has bill-of-materials lines
// (kMsgProductoConBom), and when it no longer exists.
inline constexpr const char* kMsgProductoConOrdenes =
    "El producto tiene ordenes de produccion; asigne esas ordenes a otro producto primero.";
inline constexpr const char* kMsgProductoConBom =
    "El producto tiene lista de materiales; elimine sus lineas primero.";
void eliminar_producto(Base& db, long long id);
void eliminar_producto(long long id);

// Deletes one bill-of-materials line; refused when it no longer exists.
void eliminar_linea_bom(Base& db, long long id);
void eliminar_linea_bom(long long id);

// The bill-of-materials form as typed.
struct BomForm {
  std::string producto;  // a product label
  std::string material;  // a material label (get_mat_list)
  std::string cantidad;  // decimal, 0 or more; empty stores 1
  // Machine hours this line takes per unit of the product, 0 or more; empty
  // stores 0. A month whose overhead base is "horas_maquina" applies it by
  // the sum over the product's lines.
  std::string horas_maquina;
};

struct BomAgregada {
  long long linea_id = 0;
  long long producto_id = 0;
  std::vector<BomLinea> lineas;  // all lines of that product, the new one included
};

// Adds one line to the product the label names. Refuses a placeholder
// ("Seleccione producto y material."), a label naming no product or no
// material ("Producto no encontrado: P-9.", "Material no encontrado: M-9."),
// and a quantity that does not read or is negative.
BomAgregada agregar_bom(Base& db, const BomForm& form);
BomAgregada agregar_bom(const BomForm& form);

// ---- production orders ------------------------------------------------------------

// The state finishing gives an order; the order form cannot set it.
inline constexpr const char* kEstadoTerminada = "terminada";
inline constexpr const char* kMsgUseTerminarOrden = "Para terminar una orden use Terminar Orden.";

// The orders form as typed.
struct OrdenForm {
  std::string numero;
  std::string producto;      // a product label
  std::string cantidad;      // decimal, 0 or more; empty stores 1
  std::string fecha_inicio;  // empty is today; YYYY-MM-DD or DD/MM/YYYY
  std::string periodo;       // "YYYY-MM" (leer_periodo); created when missing
  std::string estado;        // stored as given, but "terminada" (kMsgUseTerminarOrden)
};

// A row of the orders list.
struct OrdenFila {
  long long id = 0;
  std::string numero;
  std::string producto;  // the product's description, its first 25 characters
  double cantidad = 0;
  std::string estado;
  std::string fecha_inicio;
  std::string periodo;  // "2026-03", empty for an order filed without one
};

// An order as the form shows it when a row is picked.
struct Orden {
  long long id = 0;
  std::string numero;
  std::string producto;  // the product's label
  double cantidad = 0;
  std::string fecha_inicio;
  std::string estado;
  std::optional<std::string> periodo;  // label; nothing for an order without a period
};

struct OrdenGuardada {
  long long id = 0;
  std::string periodo;          // label of the period the order was filed under
  bool periodo_creado = false;  // the period did not exist before this save
};

// The newest orders (highest id first) that have an existing product: the
// view's window (by default the 50 newest) of the orders of the products
// whose code or description holds its filter, of the number it is, or of
// the period it names ("2026-03").
std::vector<OrdenFila> listar_ordenes(const VistaLista& vista = {"", kOrdenesListadas});

// Labels "numero - product description", newest first; {"(sin ordenes)"} when none.
std::vector<std::string> get_ord_list();

// One order with its product and period; nothing for an unknown id or an
// order whose product does not exist.
std::optional<Orden> get_orden(long long id);

// Inserts (no id) or updates an order, creating its period when missing.
// Refusals, all before anything is written: "Numero de orden requerido.", a
// number its label could not be read back from, "Seleccione producto.", a
// quantity that does not read or is negative, an invalid date, "Periodo
// invalido.", "Producto no encontrado: P-9.", and an edit of an order that no
// longer exists.
// A changed number is only the order's: issues keep the text they were tagged
// with, time tickets keep the order's id.
//
// The composing form creates the period and writes the order in the caller's
// transaction. The thin form commits the period on its own first and then
// writes the order in a second transaction, so a period created for an order
// the store refuses (a duplicate number) stays.
OrdenGuardada guardar_orden(Base& db, std::optional<long long> id,
                            const OrdenForm& form);
OrdenGuardada guardar_orden(std::optional<long long> id, const OrdenForm& form);

}  // namespace tavik
