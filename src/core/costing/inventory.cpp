/*
 * Keeps the material catalog and a running inventory in which a receipt, issue, return or opening
 * balance does three things in one write: adds a movement row, sets the material's stock and
 * appends a kardex line with the new balance. Form overloads turn text into figures and hand them,
 * inside en_escritura, to an overload taking a Base, which checks first and writes after.
 * Valuation reads the latest kardex line and the layers behind it, so it must come before the new
 * line is appended. Kardex order is order of entry (id), whatever the dates, and the paging and
 * sorting at the end rest on that.
 */
#include "costing/inventory.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <limits>
#include <tuple>
#include <unordered_map>

#include "costing/terminados.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// Shared by the combo lookup and by the movement forms, so a material's label resolves the same
// way in both.
const FuenteEtiqueta kMaterialEtiqueta{"materiales", "codigo", "descripcion"};

// Needs a row of kMaterialSelect: the categoria column comes from its join and is not one of the
// table's own.
Material read_material(const Sentencia& q) {
  Material m;
  m.id = col_int(q, "id");
  m.codigo = col_text(q, "codigo");
  m.descripcion = col_text(q, "descripcion");
  m.unidad_medida = col_text(q, "unidad_medida");
  m.tipo = col_text(q, "tipo");
  // Null when the material has no category; m.categoria then keeps its default.
  if (!q.getColumn("categoria").isNull()) m.categoria = col_text(q, "categoria");
  m.proveedor = col_text(q, "proveedor");
  m.precio_unitario_bs = col_double(q, "precio_unitario_bs");
  m.stock_actual = col_double(q, "stock_actual");
  m.stock_minimo = col_double(q, "stock_minimo");
  m.presentacion_comercial = col_text(q, "presentacion_comercial");
  m.cantidad_por_presentacion = col_double(q, "cantidad_por_presentacion");
  m.activo = col_int(q, "activo") == 1;
  return m;
}

// The LEFT JOIN keeps materials whose categoria_id is null; an inner join would drop them from
// lists and lookups.
constexpr const char* kMaterialSelect =
    "SELECT m.*, c.nombre AS categoria FROM materiales m "
    "LEFT JOIN categorias_material c ON c.id = m.categoria_id ";

// The newest movements of one kind; a receipt's reference is its invoice, an
// issue's its note. A filter keeps the movements of the materials whose code
// or description holds it, and the receipts of that invoice or the issues of
// that order or note (letter case aside), read through indexes
// (ventana_ids): ten million movements answer as fast as a hundred.
std::vector<MovimientoFila> ultimos(const std::string& tipo, const VistaLista& vista) {
  Conexion db = get_connection();
  // Receipts match on the invoice and issues on the order; both kinds of return get an empty
  // condition and are found by material alone. For an issue the order number is looked up without
  // regard to letter case and its stored spelling compared with nota_orden, so "op-12" finds the
  // issues noted as "OP-12".
  const char* referencia =
      tipo == kMovEntrada ? "t.factura = :texto COLLATE NOCASE AND t.factura <> ''"
      : tipo == kMovSalida
          ? "t.nota_orden IN (:texto,"
            " (SELECT numero FROM ordenes_produccion WHERE numero = :texto COLLATE NOCASE))"
          : "";
  const TablaGrande tabla{"movimientos_inventario", "t.tipo = :tipo", "idx_mov_tipo_id", "material_id",
                          "idx_mov_material_tipo", "materiales", {"codigo", "descripcion"}, referencia};
  // Two steps: the ids of the window first, then only those rows joined with their material.
  const std::vector<long long> ids = ventana_ids(db, tabla, vista, [&](Sentencia& q) { q.bind(":tipo", tipo); });
  // An IN list carries no order of its own, so the newest-first order has to be asked for again
  // here.
  Sentencia q(db,
              "SELECT mv.id, mv.fecha, m.descripcion, mv.cantidad, mv.costo_unitario,"
              " mv.costo_total, mv.factura, mv.nota, mv.origen_id FROM movimientos_inventario mv"
              " JOIN materiales m ON m.id = mv.material_id"
              " WHERE mv.id IN (SELECT value FROM json_each(?)) ORDER BY mv.id DESC");
  q.bind(1, ids_json(ids));
  std::vector<MovimientoFila> out;
  while (q.executeStep()) {
    // The last field depends on the kind: a receipt's invoice, an issue's note, or for a return
    // the id of the movement it undoes.
    out.push_back({col_int(q, "id"), col_text(q, "fecha"), col_text(q, "descripcion"),
                   col_double(q, "cantidad"), col_double(q, "costo_unitario"),
                   col_double(q, "costo_total"),
                   tipo == kMovEntrada  ? col_text(q, "factura")
                   : tipo == kMovSalida ? col_text(q, "nota")
                                        : std::to_string(col_int(q, "origen_id"))});
  }
  return out;
}

