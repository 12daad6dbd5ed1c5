/*
 * Reads, checks and stores departments, finished products with their bills of materials, and
 * production orders. Writes come in pairs: the overload taking a Base does the work inside the
 * caller's transaction, and the one without it obtains the connection and runs the same steps. A
 * save turns the form's texts into values first and writes last, so a refused form leaves its
 * table as it was. Orders go further: leer_orden checks, periodo_de_orden finds or inserts the
 * period, escribir_orden stores the row, in that order, because the row needs the period's id.
 */
#include "costing/production.h"

#include <tuple>
#include <utility>

#include "costing/terminados.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// The table and the two label columns agregar_bom resolves a chosen material against.
constexpr FuenteEtiqueta kFuenteMaterial{"materiales", "codigo", "descripcion"};

// Columns are read by name but the braces fill Departamento by position, so a new field has to be
// added here in the same place as in the struct, and to both SELECTs that use this. Only a stored
// 1 counts as receiving fixed costs.
Departamento read_departamento(const Sentencia& q) {
  return {col_int(q, "id"), col_text(q, "nombre"), col_int(q, "orden_secuencia"),
          col_double(q, "capacidad_normal_hrs"), col_int(q, "recibe_costos_fijos") == 1};
}

// Needs the same four columns from each caller: listar_productos and get_producto select them in
// separate statements.
Producto read_producto(const Sentencia& q) {
  return {col_int(q, "id"), col_text(q, "codigo"), col_text(q, "descripcion"),
          col_text(q, "unidad_medida")};
}

// ---- orders: the steps of a save ------------------------------------------------------

// An order form checked and turned into the values to store. Reading it writes
// nothing, so every refusal comes before the period is created.
struct OrdenDatos {
  // Trimmed and not empty; get_ord_list puts it first in the order's label.
  std::string numero;
  long long producto_id = 0;
  double cantidad = 0;
  std::string fecha_inicio;
  std::string estado;
  std::string periodo;  // a valid label, "YYYY-MM"
};

// Checks run from the form's own texts to the stored data, and the first failure throws, so the
// user sees one message at a time. The id is empty for a new order, which skips the checks on the
// stored row.
OrdenDatos leer_orden(Base& db, std::optional<long long> id, const OrdenForm& f) {
  OrdenDatos d;
  d.numero = trim(f.numero);
  if (d.numero.empty()) throw EntradaInvalida("Numero de orden requerido.");
  // Issues find their order by this text and the cost sheet by its label.
  validar_clave_etiqueta(d.numero, "El numero no puede contener ' - ' ni empezar con '('.");
  // Tested before the label is resolved, so a list left on its placeholder gets this message and
  // not one about an unknown product.
  if (sin_seleccion(f.producto)) throw EntradaInvalida("Seleccione producto.");
  d.cantidad = leer_decimal(f.cantidad, Campo{"Cantidad a Producir", true}, kCantidadOrdenDefault);
  d.fecha_inicio = fecha_de_entrada(f.fecha_inicio);
  d.estado = trim(f.estado);

  // The text is parsed and then rebuilt from year and month, so the lookups further down search
  // for the label exactly as periodo_label writes it.
  const AnioMes am = leer_periodo(f.periodo);
  d.periodo = periodo_label(am.anio, am.mes);

  d.producto_id = *resolver_o_rechazar(db, kFuenteProducto, f.producto, Campo{"Producto"});

  // An order removed since its form was filled is refused here, before its
  // period can be created; the update checks again.
  std::string estado_guardado;
  // For a new order estado_guardado stays empty, so the test on the finished state below refuses a
  // new order typed as finished just as it refuses an edit that finishes one.
  if (id) {
    Sentencia q(db, "SELECT periodo_id, numero, estado FROM ordenes_produccion WHERE id = ?");
    bind_id(q, 1, *id);
    if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
    estado_guardado = col_text(q, "estado");
    // An order of a closed month stays as it was reported, also when the
    // edit would move it to an open one.
    if (!q.getColumn(0).isNull()) exigir_periodo_abierto(db, q.getColumn(0).getInt64());
    // A finished order's number, quantity and state are what its stock was made of.
    exigir_orden_abierta(db, col_text(q, "numero"));
  }
  // Finishing carries the order's cost into finished goods; a state typed on
  // the form would take it out of process with its cost carried nowhere.
  if (d.estado == kEstadoTerminada && estado_guardado != kEstadoTerminada) {
    throw EntradaInvalida(kMsgUseTerminarOrden);
  }
  // Covers the period the order is going to, while the check above covers the one it is leaving.
  // The false keeps the lookup from inserting, and a period that does not exist yet has nothing to
  // be closed, so it passes.
  if (const auto per = get_periodo_id(db, d.periodo, false)) exigir_periodo_abierto(db, *per);
  return d;
}

