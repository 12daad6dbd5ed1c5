/*
 * Turns the books into a month's cost figures and lays them out as the cost statement, the
 * dashboard, the period comparison and the kardex report. calcular_meses derives the production
 * cost of one or more months, and costo_ventas_mes carries it on through work in process and
 * finished goods to the cost of sales. The gen_ functions that take a Base run both steps inside
 * one UnaLectura, so each result comes from a single snapshot. The reporte_ functions query
 * nothing and only arrange figures already computed. en_moneda comes last, on a finished report
 * still in bolivares. Amounts are rounded to the cent before the next one is derived from them.
 */
#include "costing/reports.h"

#include <cctype>
#include <map>
#include <set>

#include <sqlite3.h>

#include "costing/job_cost.h"
#include "costing/terminados.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

LineaReporte seccion_estado(const std::string& texto) { return seccion(texto, Tinta::NAVY, 14, 8, 3); }
LineaReporte ln(const std::string& etiqueta, double valor, bool negrita = false, Tinta color = Tinta::NORMAL,
                int indent = 0) {
  return linea_bs(etiqueta, valor, negrita, color, indent);
}
LineaReporte regla_fina() { return regla(1, Tinta::GRAY, 4); }
LineaReporte regla_gruesa() { return regla(3, Tinta::NAVY, 8); }

// A report reads all its figures from one snapshot of the books: a write
// committed while it runs cannot split them, and the engine takes its read
// lock once instead of once per statement. Inside a caller's transaction
// the caller's snapshot already holds.
class UnaLectura {
 public:
  // SQLite refuses a BEGIN inside an open transaction, hence the check first. A plain BEGIN is
  // deferred: the snapshot is fixed by the first SELECT that follows, not by this line.
  explicit UnaLectura(Base& db) : db_(db), propia_(!db.en_transaccion()) {
    if (propia_) db_.exec("BEGIN");
  }
  // Ends only a transaction this object began, so a caller's own one stays open. It also runs on
  // the early returns for an unknown period. The exception is swallowed because one that leaves a
  // destructor terminates the program.
  ~UnaLectura() {
    if (!propia_) return;
    try {
      db_.exec("COMMIT");
    } catch (const std::exception&) {
      // Nothing was written: a read transaction that cannot end ends with the connection.
    }
  }
  UnaLectura(const UnaLectura&) = delete;
  UnaLectura& operator=(const UnaLectura&) = delete;

 private:
  Base& db_;
  bool propia_;
};

}  // namespace

// Gives the month as a text range from desde up to, but not including, hasta: for February 2026
// "2026-02" and "2026-03", between which "2026-02-28" sorts. hasta is a bound for comparing and
// not a label to print: for September it is "2026-0:". So September's end and October's start are
// two different keys, while February's end and March's start are the same one.
RangoMes rango_mes(long long anio, long long mes) {
  RangoMes r;
  r.desde = periodo_label(anio, mes);
  // Raising the last character bounds exactly the texts that begin with the
  // prefix; the next month's label would also take in "2026-0:" or, after a
  // December, malformed months such as "2026-13".
  r.hasta = r.desde;
  r.hasta.back() = static_cast<char>(r.hasta.back() + 1);
  return r;
}

// ---- figures of a month ----------------------------------------------------------------