// Appends a kardex line carrying the balance forward from the material's
// latest line. The movement sits in the receipt columns (`columnas_entrada`)
// or in the issue columns; a return sits there as a negative quantity and
// total, so the balance is always the previous one plus the receipt columns
// less the issue columns. The balance unit cost is the average of what is on
// hand, 0 when nothing is.
void append_kardex(Base& db, long long material_id, long long movimiento_id,
                   const std::string& fecha, const char* tipo, bool columnas_entrada,
                   double cantidad, double costo_unitario, double total) {
  // Must be read before the insert below, which becomes the latest line. With 10 units worth 100
  // on hand, an issue of 4 for 40 leaves 6 units, 60 and a unit cost of 10. A supplier return of 2
  // for 20 arrives as -2 and -20 in the receipt columns and leaves 8 units and 80.
  const Saldo prev = saldo_actual(db, material_id);
  Saldo s;
  s.cantidad = sin_residuo(columnas_entrada ? prev.cantidad + cantidad : prev.cantidad - cantidad);
  s.total = finito(columnas_entrada ? prev.total + total : prev.total - total);
  // Derived from the two carried figures and not carried itself, so a receipt at a new price moves
  // the average: 20 units worth 80 give 4. The test also avoids dividing by 0.
  s.costo_unitario = s.cantidad > 0 ? s.total / s.cantidad : 0;

  // The receipt columns (5-7) or the issue columns (8-10) hold the movement;
  // the others keep their default 0.
  Sentencia ins(db, columnas_entrada
              ? "INSERT INTO kardex (material_id, movimiento_id, fecha, tipo, cantidad_entrada,"
                " costo_unit_entrada, total_entrada, cantidad_saldo, costo_unit_saldo,"
                " total_saldo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
              : "INSERT INTO kardex (material_id, movimiento_id, fecha, tipo, cantidad_salida,"
                " costo_unit_salida, total_salida, cantidad_saldo, costo_unit_saldo,"
                " total_saldo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Both statements list their columns in the same order, so one set of binds serves either; a
  // column added to one must be added to the other.
  ins.bind(1, static_cast<int64_t>(material_id));
  ins.bind(2, static_cast<int64_t>(movimiento_id));
  ins.bind(3, fecha);
  ins.bind(4, tipo);
  ins.bind(5, cantidad);
  ins.bind(6, costo_unitario);
  ins.bind(7, total);
  ins.bind(8, s.cantidad);
  ins.bind(9, s.costo_unitario);
  ins.bind(10, s.total);
  ins.exec();
}

// The layers of one kind of a material (receipts, each less what went back
// of it to the supplier, or returns from production), newest first (by date,
// then id), read a page at a time: each page is the next ones down
// idx_mov_capas after the last one read, the engine stopping at the page's
// end. A statement without a page would be answered whole by a server, every
// layer of the history valued before the first is looked at.
class CapasDeUnTipo {
 public:
  // For a receipt, cantidad is already net of supplier returns: 10 received with returns of 3 and
  // 2 is a layer of 5, and one wholly returned is a layer of 0.
  struct Capa {
    long long id = 0;
    std::string fecha;
    double cantidad = 0, costo = 0;
  };
  // Both queries page by position, not by OFFSET: a page holds the rows strictly before the last
  // (fecha, id) read. The id is part of the comparison because several movements may share a date,
  // and comparing dates alone would skip the rest of that day.
  CapasDeUnTipo(Base& db, long long material_id, bool recepciones)
      : q_(db, recepciones
                   ? "SELECT id, fecha, cantidad - (SELECT COALESCE(SUM(d.cantidad), 0)"
                     " FROM movimientos_inventario d WHERE d.origen_id = mv.id) AS cantidad, costo_unitario"
                     " FROM movimientos_inventario mv WHERE material_id = ? AND tipo = 'entrada'"
                     " AND (fecha, id) < (?, ?) ORDER BY fecha DESC, id DESC LIMIT ?"
                   : "SELECT id, fecha, cantidad, costo_unitario FROM movimientos_inventario"
                     " WHERE material_id = ? AND tipo = 'devolucion_almacen'"
                     " AND (fecha, id) < (?, ?) ORDER BY fecha DESC, id DESC LIMIT ?"),
        material_id_(material_id) {}

  // The newest layer not yet taken; nothing past the oldest.
  const Capa* primera() {
    // A page is read only when the previous one is used up, so a walk that stops early costs one
    // short query. The pointer given back is into the deque and holds until tomar removes that
    // layer.
    if (leidas_.empty() && !agotada_) leer_pagina();
    return leidas_.empty() ? nullptr : &leidas_.front();
  }
  // Only after primera gave a layer: removing from an empty deque is undefined.
  void tomar() { leidas_.pop_front(); }

 private:
  void leer_pagina() {
    // A statement that has already run must be reset before it takes new values.
    q_.reset();
    q_.bind(1, static_cast<int64_t>(material_id_));
    q_.bind(2, fecha_);
    q_.bind(3, static_cast<int64_t>(id_));
    q_.bind(4, static_cast<int64_t>(pagina_));
    long long n = 0;
    while (q_.executeStep()) {
      ++n;
      leidas_.push_back({col_int(q_, "id"), col_text(q_, "fecha"), col_double(q_, "cantidad"),
                         col_double(q_, "costo_unitario")});
    }
    // An empty page leaves the position where it was; there is no last layer to read it from.
    if (n) {
      fecha_ = leidas_.back().fecha;
      id_ = leidas_.back().id;
    }
    // A short page means the oldest layer was reached. When exactly 8 layers exist the first page
    // is full, and a second, empty one settles it. The comparison must come before the page size
    // grows, or a full page of 8 would be measured against 32 and end the walk early.
    agotada_ = n < pagina_;
    pagina_ *= 4;  // a long walk back reads ever larger pages
  }

  Sentencia q_;
  long long material_id_;
  std::string fecha_ = "9999-12-31";  // after every date
  // The highest id goes with the last date, so that the first page's "before this position" also
  // lets in movements dated on that very day.
  long long id_ = std::numeric_limits<long long>::max();
  // Pages grow as 8, 32, 128: small for the usual case of a few recent layers, large enough for a
  // long history not to need many queries.
  long long pagina_ = 8;
  bool agotada_ = false;
  std::deque<Capa> leidas_;
};

// Walks the material's PEPS layers from the newest, giving each layer still
// holding stock with what remains of it: f(movement id, remaining, unit cost)
// returns false to stop. A layer is a receipt less what went back of it to
// the supplier, or a return from production. Earlier issues emptied the
// oldest layers first, so what is on hand (the kardex balance) sits in the
// newest layers: reading back until the balance is covered touches only the
// layers still holding stock, not the history. Gives the unit cost of the
// newest layer (nothing without layers).
template <class F>
std::optional<double> recorrer_capas(Base& db, long long material_id, F&& f) {
  // The balance on hand limits the walk. With 12 on hand, a newest receipt of 5 and an older one
  // of 10, f gets 5 and then 7, and the walk ends with the oldest 3 units of the second receipt
  // counted as issued. Callers must run this before the kardex line of their own movement is
  // appended.
  double por_cubrir = saldo_actual(db, material_id).cantidad;
  // The two kinds merged by date, then id, newest first.
  CapasDeUnTipo recepciones(db, material_id, true), devoluciones(db, material_id, false);
  std::optional<double> costo_mas_nuevo;
  for (;;) {
    const CapasDeUnTipo::Capa* r = recepciones.primera();
    const CapasDeUnTipo::Capa* d = devoluciones.primera();
    if (!r && !d) break;
    // Stored dates are ISO text, so comparing them as strings compares them as dates; the id
    // decides within a day. With only one kind left, that one is taken.
    const bool de_recepciones = r && (!d || std::tie(r->fecha, r->id) > std::tie(d->fecha, d->id));
    CapasDeUnTipo& tipo = de_recepciones ? recepciones : devoluciones;
    // Copied, because r and d point into the deques and tomar destroys the element.
    const CapasDeUnTipo::Capa c = *tipo.primera();
    tipo.tomar();
    // Set before the test of the balance, so the newest cost is known even for a material with
    // nothing on hand.
    if (!costo_mas_nuevo) costo_mas_nuevo = c.costo;
    if (por_cubrir <= 0) break;
    // A layer gives at most what it holds and at most what is still to cover. A receipt wholly
    // returned to the supplier gives 0: f is still called with it, and the walk goes on to the
    // next.
    const double restante = std::max(0.0, std::min(c.cantidad, por_cubrir));
    por_cubrir -= restante;
    // A stop asked for by f leaves at once, without looking at the opening balance.
    if (!f(c.id, restante, c.costo)) return costo_mas_nuevo;
  }
  // The opening balance is the material's first movement, so it is the
  // oldest layer whatever the dates of the receipts entered after it.
  if (por_cubrir > 0 || !costo_mas_nuevo) {
    // Reached when the receipts and returns do not cover what is on hand, or when there are none
    // and the newest cost must come from the opening itself.
    Sentencia si(db,
                 "SELECT id, cantidad, costo_unitario FROM movimientos_inventario"
                 " WHERE material_id = ? AND tipo = ? ORDER BY id LIMIT 1");
    si.bind(1, static_cast<int64_t>(material_id));
    si.bind(2, kTipoSaldoInicial);
    if (si.executeStep()) {
      const double costo = col_double(si, "costo_unitario");
      if (!costo_mas_nuevo) costo_mas_nuevo = costo;
      // The answer of f is not needed, as no older layer follows. A balance larger than this layer
      // leaves a rest that f does not hear of; calcular_salida_peps values such a rest itself.
      if (por_cubrir > 0) f(col_int(si, "id"), std::min(col_double(si, "cantidad"), por_cubrir), costo);
    }
  }
  return costo_mas_nuevo;
}

// A movement of a material that no longer exists would leave a kardex line
// that belongs to nothing.
void exigir_material(Base& db, long long material_id) {
  Sentencia q(db, "SELECT 1 FROM materiales WHERE id = ?");
  bind_id(q, 1, material_id);
  if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
}

// Gives 0 both for an empty stock and for an id that does not exist, which is why
// registrar_entrada and registrar_salida call exigir_material first.
double stock_de(Base& db, long long material_id) {
  Sentencia q(db, "SELECT stock_actual FROM materiales WHERE id = ?");
  q.bind(1, static_cast<int64_t>(material_id));
  return q.executeStep() ? col_double(q, "stock_actual") : 0.0;
}

}  // namespace

// ---- catalog ------------------------------------------------------------------

std::vector<std::string> get_categorias() {
  Conexion db = get_connection();
  Sentencia q(db, "SELECT nombre FROM categorias_material ORDER BY nombre");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(col_text(q, "nombre"));
  // Keeps the list from being empty. guardar_material accepts this name while no category exists
  // and stores the material without one.
  if (out.empty()) out.push_back("General");
  return out;
}

namespace {
// The trimmed name a category may take: not empty, not a placeholder, not
// another category's.
std::string nombre_categoria(Base& db, const std::string& texto) {
  const std::string nombre = trim(texto);
  if (nombre.empty()) throw EntradaInvalida("Nombre de la categoria es obligatorio.");
  // Texts starting with "(" are the placeholders of the selection lists, such as "(sin entradas)",
  // so a real name must not look like one.
  if (nombre.front() == '(') {
    throw EntradaInvalida("El nombre de la categoria no puede empezar con '('.");
  }
  Sentencia q(db, "SELECT 1 FROM categorias_material WHERE nombre = ?");
  q.bind(1, nombre);
  if (q.executeStep()) throw EntradaInvalida("Ya existe una categoria con ese nombre.");
  return nombre;
}
}  // namespace

long long crear_categoria(Base& db, const std::string& nombre) {
  const std::string n = nombre_categoria(db, nombre);
  Sentencia w(db, "INSERT INTO categorias_material (nombre) VALUES (?)");
  w.bind(1, n);
  w.exec();
  return db.getLastInsertRowid();
}

// The pattern of the writes that follow: the overload without a Base wraps the one that takes it
// in en_escritura, so the checks and the write run on the same Base, and other code can combine
// the inner one with further writes.
long long crear_categoria(const std::string& nombre) {
  return en_escritura([&](Base& db) { return crear_categoria(db, nombre); });
}

// Materials refer to their category by id, so changing the name in this one row renames it for all
// of them.
void renombrar_categoria(Base& db, const std::string& actual, const std::string& nuevo) {
  Sentencia q(db, "SELECT id FROM categorias_material WHERE nombre = ?");
  q.bind(1, trim(actual));
  if (!q.executeStep()) throw EntradaInvalida("Categoria no encontrada: " + trim(actual) + ".");
  const long long id = col_int(q, "id");
  const std::string n = nombre_categoria(db, nuevo);
  Sentencia w(db, "UPDATE categorias_material SET nombre = ? WHERE id = ?");
  w.bind(1, n);
  w.bind(2, static_cast<int64_t>(id));
  exigir_fila(w.exec());
}

