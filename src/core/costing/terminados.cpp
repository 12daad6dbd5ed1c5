#include "costing/terminados.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "costing/job_cost.h"
#include "costing/production.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// The order a text names: itself, or the key of a "numero - descripcion" label.
std::string numero_de(const std::string& texto) {
  const std::string t = trim(texto);
  const auto pos = t.find(kSeparadorEtiqueta);
  return pos == std::string::npos ? t : trim(t.substr(0, pos));
}

// Per cut and order, what the order's sheet holds before the cut. With
// `solo`, that order alone at every cut; otherwise the orders in process at
// each cut: those finished at or after it, and those never finished that were
// not closed by hand ("cerrada", or "terminada" set on the form before orders
// were finished here). A closed order left process with no cost carried to
// finished goods; counting it would keep years of closed orders in process.
// The open ones are few, so each sheet is read through its own index rather
// than every charge of the books grouped, once for all the cuts: each cut's
// sum takes the same rows in the same order as a query of that cut alone.
std::map<std::string, std::map<long long, CostoOrden>> costos_al(Base& db,
                                                                 const std::set<std::string>& limites,
                                                                 std::optional<long long> solo) {
  struct OrdenBase {
    std::string numero;
    long long producto_id;
    double cantidad;
    std::optional<long long> periodo_id;
    std::string periodo;  // its label; the overhead applies from its start
    bool abierta;         // neither finished nor closed on its form
    std::optional<std::string> terminada;
    bool en_proceso(const std::string& limite) const { return abierta || (terminada && *terminada >= limite); }
  };
  std::map<long long, OrdenBase> ordenes;
  std::map<std::string, std::map<long long, CostoOrden>> out;
  if (limites.empty()) return out;
  for (const std::string& l : limites) out[l];
  const std::string filtro =
      solo ? " WHERE o.id = ?1"
           : " WHERE o.id IN (SELECT orden_id FROM ordenes_terminadas WHERE fecha >= ?1"
             " UNION ALL SELECT id FROM ordenes_produccion"
             " WHERE estado NOT IN ('cerrada', 'terminada'))";
  {
    Sentencia q(db,
                "SELECT o.id, o.numero, o.producto_id, o.cantidad, o.periodo_id, pe.anio, pe.mes,"
                " o.estado NOT IN ('cerrada', 'terminada') AS abierta,"
                " (SELECT t.fecha FROM ordenes_terminadas t WHERE t.orden_id = o.id) AS terminada"
                " FROM ordenes_produccion o LEFT JOIN periodos pe ON pe.id = o.periodo_id" +
                    filtro);
    // Every value numbered from 1: a server types each number it is given,
    // and one the statement never uses has no type to take.
    if (solo) bind_id(q, 1, *solo);
    else q.bind(1, *limites.begin());
    while (q.executeStep()) {
      OrdenBase b{col_text(q, "numero"), col_int(q, "producto_id"), col_double(q, "cantidad"),
                  std::nullopt, "", col_int(q, "abierta") == 1, std::nullopt};
      if (!q.isColumnNull("periodo_id")) {
        b.periodo_id = col_int(q, "periodo_id");
        b.periodo = periodo_label(col_int(q, "anio"), col_int(q, "mes"));
      }
      if (!q.isColumnNull("terminada")) b.terminada = col_text(q, "terminada");
      const long long id = col_int(q, "id");
      for (auto& [limite, hojas] : out) {
        if (solo || b.en_proceso(limite)) hojas[id];
      }
      ordenes.emplace(id, std::move(b));
    }
  }
  if (ordenes.empty()) return out;
  // Hours on each sheet at each cut, for the overhead they drive.
  std::map<std::string, std::unordered_map<long long, double>> horas;
  {
    // One pass per order over its issues (as on the cost sheet, a return
    // from production is a negative line) and its tickets, off their covering
    // indexes, each row added to every cut it falls before. A running sum per
    // cut takes the rows in the scan order with one plain addition each, as
    // the engine's TOTAL of that cut alone does, so the figures stay bit for
    // bit those of a query per cut (test_en_proceso_cortes.cpp holds it); a
    // column per cut made the engine test and add each row once per cut.
    // A missing cost adds 0.0, which leaves a sum bit for bit as skipping it.
    // The rows are read through bare statements, tens of thousands of them,
    // each column fetched once. The scan order is named (the indexes' own,
    // so the file sorts nothing): a server keeps none of its own.
    Cursor qmd(db,
                     "SELECT fecha, ifnull(CASE tipo WHEN 'devolucion_almacen' THEN -costo_total"
                     " ELSE costo_total END, 0.0) FROM movimientos_inventario"
                     " WHERE nota_orden = ?1 AND +tipo IN ('salida', 'devolucion_almacen')"
                     " ORDER BY tipo, fecha, costo_total, id");
    Cursor qmod(db,
                      "SELECT fecha, ifnull(horas, 0.0), ifnull(costo_total, 0.0) FROM boletas_trabajo"
                      " WHERE orden_id = ?1 ORDER BY fecha, id");
    const std::vector<std::string> cortes(limites.begin(), limites.end());
    const std::size_t n = cortes.size();
    std::vector<double> md(n), horas_al(n), mod(n);
    // The first of the cuts the row's date falls before (compared as the
    // engine compares texts: bytes, then length), sought from the last: the
    // cuts are sorted.
    const auto antes_de = [&](const Cursor& c) {
      // Dates are text (the column's affinity makes them so); anything else
      // is before no cut, as `fecha < ?` leaves a NULL or a blob out.
      if (!c.es_texto(0)) return n;
      const std::string_view f = c.texto_en(0);
      std::size_t desde = n;
      while (desde > 0 && f < cortes[desde - 1]) --desde;
      return desde;
    };
    for (const auto& [id, o] : ordenes) {
      std::fill(md.begin(), md.end(), 0.0);
      std::fill(horas_al.begin(), horas_al.end(), 0.0);
      std::fill(mod.begin(), mod.end(), 0.0);
      qmd.texto(1, o.numero);
      while (qmd.paso()) {
        const double x = qmd.decimal(1);
        for (std::size_t i = antes_de(qmd); i < n; ++i) md[i] += x;
      }
      qmod.entero(1, id);
      while (qmod.paso()) {
        const double h = qmod.decimal(1), c = qmod.decimal(2);
        for (std::size_t i = antes_de(qmod); i < n; ++i) {
          horas_al[i] += h;
          mod[i] += c;
        }
      }
      std::size_t i = 0;
      for (auto& [limite, hojas] : out) {
        auto it = hojas.find(id);
        if (it != hojas.end()) {
          it->second.md = md[i];
          it->second.mod = mod[i];
          horas[limite][id] = horas_al[i];
        }
        ++i;
      }
    }
  }
  // Overhead is applied in the order's period: an order whose period has not
  // begun at the cut holds none yet.
  std::map<long long, BaseCif> bases;
  std::optional<std::unordered_map<long long, double>> maquina;
  for (auto& [limite, hojas] : out) {
    for (auto& [id, hoja] : hojas) {
      const OrdenBase& o = ordenes.at(id);
      if (!o.periodo_id || !(o.periodo < limite)) continue;
      auto it = bases.find(*o.periodo_id);
      if (it == bases.end()) it = bases.emplace(*o.periodo_id, base_cif(db, *o.periodo_id)).first;
      ConductoresCif c;
      c.cantidad = o.cantidad;
      c.horas = horas[limite][id];
      c.costo_mod = hoja.mod;
      if (it->second.modo == ModoCif::tasa_horas_maquina) {
        if (!maquina) {
          maquina.emplace();
          Sentencia b(db, "SELECT producto_id, horas_maquina FROM bom");
          while (b.executeStep()) (*maquina)[col_int(b, "producto_id")] += col_double(b, "horas_maquina");
        }
        c.horas_maquina_unidad = (*maquina)[o.producto_id];
      }
      hoja.cif = aplicar_cif(it->second, c).cif;
    }
  }
  return out;
}

