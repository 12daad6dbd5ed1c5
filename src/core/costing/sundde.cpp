/*
 * Builds the SUNDDE cost structure of one product in one month, checks a wished price against the
 * highest permitted one, and keeps a history of the structures generated. gen_estructura reads the
 * product's last order of the month, or an estimate without one, has repartir work out its share
 * of the indirect costs, derives unit cost, profit and price in that order, and draws the lines
 * last. reporte_estructura wraps those lines as a report; guardar_estructura stores figures and
 * lines, and abrir_estructura rebuilds the report from the stored lines without recalculating. The
 * overloads without a Base open their own connection and delegate.
 */
#include "costing/sundde.h"

#include <map>

#include "costing/overhead.h"
#include "costing/production.h"
#include "costing/reports.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// The query must name its column "total" and have its parameters bound before the call. A query
// that yields no row counts as 0.
double suma(Sentencia& q) {
  if (!q.executeStep()) return 0;
  return col_double(q, "total");
}

LineaReporte linea(const std::string& etiqueta, double valor, bool negrita = false, Tinta color = Tinta::NORMAL,
                   int sangria = 0) {
  return linea_bs(etiqueta, valor, negrita, color, sangria);
}

LineaReporte texto(const std::string& etiqueta, const std::string& valor) { return linea_texto(etiqueta, valor); }

// Fixes the numeric arguments shared by the headings of this statement, so that a heading in
// dibujar differs only in its text, its colour and `arriba`.
LineaReporte seccion_estructura(const std::string& t, Tinta color, int arriba) {
  return seccion(t, color, 13, arriba, 3);
}

LineaReporte regla_estructura(int alto, Tinta color) { return regla(alto, color, 8); }

// A margin without decimals: fmt_num rounds an exact half to the even
// neighbour, so 12.5 shows as 12.
std::string margen_entero(double m) { return fmt_num(m, 0); }

