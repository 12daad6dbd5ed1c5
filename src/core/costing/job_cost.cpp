/*
 * Builds the cost sheet of a production order and adds up the overhead applied across a period,
 * reading the database without writing to it. calc_hoja resolves the label to an order, then fills
 * materials, labor and overhead in that order, adding to the figures and to the printed lines in
 * the same pass. The labor section has to come before overhead, because its hours and cost are
 * what the rate may multiply. Overhead runs in two steps: base_cif picks the mode and rate of the
 * period, and aplicar_cif turns them into an amount for one order. cif_aplicado_periodo repeats
 * that second step for the period's orders, so a change to either step moves the sheets and the
 * period total together.
 */
#include "costing/job_cost.h"

#include "costing/etiquetas.h"

#include <cmath>
#include <unordered_map>

#include "costing/overhead.h"
#include "costing/production.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// Machine hours of one unit of each product: its bill-of-materials lines
// added up (a product may run several operations). The sheet and the month's
// total read them here alone, and only under a machine-hour base. The bill is
// read whole, once: it grows with the catalog, not with the books, and has no
// index by product to look each one up.
std::unordered_map<long long, double> horas_maquina_por_unidad(Base& db) {
  // The order by id fixes the sequence in which the doubles are added, so repeated reads of an
  // unchanged bill give the same sum.
  Sentencia q(db, "SELECT producto_id, horas_maquina FROM bom ORDER BY id");
  std::unordered_map<long long, double> out;
  while (q.executeStep()) out[col_int(q, "producto_id")] += col_double(q, "horas_maquina");
  return out;
}

}  // namespace

// Tries the budget first and reads actual overhead only when the budget yields no rate, so
// real_total and ordenes stay 0 whenever a rate applies. If neither source serves, modo keeps its
// default, ninguno.
BaseCif base_cif(Base& db, std::optional<long long> periodo_id) {
  BaseCif b;
  if (!periodo_id) return b;
  b.presupuesto = tasa_periodo(db, *periodo_id);
  const std::optional<double> tasa = b.presupuesto.tasa();
  // All three conditions are needed: a budget whose amounts cancel out to 0 has lines and may have
  // a base quantity, yet it must fall through to the actual overhead instead of applying a rate of
  // 0.
  if (b.presupuesto.lineas > 0 && b.presupuesto.total_presupuestado != 0 && tasa) {
    b.tasa = *tasa;
    const std::string& base = b.presupuesto.base_actividad;
    if (base == "horas_mod") b.modo = ModoCif::tasa_horas;
    else if (base == "costo_mod") b.modo = ModoCif::tasa_costo_mod;
    else if (base == "horas_maquina") b.modo = ModoCif::tasa_horas_maquina;
    else b.modo = ModoCif::tasa_unidades;  // "unidades", empty, or a base typed by hand
    return b;
  }
  // Both subqueries share ?1, so the single bind below serves them. The count takes in every order
  // filed under the period, without looking at its state or product.
  Sentencia q(db,
              "SELECT (SELECT SUM(monto_real) FROM cif_reales WHERE periodo_id = ?1) AS tr,"
              " (SELECT COUNT(*) FROM ordenes_produccion WHERE periodo_id = ?1) AS n");
  q.bind(1, static_cast<int64_t>(*periodo_id));
  if (q.executeStep()) {
    b.real_total = col_double(q, "tr");
    b.ordenes = col_int(q, "n");
  }
  // The check on ordenes is what lets aplicar_cif divide by it without testing again.
  if (b.real_total != 0 && b.ordenes > 0) b.modo = ModoCif::prorrateo;
  return b;
}