namespace {

// A figure at the cent, never "-0.00": a balance emptied by floating-point
// subtraction may be a hair below zero.
double centimos(double valor) { return redondear_centimos(valor) + 0.0; }

// Work in process at the cent, each element once: the statement's totals and
// charges are sums of them.
CostoOrden al_centimo(const CostoOrden& o) { return CostoOrden{centimos(o.md), centimos(o.mod), centimos(o.cif)}; }

// A month as a count of months, and back: steps across years stay plain.
long long indice_mes(long long anio, long long mes) { return anio * 12 + (mes - 1); }
// Undoes indice_mes. January 2026 is 2026 * 12 + 0 = 24312; the month before is 24311, which gives
// 24311 / 12 = 2025 and 24311 % 12 + 1 = 12, so "2025-12".
std::string etiqueta_mes(long long indice) { return periodo_label(indice / 12, indice % 12 + 1); }

// The inventory value at the close of each month in `meses` (month indices),
// from the closes the kardex keeps as it is written (utils/database.h).
std::map<long long, double> valores_al_cierre(Base& db, const std::set<long long>& meses) {
  std::set<std::string> etiquetas;
  for (long long mes : meses) etiquetas.insert(etiqueta_mes(mes));
  const std::map<std::string, double> valores = inventario_al_cierre(db, etiquetas);
  std::map<long long, double> out;
  // Relies on inventario_al_cierre answering every label it was asked for: a missing one throws
  // here instead of passing as an inventory of zero.
  for (long long mes : meses) out[mes] = valores.at(etiqueta_mes(mes));
  return out;
}

// The id selects payroll, overhead and orders, while year and month select inventory and
// movements. Both must name the same period, or the figures of two months would be mixed.
struct MesPedido {
  long long periodo_id, anio, mes;
};

// The figures of each month asked for. The closes they need are read in one
// pass; each month's receipts and indirect issues from the month sums kept
// with the movements, its payroll and overhead by its own query.
std::vector<CostosMes> calcular_meses(Base& db, const std::vector<MesPedido>& pedidos) {
  // A month opens with the close of the month before, so each request needs two closes. The set
  // merges shared ones: February and March together need January, February and March, three closes
  // and not four.
  std::set<long long> cierres;
  for (const MesPedido& p : pedidos) {
    cierres.insert(indice_mes(p.anio, p.mes) - 1);
    cierres.insert(indice_mes(p.anio, p.mes));
  }
  const std::map<long long, double> valores = valores_al_cierre(db, cierres);
  std::vector<CostosMes> out;
  out.reserve(pedidos.size());
  for (const MesPedido& p : pedidos) {
    CostosMes c;
    const RangoMes r = rango_mes(p.anio, p.mes);
    c.inventario_final = centimos(valores.at(indice_mes(p.anio, p.mes)));
    // Every receipt is a purchase, net of returns to the supplier; an opening
    // balance is stock the books start with, never a purchase: it joins the
    // month's opening inventory. The issues of indirect materials, net of what
    // came back from production, leave direct materials. All three are the
    // month's sums the movements keep (sumas_mes).
    const SumasMes s = sumas_mes(db, r.desde);
    c.compras = centimos(s.compras);
    // The opening balances are added to the previous close before rounding, so the sum is rounded
    // once.
    c.inventario_inicial = centimos(valores.at(indice_mes(p.anio, p.mes) - 1) + s.saldos_iniciales);
    c.materiales_indirectos = centimos(s.indirectos);
    {
      // Separate subqueries keep the three sums from multiplying each other's rows, and a SELECT
      // without FROM gives one row even for a month with no payroll or overhead. The split between
      // direct and indirect labour reads the worker's type as it stands now, so changing that type
      // also moves the worker's cost in earlier months. A worker of any other type counts in
      // neither sum.
      Sentencia q(db,
          "SELECT"
          " (SELECT SUM(n.costo_total_mo) FROM nomina_costos n JOIN trabajadores t"
          "  ON t.id = n.trabajador_id WHERE n.periodo_id = ?1 AND t.tipo_mo = 'MOD') AS mod,"
          " (SELECT SUM(n.costo_total_mo) FROM nomina_costos n JOIN trabajadores t"
          "  ON t.id = n.trabajador_id WHERE n.periodo_id = ?1 AND t.tipo_mo = 'MOI') AS moi,"
          " (SELECT SUM(monto_real) FROM cif_reales WHERE periodo_id = ?1) AS otros_cif");
      q.bind(1, static_cast<int64_t>(p.periodo_id));
      if (q.executeStep()) {
        c.mod = centimos(col_double(q, "mod"));
        c.moi = centimos(col_double(q, "moi"));
        c.otros_cif = centimos(col_double(q, "otros_cif"));
      }
    }
    // Each subtotal from the figures as stated, so the printed lines add up.
    c.disponibles = centimos(c.inventario_inicial + c.compras);
    // With an opening inventory of 1000, purchases of 500 and a closing inventory of 300, 1500 was
    // available and 1200 was used. If 200 of that was indirect, 1000 is direct material.
    c.materiales_usados = centimos(c.disponibles - c.inventario_final);
    c.md_consumidos = centimos(c.materiales_usados - c.materiales_indirectos);
    // The indirect materials taken out of direct materials come back here, so the split does not
    // change the production cost. Following the same figures, MOI 100 + indirect 200 + other 50 =
    // 350, and with MOD 400 the production cost is 1000 + 400 + 350 = 1750.
    c.total_cif = centimos(c.moi + c.materiales_indirectos + c.otros_cif);
    c.costo_produccion = centimos(c.md_consumidos + c.mod + c.total_cif);
    // One result per request, in the order of the requests: gen_comp pairs the two lists by
    // position, and the single-month callers take front().
    out.push_back(c);
  }
  return out;
}

}  // namespace