// A cap as it is set, up to two decimals without trailing zeros: 12.5, 15.
std::string tope_texto(double t) {
  // Traced: 12.5 is formatted "12.50" and loses one zero; 15 is formatted "15.00", loses both
  // zeros and then the point. The two decimals matter: the point is what stops the loop, so 10
  // gives "10" and not "1".
  std::string s = fmt_num(t, 2);
  std::erase(s, ',');
  while (!s.empty() && s.back() == '0') s.pop_back();
  // Left over when both decimals were zeros.
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// A percentage with two decimals and no thousands separator, as the fair
// price check shows the real margin.
std::string porcentaje(double p) {
  std::string t = fmt_num(p, 2);
  std::erase(t, ',');
  return t;
}

// Needs every figure of `e` already filled in; it calculates nothing but the subtotals. The list
// is the drawing order, and also the order in which guardar_estructura numbers the lines. The
// three subtotals cover the same five elements as costo_total, added before any rounding for
// display.
std::vector<LineaReporte> dibujar(const EstructuraSundde& e) {
  const std::string m = margen_entero(e.margen);
  LineaReporte unidades = linea_num("Unidades Producidas", e.unidades, 2);
  return {
      titulo("ESTRUCTURA DE COSTOS SUNDDE", 16, true, Tinta::NAVY, 4),
      texto("Empresa", e.empresa),
      texto("Producto", e.producto),
      texto("Periodo", e.periodo),
      unidades,
      regla_estructura(2, Tinta::NAVY),
      seccion_estructura("I. MATERIA PRIMA Y MATERIALES", Tinta::GREEN, 5),
      linea("Materiales Directos", e.md, false, Tinta::NORMAL, 1),
      linea("Materiales Indirectos", e.mi, false, Tinta::NORMAL, 1),
      linea("Subtotal Materiales", e.md + e.mi, true, Tinta::GREEN),
      seccion_estructura("II. MANO DE OBRA", Tinta::BLUE, 8),
      linea("Mano de Obra Directa", e.mod, false, Tinta::NORMAL, 1),
      linea("Mano de Obra Indirecta", e.moi, false, Tinta::NORMAL, 1),
      linea("Subtotal Mano de Obra", e.mod + e.moi, true, Tinta::BLUE),
      seccion_estructura("III. GASTOS DE FABRICACION", Tinta::ORANGE, 8),
      linea("CIF Reales", e.cif, false, Tinta::NORMAL, 1),
      linea("Subtotal Gastos Fab.", e.cif, true, Tinta::ORANGE),
      regla_estructura(3, Tinta::NAVY),
      linea("IV. COSTO DE PRODUCCION TOTAL", e.costo_total, true, Tinta::NAVY),
      linea("COSTO UNITARIO DE PRODUCCION", e.costo_unitario, true, Tinta::NAVY),
      linea("Gastos Adm. y Ventas por Unidad (Max " + tope_texto(e.tope_gastos) + "%)", e.gastos_adm,
            false, Tinta::NORMAL, 1),
      linea("COSTO UNITARIO TOTAL", e.costo_unitario_total, true, Tinta::NAVY),
      regla_estructura(2, Tinta::TEAL),
      seccion_estructura("V. MARGEN DE GANANCIA (Max " + m + "% - LOPJ Art.32)", Tinta::TEAL, 5),
      linea("Ganancia Maxima (" + m + "%)", e.ganancia_maxima, true, Tinta::TEAL),
      linea("PRECIO VENTA PUBLICO MAXIMO", e.pvp_maximo, true, Tinta::RED),
  };
}

// Picks how the month's indirect costs are shared, from the activity base of the period's overhead
// budget. The names are compared exactly; a base not listed here, like a budget that cannot be
// used, falls back to units produced.
BaseReparto base_del_presupuesto(Base& db, long long periodo_id) {
  const TasaPredeterminada t = tasa_periodo(db, periodo_id);
  // The same test of a usable budget as the job cost sheet's.
  if (t.lineas == 0 || t.total_presupuestado == 0 || !t.tasa()) return BaseReparto::unidades;
  if (t.base_actividad == "horas_mod") return BaseReparto::horas_mod;
  if (t.base_actividad == "costo_mod") return BaseReparto::costo_mod;
  if (t.base_actividad == "horas_maquina") return BaseReparto::horas_maquina;
  return BaseReparto::unidades;
}

// Each order of the month with its measure of every base.
struct MedidaOrden {
  // `horas` and `costo_mod` are the totals of the order's work tickets and `unidades` is its
  // quantity. `horas_maquina` covers the whole order, not one unit, and stays 0 unless machine
  // hours are the chosen base.
  long long id = 0;
  double horas = 0, costo_mod = 0, horas_maquina = 0, unidades = 0;
};

// The two bases that count heads leave the switch and return 1, so each order weighs the same:
// with three orders in the month, each carries 1/3.
double medida(const MedidaOrden& o, BaseReparto b) {
  switch (b) {
    case BaseReparto::horas_mod: return o.horas;
    case BaseReparto::costo_mod: return o.costo_mod;
    case BaseReparto::horas_maquina: return o.horas_maquina;
    case BaseReparto::unidades: return o.unidades;
    case BaseReparto::ordenes:
    case BaseReparto::productos: break;
  }
  return 1;
}

// The month's indirect costs and the share of them of `orden_id` (none: the
// product has no order in the month).
RepartoIndirectos repartir(Base& db, long long periodo_id, const AnioMes& am,
                           std::optional<long long> orden_id, long long producto_id) {
  // The three pools (cif, moi, mi) are totals of the whole month; only `parte` belongs to the
  // product, and gen_estructura multiplies each pool by it. The pools are filled before any
  // return, so they are there even when the product takes no share.
  RepartoIndirectos r;
  {
    Sentencia q(db,
                "SELECT COALESCE(SUM(monto_real), 0) AS total FROM cif_reales WHERE periodo_id = ?");
    bind_id(q, 1, periodo_id);
    r.cif = suma(q);
  }
  {
    // Only "MOI" workers enter this pool. The "MOD" payroll is read apart in gen_estructura, and
    // only for a product without an order.
    Sentencia q(db,
                "SELECT COALESCE(SUM(n.costo_total_mo), 0) AS total FROM nomina_costos n"
                " JOIN trabajadores t ON t.id = n.trabajador_id"
                " WHERE n.periodo_id = ? AND t.tipo_mo = 'MOI'");
    bind_id(q, 1, periodo_id);
    r.moi = suma(q);
  }
  {
    // An indirect material issued for an order is that order's direct
    // material (its cost sheet charges it); only the rest is shared: the
    // month's indirect issues whose note names no order, as the movements
    // keep them (sumas_mes).
    r.mi = sumas_mes(db, rango_mes(am.anio, am.mes).desde).indirectos_sin_orden;
  }

  BaseReparto base = base_del_presupuesto(db, periodo_id);
  std::vector<MedidaOrden> ordenes;
  {
    // Machine hours a unit of each product takes, read only when they share.
    std::map<long long, double> maquina;
    if (base == BaseReparto::horas_maquina) {
      Sentencia q(db,
                  "SELECT producto_id, SUM(horas_maquina) AS horas FROM bom WHERE producto_id IN"
                  " (SELECT producto_id FROM ordenes_produccion WHERE periodo_id = ?) GROUP BY producto_id");
      bind_id(q, 1, periodo_id);
      while (q.executeStep()) maquina[col_int(q, "producto_id")] = col_double(q, "horas");
    }
    // Tickets are added up in subqueries rather than joined, so each order gives exactly one row:
    // its quantity is not repeated per ticket, and an order without tickets still appears, with 0
    // hours and 0 labor cost.
    Sentencia q(db,
                "SELECT o.id, o.producto_id, o.cantidad,"
                " (SELECT COALESCE(SUM(b.horas), 0) FROM boletas_trabajo b WHERE b.orden_id = o.id)"
                " AS horas,"
                " (SELECT COALESCE(SUM(b.costo_total), 0) FROM boletas_trabajo b"
                " WHERE b.orden_id = o.id) AS costo_mod"
                " FROM ordenes_produccion o WHERE o.periodo_id = ?");
    bind_id(q, 1, periodo_id);
    while (q.executeStep()) {
      MedidaOrden o;
      o.id = col_int(q, "id");
      o.unidades = col_double(q, "cantidad");
      o.horas = col_double(q, "horas");
      o.costo_mod = col_double(q, "costo_mod");
      // An order without a product, or whose product has no bill of materials, keeps 0 machine
      // hours. Otherwise the hours per unit are scaled by the quantity: 0.5 hours a unit and 200
      // units measure 100.
      if (!q.isColumnNull("producto_id")) {
        const auto it = maquina.find(col_int(q, "producto_id"));
        if (it != maquina.end()) o.horas_maquina = it->second * o.unidades;
      }
      ordenes.push_back(o);
    }
  }

  // A product without an order is settled here, before the budget's base is put to use. If other
  // products have orders, base and base_mes tell how many orders share the costs, while
  // base_producto and parte are left as they were initialised.
  if (!orden_id) {
    if (!ordenes.empty()) {
      r.base = BaseReparto::ordenes;
      r.base_mes = static_cast<double>(ordenes.size());
      return r;  // the month's orders carry it all
    }
    // No order at all in the month: the costs are split evenly among the active products. `propio`
    // is above 0 when the chosen product is itself one of them.
    Sentencia q(db,
                "SELECT COUNT(*) AS n, COALESCE(SUM(id = ?), 0) AS propio FROM productos_terminados"
                " WHERE activo = 1");
    bind_id(q, 1, producto_id);
    // An aggregate without GROUP BY always yields one row, so the step needs no test; COALESCE
    // covers the sum over an empty table.
    q.executeStep();
    // The product chosen by its code may be inactive: it shares all the same.
    r.base = BaseReparto::productos;
    r.base_producto = 1;
    // An inactive product is not in `n` and is added to it: with 4 active products, an active one
    // takes 1/4 and an inactive one 1/5. The count is therefore at least 1 and the division below
    // is defined.
    r.base_mes = static_cast<double>(col_int(q, "n") + (col_int(q, "propio") > 0 ? 0 : 1));
    r.parte = 1 / r.base_mes;
    return r;
  }

  // A base the month's orders carry none of cannot share anything.
  auto total = [&](BaseReparto b) {
    double t = 0;
    for (const MedidaOrden& o : ordenes) t += medida(o, b);
    return t;
  };
  // Two steps down, in this order: units when the chosen base adds up to nothing, then a plain
  // count of orders when the units do too. `orden_id` comes from the same period, so the count is
  // at least 1 and base_mes cannot be 0 below.
  if (!(total(base) > 0)) base = BaseReparto::unidades;
  if (!(total(base) > 0)) base = BaseReparto::ordenes;
  r.base = base;
  r.base_mes = total(base);
  // The product's measure must use the base that was finally settled on, the same one as base_mes.
  // An order with 30 of the month's 120 labor hours gets parte 0.25, and so 1,000 of a pool of
  // 4,000.
  for (const MedidaOrden& o : ordenes) {
    if (o.id == *orden_id) r.base_producto = medida(o, base);
  }
  r.parte = r.base_producto / r.base_mes;
  return r;
}

}  // namespace