// The id of the order's period, inserting the period when it is missing.
std::pair<long long, bool> periodo_de_orden(Base& db, const std::string& label) {
  // Looking up without inserting first is what tells the two cases apart: the second value is true
  // only when this call added the period, and the caller reports it in OrdenGuardada.
  if (const auto existente = get_periodo_id(db, label, false)) return {*existente, false};
  return {*get_periodo_id(db, label, true), true};
}

// Does no checks of its own beyond the row count, so it must be given values from leer_orden and
// the id from periodo_de_orden.
long long escribir_orden(Base& db, std::optional<long long> id, const OrdenDatos& d,
                         long long periodo_id) {
  // Both statements number their parameters alike, ?1 to ?6, so one set of binds serves them; ?7
  // exists only in the update and is bound only when there is an id.
  Sentencia w(db, id ? "UPDATE ordenes_produccion SET numero = ?1, producto_id = ?2,"
                       " cantidad = ?3, fecha_inicio = ?4, periodo_id = ?5, estado = ?6"
                       " WHERE id = ?7"
                     : "INSERT INTO ordenes_produccion (numero, producto_id, cantidad,"
                       " fecha_inicio, periodo_id, estado) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  w.bind(1, d.numero);
  bind_id(w, 2, d.producto_id);
  w.bind(3, d.cantidad);
  w.bind(4, d.fecha_inicio);
  bind_id(w, 5, periodo_id);
  w.bind(6, d.estado);
  if (id) bind_id(w, 7, *id);
  // An insert changes one row, but an update changes 0 when the order was deleted in the meantime,
  // and that is refused here instead of passing as a save.
  exigir_fila(w.exec());
  // The last rowid belongs to the connection, so it has to be read before anything else is
  // inserted on it.
  return id ? *id : db.getLastInsertRowid();
}

}  // namespace

// ---- departments ----------------------------------------------------------------

std::vector<Departamento> listar_departamentos() {
  Conexion db = get_connection();
  // The id breaks ties, so departments sharing a sequence number keep a steady order.
  Sentencia q(db,
              "SELECT id, nombre, orden_secuencia, capacidad_normal_hrs, recibe_costos_fijos"
              " FROM departamentos WHERE activo = 1 ORDER BY orden_secuencia, id");
  std::vector<Departamento> out;
  while (q.executeStep()) out.push_back(read_departamento(q));
  return out;
}

// Does not filter on activo, so an inactive department can still be opened by id although
// listar_departamentos leaves it out.
std::optional<Departamento> get_departamento(long long id) {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT id, nombre, orden_secuencia, capacidad_normal_hrs, recibe_costos_fijos"
              " FROM departamentos WHERE id = ?");
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return read_departamento(q);
}

std::vector<std::string> get_dep_nombres() {
  Conexion db = get_connection();
  // Inactive departments are included here, and the order is by name, not by sequence as in
  // listar_departamentos.
  Sentencia q(db, "SELECT nombre FROM departamentos ORDER BY nombre");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(col_text(q, "nombre"));
  return out;
}