// The set holds one month, so the first entry is the answer. The value is returned as it was read,
// without the rounding to the cent that CostosMes applies.
double valor_inventario(Base& db, long long anio, long long mes) {
  return valores_al_cierre(db, {indice_mes(anio, mes)}).begin()->second;
}

CostosMes costos_mes(Base& db, long long periodo_id, long long anio, long long mes) {
  return calcular_meses(db, {{periodo_id, anio, mes}}).front();
}

// ---- statement -----------------------------------------------------------------------

CostoVentas costo_ventas_mes(Base& db, long long anio, long long mes, const CostosMes& c,
                             std::map<std::string, CostoOrden>* en_proceso) {
  CostoVentas v;
  // The answer for a store without finished orders: with no work in process or finished goods to
  // value, the cost of sales is the production cost itself.
  v.costo_terminado = v.costo_ventas = v.costo_conciliado = c.costo_produccion;
  // The test looks at the whole store and not at this month: a single finished order in any period
  // makes every month valued.
  v.valorado = db.execAndGet("SELECT EXISTS (SELECT 1 FROM ordenes_terminadas)").getInt() == 1;
  if (!v.valorado) return v;
  const RangoMes r = rango_mes(anio, mes);
  std::map<std::string, CostoOrden> propios;
  // A caller that covers several months may pass its own map so that the boundaries are read once;
  // without one, a local map serves this call. Entries in a passed map must already be at the
  // cent, since they are used below as they are.
  std::map<std::string, CostoOrden>& wip = en_proceso ? *en_proceso : propios;
  std::set<std::string> faltan;
  // Only the boundaries not yet in the map are read, and they are added to it, so a passed map
  // also grows for the caller's next month.
  for (const std::string& l : {r.desde, r.hasta}) {
    if (!wip.count(l)) faltan.insert(l);
  }
  for (const auto& [limite, c] : en_proceso_en(db, faltan)) wip.emplace(limite, al_centimo(c));
  const CostoOrden ppi = wip.at(r.desde);
  const CostoOrden ppf = wip.at(r.hasta);
  const CostoOrden term = al_centimo(terminado_entre(db, r.desde, r.hasta));
  v.pp_inicial = centimos(ppi.total());
  v.pp_final = centimos(ppf.total());
  v.pt_inicial = centimos(inventario_pt(db, r.desde));
  v.pt_final = centimos(inventario_pt(db, r.hasta));
  // What was in process at the start plus the month's production, less what is still in process,
  // was finished. With production 1750, opening 200 and closing 450, that is 1500. Finished goods
  // then go the same way: 1500 + 100 at the start - 300 at the end = 1300 as cost of sales.
  v.costo_terminado = centimos(c.costo_produccion + v.pp_inicial - v.pp_final);
  v.costo_ventas = centimos(v.costo_terminado + v.pt_inicial - v.pt_final);
  // The charges to orders are not read but derived: what entered the orders this month either is
  // still in process or left with a finished order. With 80 in process at the start, 150 at the
  // end and 400 finished, the charge was 150 - 80 + 400 = 470.
  v.md_cargados = centimos(ppf.md - ppi.md + term.md);
  v.mod_cargada = centimos(ppf.mod - ppi.mod + term.mod);
  v.cif_aplicado = centimos(ppf.cif - ppi.cif + term.cif);
  // What the month consumed but no order received. If 500 was consumed and 470 charged, 30 has no
  // order; a negative figure means the orders were charged more than the month's books show. For
  // overhead, a positive difference is under-applied and a negative one over-applied.
  v.md_sin_orden = centimos(c.md_consumidos - v.md_cargados);
  v.mod_sin_orden = centimos(c.mod - v.mod_cargada);
  v.cif_diferencia = centimos(c.total_cif - v.cif_aplicado);
  v.costo_despachos = centimos(costo_despachos(db, r.desde, r.hasta));
  // Reaches the cost of sales by a second route: the dispatches at their kardex cost plus the
  // costs that never entered an order. Work in process cancels out of the comparison, so the two
  // routes agree, apart from rounding, when the dispatches equal opening finished goods plus
  // finished orders less closing finished goods.
  v.costo_conciliado =
      centimos(v.costo_despachos + v.md_sin_orden + v.mod_sin_orden + v.cif_diferencia);
  return v;
}