// The product's balance after its latest finished-goods line; zero without one.
Saldo saldo_pt(Base& db, long long producto_id) {
  Sentencia q(db,
              "SELECT cantidad_saldo, costo_unit_saldo, total_saldo FROM kardex_pt"
              " WHERE producto_id = ? ORDER BY id DESC LIMIT 1");
  bind_id(q, 1, producto_id);
  if (!q.executeStep()) return {};
  return {col_double(q, "cantidad_saldo"), col_double(q, "costo_unit_saldo"),
          col_double(q, "total_saldo")};
}

// Appends a finished-goods line and keeps the product's stock and cost with it.
void append_kardex_pt(Base& db, long long producto_id, const std::string& fecha,
                      bool entrada, std::optional<long long> orden_id,
                      std::optional<long long> despacho_id, double cantidad, double unitario,
                      double total) {
  const Saldo prev = saldo_pt(db, producto_id);
  Saldo s;
  s.cantidad = sin_residuo(entrada ? prev.cantidad + cantidad : prev.cantidad - cantidad);
  s.total = finito(entrada ? prev.total + total : prev.total - total);
  if (s.cantidad == 0) s.total = 0;
  s.costo_unitario = s.cantidad > 0 ? s.total / s.cantidad : 0;

  Sentencia ins(db, entrada ? "INSERT INTO kardex_pt (producto_id, fecha, tipo, orden_id, despacho_id,"
                    " cantidad_entrada, costo_unit_entrada, total_entrada, cantidad_saldo,"
                    " costo_unit_saldo, total_saldo) VALUES (?1, ?2, 'entrada', ?3, ?4, ?5, ?6, ?7,"
                    " ?8, ?9, ?10)"
                  : "INSERT INTO kardex_pt (producto_id, fecha, tipo, orden_id, despacho_id,"
                    " cantidad_salida, costo_unit_salida, total_salida, cantidad_saldo,"
                    " costo_unit_saldo, total_saldo) VALUES (?1, ?2, 'salida', ?3, ?4, ?5, ?6, ?7,"
                    " ?8, ?9, ?10)");
  bind_id(ins, 1, producto_id);
  ins.bind(2, fecha);
  if (orden_id) bind_id(ins, 3, *orden_id); else ins.bind(3);
  if (despacho_id) bind_id(ins, 4, *despacho_id); else ins.bind(4);
  ins.bind(5, cantidad);
  ins.bind(6, unitario);
  ins.bind(7, total);
  ins.bind(8, s.cantidad);
  ins.bind(9, s.costo_unitario);
  ins.bind(10, s.total);
  ins.exec();

  // With nothing on hand the last unit cost stays as the product's cost.
  Sentencia p(db, s.cantidad > 0
                      ? "UPDATE productos_terminados SET stock = ?1, costo_unitario_actual = ?2"
                        " WHERE id = ?3"
                      : "UPDATE productos_terminados SET stock = ?1 WHERE id = ?3");
  p.bind(1, s.cantidad);
  if (s.cantidad > 0) p.bind(2, s.costo_unitario);
  bind_id(p, 3, producto_id);
  exigir_fila(p.exec());
}