// Works on the values handed to it and reads no database. The rate modes only choose the driver
// and leave the switch to reach the shared multiplication; ninguno and prorrateo return early
// because no rate takes part in them.
CifAplicado aplicar_cif(const BaseCif& base, const ConductoresCif& o) {
  CifAplicado a;
  a.modo = base.modo;
  a.tasa = base.tasa;
  switch (base.modo) {
    case ModoCif::ninguno:
      return a;
    case ModoCif::tasa_horas:
      a.conductor = o.horas;
      break;
    case ModoCif::tasa_costo_mod:
      // The rate is budgeted overhead per bolivar of budgeted labor cost.
      a.conductor = o.costo_mod;
      break;
    case ModoCif::tasa_horas_maquina:
      a.conductor = o.horas_maquina();
      // Written as a negated comparison so that a NaN is flagged along with 0 and negative
      // figures.
      a.sin_horas_maquina = !(o.horas_maquina_unidad > 0);
      break;
    case ModoCif::tasa_unidades:
      a.conductor = o.cantidad;
      break;
    case ModoCif::prorrateo:
      // An equal share whatever the order's size: 900 of actual overhead over 3 orders gives each
      // 300. The driver and the rate stay 0.
      a.cif = base.real_total / static_cast<double>(base.ordenes);
      return a;
  }
  a.cif = a.tasa * a.conductor;
  return a;
}

// The base is read once for the period and then applied to each order, since it doesn't depend on
// the order. An order without tickets still counts: the left join keeps it, and TOTAL gives 0
// where SUM would give null.
CifAplicadoPeriodo cif_aplicado_periodo(Base& db, long long periodo_id) {
  CifAplicadoPeriodo total;
  const BaseCif base = base_cif(db, periodo_id);
  total.modo = base.modo;
  // The orders that have a sheet (it joins each order to its product), with
  // the figures their sheets take overhead by. Grouping by the order follows
  // the period index, which yields the orders in id order.
  Sentencia q(db,
              "SELECT o.id, o.producto_id, o.cantidad, TOTAL(b.horas) AS horas,"
              " TOTAL(b.costo_total) AS costo_mod FROM ordenes_produccion o"
              " JOIN productos_terminados p ON p.id = o.producto_id"
              " LEFT JOIN boletas_trabajo b ON b.orden_id = o.id"
              " WHERE o.periodo_id = ? GROUP BY o.id");
  q.bind(1, static_cast<int64_t>(periodo_id));
  std::unordered_map<long long, double> horas_maquina;
  // Under any other base the map stays empty, the lookup in the loop finds nothing and the machine
  // hours remain 0, which those modes never use.
  if (base.modo == ModoCif::tasa_horas_maquina) horas_maquina = horas_maquina_por_unidad(db);
  while (q.executeStep()) {
    ConductoresCif c;
    c.cantidad = col_double(q, "cantidad");
    c.horas = col_double(q, "horas");
    c.costo_mod = col_double(q, "costo_mod");
    if (auto it = horas_maquina.find(col_int(q, "producto_id")); it != horas_maquina.end()) {
      c.horas_maquina_unidad = it->second;
    }
    const CifAplicado a = aplicar_cif(base, c);
    total.aplicado += a.cif;
    ++total.ordenes;
    if (a.sin_horas_maquina) ++total.sin_horas_maquina;
  }
  return total;
}