EstadoCostos gen_estado(Base& db, const std::string& periodo) {
  const AnioMes m = leer_periodo(periodo);
  EstadoCostos e;
  e.periodo = periodo_label(m.anio, m.mes);
  UnaLectura lectura(db);
  const auto per = get_periodo_id(db, periodo, false);
  e.encontrado = per.has_value();
  // An unknown period returns with its label set, encontrado false and no lines.
  if (!per) return e;

  e.empresa = datos_empresa(db).razon_social;
  if (e.empresa.empty()) e.empresa = "Empresa";
  e.cifras = costos_mes(db, *per, m.anio, m.mes);
  // c and v are references into e, so they must be taken after cifras and ventas have been
  // assigned, and the lines below print exactly what e carries.
  const CostosMes& c = e.cifras;
  e.ventas = costo_ventas_mes(db, m.anio, m.mes, c);
  const CostoVentas& v = e.ventas;

  auto& L = e.lineas;
  L.push_back(titulo(e.empresa, 16, true, Tinta::NAVY));
  L.push_back(titulo("ESTADO DE COSTO DE PRODUCCION Y VENTAS", 14, true, Tinta::NAVY));
  L.push_back(titulo("Periodo: " + e.periodo, 12, false, Tinta::GRAY, 10));
  L.push_back(seccion_estado("1. MATERIALES DIRECTOS CONSUMIDOS"));
  L.push_back(ln("Inventario Inicial de Materiales", c.inventario_inicial, false, Tinta::NORMAL, 1));
  L.push_back(ln("(+) Compras del periodo", c.compras, false, Tinta::NORMAL, 1));
  L.push_back(ln("(=) Materiales disponibles", c.disponibles, false, Tinta::NORMAL, 1));
  L.push_back(ln("(-) Inventario Final de Materiales", c.inventario_final, false, Tinta::NORMAL, 1));
  L.push_back(ln("(=) Materiales usados", c.materiales_usados, false, Tinta::NORMAL, 1));
  L.push_back(ln("(-) Materiales Indirectos usados", c.materiales_indirectos, false, Tinta::NORMAL, 1));
  L.push_back(ln("(=) MD Consumidos", c.md_consumidos, true, Tinta::GREEN));
  L.push_back(regla_fina());
  L.push_back(seccion_estado("2. MANO DE OBRA DIRECTA"));
  L.push_back(ln("Total MOD (Nomina de Costos)", c.mod, true, Tinta::BLUE));
  L.push_back(regla_fina());
  L.push_back(seccion_estado("3. COSTOS INDIRECTOS DE FABRICACION"));
  L.push_back(ln("MOI (Nomina)", c.moi, false, Tinta::NORMAL, 1));
  L.push_back(ln("Materiales Indirectos", c.materiales_indirectos, false, Tinta::NORMAL, 1));
  L.push_back(ln("Otros CIF", c.otros_cif, false, Tinta::NORMAL, 1));
  L.push_back(ln("Total CIF", c.total_cif, true, Tinta::ORANGE));
  // These two lines only inform. The total above and the production cost use the actual overhead,
  // so the applied amount is not added to either.
  if (v.valorado) {
    L.push_back(ln("CIF aplicados a las ordenes", v.cif_aplicado, false, Tinta::NORMAL, 1));
    L.push_back(ln("CIF sub(+)/sobre(-) aplicados", v.cif_diferencia, false, Tinta::NORMAL, 1));
  }
  L.push_back(regla_fina());
  L.push_back(regla_gruesa());
  L.push_back(ln("COSTO DE PRODUCCION DEL PERIODO", c.costo_produccion, true, Tinta::NAVY));
  if (v.valorado) {
    L.push_back(ln("(+) Inv. Inicial Productos en Proceso", v.pp_inicial, false, Tinta::NORMAL, 1));
    L.push_back(ln("(-) Inv. Final Productos en Proceso", v.pp_final, false, Tinta::NORMAL, 1));
    L.push_back(ln("(=) COSTO DE LA PRODUCCION TERMINADA", v.costo_terminado, true, Tinta::NAVY));
  }
  // Printed for an unvalued store as well, where costo_ventas is simply the production cost.
  L.push_back(seccion_estado("Inventario Productos Terminados"));
  L.push_back(ln("(+) Inv. Inicial PT", v.pt_inicial, false, Tinta::NORMAL, 1));
  L.push_back(ln("(-) Inv. Final PT", v.pt_final, false, Tinta::NORMAL, 1));
  L.push_back(regla_gruesa());
  L.push_back(ln("COSTO DE PRODUCCION Y VENTAS", v.costo_ventas, true, Tinta::NAVY));
  if (v.valorado) {
    L.push_back(seccion_estado("Conciliacion con el kardex de productos terminados"));
    L.push_back(ln("Costo de los despachos (kardex PT)", v.costo_despachos, false, Tinta::NORMAL, 1));
    L.push_back(ln("(+) MD consumidos sin orden", v.md_sin_orden, false, Tinta::NORMAL, 1));
    L.push_back(ln("(+) MOD sin boletas de las ordenes", v.mod_sin_orden, false, Tinta::NORMAL, 1));
    L.push_back(ln("(+) CIF sub(+)/sobre(-) aplicados", v.cif_diferencia, false, Tinta::NORMAL, 1));
    // Whatever separates the two routes gets its own line and is added to the closing one, so the
    // section ends on the same amount as the cost of sales above. For 1300.00 against 1299.99 the
    // line shows 0.01. Comparing with exactly 0 works because centimos has already rounded the
    // difference.
    const double redondeo = centimos(v.costo_ventas - v.costo_conciliado);
    if (redondeo != 0) L.push_back(ln("(+) Diferencia de redondeo", redondeo, false, Tinta::NORMAL, 1));
    L.push_back(ln("(=) Costo de ventas conciliado", centimos(v.costo_conciliado + redondeo), true, Tinta::NAVY));
  }
  e.texto_estado = "Estado de Costos generado: " + fmt_bs(c.costo_produccion);
  return e;
}