// First in, first out over the product's entries: what is on hand (the
// balance) sits in the newest entries, so they are read back from the newest
// until the balance is covered, and the dispatch takes the oldest of those.
Valuacion valuar_peps_pt(Base& db, long long producto_id, double cantidad) {
  double por_cubrir = saldo_pt(db, producto_id).cantidad;
  Sentencia q(db,
              "SELECT cantidad_entrada, costo_unit_entrada FROM kardex_pt"
              " WHERE producto_id = ? AND tipo = 'entrada' ORDER BY fecha DESC, id DESC");
  bind_id(q, 1, producto_id);
  struct Capa {
    double restante, costo;
  };
  std::vector<Capa> capas;
  double costo_nuevo = 0;
  bool primera = true;
  while (q.executeStep() && por_cubrir > 0) {
    const double costo = col_double(q, "costo_unit_entrada");
    if (primera) costo_nuevo = costo, primera = false;
    const double r = std::min(col_double(q, "cantidad_entrada"), por_cubrir);
    por_cubrir -= r;
    capas.push_back({r, costo});
  }
  double requerido = cantidad, total = 0;
  for (auto it = capas.rbegin(); it != capas.rend() && requerido > 0; ++it) {
    const double t = std::min(it->restante, requerido);
    total += t * it->costo;
    requerido -= t;
  }
  if (requerido > 0) total += requerido * costo_nuevo;  // drift only
  return {total / cantidad, total};
}

}  // namespace