// A stored 0 reads as "not set" and gives the default, so a cap of 0% cannot be configured.
// margen_max_lopj follows the same rule.
double tope_gastos_adm_ventas(Base& db) {
  const double t = get_param(db, "tope_gastos_adm_ventas");
  return t == 0 ? kTopeGastosDefault : t;
}

// `tope` is the percentage and `maximo` the amount in bolivares that it comes to for this unit
// cost.
std::string msg_tope_gastos(double tope, double maximo) {
  return std::string(kCampoGastosAdm) + " superan el tope de " + tope_texto(tope) +
         "% del costo unitario de produccion (" + fmt_bs(maximo) + ").";
}

double margen_max_lopj(Base& db) {
  const double m = get_param(db, "margen_max_lopj");
  return m == 0 ? kMargenLopjDefault : m;
}

double margen_max_lopj() {
  Conexion db = get_connection();
  return margen_max_lopj(db);
}

// The list is never empty: without active products it holds the single entry SIN_PRODUCTOS. Each
// label joins code and description, the form historial_estructuras later cuts back to the code.
std::vector<std::string> get_productos_sundde() {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT codigo, descripcion FROM productos_terminados WHERE activo = 1 ORDER BY id");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(etiqueta(col_text(q, "codigo"), col_text(q, "descripcion")));
  if (out.empty()) out.push_back(SIN_PRODUCTOS);
  return out;
}