EstadoCostos gen_estado(const std::string& periodo) {
  Conexion db = get_connection();
  return gen_estado(db, periodo);
}

// ---- dashboard -----------------------------------------------------------------------

namespace {

// Takes the month's costs ready made, so gen_comp can compute them for all its months in one pass
// and share the work in process between them.
CifrasPeriodo cifras_de(Base& db, const MesPedido& p, const CostosMes& m,
                        std::map<std::string, CostoOrden>* en_proceso = nullptr) {
  CifrasPeriodo c;
  c.periodo = periodo_label(p.anio, p.mes);
  c.md = m.md_consumidos;
  c.mod = m.mod;
  c.cif = m.total_cif;
  c.total = m.costo_produccion;
  const CostoVentas v = costo_ventas_mes(db, p.anio, p.mes, m, en_proceso);
  c.valorado = v.valorado;
  c.costo_ventas = v.costo_ventas;
  // Counts every order of the period, whatever its state.
  Sentencia q(db, "SELECT COUNT(*) AS ordenes FROM ordenes_produccion WHERE periodo_id = ?");
  q.bind(1, static_cast<int64_t>(p.periodo_id));
  if (q.executeStep()) c.ordenes = col_int(q, "ordenes");
  return c;
}

}  // namespace

CifrasPeriodo cifras_periodo(Base& db, long long periodo_id, long long anio, long long mes) {
  const MesPedido p{periodo_id, anio, mes};
  return cifras_de(db, p, calcular_meses(db, {p}).front());
}