void renombrar_categoria(const std::string& actual, const std::string& nuevo) {
  en_escritura([&](Base& db) { renombrar_categoria(db, actual, nuevo); });
}

std::vector<Material> listar_materiales(const VistaLista& vista) {
  Conexion db = get_connection();
  // Read in code order off the code's index, stopping at the limit.
  Sentencia q(db, std::string(kMaterialSelect) + "WHERE m.activo = 1 AND " +
                      condicion_filtro({"m.codigo", "m.descripcion"}) +
                      " ORDER BY m.codigo LIMIT :limite");
  // The filter text enters only as a bound value; the SQL itself is put together from fixed column
  // names.
  enlazar_vista(q, vista);
  std::vector<Material> out;
  while (q.executeStep()) out.push_back(read_material(q));
  return out;
}

// Finds deactivated materials too, unlike listar_materiales, so history that refers to them can
// still be shown.
std::optional<Material> get_material(long long id) {
  Conexion db = get_connection();
  Sentencia q(db, std::string(kMaterialSelect) + "WHERE m.id = ?");
  q.bind(1, static_cast<int64_t>(id));
  if (!q.executeStep()) return std::nullopt;
  return read_material(q);
}

// Only turns the texts into figures. Whether the code, description, kind and category are
// acceptable is decided in guardar_material, which also serves callers that have no form.
MaterialDatos leer_material(const MaterialForm& f) {
  MaterialDatos d;
  d.codigo = f.codigo;
  d.descripcion = f.descripcion;
  d.unidad_medida = f.unidad_medida;
  d.tipo = f.tipo;
  d.categoria = f.categoria;
  d.proveedor = f.proveedor;
  d.precio_unitario_bs = leer_decimal(f.precio_unitario_bs, {"Precio Unit. Bs"}, 0.0);
  d.stock_minimo = leer_decimal(f.stock_minimo, {"Stock Minimo"}, 0.0);
  d.presentacion_comercial = f.presentacion_comercial;
  d.cantidad_por_presentacion =
      leer_decimal(f.cantidad_por_presentacion, {"Cant/Pres."}, 1.0, Signo::positivo);
  return d;
}