std::string msg_orden_terminada(const std::string& numero) {
  return "La orden " + numero + " esta terminada.";
}

void exigir_orden_abierta(Base& db, const std::string& orden) {
  const std::string numero = numero_de(orden);
  if (numero.empty()) return;
  Sentencia q(db,
              "SELECT 1 FROM ordenes_produccion o JOIN ordenes_terminadas t"
              " ON t.orden_id = o.id WHERE o.numero = ?");
  q.bind(1, numero);
  if (q.executeStep()) throw EntradaInvalida(msg_orden_terminada(numero));
}

CostoOrden costo_orden_al(Base& db, long long orden_id, const std::string& limite) {
  const auto c = costos_al(db, {limite}, orden_id).at(limite);
  return c.empty() ? CostoOrden{} : c.begin()->second;
}

std::map<std::string, CostoOrden> en_proceso_en(Base& db, const std::set<std::string>& limites) {
  std::map<std::string, CostoOrden> out;
  for (const auto& [limite, hojas] : costos_al(db, limites, std::nullopt)) {
    CostoOrden& total = out[limite];
    for (const auto& [id, c] : hojas) {
      total.md += c.md;
      total.mod += c.mod;
      total.cif += c.cif;
    }
  }
  return out;
}

CostoOrden en_proceso_al(Base& db, const std::string& limite) {
  return en_proceso_en(db, {limite}).at(limite);
}

double productos_en_proceso(Base& db, const std::string& limite) {
  return en_proceso_al(db, limite).total();
}

double inventario_pt(Base& db, const std::string& limite) {
  Sentencia q(db,
              "SELECT TOTAL(total_entrada) - TOTAL(total_salida) AS v FROM kardex_pt"
              " WHERE fecha < ?");
  q.bind(1, limite);
  return q.executeStep() ? col_double(q, "v") : 0.0;
}

double costo_despachos(Base& db, const std::string& desde, const std::string& hasta) {
  Sentencia q(db,
              "SELECT TOTAL(costo_total) AS v FROM despachos WHERE fecha >= ? AND fecha < ?");
  q.bind(1, desde);
  q.bind(2, hasta);
  return q.executeStep() ? col_double(q, "v") : 0.0;
}

CostoOrden terminado_entre(Base& db, const std::string& desde, const std::string& hasta) {
  Sentencia q(db,
              "SELECT TOTAL(costo_md) AS md, TOTAL(costo_mod) AS mod, TOTAL(costo_cif) AS cif"
              " FROM ordenes_terminadas WHERE fecha >= ? AND fecha < ?");
  q.bind(1, desde);
  q.bind(2, hasta);
  CostoOrden c;
  if (q.executeStep()) c = {col_double(q, "md"), col_double(q, "mod"), col_double(q, "cif")};
  return c;
}

// ---- finishing an order ----------------------------------------------------------------