Dashboard gen_dash(Base& db, const std::string& periodo) {
  const AnioMes m = leer_periodo(periodo);
  Dashboard d;
  UnaLectura lectura(db);
  const auto per = get_periodo_id(db, periodo, false);
  // Unlike gen_estado, an unknown period returns before any figure or label is set.
  if (!per) return d;
  d.encontrado = true;
  d.cifras = cifras_periodo(db, *per, m.anio, m.mes);
  const CifrasPeriodo& c = d.cifras;
  // Guards the division: without a positive total there are no shares, and composicion stays
  // empty.
  if (c.total > 0) {
    const std::pair<const char*, double> partes[] = {
        {"Materiales Directos", c.md}, {"Mano de Obra Directa", c.mod}, {"CIF", c.cif}};
    for (const auto& [nombre, monto] : partes) {
      ParteCosto p;
      p.nombre = nombre;
      p.monto = monto;
      // With 1000 of direct materials in a total of 1750 the share is 57.14, shown as 57.1
      // percent. Each share is rounded on its own, so the texts need not add up to 100: three
      // equal parts show 33.3 each.
      p.porcentaje = monto / c.total * 100.0;
      p.texto = p.nombre + ": " + fmt_num(p.porcentaje, 1) + "%";
      d.composicion.push_back(p);
    }
  }
  d.texto_ordenes = "Ordenes del periodo: " + std::to_string(c.ordenes);
  return d;
}

Dashboard gen_dash(const std::string& periodo) {
  Conexion db = get_connection();
  return gen_dash(db, periodo);
}

// ---- comparison ----------------------------------------------------------------------

std::vector<CifrasPeriodo> gen_comp(Base& db) {
  UnaLectura lectura(db);
  std::vector<MesPedido> periodos;
  {
    // Newest first, which reporte_comp relies on to name its range. The enclosing block ends the
    // statement before the next queries run.
    Sentencia q(db, "SELECT id, anio, mes FROM periodos ORDER BY anio DESC, mes DESC LIMIT ?");
    q.bind(1, kPeriodosComparados);
    while (q.executeStep()) periodos.push_back({col_int(q, "id"), col_int(q, "anio"), col_int(q, "mes")});
  }
  const std::vector<CostosMes> costos = calcular_meses(db, periodos);
  std::vector<CifrasPeriodo> out;
  out.reserve(periodos.size());
  // Work in process at every month boundary of the comparison, each open
  // order's sheet read once for all of them, at the cent as each month takes it.
  std::map<std::string, CostoOrden> en_proceso;
  // The same test as in costo_ventas_mes. When it fails the map stays empty, and no month looks
  // into it because costo_ventas_mes returns first.
  if (db.execAndGet("SELECT EXISTS (SELECT 1 FROM ordenes_terminadas)").getInt() == 1) {
    std::set<std::string> cortes;
    for (const MesPedido& p : periodos) {
      // Neighbouring months mostly share a boundary: February and March 2026 need "2026-02",
      // "2026-03" and "2026-04", three cuts for two months.
      const RangoMes r = rango_mes(p.anio, p.mes);
      cortes.insert(r.desde);
      cortes.insert(r.hasta);
    }
    for (const auto& [limite, c] : en_proceso_en(db, cortes)) {
      en_proceso.emplace(limite, al_centimo(c));
    }
  }
  for (std::size_t i = 0; i < periodos.size(); ++i) {
    out.push_back(cifras_de(db, periodos[i], costos[i], &en_proceso));
  }
  return out;
}

std::vector<CifrasPeriodo> gen_comp() {
  Conexion db = get_connection();
  return gen_comp(db);
}

// ---- the reports as documents ----------------------------------------------------------