std::optional<EstructuraSundde> gen_estructura(Base& db, const std::string& periodo,
                                               const std::string& producto, const std::string& gastos_adm) {
  const AnioMes am = leer_periodo(periodo);
  // The period is only looked up: one the store does not hold is refused here, unlike in the
  // reports of reports.h, which return a result marked as not found.
  const auto per = get_periodo_id(db, periodo, false);
  if (!per) throw EntradaInvalida(kMsgPeriodoNoEncontrado);
  // An inactive product is not offered but is still found by its code.
  const std::optional<long long> producto_id =
      resolver_o_rechazar(db, kFuenteProducto, producto, Campo{"Producto"});
  // No product resolved is an empty result, not an error; generar_y_guardar then saves nothing.
  if (!producto_id) return std::nullopt;
  const double gastos = leer_decimal(gastos_adm, Campo{kCampoGastosAdm, false, true}, 0.0);

  EstructuraSundde e;
  {
    Sentencia q(db, "SELECT codigo, descripcion FROM productos_terminados WHERE id = ?");
    bind_id(q, 1, *producto_id);
    if (q.executeStep()) {
      e.codigo = col_text(q, "codigo");
      e.producto = etiqueta(e.codigo, col_text(q, "descripcion"));
    }
  }
  // The label is rebuilt from the parsed year and month instead of copying the text typed, so the
  // history can be filtered by comparing labels.
  e.periodo = periodo_label(am.anio, am.mes);
  {
    const DatosEmpresa empresa = datos_empresa(db);
    e.empresa = empresa.rif + kSeparadorEtiqueta + empresa.razon_social;
  }

  // The order created last for this product and period counts alone.
  std::optional<long long> orden_id;
  {
    Sentencia q(db,
                "SELECT id, numero, cantidad FROM ordenes_produccion"
                " WHERE producto_id = ? AND periodo_id = ? ORDER BY id DESC LIMIT 1");
    bind_id(q, 1, *producto_id);
    bind_id(q, 2, *per);
    if (q.executeStep()) {
      orden_id = col_int(q, "id");
      e.orden = col_text(q, "numero");
      e.unidades = col_double(q, "cantidad");
    }
  }
  e.con_orden = orden_id.has_value();
  // Has to run once the order is known and before the costs below: the labor estimate of a product
  // without an order already uses `parte`.
  e.reparto = repartir(db, *per, am, orden_id, *producto_id);

  // With an order, materials and direct labor are what was actually charged to it. Materials are
  // found by the order's number in the movement's note, and returns to the warehouse are
  // subtracted: issues of 500 and a return of 80 leave 420.
  if (orden_id) {
    Sentencia md(db,
                 "SELECT COALESCE(SUM(CASE tipo WHEN 'salida' THEN costo_total"
                 " ELSE -costo_total END), 0) AS total FROM movimientos_inventario"
                 // "+tipo": the order's note picks its few rows; the
                 // kind would walk every issue ever made.
                 " WHERE nota_orden = ? AND +tipo IN ('salida', 'devolucion_almacen')");
    md.bind(1, e.orden);
    e.md = suma(md);
    Sentencia mod(db,
                  "SELECT COALESCE(SUM(costo_total), 0) AS total FROM boletas_trabajo"
                  " WHERE orden_id = ?");
    bind_id(mod, 1, *orden_id);
    e.mod = suma(mod);
  } else {
    // The estimate takes the bill of materials at the materials' current prices: 2 kg at 15 and 1
    // litre at 10 make 40 a unit, then multiplied by `unidades`.
    Sentencia md(db,
                 "SELECT COALESCE(SUM(b.cantidad_estandar * m.precio_unitario_bs), 0) AS total"
                 " FROM bom b JOIN materiales m ON m.id = b.material_id WHERE b.producto_id = ?");
    bind_id(md, 1, *producto_id);
    e.md = suma(md) * e.unidades;
    // Without an order the estimate takes its share of the month's
    // direct-labor payroll, as of the indirect costs: charged whole, the
    // payroll was counted once for every product.
    Sentencia mod(db,
                  "SELECT COALESCE(SUM(n.costo_total_mo), 0) AS total FROM nomina_costos n"
                  " JOIN trabajadores t ON t.id = n.trabajador_id"
                  " WHERE n.periodo_id = ? AND t.tipo_mo = 'MOD'");
    bind_id(mod, 1, *per);
    e.mod = suma(mod) * e.reparto.parte;
  }
  e.cif = e.reparto.cif * e.reparto.parte;
  e.mi = e.reparto.mi * e.reparto.parte;
  e.moi = e.reparto.moi * e.reparto.parte;
  e.margen = margen_max_lopj(db);
  e.tope_gastos = tope_gastos_adm_ventas(db);

  // The five elements do not overlap: an indirect material issued for the order is already in md,
  // and the pool behind mi holds only the issues that name no order.
  e.costo_total = e.md + e.mod + e.cif + e.mi + e.moi;
  // An order of a minute quantity could make the unit cost overflow; it is
  // refused rather than drawn as "inf".
  e.costo_unitario = finito(e.unidades > 0 ? e.costo_total / e.unidades : 0);
  // The cap is money: compared at the cent, expenses equal to it as shown pass.
  const double tope = finito(e.costo_unitario * e.tope_gastos / 100);
  // With no units the unit cost is 0 and so is the cap, which means that expenses of a cent or
  // more are refused.
  if (redondear_centimos(gastos) > redondear_centimos(tope)) {
    throw EntradaInvalida(msg_tope_gastos(e.tope_gastos, tope));
  }
  // Worked with a total of 1,000 for 50 units, a 12.5% cap and a 30% margin: unit cost 20, cap
  // 2.50, expenses of 2.50 accepted, total unit cost 22.50, profit 6.75, highest price 29.25. The
  // profit is taken on the cost including expenses.
  e.gastos_adm = gastos;
  e.costo_unitario_total = finito(e.costo_unitario + e.gastos_adm);
  e.ganancia_maxima = finito(e.costo_unitario_total * e.margen / 100);
  e.pvp_maximo = finito(e.costo_unitario_total + e.ganancia_maxima);
  // Drawn last because dibujar reads all the figures set above, margin and cap included.
  e.lineas = dibujar(e);
  return e;
}

