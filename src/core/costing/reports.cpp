#include "costing/reports.h"

#include "utils/format.h"

namespace tavik {
namespace {

LineaReporte encabezado(const std::string& texto, int px, bool negrita, Tinta color, int debajo = 0) {
  LineaReporte l;
  l.tipo = TipoLinea::titulo;
  l.etiqueta = texto;
  l.px = px;
  l.negrita = negrita;
  l.color = color;
  l.debajo = debajo;
  return l;
}

LineaReporte seccion(const std::string& titulo) {
  LineaReporte l;
  l.tipo = TipoLinea::seccion;
  l.etiqueta = titulo;
  l.px = 14;
  l.negrita = true;
  l.color = Tinta::NAVY;
  l.encima = 8;
  l.debajo = 3;
  return l;
}

LineaReporte ln(const std::string& etiqueta, double valor, bool negrita = false, Tinta color = Tinta::NORMAL,
                int indent = 0) {
  LineaReporte l;
  l.etiqueta = etiqueta;
  l.valor = fmt_bs(valor);
  l.negrita = negrita;
  l.color = color;
  l.indent = indent;
  return l;
}

LineaReporte regla(TipoLinea tipo) {
  LineaReporte l;
  l.tipo = tipo;
  const bool gruesa = tipo == TipoLinea::regla_gruesa;
  l.encima = gruesa ? 8 : 4;
  l.debajo = gruesa ? 8 : 4;
  return l;
}

}  // namespace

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

// ---- statement -----------------------------------------------------------------------

EstadoCostos gen_estado(SQLite::Database& db, const std::string& periodo) {
  const AnioMes m = leer_periodo(periodo);
  EstadoCostos e;
  e.periodo = periodo_label(m.anio, m.mes);
  const auto per = get_periodo_id(db, periodo, false);
  e.encontrado = per.has_value();
  if (!per) return e;

  e.empresa = datos_empresa(db).razon_social;
  if (e.empresa.empty()) e.empresa = "Empresa";
  const RangoMes r = rango_mes(m.anio, m.mes);
  // One pass over the month's receipts and issues gives the three materials figures.
  {
    SQLite::Statement q(
        db,
        "SELECT SUM(CASE WHEN mv.tipo = 'entrada' AND mat.tipo = 'directo' THEN mv.costo_total END)"
        " AS compras_md,"
        " SUM(CASE WHEN mv.tipo = 'salida' AND mat.tipo = 'directo' THEN mv.costo_total END)"
        " AS md_consumidos,"
        " SUM(CASE WHEN mv.tipo = 'salida' AND mat.tipo = 'indirecto' THEN mv.costo_total END)"
        " AS materiales_indirectos"
        " FROM movimientos_inventario mv JOIN materiales mat ON mat.id = mv.material_id"
        " WHERE mv.tipo IN ('entrada', 'salida') AND mv.fecha >= ?1 AND mv.fecha < ?2");
    q.bind(1, r.desde);
    q.bind(2, r.hasta);
    if (q.executeStep()) {
      e.compras_md = col_double(q, "compras_md");
      e.md_consumidos = col_double(q, "md_consumidos");
      e.materiales_indirectos = col_double(q, "materiales_indirectos");
    }
  }
  {
    SQLite::Statement q(
        db,
        "SELECT"
        " (SELECT SUM(n.costo_total_mo) FROM nomina_costos n JOIN trabajadores t"
        "  ON t.id = n.trabajador_id WHERE n.periodo_id = ?1 AND t.tipo_mo = 'MOD') AS mod,"
        " (SELECT SUM(n.costo_total_mo) FROM nomina_costos n JOIN trabajadores t"
        "  ON t.id = n.trabajador_id WHERE n.periodo_id = ?1 AND t.tipo_mo = 'MOI') AS moi,"
        " (SELECT SUM(monto_real) FROM cif_reales WHERE periodo_id = ?1) AS otros_cif");
    q.bind(1, static_cast<int64_t>(*per));
    if (q.executeStep()) {
      e.mod = col_double(q, "mod");
      e.moi = col_double(q, "moi");
      e.otros_cif = col_double(q, "otros_cif");
    }
  }
  e.total_cif = e.moi + e.materiales_indirectos + e.otros_cif;
  e.costo_produccion = e.md_consumidos + e.mod + e.total_cif;

  auto& L = e.lineas;
  L.push_back(encabezado(e.empresa, 16, true, Tinta::NAVY));
  L.push_back(encabezado("ESTADO DE COSTO DE PRODUCCION Y VENTAS", 14, true, Tinta::NAVY));
  L.push_back(encabezado("Periodo: " + e.periodo, 12, false, Tinta::GRAY, 10));
  L.push_back(seccion("1. MATERIALES DIRECTOS CONSUMIDOS"));
  // Opening and closing inventories are not valued: always zero.
  L.push_back(ln("Inventario Inicial MD", 0.0, false, Tinta::NORMAL, 1));
  L.push_back(ln("(+) Compras del periodo", e.compras_md, false, Tinta::NORMAL, 1));
  L.push_back(ln("(-) Inventario Final MD", 0.0, false, Tinta::NORMAL, 1));
  L.push_back(ln("(=) MD Consumidos", e.md_consumidos, true, Tinta::GREEN));
  L.push_back(regla(TipoLinea::regla_fina));
  L.push_back(seccion("2. MANO DE OBRA DIRECTA"));
  L.push_back(ln("Total MOD (Nomina de Costos)", e.mod, true, Tinta::BLUE));
  L.push_back(regla(TipoLinea::regla_fina));
  L.push_back(seccion("3. COSTOS INDIRECTOS DE FABRICACION"));
  L.push_back(ln("MOI (Nomina)", e.moi, false, Tinta::NORMAL, 1));
  L.push_back(ln("Materiales Indirectos", e.materiales_indirectos, false, Tinta::NORMAL, 1));
  L.push_back(ln("Otros CIF", e.otros_cif, false, Tinta::NORMAL, 1));
  L.push_back(ln("Total CIF", e.total_cif, true, Tinta::ORANGE));
  L.push_back(regla(TipoLinea::regla_fina));
  L.push_back(regla(TipoLinea::regla_gruesa));
  L.push_back(ln("COSTO DE PRODUCCION DEL PERIODO", e.costo_produccion, true, Tinta::NAVY));
  L.push_back(seccion("Inventario Productos Terminados"));
  L.push_back(ln("(+) Inv. Inicial PT", 0.0, false, Tinta::NORMAL, 1));
  L.push_back(ln("(-) Inv. Final PT", 0.0, false, Tinta::NORMAL, 1));
  L.push_back(regla(TipoLinea::regla_gruesa));
  L.push_back(ln("COSTO DE PRODUCCION Y VENTAS", e.costo_produccion, true, Tinta::NAVY));
  e.texto_estado = "Estado de Costos generado: " + fmt_bs(e.costo_produccion);
  return e;
}

EstadoCostos gen_estado(const std::string& periodo) {
  SQLite::Database db = get_connection();
  return gen_estado(db, periodo);
}

// ---- dashboard -----------------------------------------------------------------------

CifrasPeriodo cifras_periodo(SQLite::Database& db, long long periodo_id, long long anio, long long mes) {
  const RangoMes r = rango_mes(anio, mes);
  SQLite::Statement q(
      db,
      "SELECT"
      " (SELECT SUM(costo_total) FROM movimientos_inventario"
      "  WHERE tipo = 'salida' AND fecha >= ?1 AND fecha < ?2) AS md,"
      " (SELECT SUM(n.costo_total_mo) FROM nomina_costos n JOIN trabajadores t"
      "  ON t.id = n.trabajador_id WHERE n.periodo_id = ?3 AND t.tipo_mo = 'MOD') AS mod,"
      " (SELECT SUM(monto_real) FROM cif_reales WHERE periodo_id = ?3) AS cif,"
      " (SELECT COUNT(*) FROM ordenes_produccion WHERE periodo_id = ?3) AS ordenes");
  q.bind(1, r.desde);
  q.bind(2, r.hasta);
  q.bind(3, static_cast<int64_t>(periodo_id));
  CifrasPeriodo c;
  c.periodo = r.desde;
  if (q.executeStep()) {
    c.md = col_double(q, "md");
    c.mod = col_double(q, "mod");
    c.cif = col_double(q, "cif");
    c.ordenes = col_int(q, "ordenes");
  }
  c.total = c.md + c.mod + c.cif;
  return c;
}

Dashboard gen_dash(SQLite::Database& db, const std::string& periodo) {
  const AnioMes m = leer_periodo(periodo);
  Dashboard d;
  const auto per = get_periodo_id(db, periodo, false);
  if (!per) return d;
  d.encontrado = true;
  d.cifras = cifras_periodo(db, *per, m.anio, m.mes);
  const CifrasPeriodo& c = d.cifras;
  if (c.total > 0) {
    const std::pair<const char*, double> partes[] = {
        {"Materiales Directos", c.md}, {"Mano de Obra Directa", c.mod}, {"CIF", c.cif}};
    for (const auto& [nombre, monto] : partes) {
      ParteCosto p;
      p.nombre = nombre;
      p.monto = monto;
      p.porcentaje = monto / c.total * 100.0;
      p.texto = p.nombre + ": " + fmt_num(p.porcentaje, 1) + "%";
      d.composicion.push_back(p);
    }
  }
  d.texto_ordenes = "Ordenes del periodo: " + std::to_string(c.ordenes);
  return d;
}

Dashboard gen_dash(const std::string& periodo) {
  SQLite::Database db = get_connection();
  return gen_dash(db, periodo);
}

// ---- comparison ----------------------------------------------------------------------

std::vector<CifrasPeriodo> gen_comp(SQLite::Database& db) {
  struct Fila {
    long long id, anio, mes;
  };
  std::vector<Fila> periodos;
  {
    SQLite::Statement q(db, "SELECT id, anio, mes FROM periodos ORDER BY anio DESC, mes DESC LIMIT ?");
    q.bind(1, kPeriodosComparados);
    while (q.executeStep()) periodos.push_back({col_int(q, "id"), col_int(q, "anio"), col_int(q, "mes")});
  }
  std::vector<CifrasPeriodo> out;
  out.reserve(periodos.size());
  for (const Fila& p : periodos) out.push_back(cifras_periodo(db, p.id, p.anio, p.mes));
  return out;
}

std::vector<CifrasPeriodo> gen_comp() {
  SQLite::Database db = get_connection();
  return gen_comp(db);
}

}  // namespace tavik