long long guardar_departamento(Base& db, std::optional<long long> id,
                               const DepartamentoForm& f) {
  const std::string nombre = trim(f.nombre);
  if (nombre.empty()) throw EntradaInvalida("Nombre obligatorio.");
  // A text starting with '(' is how a list's placeholder is recognised, so a department named that
  // way would count as nothing chosen.
  if (sin_seleccion(nombre)) throw EntradaInvalida("El nombre no puede empezar con '('.");
  const long long secuencia =
      leer_entero(f.orden_secuencia, Campo{"Orden Secuencia"}, kOrdenSecuenciaDefault);
  const double capacidad = leer_decimal(f.capacidad_normal_hrs,
                                        Campo{"Capacidad Normal (hrs/mes)", true},
                                        kCapacidadNormalDefault);
  // Only the exact text SI, after trimming, stores 1; an empty field, NO or a lowercase si stores
  // 0 without a message.
  const int fijos = trim(f.recibe_costos_fijos) == "SI" ? 1 : 0;

  // Neither statement names activo: an update leaves it as it was, and an insert takes the
  // column's default.
  Sentencia w(db, id ? "UPDATE departamentos SET nombre = ?1, orden_secuencia = ?2,"
                       " capacidad_normal_hrs = ?3, recibe_costos_fijos = ?4 WHERE id = ?5"
                     : "INSERT INTO departamentos (nombre, orden_secuencia,"
                       " capacidad_normal_hrs, recibe_costos_fijos) VALUES (?1, ?2, ?3, ?4)");
  w.bind(1, nombre);
  w.bind(2, static_cast<int64_t>(secuencia));
  w.bind(3, capacidad);
  w.bind(4, fijos);
  if (id) bind_id(w, 5, *id);
  exigir_fila(w.exec());
  return id ? *id : db.getLastInsertRowid();
}

long long guardar_departamento(std::optional<long long> id, const DepartamentoForm& form) {
  return en_escritura([&](Base& db) { return guardar_departamento(db, id, form); });
}

// ---- finished products and bills of materials --------------------------------------

std::vector<Producto> listar_productos(const VistaLista& vista) {
  Conexion db = get_connection();
  // The filter text and :limite are named parameters, both filled by enlazar_vista, so the
  // statement cannot run before that call.
  Sentencia q(db,
              "SELECT id, codigo, descripcion, unidad_medida FROM productos_terminados"
              " WHERE activo = 1 AND " +
                  condicion_filtro({"codigo", "descripcion"}) + " ORDER BY codigo LIMIT :limite");
  enlazar_vista(q, vista);
  std::vector<Producto> out;
  while (q.executeStep()) out.push_back(read_producto(q));
  return out;
}

// Uses the default view, so its limit also bounds this list. With no products the placeholder is
// the single entry, and the list is never empty.
std::vector<std::string> get_prod_list() {
  std::vector<std::string> out;
  for (const Producto& p : listar_productos()) out.push_back(etiqueta(p.codigo, p.descripcion));
  if (out.empty()) out.push_back(SIN_PRODUCTOS);
  return out;
}

std::optional<ProductoDetalle> get_producto(long long id) {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT id, codigo, descripcion, unidad_medida FROM productos_terminados"
              " WHERE id = ?");
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  // The lines start empty and are read next on the connection already open, so product and bill
  // come from the same database handle.
  ProductoDetalle d{read_producto(q), {}};
  d.bom = listar_bom(db, id);
  return d;
}