Reporte reporte_estado(const EstadoCostos& e) {
  Reporte r;
  r.titulo = "Estado de Costo de Produccion y Ventas";
  r.periodo = e.periodo;
  r.archivo = "Estado_Costos_" + e.periodo;
  r.ancho_etiqueta = 380;
  // A copy, so converting the report to dollars leaves the EstadoCostos in bolivares.
  r.lineas = e.lineas;
  return r;
}

Reporte reporte_dash(const Dashboard& d) {
  const CifrasPeriodo& c = d.cifras;
  Reporte r;
  r.titulo = "Dashboard de Costos";
  r.periodo = c.periodo;
  r.archivo = "Dashboard_" + c.periodo;
  r.ancho_etiqueta = 300;
  auto& L = r.lineas;
  L.push_back(linea_bs("Materiales Directos", c.md, true, Tinta::GREEN));
  L.push_back(linea_bs("Mano Obra Directa", c.mod, true, Tinta::BLUE));
  L.push_back(linea_bs("CIF", c.cif, true, Tinta::ORANGE));
  L.push_back(linea_bs("Total", c.total, true, Tinta::NAVY));
  // Left out when nothing is valued, since it would only repeat the total.
  if (c.valorado) L.push_back(linea_bs("Costo de Ventas", c.costo_ventas, true, Tinta::TEAL));
  L.push_back(seccion("Composicion del Costo", Tinta::NAVY, 14, 10, 3));
  // The colours follow the order in which gen_dash adds the parts, so each share has the colour of
  // its amount above.
  const Tinta colores[] = {Tinta::GREEN, Tinta::BLUE, Tinta::ORANGE};
  for (std::size_t i = 0; i < d.composicion.size(); ++i) {
    L.push_back(linea_bs(d.composicion[i].texto, d.composicion[i].monto, false, colores[i % 3], 1));
  }
  L.push_back(titulo(d.texto_ordenes, 12, false, Tinta::GRAY));
  // Changes the line just added, so it must directly follow that push_back.
  L.back().encima = 8;
  return r;
}

Reporte reporte_comp(const std::vector<CifrasPeriodo>& periodos) {
  Reporte r;
  r.titulo = "Comparativo Multi-Periodo";
  r.archivo = "Comparativo";
  if (!periodos.empty()) {
    // The list is newest first, so back() is the oldest period: "2025-09 a 2026-02". The newest
    // label must stay at the end of this text, because en_moneda takes the date of its rate from
    // the last seven characters.
    r.periodo = periodos.back().periodo + " a " + periodos.front().periodo;
    r.archivo += "_" + periodos.back().periodo + "_" + periodos.front().periodo;
  }
  r.lineas.push_back(cabecera({"Periodo", "MD", "MOD", "CIF", "Total", "C. Ventas", "Ordenes"},
                              {70, 105, 105, 105, 110, 110, 75}));
  for (const CifrasPeriodo& c : periodos) {
    // The cells follow the order of the seven headings. In an unvalued store the cost of sales
    // column repeats the total.
    r.lineas.push_back(fila({celda(c.periodo), celda_bs(c.md), celda_bs(c.mod), celda_bs(c.cif), celda_bs(c.total),
                             celda_bs(c.costo_ventas), celda_num(static_cast<double>(c.ordenes), 0)}));
  }
  return r;
}