// With an id it updates that material, without one it inserts. Neither statement writes
// stock_actual: stock changes only through movements, so that it stays in step with the kardex.
// The price set here is replaced by the cost of the next receipt.
long long guardar_material(Base& db, std::optional<long long> id,
                           const MaterialDatos& d) {
  if (trim(d.codigo).empty() || trim(d.descripcion).empty()) {
    throw EntradaInvalida("Codigo y Descripcion son obligatorios.");
  }
  // A label joins code and description with " - " and is taken apart at that separator, so a code
  // containing it could not be found again from its own label.
  validar_clave_etiqueta(d.codigo, "El codigo no puede contener ' - ' ni empezar con '('.");
  if (std::find(std::begin(kTiposMaterial), std::end(kTiposMaterial), d.tipo) ==
      std::end(kTiposMaterial)) {
    throw EntradaInvalida("Tipo invalido: use directo o indirecto.");
  }
  // The composing form is also called with figures that were never typed.
  const auto no_negativo = [](double v, const char* campo) {
    // Tested before the sign because NaN compares false with everything and would pass the test
    // below 0.
    if (!std::isfinite(v)) throw EntradaInvalida(std::string(campo) + " invalido.");
    if (v < 0) throw EntradaInvalida(std::string(campo) + " no puede ser negativo.");
    return v;
  };
  no_negativo(d.precio_unitario_bs, "Precio Unit. Bs");
  no_negativo(d.stock_minimo, "Stock Minimo");
  if (!(no_negativo(d.cantidad_por_presentacion, "Cant/Pres.") > 0)) {
    throw EntradaInvalida("Cant/Pres. debe ser mayor a 0.");
  }
  // Stays empty for a blank category, which is stored as null.
  std::optional<long long> categoria_id;
  if (!trim(d.categoria).empty()) {
    Sentencia cat(db, "SELECT id FROM categorias_material WHERE nombre = ?");
    cat.bind(1, trim(d.categoria));
    if (cat.executeStep()) {
      categoria_id = col_int(cat, "id");
    } else {
      // "General" is what the combo offers while there is no category at all.
      const bool sin_categorias =
          db.execAndGet("SELECT COUNT(*) FROM (SELECT 1 FROM categorias_material LIMIT 1) AS alguna").getInt() == 0;
      // The name is let through only while the table is empty, and the material is then stored
      // with no category. Once one category exists, "General" must be a real one like any other
      // name.
      if (!(sin_categorias && trim(d.categoria) == "General")) {
        throw EntradaInvalida("Categoria no encontrada: " + trim(d.categoria) + ".");
      }
    }
  }

  // The numbered parameters mean the same in both statements, so the binds are shared; ?11 exists
  // only in the update and is bound only then.
  Sentencia w(db, id ? "UPDATE materiales SET codigo = ?1, descripcion = ?2,"
                       " unidad_medida = ?3, tipo = ?4, categoria_id = ?5, proveedor = ?6,"
                       " precio_unitario_bs = ?7, stock_minimo = ?8,"
                       " presentacion_comercial = ?9, cantidad_por_presentacion = ?10,"
                       " updated_at = datetime('now','localtime') WHERE id = ?11"
                     : "INSERT INTO materiales (codigo, descripcion, unidad_medida, tipo,"
                       " categoria_id, proveedor, precio_unitario_bs, stock_minimo,"
                       " presentacion_comercial, cantidad_por_presentacion)"
                       " VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
  w.bind(1, d.codigo);
  w.bind(2, d.descripcion);
  w.bind(3, d.unidad_medida);
  w.bind(4, d.tipo);
  // Binding with no value stores null, so an update with a blank category takes the material out
  // of the one it had.
  if (categoria_id) w.bind(5, static_cast<int64_t>(*categoria_id));
  else w.bind(5);
  w.bind(6, d.proveedor);
  w.bind(7, d.precio_unitario_bs);
  w.bind(8, d.stock_minimo);
  w.bind(9, d.presentacion_comercial);
  w.bind(10, d.cantidad_por_presentacion);
  if (id) w.bind(11, static_cast<int64_t>(*id));
  const int cambiadas = w.exec();
  // An UPDATE whose id matches nothing is no error in SQL, it just changes 0 rows; without this
  // check saving a material deleted meanwhile would look like a success.
  if (id) exigir_fila(cambiadas);
  return id ? *id : db.getLastInsertRowid();
}

long long guardar_material(std::optional<long long> id, const MaterialDatos& d) {
  return en_escritura([&](Base& db) { return guardar_material(db, id, d); });
}

long long guardar_material(std::optional<long long> id, const MaterialForm& f) {
  // The texts are read before the write begins, since that needs no database; a mistyped number is
  // refused without opening one.
  const MaterialDatos d = leer_material(f);
  return guardar_material(id, d);
}

// Takes the material out of the lists and combos while its movements and kardex stay; get_material
// still finds it.
void desactivar_material(Base& db, long long id) {
  Sentencia q(db, "UPDATE materiales SET activo = 0 WHERE id = ?");
  q.bind(1, static_cast<int64_t>(id));
  exigir_fila(q.exec());
}

void desactivar_material(long long id) {
  en_escritura([&](Base& db) { desactivar_material(db, id); });
}

// Only a material without movements, kardex lines or use in a bom can be deleted; one with history
// can be deactivated instead. The three checks run before the delete on the same Base, and each
// query stops at the first row found.
void eliminar_material(Base& db, long long id) {
  rechazar_si_hay(db, "SELECT 1 FROM movimientos_inventario WHERE material_id = ? LIMIT 1", id,
                  kMsgMaterialConMovimientos);
  rechazar_si_hay(db, "SELECT 1 FROM kardex WHERE material_id = ? LIMIT 1", id,
                  kMsgMaterialConMovimientos);
  rechazar_si_hay(db, "SELECT 1 FROM bom WHERE material_id = ? LIMIT 1", id, kMsgMaterialEnBom);
  borrar_registro(db, "DELETE FROM materiales WHERE id = ?", id);
}

void eliminar_material(long long id) {
  en_escritura([&](Base& db) { eliminar_material(db, id); });
}

std::optional<double> precio_unitario_presentacion(double cantidad, double precio) {
  // Written as "not above 0" so that NaN gives nothing as well. A package of 25 units priced at 50
  // gives 2 per unit.
  if (!(cantidad > 0)) return std::nullopt;
  return precio / cantidad;
}

// ---- selection labels -------------------------------------------------------------

std::string material_label(const std::string& codigo, const std::string& descripcion) {
  return etiqueta(codigo, descripcion);
}

std::vector<std::string> get_mat_list() {
  Conexion db = get_connection();
  Sentencia q(db, "SELECT codigo, descripcion FROM materiales WHERE activo = 1 ORDER BY codigo");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(material_label(col_text(q, "codigo"), col_text(q, "descripcion")));
  // With no active material the list holds the placeholder, so a combo has something to show.
  if (out.empty()) out.push_back(SIN_MATERIALES);
  return out;
}

std::optional<long long> get_mat_id_from_combo(Base& db, const std::string& texto) {
  return resolver_etiqueta(db, kMaterialEtiqueta, texto);
}

std::optional<long long> get_mat_id_from_combo(const std::string& texto) {
  // An empty choice is answered before a connection is opened.
  if (sin_seleccion(texto)) return std::nullopt;
  Conexion db = get_connection();
  return get_mat_id_from_combo(db, texto);
}

// ---- receipts and issues -------------------------------------------------------------

MetodoValuacion metodo_inventario(Base& db) {
  // Only a stored value of exactly 1 means PEPS; anything else is CPP. The method is read at the
  // time of each issue, and issues already written keep the cost they were given.
  return get_param(db, "metodo_inventario") == 1.0 ? MetodoValuacion::PEPS : MetodoValuacion::CPP;
}

MetodoValuacion metodo_inventario() {
  Conexion db = get_connection();
  return metodo_inventario(db);
}

const char* metodo_nombre(MetodoValuacion m) { return m == MetodoValuacion::PEPS ? "PEPS" : "CPP"; }

Saldo saldo_actual(Base& db, long long material_id) {
  // The latest line is the one entered last, not the one with the latest date: a movement entered
  // late with an old date still continues from the current balance.
  Sentencia q(db,
              "SELECT cantidad_saldo, costo_unit_saldo, total_saldo FROM kardex"
              " WHERE material_id = ? ORDER BY id DESC LIMIT 1");
  q.bind(1, static_cast<int64_t>(material_id));
  // A material without lines starts from an empty balance, which lets append_kardex treat its
  // first movement like any other.
  if (!q.executeStep()) return {};
  return {col_double(q, "cantidad_saldo"), col_double(q, "costo_unit_saldo"),
          col_double(q, "total_saldo")};
}

void registrar_kardex_entrada(Base& db, long long material_id, long long movimiento_id,
                              const std::string& fecha, double cantidad, double costo_unitario,
                              double total) {
  // The total is taken as given and not multiplied again, so the movement and its kardex line hold
  // the same figure.
  append_kardex(db, material_id, movimiento_id, fecha, kMovEntrada, true, cantidad, costo_unitario,
                total);
}

// With 10 units worth 30 on hand, a receipt of 10 at 5 leaves 20 units, 80 and an average of 4 in
// the kardex, while the material's price becomes 5. The price follows the last purchase; the
// kardex holds the average.
long long registrar_entrada(Base& db, const EntradaDatos& e) {
  exigir_material(db, e.material_id);
  // Written this way so that NaN is refused too, which "cantidad <= 0" would let pass.
  if (!(e.cantidad > 0)) throw EntradaInvalida("La cantidad debe ser mayor a 0.");
  if (e.costo_unitario < 0) throw EntradaInvalida("El costo no puede ser negativo.");
  const double total = finito(e.cantidad * e.costo_unitario);
  // The date that comes out of this call, not the text received, is checked against the
  // inventory's closing and stored in both the movement and the kardex.
  const std::string fecha = fecha_de_entrada(e.fecha);
  exigir_inventario_abierto(db, fecha);

  Sentencia mov(db,
                "INSERT INTO movimientos_inventario (material_id, tipo, cantidad,"
                " costo_unitario, costo_total, factura, proveedor, fecha, lote, registrado_por)"
                " VALUES (?, 'entrada', ?, ?, ?, ?, ?, ?, ?, ?)");
  mov.bind(1, static_cast<int64_t>(e.material_id));
  mov.bind(2, e.cantidad);
  mov.bind(3, e.costo_unitario);
  mov.bind(4, total);
  mov.bind(5, e.factura);
  mov.bind(6, e.proveedor);
  mov.bind(7, fecha);
  mov.bind(8, e.lote);
  mov.bind(9, db.usuario());
  mov.exec();
  // Taken right after the insert, because the kardex line added below is an insert too and would
  // replace the value.
  const long long mov_id = db.getLastInsertRowid();

  Sentencia stock(db,
                  "UPDATE materiales SET stock_actual = ?, precio_unitario_bs = ? WHERE id = ?");
  stock.bind(1, finito(stock_de(db, e.material_id) + e.cantidad));
  stock.bind(2, e.costo_unitario);
  stock.bind(3, static_cast<int64_t>(e.material_id));
  stock.exec();

  registrar_kardex_entrada(db, e.material_id, mov_id, fecha, e.cantidad, e.costo_unitario, total);
  return mov_id;
}

long long registrar_entrada(const EntradaDatos& e) {
  return en_escritura([&](Base& db) { return registrar_entrada(db, e); });
}

namespace {

long long material_de_formulario(Base& db, const std::string& texto) {
  // An empty choice gets its own message, apart from that of a text that names no material.
  if (sin_seleccion(texto)) throw EntradaInvalida(kMsgSinMaterial);
  // The dereference relies on resolver_o_rechazar refusing an unknown label and not giving back an
  // empty result.
  return *resolver_o_rechazar(db, kMaterialEtiqueta, texto, {"Material"});
}

}  // namespace

// Needs a Base, unlike leer_material, because the label has to be looked up. The form overload
// therefore reads it inside en_escritura, together with the write.
EntradaDatos leer_entrada(Base& db, const EntradaForm& f) {
  EntradaDatos e;
  e.material_id = material_de_formulario(db, f.material);
  // The sign and size are the receipt's own rules (above 0, not negative).
  e.cantidad = leer_decimal(f.cantidad, {"Cantidad", true}, 0.0, Signo::cualquiera);
  e.costo_unitario = leer_decimal(f.costo_unitario, {"Costo Unitario Bs"}, 0.0, Signo::cualquiera);
  e.factura = f.factura;
  e.proveedor = f.proveedor;
  e.fecha = f.fecha;
  e.lote = f.lote;
  return e;
}

long long registrar_entrada(const EntradaForm& f) {
  return en_escritura(
      [&](Base& db) { return registrar_entrada(db, leer_entrada(db, f)); });
}

SalidaDatos leer_salida(Base& db, const SalidaForm& f) {
  SalidaDatos s;
  s.material_id = material_de_formulario(db, f.material);
  s.cantidad = leer_decimal(f.cantidad, {"Cantidad", true}, 0.0, Signo::cualquiera);
  s.fecha = f.fecha;
  s.nota_orden = f.nota_orden;
  return s;
}

SalidaResultado registrar_salida(const SalidaForm& f) {
  return en_escritura(
      [&](Base& db) { return registrar_salida(db, leer_salida(db, f)); });
}

Valuacion calcular_salida_cpp(Base& db, long long material_id, double cantidad) {
  // The average already stands in the latest kardex line: with 20 units worth 80, an issue of 6
  // costs 4 each and 24 in all. With nothing on hand the unit cost is 0.
  const double unit = saldo_actual(db, material_id).costo_unitario;
  return {unit, unit * cantidad};
}

// Consumes the oldest layers first. With 7 units left at 4 and a newer 5 at 6, an issue of 9 takes
// 7 for 28 and 2 for 12: 40 in all, about 4.44 each. The quantity must be above 0, as the total is
// divided by it; registrar_salida checks that first.
Valuacion calcular_salida_peps(Base& db, long long material_id, double cantidad) {
  struct Capa {
    double restante, costo;
  };
  std::vector<Capa> capas;  // newest first
  const std::optional<double> costo_mas_nuevo =
      recorrer_capas(db, material_id, [&](long long, double restante, double costo) {
        capas.push_back({restante, costo});
        // Does not stop the walk early: the layers this issue will empty first are the oldest
        // ones, which arrive last.
        return true;
      });

  double requerido = cantidad;
  double total = 0;
  // Backwards over a newest-first list, hence from oldest to newest.
  for (auto it = capas.rbegin(); it != capas.rend() && requerido > 0; ++it) {
    const double tomado = std::min(it->restante, requerido);
    total += tomado * it->costo;
    requerido -= tomado;
  }
  // Only drift between the stock and the layer sums leaves a rest uncovered:
  // it is valued at the newest layer's cost, or 0 without layers.
  if (requerido > 0) total += requerido * costo_mas_nuevo.value_or(0);
  // One blended unit cost for the whole issue; the layers it was made of are not stored.
  return {total / cantidad, total};
}

SalidaResultado registrar_salida(Base& db, const SalidaDatos& s) {
  // Comes first, so an issue to an order that is no longer open is refused before anything else is
  // looked at.
  exigir_orden_abierta(db, s.nota_orden);
  exigir_material(db, s.material_id);
  if (!(s.cantidad > 0)) throw EntradaInvalida("La cantidad debe ser mayor a 0.");
  const std::string fecha = fecha_de_entrada(s.fecha);
  exigir_inventario_abierto(db, fecha);
  SalidaResultado r;
  // The stock before this issue. It is what the result reports as available and what the new stock
  // is computed from below.
  r.stock_disponible = stock_de(db, s.material_id);
  if (!cubre(r.stock_disponible, s.cantidad)) {
    throw EntradaInvalida("Stock insuficiente. Disponible: " + fmt_num(r.stock_disponible, 2));
  }

  r.metodo = metodo_inventario(db);
  // Must come before append_kardex: both methods start from the latest balance, which would
  // otherwise already lack this quantity.
  r.valuacion = r.metodo == MetodoValuacion::PEPS ? calcular_salida_peps(db, s.material_id, s.cantidad)
                                                  : calcular_salida_cpp(db, s.material_id, s.cantidad);
  // Called for its check alone, before anything is written; the result is not used.
  finito(r.valuacion.costo_total);

  Sentencia mov(db,
                "INSERT INTO movimientos_inventario (material_id, tipo, cantidad,"
                " costo_unitario, costo_total, fecha, nota, nota_orden, registrado_por)"
                " VALUES (?, 'salida', ?, ?, ?, ?, ?, ?, ?)");
  mov.bind(1, static_cast<int64_t>(s.material_id));
  mov.bind(2, s.cantidad);
  mov.bind(3, r.valuacion.costo_unitario);
  mov.bind(4, r.valuacion.costo_total);
  mov.bind(5, fecha);
  // The same text goes into nota and nota_orden: ultimos shows the first and filters on the
  // second, and a return copies both.
  mov.bind(6, s.nota_orden);
  mov.bind(7, s.nota_orden);
  mov.bind(8, db.usuario());
  mov.exec();
  r.movimiento_id = db.getLastInsertRowid();

  Sentencia stock(db, "UPDATE materiales SET stock_actual = ? WHERE id = ?");
  stock.bind(1, sin_residuo(r.stock_disponible - s.cantidad));
  stock.bind(2, static_cast<int64_t>(s.material_id));
  stock.exec();

  append_kardex(db, s.material_id, r.movimiento_id, fecha, kMovSalida, false, s.cantidad,
                r.valuacion.costo_unitario, r.valuacion.costo_total);
  return r;
}

SalidaResultado registrar_salida(const SalidaDatos& s) {
  return en_escritura([&](Base& db) { return registrar_salida(db, s); });
}

// ---- returns ---------------------------------------------------------------------------

std::string tipo_kardex_corto(const std::string& tipo) {
  // Returns need their own codes: the first three letters of "devolucion_almacen" would be DEV,
  // which does not tell which way the goods went.
  if (tipo == kMovDevProveedor) return "DVP";
  if (tipo == kMovDevAlmacen) return "DVA";
  // An opening balance is neither a receipt nor an issue: "SAL" would read as one.
  if (tipo == kTipoSaldoInicial) return "INI";
  // Takes what there is when the text is shorter than three letters. "entrada" becomes ENT and
  // "salida" SAL.
  std::string t = tipo.substr(0, 3);
  // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
  // may hold.
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

namespace {

// What a return needs to know of the movement it undoes; the texts are copied on to the return's
// own row.
struct Origen {
  long long id = 0;
  long long material_id = 0;
  double cantidad = 0;
  double costo_unitario = 0;
  double devuelto = 0;  // what already went back of it
  std::string factura, proveedor, lote, nota, nota_orden;
};

// The receipt or issue a return undoes; refused when it is not one of `tipo`.
Origen origen_de(Base& db, long long id, const char* tipo) {
  // COALESCE turns the missing sum of a movement without returns into 0. The kind is part of the
  // condition, so an issue's id given where a receipt is expected is refused like an id that does
  // not exist.
  Sentencia q(db,
              "SELECT mv.*, (SELECT COALESCE(SUM(d.cantidad), 0) FROM movimientos_inventario d"
              " WHERE d.origen_id = mv.id) AS devuelto FROM movimientos_inventario mv"
              " WHERE mv.id = ? AND mv.tipo = ?");
  bind_id(q, 1, id);
  q.bind(2, tipo);
  if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
  Origen o;
  o.id = id;
  o.material_id = col_int(q, "material_id");
  o.cantidad = col_double(q, "cantidad");
  o.costo_unitario = col_double(q, "costo_unitario");
  o.devuelto = col_double(q, "devuelto");
  o.factura = col_text(q, "factura");
  o.proveedor = col_text(q, "proveedor");
  o.lote = col_text(q, "lote");
  o.nota = col_text(q, "nota");
  o.nota_orden = col_text(q, "nota_orden");
  return o;
}

// Under CPP the stock is one pool, so the limit is what has not gone back yet or the stock,
// whichever is less: 10 received, 2 returned and 5 on hand allow 5. Under PEPS it is what remains
// of that very layer, so a receipt already used up by issues allows 0 even if newer stock exists.
double disponible_proveedor(Base& db, const Origen& o) {
  if (metodo_inventario(db) == MetodoValuacion::CPP) {
    return std::max(0.0, std::min(o.cantidad - o.devuelto, stock_de(db, o.material_id)));
  }
  double restante = 0;
  recorrer_capas(db, o.material_id, [&](long long id, double r, double) {
    // Layers of other movements are passed over and the walk ends at the right one. If it is not
    // reached, nothing of it is on hand and the result stays 0.
    if (id != o.id) return true;
    restante = r;
    return false;
  });
  return restante;
}

// No look at the stock here: these goods come in, so only the issue itself sets the limit.
double disponible_almacen(const Origen& o) { return std::max(0.0, o.cantidad - o.devuelto); }

// Refuses a quantity that is not above 0 or more than `disponible`.
void exigir_cantidad(double cantidad, double disponible, const char* que) {
  if (!(cantidad > 0)) throw EntradaInvalida("La cantidad debe ser mayor a 0.");
  if (!cubre(disponible, cantidad)) {
    throw EntradaInvalida(std::string("Cantidad mayor a lo que ") + que +
                          ". Disponible: " + fmt_num(disponible, 2));
  }
}

// The quantity and total are stored positive; only the kardex line shows them as negative.
// Invoice, supplier, lot and order are copied from the origin, so the return can be read without
// it.
long long insertar_devolucion(Base& db, const Origen& o, const char* tipo,
                              double cantidad, const Valuacion& v, const std::string& fecha) {
  Sentencia mov(db,
                "INSERT INTO movimientos_inventario (material_id, tipo, cantidad,"
                " costo_unitario, costo_total, factura, proveedor, fecha, lote, nota,"
                " nota_orden, origen_id, registrado_por) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  bind_id(mov, 1, o.material_id);
  mov.bind(2, tipo);
  mov.bind(3, cantidad);
  mov.bind(4, v.costo_unitario);
  mov.bind(5, v.costo_total);
  mov.bind(6, o.factura);
  mov.bind(7, o.proveedor);
  mov.bind(8, fecha);
  mov.bind(9, o.lote);
  mov.bind(10, o.nota);
  mov.bind(11, o.nota_orden);
  // This link is what later counts as already returned, and what makes a receipt's layer smaller.
  // A return stored without it could be repeated beyond the original quantity.
  bind_id(mov, 12, o.id);
  mov.bind(13, db.usuario());
  mov.exec();
  return db.getLastInsertRowid();
}

// Takes the new stock itself, not a change to it, so callers read the current figure and add or
// subtract first.
void fijar_stock(Base& db, long long material_id, double stock) {
  Sentencia q(db, "UPDATE materiales SET stock_actual = ? WHERE id = ?");
  q.bind(1, sin_residuo(finito(stock)));
  bind_id(q, 2, material_id);
  q.exec();
}

// The movement a return form names: its number before the first " - ".
long long movimiento_de_formulario(const std::string& texto, const char* sin_eleccion,
                                   const char* no_encontrada) {
  if (sin_seleccion(texto)) throw EntradaInvalida(sin_eleccion);
  // With no separator in the text find gives npos and the whole text is taken, so "17" typed alone
  // works as well as a label that starts with "17 - ".
  const std::string clave = trim(texto.substr(0, texto.find(kSeparadorEtiqueta)));
  const auto id = parse_entero(clave);
  if (!id || *id <= 0) throw EntradaInvalida(std::string(no_encontrada) + clave + ".");
  return *id;
}

// origen_de would refuse a missing movement too; asking here first lets the form answer with the
// number that was typed.
long long movimiento_existente(Base& db, long long id, const char* tipo,
                               const char* no_encontrada) {
  Sentencia q(db, "SELECT 1 FROM movimientos_inventario WHERE id = ? AND tipo = ?");
  bind_id(q, 1, id);
  q.bind(2, tipo);
  if (!q.executeStep()) throw EntradaInvalida(std::string(no_encontrada) + std::to_string(id) + ".");
  return id;
}

DevolucionDatos leer_devolucion(Base& db, const DevolucionForm& f, const char* tipo,
                                const char* sin_eleccion, const char* no_encontrada) {
  DevolucionDatos d;
  d.movimiento_id = movimiento_existente(
      db, movimiento_de_formulario(f.movimiento, sin_eleccion, no_encontrada), tipo, no_encontrada);
  d.cantidad = leer_decimal(f.cantidad, {"Cantidad", true}, 0.0, Signo::cualquiera);
  d.fecha = f.fecha;
  return d;
}

// The labels must start with the id and the separator, since movimiento_de_formulario reads them
// back that way. Movements wholly returned are listed too, their quantity being checked on saving.
// One older than the list can still be named by its number.
std::vector<std::string> para_devolver(const char* tipo, const char* vacio) {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT mv.id, mv.fecha, m.codigo, mv.cantidad, mv.costo_unitario"
              " FROM movimientos_inventario mv JOIN materiales m ON m.id = mv.material_id"
              " WHERE mv.tipo = ? ORDER BY mv.id DESC LIMIT ?");
  q.bind(1, tipo);
  q.bind(2, ULTIMOS_MOVIMIENTOS);
  std::vector<std::string> out;
  while (q.executeStep()) {
    out.push_back(std::to_string(col_int(q, "id")) + kSeparadorEtiqueta + col_text(q, "fecha") + " " +
                  col_text(q, "codigo") + " x" + fmt_num(col_double(q, "cantidad"), 2) + " @ " +
                  fmt_num(col_double(q, "costo_unitario"), 4));
  }
  if (out.empty()) out.push_back(vacio);
  return out;
}

constexpr const char* kMsgSinEntrada = "Seleccione una entrada valida.";
constexpr const char* kMsgSinSalida = "Seleccione una salida valida.";
constexpr const char* kEntradaNoEncontrada = "Entrada no encontrada: ";
constexpr const char* kSalidaNoEncontrada = "Salida no encontrada: ";

}  // namespace

// Gives the same figure the return itself is checked against, so a form can show it beforehand. An
// id that is not a receipt is refused.
double disponible_devolucion_proveedor(Base& db, long long entrada_id) {
  return disponible_proveedor(db, origen_de(db, entrada_id, kMovEntrada));
}

double disponible_devolucion_almacen(Base& db, long long salida_id) {
  return disponible_almacen(origen_de(db, salida_id, kMovSalida));
}

DevolucionResultado registrar_devolucion_proveedor(Base& db, const DevolucionDatos& d) {
  const Origen o = origen_de(db, d.movimiento_id, kMovEntrada);
  const std::string fecha = fecha_de_entrada(d.fecha);
  exigir_inventario_abierto(db, fecha);
  DevolucionResultado r;
  r.material_id = o.material_id;
  // Computed before the return is inserted, which would otherwise count among what already went
  // back.
  r.disponible = disponible_proveedor(db, o);
  exigir_cantidad(d.cantidad, r.disponible, "queda de esa entrada");

  // At the receipt's cost; a return that empties the stock takes what the
  // balance holds, and none takes more, so no value stays without stock.
  const Saldo saldo = saldo_actual(db, o.material_id);
  // With 12 units worth 48 on hand, returning 3 of a receipt made at 5 takes out 15 and leaves 9
  // units worth 33: the average falls from 4 to about 3.67.
  double total = finito(d.cantidad * o.costo_unitario);
  // With 3 units worth 12 left, returning all 3 at a receipt cost of 5 would take 15 and leave a
  // balance of -3 with no stock; it takes the 12 instead.
  if (sin_residuo(saldo.cantidad - d.cantidad) == 0 || total > saldo.total) {
    total = std::max(0.0, saldo.total);
  }
  // The unit cost is worked back from the total, so it is 4 and not the receipt's 5 when the total
  // was cut from 15 to 12.
  r.valuacion = {total / d.cantidad, total};
  r.movimiento_id = insertar_devolucion(db, o, kMovDevProveedor, d.cantidad, r.valuacion, fecha);
  fijar_stock(db, o.material_id, stock_de(db, o.material_id) - d.cantidad);
  // Negative amounts in the receipt columns: the balance goes down, and the sum of those columns
  // gives purchases net of returns.
  append_kardex(db, o.material_id, r.movimiento_id, fecha, kMovDevProveedor, true, -d.cantidad,
                r.valuacion.costo_unitario, -total);
  return r;
}

DevolucionResultado registrar_devolucion_proveedor(const DevolucionDatos& d) {
  return en_escritura([&](Base& db) { return registrar_devolucion_proveedor(db, d); });
}

DevolucionResultado registrar_devolucion_almacen(Base& db, const DevolucionDatos& d) {
  const Origen o = origen_de(db, d.movimiento_id, kMovSalida);
  // What comes back lowers the order's cost sheet, which a finished order
  // has already turned into stock.
  exigir_orden_abierta(db, o.nota_orden);
  const std::string fecha = fecha_de_entrada(d.fecha);
  exigir_inventario_abierto(db, fecha);
  DevolucionResultado r;
  r.material_id = o.material_id;
  r.disponible = disponible_almacen(o);
  exigir_cantidad(d.cantidad, r.disponible, "falta por devolver de esa salida");

  // Comes back at the cost it left with, not at today's average, which undoes exactly that part of
  // the issue. Under PEPS it then forms a new layer with the date of the return.
  const double total = finito(d.cantidad * o.costo_unitario);
  r.valuacion = {o.costo_unitario, total};
  r.movimiento_id = insertar_devolucion(db, o, kMovDevAlmacen, d.cantidad, r.valuacion, fecha);
  fijar_stock(db, o.material_id, stock_de(db, o.material_id) + d.cantidad);
  // Negative amounts in the issue columns: subtracting them raises the balance, and the sum of
  // those columns gives the net consumption.
  append_kardex(db, o.material_id, r.movimiento_id, fecha, kMovDevAlmacen, false, -d.cantidad,
                o.costo_unitario, -total);
  return r;
}

DevolucionResultado registrar_devolucion_almacen(const DevolucionDatos& d) {
  return en_escritura([&](Base& db) { return registrar_devolucion_almacen(db, d); });
}

DevolucionResultado registrar_devolucion_proveedor(const DevolucionForm& f) {
  return en_escritura([&](Base& db) {
    return registrar_devolucion_proveedor(
        db, leer_devolucion(db, f, kMovEntrada, kMsgSinEntrada, kEntradaNoEncontrada));
  });
}

DevolucionResultado registrar_devolucion_almacen(const DevolucionForm& f) {
  return en_escritura([&](Base& db) {
    return registrar_devolucion_almacen(
        db, leer_devolucion(db, f, kMovSalida, kMsgSinSalida, kSalidaNoEncontrada));
  });
}

std::vector<std::string> entradas_para_devolver() { return para_devolver(kMovEntrada, "(sin entradas)"); }
std::vector<std::string> salidas_para_devolver() { return para_devolver(kMovSalida, "(sin salidas)"); }

// ---- lists ---------------------------------------------------------------------------

std::vector<MovimientoFila> ultimas_entradas(const VistaLista& vista) { return ultimos("entrada", vista); }
std::vector<MovimientoFila> ultimas_salidas(const VistaLista& vista) { return ultimos("salida", vista); }
std::vector<MovimientoFila> ultimas_devoluciones_proveedor(const VistaLista& vista) {
  return ultimos(kMovDevProveedor, vista);
}
std::vector<MovimientoFila> ultimas_devoluciones_almacen(const VistaLista& vista) {
  return ultimos(kMovDevAlmacen, vista);
}

// Shared by the whole-history read and the paged ones, so it needs a row with all the kardex
// columns. The id is not part of a KardexLinea; tramo takes it from the row itself.
KardexLinea leer_linea_kardex(const Sentencia& q) {
  KardexLinea k;
  k.fecha = col_text(q, "fecha");
  k.tipo = col_text(q, "tipo");
  k.cantidad_entrada = col_double(q, "cantidad_entrada");
  k.costo_unit_entrada = col_double(q, "costo_unit_entrada");
  k.total_entrada = col_double(q, "total_entrada");
  k.cantidad_salida = col_double(q, "cantidad_salida");
  k.costo_unit_salida = col_double(q, "costo_unit_salida");
  k.total_salida = col_double(q, "total_salida");
  k.cantidad_saldo = col_double(q, "cantidad_saldo");
  k.costo_unit_saldo = col_double(q, "costo_unit_saldo");
  k.total_saldo = col_double(q, "total_saldo");
  return k;
}

std::vector<KardexLinea> get_kardex(long long material_id) {
  Conexion db = get_connection();
  // By id because each balance builds on the line entered before it; in date order the balances
  // could appear to jump.
  Sentencia q(db, "SELECT * FROM kardex WHERE material_id = ? ORDER BY id");
  q.bind(1, static_cast<int64_t>(material_id));
  std::vector<KardexLinea> out;
  while (q.executeStep()) {
    out.push_back(leer_linea_kardex(q));
  }
  return out;
}

// Fixes the size and the last id at this moment. Lines added later have higher ids and are left
// out, so a position keeps meaning the same line while the user scrolls.
KardexPorTramos::KardexPorTramos(long long material_id) : material_id_(material_id) {
  Conexion db = get_connection();
  Sentencia q(db, "SELECT COUNT(*), MAX(id) FROM kardex WHERE material_id = ?");
  q.bind(1, static_cast<int64_t>(material_id));
  if (q.executeStep()) {
    lineas_ = q.getColumn(0).getInt64();
    // MAX gives null for a material without lines, which reads as 0, and lineas_ is 0 as well.
    hasta_id_ = q.getColumn(1).getInt64();
  }
}

std::vector<KardexLinea> KardexPorTramos::tramo(long long desde, int cuantas) {
  std::vector<KardexLinea> out;
  if (desde < 0 || cuantas <= 0 || desde >= lineas_) return out;
  // Cut to what exists: 20 lines asked from position 95 of 100 become 5. Without the cut the
  // sorted branch would read past the end of orden_.
  cuantas = static_cast<int>(std::min<long long>(cuantas, lineas_ - desde));
  out.reserve(static_cast<std::size_t>(cuantas));
  Conexion db = get_connection();
  if (!orden_.empty()) {
    // The ids of the window, read by key and put back in the order asked.
    std::string sql = "SELECT * FROM kardex WHERE id IN (?";
    for (int i = 1; i < cuantas; ++i) sql += ",?";
    sql += ")";
    Sentencia q(db, sql);
    std::unordered_map<long long, int> lugar;
    for (int i = 0; i < cuantas; ++i) {
      const long long id = orden_[static_cast<std::size_t>(desde + i)];
      q.bind(i + 1, static_cast<int64_t>(id));
      // Rows of an IN list come back in no promised order, so each id's place in the window is
      // noted for putting them back.
      lugar.emplace(id, i);
    }
    // Sized beforehand because rows are written by place. A line that can no longer be read leaves
    // an empty one there and the others keep their position.
    out.resize(static_cast<std::size_t>(cuantas));
    while (q.executeStep()) {
      const auto it = lugar.find(q.getColumn("id").getInt64());
      if (it != lugar.end()) out[static_cast<std::size_t>(it->second)] = leer_linea_kardex(q);
    }
    return out;
  }
  // Order of entry: the window after the last one starts past its last id;
  // any other at the id counted to from the nearer end of the index.
  auto leer = [&](Sentencia& q) {
    long long ultimo = 0;
    while (q.executeStep()) {
      out.push_back(leer_linea_kardex(q));
      ultimo = q.getColumn("id").getInt64();
    }
    // Remembers where this window ended, so that scrolling on can continue from there. An empty
    // read leaves the earlier memory as it was.
    if (!out.empty()) {
      fin_ = desde + static_cast<long long>(out.size());
      ultimo_id_ = ultimo;
    }
  };
  if (desde == fin_) {
    Sentencia q(db, "SELECT * FROM kardex WHERE material_id = ?1 AND id > ?2 AND id <= ?4 ORDER BY id LIMIT ?3");
    q.bind(1, static_cast<int64_t>(material_id_));
    q.bind(2, static_cast<int64_t>(ultimo_id_));
    q.bind(3, cuantas);
    q.bind(4, static_cast<int64_t>(hasta_id_));
    leer(q);
  } else if (desde <= lineas_ - 1 - desde) {
    // Used for the first half: with 100 lines, position 30 skips 30 entries from the start, where
    // counting from the end would skip 69.
    Sentencia q(db,
                "SELECT * FROM kardex WHERE material_id = ?1 AND id >= (SELECT id FROM kardex"
                " WHERE material_id = ?1 ORDER BY id LIMIT 1 OFFSET ?2) AND id <= ?4 ORDER BY id LIMIT ?3");
    q.bind(1, static_cast<int64_t>(material_id_));
    q.bind(2, static_cast<int64_t>(desde));
    q.bind(3, cuantas);
    q.bind(4, static_cast<int64_t>(hasta_id_));
    leer(q);
  } else {
    // Used for the second half: position 90 of 100 skips 9 entries from the end. The limit on the
    // id is needed inside the inner query too, since lines added after the snapshot would shift a
    // count made from the end.
    Sentencia q(db,
                "SELECT * FROM kardex WHERE material_id = ?1 AND id >= (SELECT id FROM kardex"
                " WHERE material_id = ?1 AND id <= ?4 ORDER BY id DESC LIMIT 1 OFFSET ?2) AND id <= ?4"
                " ORDER BY id LIMIT ?3");
    q.bind(1, static_cast<int64_t>(material_id_));
    q.bind(2, static_cast<int64_t>(lineas_ - 1 - desde));
    q.bind(3, cuantas);
    q.bind(4, static_cast<int64_t>(hasta_id_));
    leer(q);
  }
  return out;
}

std::vector<KardexLinea> KardexPorTramos::todas() const {
  Conexion db = get_connection();
  // In order of entry, whatever sorting is on view, and up to the same last id as the windows.
  Sentencia q(db, "SELECT * FROM kardex WHERE material_id = ? AND id <= ? ORDER BY id");
  q.bind(1, static_cast<int64_t>(material_id_));
  q.bind(2, static_cast<int64_t>(hasta_id_));
  std::vector<KardexLinea> out;
  out.reserve(static_cast<std::size_t>(lineas_));
  while (q.executeStep()) out.push_back(leer_linea_kardex(q));
  return out;
}

// Builds the complete list of ids in the wanted order; tramo then reads only the lines of the
// window asked for.
void KardexPorTramos::ordenar(int columna, bool descendente) {
  // The remembered end belongs to the previous order. No valid window starts at -1, so the
  // shortcut is off until another window in order of entry is read.
  fin_ = -1;
  // A column outside the table brings back the order of entry.
  if (columna < 0 || columna >= kColumnas) {
    orden_.clear();
    return;
  }
  // Each column's stored value, and the decimals its cell shows (0 for a
  // text); a movement cell of 0 is shown empty.
  static const struct {
    // The position in this table is the column number the caller passes, so the rows must stay in
    // the order of the columns on screen.
    const char* columna;
    int decimales;
    bool vacio_si_cero;
  } kCeldas[kColumnas] = {
      {"fecha", 0, false},
      {"tipo", 0, false},
      {"cantidad_entrada", 2, true},
      {"costo_unit_entrada", 4, true},
      {"total_entrada", 2, true},
      {"cantidad_salida", 2, true},
      {"costo_unit_salida", 4, true},
      {"total_salida", 2, true},
      {"cantidad_saldo", 2, false},
      {"costo_unit_saldo", 4, false},
      {"total_saldo", 2, false},
  };
  const auto& celda = kCeldas[columna];
  // How a table orders cells: figures (as shown) first, then dates, then
  // texts; here the dates are the stored ISO dates, which order as dates.
  struct Clave {
    long long id;
    int clase;  // 0 figure, 1 date, 2 text
    double valor;
    std::string texto;
  };
  std::vector<Clave> claves;
  claves.reserve(static_cast<std::size_t>(lineas_));
  {
    Conexion db = get_connection();
    // A column name cannot be a bound value. This one comes from the fixed table above, reached
    // only after the range check.
    Sentencia q(db, std::string("SELECT id, ") + celda.columna +
                                " AS valor FROM kardex WHERE material_id = ? AND id <= ? ORDER BY id");
    q.bind(1, static_cast<int64_t>(material_id_));
    q.bind(2, static_cast<int64_t>(hasta_id_));
    while (q.executeStep()) {
      // Starts as an empty text, the class that sorts after figures and dates; the cases below
      // change it when the cell shows something else.
      Clave k{q.getColumn(0).getInt64(), 2, 0, {}};
      if (columna == 0) {
        k.clase = 1;
        k.texto = q.getColumn(1).getString();
      } else if (columna == 1) {
        // Sorted by the short code, because that is what the cell shows.
        k.texto = tipo_kardex_corto(q.getColumn(1).getString());
      } else {
        const double v = q.getColumn(1).getDouble();
        // A movement cell of 0 keeps the empty text, so ascending it comes after all the figures
        // and not among the smallest.
        if (!(celda.vacio_si_cero && v == 0)) {
          k.clase = 0;
          // Sorted by the rounded figure on view: 1.231 and 1.234 both show as 1.23 at two
          // decimals, count as equal and keep their present order.
          k.valor = cifra_mostrada(fmt_num(v, celda.decimales)).value_or(v);
        }
      }
      claves.push_back(std::move(k));
    }
  }
  // The order on view is the one ties keep, as a table reorders its rows.
  if (!orden_.empty()) {
    std::unordered_map<long long, std::size_t> lugar;
    lugar.reserve(orden_.size());
    for (std::size_t i = 0; i < orden_.size(); ++i) lugar.emplace(orden_[i], i);
    // An id that is not in the present order goes after those that are.
    const std::size_t fuera = orden_.size();
    auto sitio = [&](long long id) {
      const auto it = lugar.find(id);
      return it == lugar.end() ? fuera : it->second;
    };
    // A first stable sort restores the order on view, so that the second one leaves ties in it.
    // Without a previous sorting the query's order by id already serves.
    std::stable_sort(claves.begin(), claves.end(),
                     [&](const Clave& a, const Clave& b) { return sitio(a.id) < sitio(b.id); });
  }
  auto menor = [](const Clave& a, const Clave& b) {
    // The class decides first, so the value or the text is only compared between cells of the same
    // class.
    if (a.clase != b.clase) return a.clase < b.clase;
    if (a.clase == 0) return a.valor < b.valor;
    return a.texto < b.texto;
  };
  // Descending swaps the two arguments instead of negating the result: a negated comparison would
  // call equal cells less than each other, which std::stable_sort does not allow.
  std::stable_sort(claves.begin(), claves.end(),
                   [&](const Clave& a, const Clave& b) { return descendente ? menor(b, a) : menor(a, b); });
  orden_.clear();
  orden_.reserve(claves.size());
  for (const Clave& k : claves) orden_.push_back(k.id);
  // Taken from the list itself, so that the bounds tramo checks match the positions orden_ really
  // has.
  lineas_ = static_cast<long long>(orden_.size());
}

// ---- opening balances ------------------------------------------------------------------

SaldoInicialDatos leer_saldo_inicial(Base& db, const SaldoInicialForm& f) {
  SaldoInicialDatos d;
  d.material_id = material_de_formulario(db, f.material);
  d.cantidad = leer_decimal(f.cantidad, {"Cantidad", true}, 0.0, Signo::cualquiera);
  d.costo_unitario = leer_decimal(f.costo_unitario, {"Costo Unitario Bs"}, 0.0, Signo::cualquiera);
  d.fecha = f.fecha;
  return d;
}

// The statements of an opening balance, prepared once and used again for each one in a batch, so a
// long import does not prepare them for every row. The user name is read once as well.
struct LoteSaldosIniciales::Sentencias {
  Base& db;
  Sentencia material, repetido, con_movimientos, movimiento, stock, kardex;
  const std::string usuario;
  explicit Sentencias(Base& d)
      : db(d),
        material(d, "SELECT codigo, stock_actual FROM materiales WHERE id = ?"),
        repetido(d, "SELECT 1 FROM movimientos_inventario WHERE material_id = ? AND tipo = ? AND fecha = ?"),
        con_movimientos(d,
                        "SELECT EXISTS (SELECT 1 FROM movimientos_inventario WHERE material_id = ?1)"
                        " OR EXISTS (SELECT 1 FROM kardex WHERE material_id = ?1)"),
        movimiento(d,
                   "INSERT INTO movimientos_inventario (material_id, tipo, cantidad,"
                   " costo_unitario, costo_total, fecha, registrado_por) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        stock(d, "UPDATE materiales SET stock_actual = ? WHERE id = ?"),
        // The material has no line yet, so the balance is the opening itself.
        kardex(d,
               "INSERT INTO kardex (material_id, movimiento_id, fecha, tipo, cantidad_entrada,"
               " costo_unit_entrada, total_entrada, cantidad_saldo, costo_unit_saldo,"
               " total_saldo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?5, ?6, ?7)"),
        usuario(d.usuario()) {}
};

// Keeps a reference to the Base, which must outlive the batch.
LoteSaldosIniciales::LoteSaldosIniciales(Base& db) : s_(std::make_unique<Sentencias>(db)) {}
// Defined here because the unique_ptr needs the complete Sentencias to delete it, and the struct
// is only complete in this source.
LoteSaldosIniciales::~LoteSaldosIniciales() = default;

// Records an opening only for a material with no movement and no kardex line yet. All refusals
// come before the first insert, and the three writes that follow are the same three as for a
// receipt.
long long LoteSaldosIniciales::registrar(const SaldoInicialDatos& d) {
  Sentencias& s = *s_;
  // Each statement starts clean and ends reset, so none holds the store open
  // between balances (an import rolls a refused one back to its savepoint).
  const auto limpia = [](Sentencia& q) -> Sentencia& {
    q.reset();
    q.clearBindings();
    return q;
  };
  std::string codigo;
  double stock = 0;
  {
    Sentencia& q = limpia(s.material);
    bind_id(q, 1, d.material_id);
    const bool existe = q.executeStep();
    if (existe) {
      codigo = col_text(q, "codigo");
      stock = col_double(q, "stock_actual");
    }
    // The columns are copied before the reset, which discards the row, and the refusal comes after
    // it, so that an exception does not leave the statement open.
    q.reset();
    if (!existe) throw EntradaInvalida(kMsgRegistroNoExiste);
  }
  if (!(d.cantidad > 0)) throw EntradaInvalida("La cantidad debe ser mayor a 0.");
  if (d.costo_unitario < 0) throw EntradaInvalida("El costo no puede ser negativo.");
  const double total = finito(d.cantidad * d.costo_unitario);
  const std::string fecha = fecha_de_entrada(d.fecha);
  {
    // The check after this one would refuse a repeated opening as well; this one runs first to
    // give the more exact message, with the code and the date.
    Sentencia& q = limpia(s.repetido);
    q.bind(1, static_cast<int64_t>(d.material_id));
    q.bind(2, kTipoSaldoInicial);
    q.bind(3, fecha);
    const bool repetido = q.executeStep();
    q.reset();
    if (repetido) throw EntradaInvalida("Ya existe un saldo inicial de " + codigo + " al " + fecha + ".");
  }
  {
    Sentencia& q = limpia(s.con_movimientos);
    q.bind(1, static_cast<int64_t>(d.material_id));
    // A query made of EXISTS gives one row even when nothing is found, so the value has to be read
    // and not just the presence of a row. Kardex lines are looked for too, in case one stands
    // without a movement.
    const bool con_movimientos = q.executeStep() && q.getColumn(0).getInt() != 0;
    q.reset();
    if (con_movimientos) {
      throw EntradaInvalida(codigo + " ya tiene movimientos: el saldo inicial debe ser el primero.");
    }
  }

  Sentencia& mov = limpia(s.movimiento);
  mov.bind(1, static_cast<int64_t>(d.material_id));
  mov.bind(2, kTipoSaldoInicial);
  mov.bind(3, d.cantidad);
  mov.bind(4, d.costo_unitario);
  mov.bind(5, total);
  mov.bind(6, fecha);
  mov.bind(7, s.usuario);
  mov.exec();
  mov.reset();
  // Read before the kardex insert, which would replace it.
  const long long mov_id = s.db.getLastInsertRowid();

  // Unlike a receipt, an opening changes only the stock and leaves the material's price as the
  // catalog has it.
  Sentencia& st = limpia(s.stock);
  st.bind(1, finito(stock + d.cantidad));
  st.bind(2, static_cast<int64_t>(d.material_id));
  st.exec();
  st.reset();

  Sentencia& k = limpia(s.kardex);
  k.bind(1, static_cast<int64_t>(d.material_id));
  k.bind(2, static_cast<int64_t>(mov_id));
  k.bind(3, fecha);
  k.bind(4, kTipoSaldoInicial);
  k.bind(5, d.cantidad);
  k.bind(6, d.costo_unitario);
  k.bind(7, total);
  k.exec();
  k.reset();
  return mov_id;
}

long long registrar_saldo_inicial(Base& db, const SaldoInicialDatos& d) {
  // A batch of one: the statements are prepared and released for this single balance. Code with
  // many to write keeps one LoteSaldosIniciales and calls registrar on it.
  return LoteSaldosIniciales(db).registrar(d);
}

long long registrar_saldo_inicial(const SaldoInicialForm& f) {
  return en_escritura(
      [&](Base& db) { return registrar_saldo_inicial(db, leer_saldo_inicial(db, f)); });
}

}  // namespace tavik