// Workers are checked first and have a message of their own; the other uses share one. The delete
// comes last, so a department still referred to by one of these tables is kept.
void eliminar_departamento(Base& db, long long id) {
  rechazar_si_hay(db, "SELECT 1 FROM trabajadores WHERE departamento_id = ? LIMIT 1", id,
                  kMsgDepartamentoConTrabajadores);
  // LIMIT 1 is enough because only the existence of a row matters, not how many there are.
  for (const char* consulta : {"SELECT 1 FROM cif_reales WHERE departamento_id = ? LIMIT 1",
                               "SELECT 1 FROM boletas_trabajo WHERE departamento_id = ? LIMIT 1",
                               "SELECT 1 FROM movimientos_inventario WHERE departamento_id = ? LIMIT 1"}) {
    rechazar_si_hay(db, consulta, id, kMsgDepartamentoConRegistros);
  }
  borrar_registro(db, "DELETE FROM departamentos WHERE id = ?", id);
}

void eliminar_departamento(long long id) {
  en_escritura([&](Base& db) { eliminar_departamento(db, id); });
}

// Orders are checked before the bill of materials, so a product with both is refused for its
// orders. A product with a bill is refused too: its lines have to be removed first, not deleted
// along with it.
void eliminar_producto(Base& db, long long id) {
  rechazar_si_hay(db, "SELECT 1 FROM ordenes_produccion WHERE producto_id = ? LIMIT 1", id,
                  kMsgProductoConOrdenes);
  rechazar_si_hay(db, "SELECT 1 FROM bom WHERE producto_id = ? LIMIT 1", id, kMsgProductoConBom);
  borrar_registro(db, "DELETE FROM productos_terminados WHERE id = ?", id);
}

void eliminar_producto(long long id) {
  en_escritura([&](Base& db) { eliminar_producto(db, id); });
}

void eliminar_linea_bom(Base& db, long long id) {
  borrar_registro(db, "DELETE FROM bom WHERE id = ?", id);
}

void eliminar_linea_bom(long long id) {
  en_escritura([&](Base& db) { eliminar_linea_bom(db, id); });
}

// Takes the caller's connection so that agregar_bom can list the line it has just inserted, before
// its transaction is committed.
std::vector<BomLinea> listar_bom(Base& db, long long producto_id) {
  // The price is read from the material now, so a line's value follows the
  // latest receipt.
  Sentencia q(db,
              "SELECT b.id, p.codigo, m.descripcion, b.cantidad_estandar,"
              " m.precio_unitario_bs FROM bom b"
              " JOIN productos_terminados p ON p.id = b.producto_id"
              " JOIN materiales m ON m.id = b.material_id"
              " WHERE b.producto_id = ? ORDER BY m.descripcion, b.id");
  bind_id(q, 1, producto_id);
  std::vector<BomLinea> out;
  while (q.executeStep()) {
    BomLinea l;
    l.id = col_int(q, "id");
    l.producto_codigo = col_text(q, "codigo");
    l.material_descripcion = col_text(q, "descripcion");
    l.cantidad_estandar = col_double(q, "cantidad_estandar");
    l.precio_unitario_bs = col_double(q, "precio_unitario_bs");
    // Not rounded: a standard quantity of 2.5 at a price of 4.10 gives 10.25.
    l.valor = l.cantidad_estandar * l.precio_unitario_bs;
    out.push_back(std::move(l));
  }
  return out;
}

std::vector<BomLinea> listar_bom(long long producto_id) {
  Conexion db = get_connection();
  return listar_bom(db, producto_id);
}

long long guardar_producto(Base& db, std::optional<long long> id,
                           const ProductoForm& f) {
  const std::string codigo = trim(f.codigo);
  const std::string descripcion = trim(f.descripcion);
  if (codigo.empty() || descripcion.empty()) {
    throw EntradaInvalida("Codigo y Descripcion requeridos.");
  }
  // The code is the first half of the label shown in lists, so a code such as "A - 1" would leave
  // unclear where it ends and the description begins.
  validar_clave_etiqueta(codigo, "El codigo no puede contener ' - ' ni empezar con '('.");

  Sentencia w(db, id ? "UPDATE productos_terminados SET codigo = ?1, descripcion = ?2,"
                       " unidad_medida = ?3 WHERE id = ?4"
                     : "INSERT INTO productos_terminados (codigo, descripcion,"
                       " unidad_medida) VALUES (?1, ?2, ?3)");
  w.bind(1, codigo);
  w.bind(2, descripcion);
  // Stored as it comes from the form, without the trim the other two texts get.
  w.bind(3, f.unidad_medida);
  if (id) bind_id(w, 4, *id);
  exigir_fila(w.exec());
  return id ? *id : db.getLastInsertRowid();
}