// No choice comes back as nullopt, while an unknown label throws, so a caller must handle the two
// apart. The figures come from several separate queries on the connection given.
std::optional<HojaCosto> calc_hoja(Base& db, const std::string& orden) {
  const std::optional<long long> id = resolver_o_rechazar(db, kFuenteOrden, orden, Campo{"Orden", true});
  if (!id) return std::nullopt;

  HojaCosto h;
  std::optional<long long> periodo;
  long long producto_id = 0;
  {
    Sentencia q(db,
                "SELECT o.id, o.numero, o.cantidad, o.estado, o.periodo_id, o.producto_id,"
                " p.codigo, p.descripcion FROM ordenes_produccion o"
                " JOIN productos_terminados p ON p.id = o.producto_id WHERE o.id = ?");
    q.bind(1, static_cast<int64_t>(*id));
    // The label was resolved through the same join a moment ago.
    if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
    h.orden_id = col_int(q, "id");
    h.numero = col_text(q, "numero");
    h.cantidad = col_double(q, "cantidad");
    h.estado = col_text(q, "estado");
    h.producto = etiqueta(col_text(q, "codigo"), col_text(q, "descripcion"));
    producto_id = col_int(q, "producto_id");
    // A null period leaves the optional empty, which base_cif answers with mode ninguno, so the
    // order gets no overhead.
    if (!q.isColumnNull("periodo_id")) periodo = col_int(q, "periodo_id");
  }
  if (periodo) {
    Sentencia q(db, "SELECT anio, mes FROM periodos WHERE id = ?");
    q.bind(1, static_cast<int64_t>(*periodo));
    if (q.executeStep()) h.periodo = periodo_label(col_int(q, "anio"), col_int(q, "mes"));
  }
  const double Q = h.cantidad;
  auto& L = h.lineas;
  L.push_back(titulo("HOJA DE COSTO - Orden " + h.numero, 16, true, Tinta::NAVY));
  L.push_back(linea_texto("Producto", h.producto));
  L.push_back(linea_num("Cantidad", Q, 2));
  L.push_back(linea_texto("Estado", etiqueta(h.estado)));

  // 1. Direct materials: every issue tagged with the number, whatever the material's type.
  L.push_back(seccion("1. MATERIALES DIRECTOS", Tinta::GREEN, 14, 10, 5));
  {
    // The unary + keeps the planner off the (tipo, fecha) index, which would
    // walk every issue in date order to spare sorting this order's few.
    Sentencia q(db,
                // A return from production is a negative line.
                "SELECT CASE m.tipo WHEN 'devolucion_almacen' THEN -m.cantidad"
                " ELSE m.cantidad END AS cantidad, CASE m.tipo WHEN 'devolucion_almacen'"
                " THEN -m.costo_total ELSE m.costo_total END AS costo_total, mat.descripcion"
                " FROM movimientos_inventario m LEFT JOIN materiales mat ON mat.id = m.material_id"
                " WHERE m.nota_orden = ? AND +m.tipo IN ('salida', 'devolucion_almacen')"
                " ORDER BY m.fecha, m.id");
    q.bind(1, h.numero);
    // Records that a movement exists, not that the cost differs from 0. If 10 units were issued
    // and all 10 came back, the sheet shows both lines and a total of 0, and the estimate below is
    // not used.
    bool alguna = false;
    while (q.executeStep()) {
      alguna = true;
      const double costo = col_double(q, "costo_total");
      h.md += costo;
      L.push_back(linea_bs("  " + col_text(q, "descripcion") + "  x" + fmt_num(col_double(q, "cantidad"), 2),
                           costo));
    }
    if (!alguna) {
      // The estimate multiplies the standard quantity by the order's quantity and the price in the
      // catalog now: 0.5 per unit for 100 units at 3.00 gives 50 units and 150.00. It can
      // therefore change between two calls when the price does.
      Sentencia b(db,
                  "SELECT b.cantidad_estandar, mat.descripcion, mat.precio_unitario_bs FROM bom b"
                  " JOIN materiales mat ON mat.id = b.material_id WHERE b.producto_id ="
                  " (SELECT producto_id FROM ordenes_produccion WHERE id = ?) ORDER BY b.id");
      b.bind(1, static_cast<int64_t>(h.orden_id));
      bool linea = false;
      while (b.executeStep()) {
        linea = true;
        const double cant = col_double(b, "cantidad_estandar") * Q;
        const double valor = cant * col_double(b, "precio_unitario_bs");
        h.md += valor;
        L.push_back(linea_bs("  " + col_text(b, "descripcion") + "  x" + fmt_num(cant, 2), valor));
      }
      // With no bill lines either, materials stay at 0 and are not marked as estimated.
      if (linea) {
        h.md_estimado = true;
        L.push_back(nota("  (estimado desde BOM - sin salidas registradas)"));
      }
    }
  }
  L.push_back(linea_bs("TOTAL MATERIALES DIRECTOS", h.md, true, Tinta::GREEN));

  // 2. Direct labor: every ticket of the order, whatever the worker's labor type.
  L.push_back(seccion("2. MANO DE OBRA DIRECTA", Tinta::BLUE, 14, 10, 5));
  {
    Sentencia q(db,
                "SELECT b.horas, b.costo_total, t.nombre FROM boletas_trabajo b"
                " LEFT JOIN trabajadores t ON t.id = b.trabajador_id"
                " WHERE b.orden_id = ? ORDER BY b.fecha, b.id");
    q.bind(1, static_cast<int64_t>(h.orden_id));
    bool alguna = false;
    while (q.executeStep()) {
      alguna = true;
      const double horas = col_double(q, "horas");
      const double costo = col_double(q, "costo_total");
      // These two sums do double duty: they print as the labor section and feed the overhead
      // drivers below.
      h.horas += horas;
      h.mod += costo;
      L.push_back(linea_bs("  " + col_text(q, "nombre") + "  " + fmt_num(horas, 2) + " hrs", costo));
    }
    if (!alguna) L.push_back(nota("  (sin boletas de trabajo asignadas)"));
  }
  L.push_back(linea_bs("TOTAL MOD", h.mod, true, Tinta::BLUE));

  // 3. Overhead: the period's budget rate by its base, else its actual
  // overhead shared by its orders.
  L.push_back(seccion("3. CIF APLICADOS", Tinta::ORANGE, 14, 10, 5));
  {
    ConductoresCif c;
    c.cantidad = Q;
    c.horas = h.horas;
    c.costo_mod = h.mod;
    const BaseCif base = base_cif(db, periodo);
    if (base.modo == ModoCif::tasa_horas_maquina) {
      // Indexing the returned map gives 0 for a product without bill lines, the same value
      // cif_aplicado_periodo ends with when its lookup fails.
      c.horas_maquina_unidad = horas_maquina_por_unidad(db)[producto_id];
      h.horas_maquina = c.horas_maquina();
    }
    const CifAplicado a = aplicar_cif(base, c);
    h.modo_cif = a.modo;
    h.tasa = a.tasa;
    h.cif = a.cif;
    const std::string tasa = "  Tasa: " + fmt_bs(a.tasa);
    switch (a.modo) {
      case ModoCif::ninguno:
        break;
      case ModoCif::tasa_horas:
        L.push_back(linea_bs(tasa + "/hr x " + fmt_num(a.conductor, 2) + " hrs", h.cif));
        break;
      case ModoCif::tasa_costo_mod:
        // The rate is a fraction of labor cost, so it is multiplied by 100 for display only: 1.2
        // prints as 120.00%, and on 8,000.00 of labor the amount is 9,600.00.
        L.push_back(linea_bs("  Tasa: " + fmt_num(a.tasa * 100, 2) + "% x " + fmt_bs(a.conductor) + " MOD",
                             h.cif));
        break;
      case ModoCif::tasa_horas_maquina:
        L.push_back(linea_bs(tasa + "/hr maq x " + fmt_num(a.conductor, 2) + " hrs maq", h.cif));
        if (a.sin_horas_maquina) L.push_back(nota("  (la lista de materiales no registra horas maquina)"));
        break;
      case ModoCif::tasa_unidades:
        L.push_back(linea_bs(tasa + "/ud x " + fmt_num(a.conductor, 2) + " uds", h.cif));
        break;
      case ModoCif::prorrateo:
        L.push_back(linea_bs("  (Prorrateo simple CIF reales/ordenes)", h.cif));
        break;
    }
  }
  L.push_back(linea_bs("TOTAL CIF APLICADOS", h.cif, true, Tinta::ORANGE));

  L.push_back(regla(3, Tinta::NAVY, 10));
  h.costo_total = h.md + h.mod + h.cif;
  // The guard avoids dividing by 0; a total of 15,000 over 100 units gives 150 each.
  h.costo_unitario = Q > 0 ? h.costo_total / Q : 0.0;
  L.push_back(linea_bs("COSTO DE PRODUCCION TOTAL", h.costo_total, true, Tinta::NAVY));
  L.push_back(linea_bs("COSTO UNITARIO", h.costo_unitario, true, Tinta::TEAL));
  h.texto_estado = "Hoja de costo " + h.numero + ": " + fmt_bs(h.costo_total);
  return h;
}

// Opens a connection for this one call; code that already holds one should use the overload above.
std::optional<HojaCosto> calc_hoja(const std::string& orden) {
  Conexion db = get_connection();
  return calc_hoja(db, orden);
}

// Copies the lines already calculated instead of reading the order again, so the report matches
// the sheet it was given even if the books have changed since. The file name ends at the order
// number when the period label is empty, with no trailing underscore.
Reporte reporte_hoja(const HojaCosto& h) {
  Reporte r;
  r.titulo = "Hoja de Costo - Orden " + h.numero;
  r.periodo = h.periodo;
  r.archivo = "Hoja_Costo_" + h.numero + (h.periodo.empty() ? "" : "_" + h.periodo);
  r.lineas = h.lineas;
  return r;
}

}  // namespace tavik