Reporte reporte_kardex(const std::string& codigo, const std::string& resumen,
                       const std::vector<KardexLinea>& lineas) {
  Reporte r;
  r.titulo = "Kardex por Material";
  r.archivo = "Kardex_" + codigo;
  // The two extra lines are the summary and the headings.
  r.lineas.reserve(lineas.size() + 2);
  r.lineas.push_back(titulo(resumen, 13, true, Tinta::TEAL, 6));
  r.lineas.push_back(cabecera({"Fecha", "Tipo", "Ent.Cant", "Ent.C.U.", "Ent.Total", "Sal.Cant", "Sal.C.U.",
                               "Sal.Total", "Saldo", "C.U.Saldo", "Total Saldo"},
                              {78, 36, 58, 62, 72, 58, 62, 72, 58, 62, 76}));
  // Eleven columns fit a portrait page at a size below the other reports'.
  r.lineas.back().px = 10;
  // A movement cell is empty when 0, so a line reads as receipt or issue.
  auto mov = [](double v, int dec) { return v == 0 ? celda("") : celda_num(v, dec); };
  for (const KardexLinea& k : lineas) {
    const std::string tipo = tipo_kardex_corto(k.tipo);
    // The cells must keep the order of the eleven headings. The balance columns do not go through
    // mov: a balance of 0 is a figure the reader needs, so it is printed.
    r.lineas.push_back(fila({celda(fmt_fecha(k.fecha)), celda(tipo), mov(k.cantidad_entrada, 2),
                             mov(k.costo_unit_entrada, 4), mov(k.total_entrada, 2), mov(k.cantidad_salida, 2),
                             mov(k.costo_unit_salida, 4), mov(k.total_salida, 2), celda_num(k.cantidad_saldo, 2),
                             celda_num(k.costo_unit_saldo, 4), celda_num(k.total_saldo, 2)}));
    r.lineas.back().px = 10;
  }
  return r;
}

// ---- currency ------------------------------------------------------------------------

Moneda leer_moneda(const std::string& texto) {
  // After trimming the comparison is exact, so case counts. The order of kMonedas, bolivares first
  // and dollars second, is what ties each text to its value.
  const std::string t = trim(texto);
  if (t == kMonedas[0]) return Moneda::bolivares;
  if (t == kMonedas[1]) return Moneda::dolares;
  throw EntradaInvalida("Moneda invalida: use Bs o USD.");
}

std::string ultimo_dia(const AnioMes& m) {
  // Steps down from 31 to the first day the calendar accepts: for February 2026 it passes 31, 30
  // and 29 and stops at 28, giving "2026-02-28". A valid day is the loop's only exit, so m must
  // name a real month.
  int dia = 31;
  while (!dia_valido(m.anio, m.mes, dia)) --dia;
  return periodo_label(m.anio, m.mes) + (dia < 10 ? "-0" : "-") + std::to_string(dia);
}

std::optional<TasaAl> tasa_hasta(Base& db, const std::string& fecha) {
  // The latest rate on or before the date, so a day without one takes the rate last registered
  // before it. Dates compare as text, which holds for YYYY-MM-DD. When a date has several rates
  // the highest id wins, and rates of 0 or below are passed over.
  Sentencia q(db,
              "SELECT fecha, tasa_usd FROM tasas_bcv WHERE fecha <= ? AND tasa_usd > 0"
              " ORDER BY fecha DESC, id DESC LIMIT 1");
  q.bind(1, fecha);
  if (!q.executeStep()) return std::nullopt;
  return TasaAl{col_text(q, "fecha"), col_double(q, "tasa_usd")};
}

std::optional<std::string> en_moneda(Base& db, Reporte& r, Moneda moneda) {
  // Nothing returned means the report is ready to show; a text is the reason it could not be
  // converted.
  if (moneda == Moneda::bolivares) return std::nullopt;
  // A comparison spans periods: its newest one closes it.
  const std::string periodo = r.periodo.size() > 7 ? r.periodo.substr(r.periodo.size() - 7) : r.periodo;
  const std::optional<AnioMes> m = parse_periodo(periodo);
  // The rate is the one in force at the end of the period, or today's when the report names no
  // month. For "2025-09 a 2026-02" the limit is "2026-02-28", and that single rate converts the
  // older months too.
  const std::string hasta = m ? ultimo_dia(*m) : fecha_hoy();
  const std::optional<TasaAl> t = tasa_hasta(db, hasta);
  // Returns before r is touched, so the report is still whole in bolivares.
  if (!t) return "No hay tasa BCV registrada hasta " + hasta + ".";
  // Passes the rate's own date, which may be earlier than the limit searched for.
  a_dolares(r, t->tasa, t->fecha);
  return std::nullopt;
}

std::optional<std::string> en_moneda(Reporte& r, Moneda moneda) {
  // Checked here as well, so a report in bolivares opens no connection.
  if (moneda == Moneda::bolivares) return std::nullopt;
  Conexion db = get_connection();
  return en_moneda(db, r, moneda);
}

}  // namespace tavik