std::optional<EstructuraSundde> gen_estructura(const std::string& periodo, const std::string& producto,
                                               const std::string& gastos_adm) {
  Conexion db = get_connection();
  return gen_estructura(db, periodo, producto, gastos_adm);
}

PrecioJusto verificar_pj(Base& db, const std::string& costo, const std::string& pvp) {
  PrecioJusto r;
  // A cost of 0 or below has its own words; a negative price means nothing.
  r.costo = leer_decimal(costo, Campo{"Costo Unitario Bs"}, 0.0, Signo::cualquiera);
  r.pvp = leer_decimal(pvp, Campo{"PVP Deseado Bs"}, 0.0);
  // Must come before the margin below, which divides by the cost.
  if (r.costo <= 0) throw EntradaInvalida(kMsgCostoPositivo);
  r.margen = margen_max_lopj(db);
  // A cost near zero could make the margin overflow; it is refused rather
  // than shown as "inf".
  r.margen_real = finito((r.pvp - r.costo) / r.costo * 100);
  // With a cost of 100 and a margin of 30 the highest price is 130. A wished price of 130 complies
  // with a real margin of 30.00%; one of 130.01 does not.
  r.pvp_maximo = finito(r.costo * (1 + r.margen / 100));
  // Prices are money: compared at the cent, a price equal to the highest
  // permitted one complies whatever binary remainder either carries.
  r.cumple = redondear_centimos(r.pvp) <= redondear_centimos(r.pvp_maximo);
  r.texto = "Costo Unitario: " + fmt_bs(r.costo) + "\nPVP Deseado: " + fmt_bs(r.pvp) +
            "\nMargen Real: " + porcentaje(r.margen_real) + "%\nMargen Maximo LOPJ: " + margen_entero(r.margen) +
            "%\nPVP Maximo Permitido: " + fmt_bs(r.pvp_maximo) + "\n\nEstado: " +
            (r.cumple ? "CUMPLE" : "NO CUMPLE");
  return r;
}