Terminacion terminar_orden(Base& db, const TerminacionForm& f) {
  if (sin_seleccion(f.orden)) throw EntradaInvalida("Seleccione una orden.");
  const long long id = *resolver_o_rechazar(db, kFuenteOrden, f.orden, Campo{"Orden", true});
  Terminacion t;
  t.orden_id = id;
  long long producto_id = 0;
  std::string periodo;
  {
    Sentencia q(db,
                "SELECT o.numero, o.producto_id, o.cantidad, pe.anio, pe.mes"
                " FROM ordenes_produccion o LEFT JOIN periodos pe ON pe.id = o.periodo_id"
                " WHERE o.id = ?");
    bind_id(q, 1, id);
    if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
    t.numero = col_text(q, "numero");
    producto_id = col_int(q, "producto_id");
    t.cantidad = col_double(q, "cantidad");
    if (!q.isColumnNull("anio")) periodo = periodo_label(col_int(q, "anio"), col_int(q, "mes"));
  }
  exigir_orden_abierta(db, t.numero);
  t.fecha = fecha_de_entrada(f.fecha);
  // Finished goods carry their balance into later months, as stock does.
  exigir_inventario_abierto(db, t.fecha);
  if (!periodo.empty() && t.fecha < periodo) {
    throw EntradaInvalida("La fecha de terminacion no puede ser anterior al periodo de la orden (" +
                          periodo + ").");
  }
  {
    // The sheet at the finishing date must be the whole sheet: a charge dated
    // later would stay behind in process forever.
    Sentencia q(db,
                "SELECT MAX(f) AS ultima FROM (SELECT MAX(fecha) AS f FROM movimientos_inventario"
                " WHERE nota_orden = ?1 AND +tipo = 'salida' UNION ALL"
                " SELECT MAX(fecha) FROM boletas_trabajo WHERE orden_id = ?2) AS cargos");
    q.bind(1, t.numero);
    bind_id(q, 2, id);
    if (q.executeStep() && !q.isColumnNull("ultima") && col_text(q, "ultima") > t.fecha) {
      throw EntradaInvalida("La orden tiene cargos posteriores a la fecha de terminacion (" +
                            col_text(q, "ultima") + ").");
    }
  }
  if (!(t.cantidad > 0)) throw EntradaInvalida("La orden no tiene cantidad a producir.");

  // "~" sorts after every character of a date: the limit is the close of the day.
  t.costo = costo_orden_al(db, id, t.fecha + "~");
  const double total = finito(t.costo.total());
  t.costo_unitario = finito(total / t.cantidad);

  Sentencia ins(db,
                "INSERT INTO ordenes_terminadas (orden_id, producto_id, fecha, cantidad,"
                " costo_md, costo_mod, costo_cif, costo_total, costo_unitario, registrado_por)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  bind_id(ins, 1, id);
  bind_id(ins, 2, producto_id);
  ins.bind(3, t.fecha);
  ins.bind(4, t.cantidad);
  ins.bind(5, t.costo.md);
  ins.bind(6, t.costo.mod);
  ins.bind(7, t.costo.cif);
  ins.bind(8, total);
  ins.bind(9, t.costo_unitario);
  ins.bind(10, db.usuario());
  ins.exec();

  Sentencia o(db,
              "UPDATE ordenes_produccion SET estado = 'terminada', fecha_fin = ?, costo_mp = ?,"
              " costo_mod = ?, costo_cif = ?, costo_total = ?, costo_unitario = ? WHERE id = ?");
  o.bind(1, t.fecha);
  o.bind(2, t.costo.md);
  o.bind(3, t.costo.mod);
  o.bind(4, t.costo.cif);
  o.bind(5, total);
  o.bind(6, t.costo_unitario);
  bind_id(o, 7, id);
  exigir_fila(o.exec());

  append_kardex_pt(db, producto_id, t.fecha, true, id, std::nullopt, t.cantidad, t.costo_unitario,
                   total);
  t.texto_estado = "Orden " + t.numero + " terminada: " + fmt_num(t.cantidad, 2) + " uds a " +
                   fmt_bs(total);
  return t;
}

Terminacion terminar_orden(const TerminacionForm& form) {
  return en_escritura([&](Base& db) { return terminar_orden(db, form); });
}

// ---- dispatches ------------------------------------------------------------------------

Despacho registrar_despacho(Base& db, const DespachoForm& f) {
  if (sin_seleccion(f.producto)) throw EntradaInvalida("Seleccione producto.");
  Despacho d;
  d.producto_id = *resolver_o_rechazar(db, kFuenteProducto, f.producto, Campo{"Producto"});
  d.cantidad = leer_decimal(f.cantidad, Campo{"Cantidad", true}, std::nullopt, Signo::positivo);
  std::optional<double> precio;
  if (!trim(f.precio_venta).empty()) precio = leer_decimal(f.precio_venta, Campo{"Precio de Venta"}, 0.0);
  d.fecha = fecha_de_entrada(f.fecha);
  exigir_inventario_abierto(db, d.fecha);

  const Saldo saldo = saldo_pt(db, d.producto_id);
  if (!cubre(saldo.cantidad, d.cantidad)) {
    throw EntradaInvalida("Stock insuficiente. Disponible: " + fmt_num(saldo.cantidad, 2));
  }
  d.metodo = metodo_inventario(db);
  d.valuacion = d.metodo == MetodoValuacion::PEPS
                    ? valuar_peps_pt(db, d.producto_id, d.cantidad)
                    : Valuacion{saldo.costo_unitario, saldo.costo_unitario * d.cantidad};
  finito(d.valuacion.costo_total);

  Sentencia ins(db,
                "INSERT INTO despachos (producto_id, fecha, cantidad, documento, precio_venta,"
                " costo_unitario, costo_total, registrado_por) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  bind_id(ins, 1, d.producto_id);
  ins.bind(2, d.fecha);
  ins.bind(3, d.cantidad);
  ins.bind(4, trim(f.documento));
  if (precio) ins.bind(5, *precio); else ins.bind(5);
  ins.bind(6, d.valuacion.costo_unitario);
  ins.bind(7, d.valuacion.costo_total);
  ins.bind(8, db.usuario());
  ins.exec();
  d.id = db.getLastInsertRowid();

  append_kardex_pt(db, d.producto_id, d.fecha, false, std::nullopt, d.id, d.cantidad,
                   d.valuacion.costo_unitario, d.valuacion.costo_total);
  d.texto_estado = "Despacho registrado: " + fmt_num(d.cantidad, 2) + " uds a " +
                   fmt_bs(d.valuacion.costo_total);
  return d;
}

Despacho registrar_despacho(const DespachoForm& form) {
  return en_escritura([&](Base& db) { return registrar_despacho(db, form); });
}

std::vector<DespachoFila> ultimos_despachos(const VistaLista& vista) {
  Conexion db = get_connection();
  const TablaGrande tabla{"despachos", "", "", "producto_id", "idx_despachos_producto",
                          "productos_terminados", {"codigo", "descripcion"},
                          "t.documento = :texto COLLATE NOCASE AND t.documento <> ''"};
  Sentencia q(db,
              "SELECT d.id, d.fecha, p.descripcion, d.cantidad, d.costo_unitario,"
              " d.costo_total, d.precio_venta, d.documento FROM despachos d"
              " JOIN productos_terminados p ON p.id = d.producto_id"
              " WHERE d.id IN (SELECT value FROM json_each(?)) ORDER BY d.id DESC");
  q.bind(1, ids_json(ventana_ids(db, tabla, vista)));
  std::vector<DespachoFila> out;
  while (q.executeStep()) {
    DespachoFila r;
    r.id = col_int(q, "id");
    r.fecha = col_text(q, "fecha");
    r.producto = col_text(q, "descripcion");
    r.cantidad = col_double(q, "cantidad");
    r.costo_unitario = col_double(q, "costo_unitario");
    r.costo_total = col_double(q, "costo_total");
    if (!q.isColumnNull("precio_venta")) r.precio_venta = col_double(q, "precio_venta");
    r.documento = col_text(q, "documento");
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<KardexProducto> get_kardex_pt(const std::string& producto) {
  if (sin_seleccion(producto)) return std::nullopt;
  Conexion db = get_connection();
  const long long id = *resolver_o_rechazar(db, kFuenteProducto, producto, Campo{"Producto"});
  KardexProducto k;
  {
    Sentencia q(db,
                "SELECT descripcion, unidad_medida, stock, costo_unitario_actual"
                " FROM productos_terminados WHERE id = ?");
    bind_id(q, 1, id);
    if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
    k.resumen = col_text(q, "descripcion") + " | Stock: " + fmt_num(col_double(q, "stock"), 2) + " " +
                col_text(q, "unidad_medida") + " | Costo unitario: " +
                fmt_bs(col_double(q, "costo_unitario_actual"));
  }
  Sentencia q(db, "SELECT * FROM kardex_pt WHERE producto_id = ? ORDER BY id");
  bind_id(q, 1, id);
  while (q.executeStep()) {
    k.lineas.push_back(leer_linea_kardex(q));
  }
  return k;
}

}  // namespace tavik