long long guardar_producto(std::optional<long long> id, const ProductoForm& form) {
  return en_escritura([&](Base& db) { return guardar_producto(db, id, form); });
}

// Only ever inserts: a line is changed by removing it and adding another. The result carries the
// product's whole bill, read again after the insert, so the new line is in it with its value.
BomAgregada agregar_bom(Base& db, const BomForm& f) {
  if (sin_seleccion(f.producto) || sin_seleccion(f.material)) {
    throw EntradaInvalida("Seleccione producto y material.");
  }
  const auto producto = resolver_o_rechazar(db, kFuenteProducto, f.producto, Campo{"Producto"});
  const auto material = resolver_o_rechazar(db, kFuenteMaterial, f.material, Campo{"Material"});
  const double cantidad =
      leer_decimal(f.cantidad, Campo{"Cantidad/Coeficiente", true}, kCantidadBomDefault);
  const double horas = leer_decimal(f.horas_maquina, Campo{"Horas Maquina", true, true}, 0.0);

  // Every reader takes cantidad_estandar; cantidad_requerida is a required
  // column of older files and gets the same quantity.
  Sentencia w(db,
              "INSERT INTO bom (producto_id, material_id, cantidad_estandar,"
              " cantidad_requerida, horas_maquina) VALUES (?1, ?2, ?3, ?3, ?4)");
  // Four values fill five columns because ?3 is used twice, so the machine hours are ?4 although
  // they are the fifth column.
  bind_id(w, 1, *producto);
  bind_id(w, 2, *material);
  w.bind(3, cantidad);
  w.bind(4, horas);
  w.exec();

  BomAgregada r;
  // Read right after the insert; the listing that follows only reads and would not change it.
  r.linea_id = db.getLastInsertRowid();
  r.producto_id = *producto;
  r.lineas = listar_bom(db, *producto);
  return r;
}

BomAgregada agregar_bom(const BomForm& form) {
  return en_escritura([&](Base& db) { return agregar_bom(db, form); });
}

// ---- production orders ------------------------------------------------------------

std::vector<OrdenFila> listar_ordenes(const VistaLista& vista) {
  Conexion db = get_connection();
  // A filter keeps the orders of the products whose code or description
  // holds it, the order it numbers and the orders of the period it names.
  const TablaGrande tabla{"ordenes_produccion",
                          "EXISTS (SELECT 1 FROM productos_terminados p WHERE p.id = t.producto_id)", "",
                          "producto_id", "idx_ordenes_producto_id",
                          "productos_terminados", {"codigo", "descripcion"},
                          "(t.numero = :texto COLLATE NOCASE OR t.periodo_id IN"
                          " (SELECT id FROM periodos WHERE printf('%04d-%02d', anio, mes) = :texto))"};
  // substr counts characters, not bytes, so a description is never cut
  // inside a character.
  Sentencia q(db,
              "SELECT o.id, o.numero, substr(p.descripcion, 1, ?1) AS producto,"
              " o.cantidad, o.estado, o.fecha_inicio, pe.anio, pe.mes"
              " FROM ordenes_produccion o"
              " JOIN productos_terminados p ON p.id = o.producto_id"
              " LEFT JOIN periodos pe ON pe.id = o.periodo_id"
              " WHERE o.id IN (SELECT value FROM json_each(?2)) ORDER BY o.id DESC");
  q.bind(1, static_cast<int64_t>(kOrdenProductoAncho));
  // Two steps: ventana_ids picks the ids for the view, and this query fetches the details of just
  // those. The product condition in tabla matches the inner join here, so an id that the join
  // would drop is not meant to take a place in the window. IN gives no order, hence the ORDER BY.
  q.bind(2, ids_json(ventana_ids(db, tabla, vista)));
  std::vector<OrdenFila> out;
  while (q.executeStep()) {
    // Column 6 is pe.anio, counting from 0; it is null for an order without a period, which the
    // LEFT JOIN keeps, and the label is then empty.
    out.push_back({col_int(q, "id"), col_text(q, "numero"), col_text(q, "producto"),
                   col_double(q, "cantidad"), col_text(q, "estado"), col_text(q, "fecha_inicio"),
                   q.isColumnNull(6) ? std::string() : periodo_label(col_int(q, "anio"), col_int(q, "mes"))});
  }
  return out;
}