PrecioJusto verificar_pj(const std::string& costo, const std::string& pvp) {
  Conexion db = get_connection();
  return verificar_pj(db, costo, pvp);
}

// ---- as reports ----------------------------------------------------------------------

Reporte reporte_estructura(const EstructuraSundde& e) {
  Reporte r;
  r.titulo = "Estructura de Costos SUNDDE";
  r.periodo = e.periodo;
  // The file name joins code and period, so structures of the same product and month share one
  // name.
  r.archivo = "Estructura_" + e.codigo + "_" + e.periodo;
  r.ancho_etiqueta = 350;
  r.lineas = e.lineas;
  return r;
}

Reporte reporte_pj(const PrecioJusto& p) {
  const Tinta color = p.cumple ? Tinta::GREEN : Tinta::RED;
  Reporte r;
  r.titulo = "Simulador de Precio Justo";
  r.archivo = "Precio_Justo";
  r.ancho_etiqueta = 300;
  // The text carries the "%" for reading, while `numero` and `clase` are set by hand so the line
  // also holds the plain figure.
  LineaReporte margen = linea_texto("Margen Real", porcentaje(p.margen_real) + "%", false, color);
  margen.numero = p.margen_real;
  margen.clase = Clase::numero;
  LineaReporte maximo = linea_texto("Margen Maximo LOPJ", margen_entero(p.margen) + "%", false, color);
  maximo.numero = p.margen;
  maximo.clase = Clase::numero;
  r.lineas = {linea_bs("Costo Unitario", p.costo, false, color),
              linea_bs("PVP Deseado", p.pvp, false, color),
              margen,
              maximo,
              linea_bs("PVP Maximo Permitido", p.pvp_maximo, false, color),
              linea_texto("Estado", p.cumple ? "CUMPLE" : "NO CUMPLE", true, color)};
  // Relies on "Estado" being the last line of the list; a line added after it would take this
  // spacing instead.
  r.lineas.back().encima = 10;
  return r;
}

// ---- history of generated structures -------------------------------------------------

