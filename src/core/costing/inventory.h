#pragma once
// Materials and inventory: the catalog, receipts and issues with their kardex
// lines, and the valuation of an issue by first in, first out or by weighted
// average. Every function opens its own connection unless it is handed one;
// writes follow the contract of costing/dominio.h.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "costing/busqueda.h"
#include "costing/dominio.h"

namespace tavik {

inline constexpr const char* SIN_MATERIALES = "(sin materiales)";
inline constexpr int ULTIMOS_MOVIMIENTOS = 30;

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

// Adds a material category named `nombre` (trimmed); gives its id. Refuses
// an empty name ("Nombre de la categoria es obligatorio."), one beginning
// with "(" as the placeholders do, and a name already used ("Ya existe una
// categoria con ese nombre.").
long long crear_categoria(Base& db, const std::string& nombre);
long long crear_categoria(const std::string& nombre);
// Renames the category named `actual` to `nuevo`; its materials keep it.
// Refuses an unknown category ("Categoria no encontrada: X.") and a new name
// as crear_categoria does.
void renombrar_categoria(Base& db, const std::string& actual, const std::string& nuevo);
void renombrar_categoria(const std::string& actual, const std::string& nuevo);

// Active materials ordered by code.
// The active materials by code: those whose code or description holds the
// view's filter, up to its limit (all of them by default).
std::vector<Material> listar_materiales(const VistaLista& vista = {});

// One material, active or not.
std::optional<Material> get_material(long long id);

// The catalog form as typed.
struct MaterialForm {
  std::string codigo;
  std::string descripcion;
  std::string unidad_medida = "Und";
  std::string tipo = "directo";
  std::string categoria;
  std::string proveedor;
  std::string precio_unitario_bs;         // empty: 0
  std::string stock_minimo;               // empty: 0
  std::string presentacion_comercial;
  std::string cantidad_por_presentacion;  // empty: 1
};

// The values of a typed form: the three figures read by leer_decimal (a
// text that is not a number is refused naming its field, never stored as
// its default).
MaterialDatos leer_material(const MaterialForm& form);

// The types a material may have: issues of a "directo" one are direct
// materials in the reports, of an "indirecto" one overhead.
inline constexpr const char* kTiposMaterial[] = {"directo", "indirecto"};

// Inserts (no id) or updates a material; gives its id. Refuses
// (EntradaInvalida), before writing: an empty code or description, a code
// that could not be chosen again from its label, a type that is not one of
// kTiposMaterial, a negative or non-finite price or minimum stock, a quantity
// per presentation that is not above 0, a category name that names none (an
// empty one, or "General" while there is no category, is none), and an edit
// of a material that no longer exists. A duplicate code is refused by the
// store.
long long guardar_material(Base& db, std::optional<long long> id,
                           const MaterialDatos& datos);
long long guardar_material(std::optional<long long> id, const MaterialDatos& datos);
long long guardar_material(std::optional<long long> id, const MaterialForm& form);

// Sets activo = 0; the row, its movements and its kardex stay.
void desactivar_material(Base& db, long long id);
void desactivar_material(long long id);

// Deletes a material typed by mistake. Refused while it has movements
// (kMsgMaterialConMovimientos) or bill-of-materials lines
// (kMsgMaterialEnBom), and when it no longer exists.
inline constexpr const char* kMsgMaterialConMovimientos =
    "El material tiene movimientos; desactivelo en su lugar.";
inline constexpr const char* kMsgMaterialEnBom =
    "El material esta en la lista de materiales de un producto; quitelo de ella primero.";
void eliminar_material(Base& db, long long id);
void eliminar_material(long long id);

// Unit price of a commercial presentation; nothing when the quantity is not positive.
std::optional<double> precio_unitario_presentacion(double cantidad, double precio);

// ---- selection labels -------------------------------------------------------------

// "codigo - descripcion".
std::string material_label(const std::string& codigo, const std::string& descripcion);

// Labels of the active materials ordered by code; {"(sin materiales)"} when none.
std::vector<std::string> get_mat_list();

// The material a label names (see resolver_etiqueta), active or not; nothing
// for an empty text, "(sin materiales)" or an unknown code.
std::optional<long long> get_mat_id_from_combo(Base& db, const std::string& texto);
std::optional<long long> get_mat_id_from_combo(const std::string& texto);

// ---- receipts and issues -------------------------------------------------------------

// The kinds of movement (movimientos_inventario.tipo, kardex.tipo). A return
// to the supplier undoes part of a receipt: its kardex line shows in the
// receipt columns as a negative. A return from production undoes part of an
// issue: its kardex line shows in the issue columns as a negative, and it
// lowers the materials of the order.
inline constexpr const char* kMovEntrada = "entrada";
inline constexpr const char* kMovSalida = "salida";
inline constexpr const char* kMovDevProveedor = "devolucion_proveedor";
inline constexpr const char* kMovDevAlmacen = "devolucion_almacen";

// The kardex "Tipo" cell: ENT, SAL, DVP (to the supplier), DVA (from production).
std::string tipo_kardex_corto(const std::string& tipo);

enum class MetodoValuacion { PEPS, CPP };

// The method the legal parameter metodo_inventario selects now: 1 is PEPS,
// anything else (or no parameter) CPP.
MetodoValuacion metodo_inventario(Base& db);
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
Saldo saldo_actual(Base& db, long long material_id);

// Appends the kardex line of a receipt on the receipt's open transaction.
void registrar_kardex_entrada(Base& db, long long material_id, long long movimiento_id,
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
// Records a receipt: movement, stock and price, kardex line. Refuses a
// material that does not exist, a quantity that is not above 0, a negative
// cost, a date that is not a real day (fecha_de_entrada: empty is today) and
// a total that is not finite. Gives the movement id.
long long registrar_entrada(Base& db, const EntradaDatos& e);
long long registrar_entrada(const EntradaDatos& e);

// The receipt form as typed: the material's label, the quantity and cost as
// text (empty reads 0, then refused as not above 0 / kept as a free receipt),
// the rest as in EntradaDatos. An empty or placeholder material is refused
// with "Seleccione un material valido.", an unknown one by name.
struct EntradaForm {
  std::string material;
  std::string cantidad;
  std::string costo_unitario;
  std::string factura;
  std::string proveedor;
  std::string fecha;
  std::string lote;
};
EntradaDatos leer_entrada(Base& db, const EntradaForm& form);
long long registrar_entrada(const EntradaForm& form);

// Values `cantidad` (> 0) of a material on the caller's connection.
Valuacion calcular_salida_peps(Base& db, long long material_id, double cantidad);
Valuacion calcular_salida_cpp(Base& db, long long material_id, double cantidad);

struct SalidaDatos {
  long long material_id = 0;
  double cantidad = 0;
  std::string fecha;
  std::string nota_orden;
};

struct SalidaResultado {
  double stock_disponible = 0;  // the stock read before the issue
  MetodoValuacion metodo = MetodoValuacion::CPP;
  Valuacion valuacion;
  long long movimiento_id = 0;
};

// Records an issue: valued by the method in force now, movement, stock and
// kardex line. The stock is read inside the caller's write transaction, so
// nothing can change between the check and the write. Refuses (EntradaInvalida)
// a quantity that is not above 0, a bad date, and a quantity the stock does
// not cover within kTolCantidad ("Stock insuficiente. Disponible: 0.80"); a
// balance left within the tolerance of 0 is stored as exactly 0.
SalidaResultado registrar_salida(Base& db, const SalidaDatos& s);
SalidaResultado registrar_salida(const SalidaDatos& s);

// The issue form as typed; the material and quantity read as in EntradaForm.
struct SalidaForm {
  std::string material;
  std::string cantidad;
  std::string fecha;
  std::string nota_orden;
};
SalidaDatos leer_salida(Base& db, const SalidaForm& form);
SalidaResultado registrar_salida(const SalidaForm& form);

inline constexpr const char* kMsgSinMaterial = "Seleccione un material valido.";

// ---- returns ---------------------------------------------------------------------------
// Rules, the same under both methods unless said:
// - A return to the supplier takes back part of one receipt, valued at that
//   receipt's unit cost. PEPS: at most what remains of that receipt's layer
//   (what earlier issues, taking the oldest layers first, and earlier returns
//   left of it); what later issues already consumed cannot go back and is
//   refused naming the quantity available. CPP: at most the stock, and never
//   more than the receipt less what already went back of it. A return that
//   empties the stock takes the whole balance value, and none takes more than
//   the balance value, so the kardex never holds a value without stock or a
//   negative value.
// - A return from production brings back part of one issue, at most what
//   was issued less what already came back of it, valued at the unit
//   cost. It enters the stock again (PEPS: as a layer of its own at that
//   cost, dated the day it came back) and carries the order note, so
//   that order's job cost sheet and the month's materials used lose it.
// - Both are dated (empty is today), refused in a closed month like every
//   stock movement, and write movement, stock and kardex line together.
struct DevolucionDatos {
  long long movimiento_id = 0;  // the receipt / the issue
  double cantidad = 0;
  std::string fecha;
};

struct DevolucionResultado {
  long long movimiento_id = 0;  // the return's own movement
  long long material_id = 0;
  double disponible = 0;  // what could go back before this return
  Valuacion valuacion;
};

// What of a receipt can still go back to the supplier / of an issue can still
// come back from production, by the method in force now. Refuses a movement
// that is not a receipt / an issue (kMsgRegistroNoExiste).
double disponible_devolucion_proveedor(Base& db, long long entrada_id);
double disponible_devolucion_almacen(Base& db, long long salida_id);

DevolucionResultado registrar_devolucion_proveedor(Base& db, const DevolucionDatos& d);
DevolucionResultado registrar_devolucion_proveedor(const DevolucionDatos& d);
DevolucionResultado registrar_devolucion_almacen(Base& db, const DevolucionDatos& d);
DevolucionResultado registrar_devolucion_almacen(const DevolucionDatos& d);

// The return forms as typed: the movement's label ("12 - 2026-02-01 MP-1 ..."
// or just its number), the quantity and the date. No choice is refused with
// "Seleccione una entrada valida." / "Seleccione una salida valida.", an
// unknown number with "Entrada no encontrada: 99." / "Salida no encontrada: 99.".
struct DevolucionForm {
  std::string movimiento;
  std::string cantidad;
  std::string fecha;
};
DevolucionResultado registrar_devolucion_proveedor(const DevolucionForm& form);
DevolucionResultado registrar_devolucion_almacen(const DevolucionForm& form);

// Labels of the newest receipts / issues (up to 30), newest first, for the
// return forms: "id - fecha codigo x cantidad @ costo"; {"(sin entradas)"} /
// {"(sin salidas)"} when there is none.
std::vector<std::string> entradas_para_devolver();
std::vector<std::string> salidas_para_devolver();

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

// The newest receipts / issues, newest movement first: the view's window (by
// default the latest ULTIMOS_MOVIMIENTOS), kept to those whose material code
// or description holds its filter, or whose invoice is it (letter case
// aside), or whose note is it (an order's number letter case aside).
std::vector<MovimientoFila> ultimas_entradas(const VistaLista& vista = {"", ULTIMOS_MOVIMIENTOS});
std::vector<MovimientoFila> ultimas_salidas(const VistaLista& vista = {"", ULTIMOS_MOVIMIENTOS});
// The newest returns to the supplier / from production; the reference is the
// number of the receipt / issue returned; the filter is on the material.
std::vector<MovimientoFila> ultimas_devoluciones_proveedor(const VistaLista& vista = {"", ULTIMOS_MOVIMIENTOS});
std::vector<MovimientoFila> ultimas_devoluciones_almacen(const VistaLista& vista = {"", ULTIMOS_MOVIMIENTOS});

struct KardexLinea {
  std::string fecha;
  std::string tipo;
  double cantidad_entrada = 0, costo_unit_entrada = 0, total_entrada = 0;
  double cantidad_salida = 0, costo_unit_salida = 0, total_salida = 0;
  double cantidad_saldo = 0, costo_unit_saldo = 0, total_saldo = 0;
};

// One line of a materials or finished-goods kardex row (their columns share names).
KardexLinea leer_linea_kardex(const Sentencia& q);
// The material's kardex lines in order of entry.
std::vector<KardexLinea> get_kardex(long long material_id);

// A material's kardex read a window at a time, for a screen that shows a few
// lines of a kardex of any length. Each line carries its running balance, so
// a window reads alone; a window next to the one read before is found by its
// key, any other by counting index entries from the nearer end. It reads the
// lines there were when it was built: lines written later are not among
// them (a kardex that grows is read anew).
class KardexPorTramos {
 public:
  // The kardex view's columns, in order: Fecha, Tipo, Ent.Cant, Ent.C.U.,
  // Ent.Total, Sal.Cant, Sal.C.U., Sal.Total, Saldo, C.U.Saldo, Total Saldo.
  static constexpr int kColumnas = 11;

  explicit KardexPorTramos(long long material_id);

  long long material_id() const { return material_id_; }
  long long lineas() const { return lineas_; }
  // Lines desde .. desde + cuantas - 1 in the order in force (fewer at the end).
  std::vector<KardexLinea> tramo(long long desde, int cuantas);
  // Every line it reads, in order of entry (for a document of the kardex shown).
  std::vector<KardexLinea> todas() const;
  // Orders the lines as a table orders its rows by the cells of `columna`:
  // figures by the figure shown (2 or 4 decimals), a movement cell left
  // empty (0) after every figure, dates by date, the type by its short text;
  // equal cells keep the order they had, in either direction. A column out of
  // range returns to the order of entry. Reads every line's id and value in
  // that column; the windows stay small.
  void ordenar(int columna, bool descendente);

 private:
  long long material_id_;
  long long lineas_ = 0;
  long long hasta_id_ = 0;  // the last line's id when built
  std::vector<long long> orden_;  // the ids in the order asked; empty in order of entry
  // The window read last in order of entry: where it ended and its last id.
  long long fin_ = -1;
  long long ultimo_id_ = 0;
};

// ---- opening balances ------------------------------------------------------------------

// The stock a material holds on the day the books start, entered as what it
// is: not a purchase (the statement counts it as opening inventory) but the
// first layer of the material's kardex.
inline constexpr const char* kTipoSaldoInicial = "saldo_inicial";

struct SaldoInicialDatos {
  long long material_id = 0;
  double cantidad = 0;
  double costo_unitario = 0;
  std::string fecha;
};

// The opening balance as typed: the material by its code (or label), the
// figures read as a receipt reads them, the date by fecha_de_entrada.
struct SaldoInicialForm {
  std::string material;
  std::string cantidad;
  std::string costo_unitario;
  std::string fecha;
};
SaldoInicialDatos leer_saldo_inicial(Base& db, const SaldoInicialForm& form);

// Records an opening balance: a movement of kind kTipoSaldoInicial, the
// stock, and the material's first kardex line (the oldest PEPS layer and the
// starting CPP balance). The material's price is not touched. Refuses, as a
// receipt does, a material that does not exist, a quantity not above 0, a
// negative cost and a bad date; and refuses a second opening balance of the
// material on the same date, and an opening balance of a material that has
// any movement already: the kardex carries its balance in order of entry, so
// an opening entered after other lines could never be the first. Gives the
// movement id.
long long registrar_saldo_inicial(Base& db, const SaldoInicialDatos& d);
long long registrar_saldo_inicial(const SaldoInicialForm& form);

// registrar_saldo_inicial for many balances on one connection (an import):
// the same checks and rows, with its statements prepared once and reused.
// Preparing a kardex write compiles the kardex triggers into it, which costs
// more than the write itself.
class LoteSaldosIniciales {
 public:
  explicit LoteSaldosIniciales(Base& db);
  ~LoteSaldosIniciales();
  LoteSaldosIniciales(const LoteSaldosIniciales&) = delete;
  LoteSaldosIniciales& operator=(const LoteSaldosIniciales&) = delete;
  long long registrar(const SaldoInicialDatos& d);

 private:
  struct Sentencias;
  std::unique_ptr<Sentencias> s_;
};

}  // namespace tavik