std::vector<std::string> get_ord_list() {
  Conexion db = get_connection();
  // Orders in every state are listed, finished ones too, newest id first.
  Sentencia q(db,
              "SELECT o.numero, p.descripcion FROM ordenes_produccion o"
              " JOIN productos_terminados p ON p.id = o.producto_id ORDER BY o.id DESC");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(etiqueta(col_text(q, "numero"), col_text(q, "descripcion")));
  if (out.empty()) out.push_back(SIN_ORDENES);
  return out;
}

// Product and period come back as the label texts an order form holds, not as ids, so leer_orden
// can resolve them again when the order is saved.
std::optional<Orden> get_orden(long long id) {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT o.id, o.numero, o.cantidad, o.fecha_inicio, o.estado, p.codigo,"
              " p.descripcion, pe.anio, pe.mes FROM ordenes_produccion o"
              " JOIN productos_terminados p ON p.id = o.producto_id"
              " LEFT JOIN periodos pe ON pe.id = o.periodo_id WHERE o.id = ?");
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  Orden o;
  o.id = col_int(q, "id");
  o.numero = col_text(q, "numero");
  o.producto = etiqueta(col_text(q, "codigo"), col_text(q, "descripcion"));
  o.cantidad = col_double(q, "cantidad");
  o.fecha_inicio = col_text(q, "fecha_inicio");
  o.estado = col_text(q, "estado");
  if (!q.getColumn("anio").isNull()) o.periodo = periodo_label(col_int(q, "anio"), col_int(q, "mes"));
  return o;
}

// Here the period and the order share the caller's transaction: if the order is refused and the
// caller rolls back, a period created for it goes too. The overload below keeps it.
OrdenGuardada guardar_orden(Base& db, std::optional<long long> id,
                            const OrdenForm& form) {
  const OrdenDatos d = leer_orden(db, id, form);
  const auto [periodo_id, creado] = periodo_de_orden(db, d.periodo);
  return {escribir_orden(db, id, d, periodo_id), d.periodo, creado};
}

OrdenGuardada guardar_orden(std::optional<long long> id, const OrdenForm& form) {
  // Two transactions on one connection: the period is committed before the
  // order is written, so a period created for an order the store then refuses
  // (a duplicate number) stays, while every refusal of the form still comes
  // before anything is written.
  Conexion db = get_connection();
  // Declared outside the block because the second transaction needs what the first one worked out.
  OrdenDatos d;
  long long periodo_id = 0;
  bool creado = false;
  {
    // The enclosing block ends this transaction before the next one starts, as SQLite does not
    // nest them on one connection. If leer_orden throws, the commit is not reached and no period
    // is stored.
    Transaccion tx(db, true);
    d = leer_orden(db, id, form);
    std::tie(periodo_id, creado) = periodo_de_orden(db, d.periodo);
    tx.commit();
  }
  // The form is not read again. Should the order be deleted between the two commits, the row check
  // in escribir_orden refuses the update.
  Transaccion tx(db, true);
  const long long orden_id = escribir_orden(db, id, d, periodo_id);
  tx.commit();
  return {orden_id, d.periodo, creado};
}

}  // namespace tavik