namespace {

// Kinds and colours are kept by name: a reordered enum must not repaint history.
constexpr const char* kTipos[] = {"titulo", "seccion", "linea", "nota", "regla", "cabecera", "fila"};
// In these three arrays the position of a name must equal the value of its enumerator: saving
// indexes the array with the enum, and opening casts the position found back to it. An enum that
// is reordered or extended needs the same change here, or names would be mismatched or read past
// the end.
constexpr const char* kTintas[] = {"normal", "navy", "blue", "green", "orange", "teal", "gray", "red"};
constexpr const char* kClases[] = {"texto", "bolivares", "numero"};

// A name that is not in the list gives 0, the first entry: "titulo", "normal" or "texto". A stored
// line with an unknown name is thus still drawn.
template <std::size_t N>
int indice_de(const char* const (&nombres)[N], const std::string& nombre) {
  for (std::size_t i = 0; i < N; ++i) {
    if (nombre == nombres[i]) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

// Stores the figures in one row and the drawn lines in another table, so a later opening shows the
// structure as it was generated even if costs, margin or cap have changed since.
long long guardar_estructura(Base& db, const EstructuraSundde& e) {
  const Reporte r = reporte_estructura(e);
  Sentencia q(db,
              "INSERT INTO estructuras_generadas (generado, producto_codigo, producto, periodo, orden,"
              " unidades, md, mi, mod, moi, cif, costo_total, costo_unitario, gastos_adm,"
              " costo_unitario_total, margen, tope_gastos, ganancia_maxima, pvp_maximo, titulo, archivo,"
              " ancho_etiqueta) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  int i = 0;
  q.bind(++i, fecha_hora());
  q.bind(++i, e.codigo);
  q.bind(++i, e.producto);
  q.bind(++i, e.periodo);
  q.bind(++i, e.orden);
  // Bound by position: this list has to keep the order of the columns from `unidades` to
  // `pvp_maximo`. Two swapped values would be stored without an error.
  for (double v : {e.unidades, e.md, e.mi, e.mod, e.moi, e.cif, e.costo_total, e.costo_unitario, e.gastos_adm,
                   e.costo_unitario_total, e.margen, e.tope_gastos, e.ganancia_maxima, e.pvp_maximo}) {
    q.bind(++i, v);
  }
  q.bind(++i, r.titulo);
  q.bind(++i, r.archivo);
  q.bind(++i, r.ancho_etiqueta);
  q.exec();
  // Read before the lines are inserted, because each later insert on this connection changes the
  // last row id.
  const long long id = db.getLastInsertRowid();
  Sentencia l(db,
              "INSERT INTO estructuras_generadas_lineas (estructura_id, orden, tipo, etiqueta, valor,"
              " numero, clase, decimales, negrita, color, indent, px, encima, debajo)"
              " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  int orden = 0;
  for (const LineaReporte& x : r.lineas) {
    // One prepared statement serves all the lines. SQLite refuses new bindings on a statement that
    // has been stepped until it is reset, and clearing them keeps a value of the previous line
    // from carrying over.
    l.reset();
    l.clearBindings();
    int j = 0;
    l.bind(++j, static_cast<int64_t>(id));
    l.bind(++j, ++orden);
    l.bind(++j, kTipos[static_cast<int>(x.tipo)]);
    l.bind(++j, x.etiqueta);
    l.bind(++j, x.valor);
    // A line without a number is stored as NULL, not 0, so that abrir_estructura can leave
    // `numero` unset again.
    if (x.numero) l.bind(++j, *x.numero);
    else l.bind(++j);
    l.bind(++j, kClases[static_cast<int>(x.clase)]);
    l.bind(++j, x.decimales);
    l.bind(++j, x.negrita ? 1 : 0);
    l.bind(++j, kTintas[static_cast<int>(x.color)]);
    l.bind(++j, x.indent);
    l.bind(++j, x.px);
    l.bind(++j, x.encima);
    l.bind(++j, x.debajo);
    l.exec();
  }
  return id;
}

std::optional<EstructuraSundde> generar_y_guardar(const std::string& periodo, const std::string& producto,
                                                  const std::string& gastos_adm) {
  // Calculation and saving use the same connection. A refusal in gen_estructura leaves by
  // exception before anything is inserted.
  return en_escritura([&](Base& db) {
    std::optional<EstructuraSundde> e = gen_estructura(db, periodo, producto, gastos_adm);
    if (e) guardar_estructura(db, *e);
    return e;
  });
}

std::vector<EstructuraGuardada> historial_estructuras(Base& db, const std::string& producto,
                                                      const std::string& periodo) {
  // Accepts a bare code, a full label or the "all" choice. A label is cut at its first separator,
  // since only the code is compared with the stored rows.
  std::string codigo = trim(producto);
  if (codigo == kTodos) codigo.clear();
  if (const auto sep = codigo.find(kSeparadorEtiqueta); sep != std::string::npos) codigo = trim(codigo.substr(0, sep));
  std::string per = trim(periodo);
  if (per == kTodos) per.clear();
  if (!per.empty()) {
    // Text that is not a period is refused here. Valid text is put into the same label form
    // gen_estructura stored, or the equality in the query would miss it.
    const AnioMes m = leer_periodo(per);
    per = periodo_label(m.anio, m.mes);
  }
  // A filter left empty lets every row through. The numbered parameters are each used twice but
  // bound once, and the descending id puts the newest structure first.
  Sentencia q(db,
              "SELECT id, generado, producto, periodo, costo_unitario, costo_unitario_total,"
              " pvp_maximo, margen"
              " FROM estructuras_generadas WHERE (?1 = '' OR producto_codigo = ?1)"
              " AND (?2 = '' OR periodo = ?2) ORDER BY id DESC");
  q.bind(1, codigo);
  q.bind(2, per);
  std::vector<EstructuraGuardada> out;
  while (q.executeStep()) {
    EstructuraGuardada g;
    g.id = col_int(q, "id");
    g.generado = col_text(q, "generado");
    g.producto = col_text(q, "producto");
    g.periodo = col_text(q, "periodo");
    g.costo_unitario = col_double(q, "costo_unitario");
    g.costo_unitario_total = col_double(q, "costo_unitario_total");
    g.pvp_maximo = col_double(q, "pvp_maximo");
    g.margen = col_double(q, "margen");
    g.celdas = {g.generado, g.producto, g.periodo, fmt_bs(g.costo_unitario), fmt_bs(g.pvp_maximo)};
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<EstructuraGuardada> historial_estructuras(const std::string& producto, const std::string& periodo) {
  Conexion db = get_connection();
  return historial_estructuras(db, producto, periodo);
}

Reporte abrir_estructura(Base& db, long long id) {
  Reporte r;
  std::string generado;
  {
    Sentencia q(db, "SELECT generado, periodo, titulo, archivo, ancho_etiqueta FROM estructuras_generadas"
                    " WHERE id = ?");
    q.bind(1, static_cast<int64_t>(id));
    // An id that is not in the history is refused, before any line is read.
    if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
    generado = col_text(q, "generado");
    r.periodo = col_text(q, "periodo");
    r.titulo = col_text(q, "titulo");
    r.archivo = col_text(q, "archivo");
    r.ancho_etiqueta = static_cast<int>(col_int(q, "ancho_etiqueta"));
  }
  // This heading is added on opening and is not among the stored lines; it shows when the
  // structure was generated.
  r.lineas.push_back(titulo("Generada: " + generado, 11, false, Tinta::GRAY, 4));
  Sentencia q(db,
                      "SELECT * FROM estructuras_generadas_lineas WHERE estructura_id = ? ORDER BY orden");
  q.bind(1, static_cast<int64_t>(id));
  while (q.executeStep()) {
    LineaReporte l;
    l.tipo = static_cast<TipoLinea>(indice_de(kTipos, col_text(q, "tipo")));
    l.etiqueta = col_text(q, "etiqueta");
    l.valor = col_text(q, "valor");
    // Without the NULL test a purely textual line would come back with a number of 0.
    if (!q.isColumnNull("numero")) l.numero = col_double(q, "numero");
    l.clase = static_cast<Clase>(indice_de(kClases, col_text(q, "clase")));
    l.decimales = static_cast<int>(col_int(q, "decimales"));
    l.negrita = col_int(q, "negrita") != 0;
    l.color = static_cast<Tinta>(indice_de(kTintas, col_text(q, "color")));
    l.indent = static_cast<int>(col_int(q, "indent"));
    l.px = static_cast<int>(col_int(q, "px"));
    l.encima = static_cast<int>(col_int(q, "encima"));
    l.debajo = static_cast<int>(col_int(q, "debajo"));
    r.lineas.push_back(std::move(l));
  }
  return r;
}

Reporte abrir_estructura(long long id) {
  Conexion db = get_connection();
  return abrir_estructura(db, id);
}

}  // namespace tavik
