#include "costing/reports.h"

#include <map>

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

// ---- figures of a month ----------------------------------------------------------------

namespace {

// A figure at the cent, never "-0.00": a balance emptied by floating-point
// subtraction may be a hair below zero.
double centimos(double valor) { return redondear_centimos(valor) + 0.0; }

// A month as a count of months, and back: steps across years stay plain.
long long indice_mes(long long anio, long long mes) { return anio * 12 + (mes - 1); }
std::string etiqueta_mes(long long indice) { return periodo_label(indice / 12, indice % 12 + 1); }

// Inventory values already read, by month (the comparison reads each close
// once: it is one period's closing and the next one's opening).
using Cierres = std::map<long long, double>;

double valor_al_cierre(SQLite::Database& db, long long indice, Cierres* cierres) {
  if (cierres) {
    if (auto it = cierres->find(indice); it != cierres->end()) return it->second;
  }
  const double v = valor_inventario(db, indice / 12, indice % 12 + 1);
  if (cierres) cierres->emplace(indice, v);
  return v;
}

CostosMes calcular_mes(SQLite::Database& db, long long periodo_id, long long anio, long long mes,
                       Cierres* cierres) {
  CostosMes c;
  const RangoMes r = rango_mes(anio, mes);
  c.inventario_inicial = centimos(valor_al_cierre(db, indice_mes(anio, mes) - 1, cierres));
  c.inventario_final = centimos(valor_al_cierre(db, indice_mes(anio, mes), cierres));
  // One pass over the month's receipts and issues: every receipt is a
  // purchase; the issues of indirect materials leave direct materials.
  {
    SQLite::Statement q(
        db,
        "SELECT SUM(CASE WHEN mv.tipo = 'entrada' THEN mv.costo_total END) AS compras,"
        " SUM(CASE WHEN mv.tipo = 'salida' AND mat.tipo = 'indirecto' THEN mv.costo_total END)"
        " AS materiales_indirectos"
        " FROM movimientos_inventario mv JOIN materiales mat ON mat.id = mv.material_id"
        " WHERE mv.tipo IN ('entrada', 'salida') AND mv.fecha >= ?1 AND mv.fecha < ?2");
    q.bind(1, r.desde);
    q.bind(2, r.hasta);
    if (q.executeStep()) {
      c.compras = centimos(col_double(q, "compras"));
      c.materiales_indirectos = centimos(col_double(q, "materiales_indirectos"));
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
    q.bind(1, static_cast<int64_t>(periodo_id));
    if (q.executeStep()) {
      c.mod = centimos(col_double(q, "mod"));
      c.moi = centimos(col_double(q, "moi"));
      c.otros_cif = centimos(col_double(q, "otros_cif"));
    }
  }
  // Each subtotal from the figures as stated, so the printed lines add up.
  c.disponibles = centimos(c.inventario_inicial + c.compras);
  c.materiales_usados = centimos(c.disponibles - c.inventario_final);
  c.md_consumidos = centimos(c.materiales_usados - c.materiales_indirectos);
  c.total_cif = centimos(c.moi + c.materiales_indirectos + c.otros_cif);
  c.costo_produccion = centimos(c.md_consumidos + c.mod + c.total_cif);
  return c;
}

}  // namespace

double valor_inventario(SQLite::Database& db, long long anio, long long mes) {
  const long long m = indice_mes(anio, mes);
  // Each material's closing line is the last entered among its lines dated
  // from `desde` to the close: `desde` is the month before the closing month,
  // or the month of the material's last line before the close when that is
  // older. Both steps run on the (material, date) index, named for the range:
  // on the (material, id) one the engine would walk back through every line
  // entered since, years of them for an old month.
  SQLite::Statement q(db,
                      "SELECT SUM((SELECT v.total_saldo FROM kardex v WHERE v.id ="
                      " (SELECT MAX(k.id) FROM kardex k INDEXED BY idx_kardex_material_fecha"
                      "  WHERE k.material_id = m.id AND k.fecha < ?2 AND k.fecha >= MIN(?1,"
                      "   (SELECT substr(u.fecha, 1, 7) FROM kardex u"
                      "    WHERE u.material_id = m.id AND u.fecha < ?2"
                      "    ORDER BY u.fecha DESC, u.id DESC LIMIT 1))))) AS valor"
                      " FROM materiales m");
  q.bind(1, etiqueta_mes(m - 1));
  q.bind(2, etiqueta_mes(m + 1));  // every date of the month sorts below the next month's label
  return q.executeStep() ? col_double(q, "valor") : 0.0;
}

CostosMes costos_mes(SQLite::Database& db, long long periodo_id, long long anio, long long mes) {
  return calcular_mes(db, periodo_id, anio, mes, nullptr);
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
  e.cifras = costos_mes(db, *per, m.anio, m.mes);
  const CostosMes& c = e.cifras;

  auto& L = e.lineas;
  L.push_back(encabezado(e.empresa, 16, true, Tinta::NAVY));
  L.push_back(encabezado("ESTADO DE COSTO DE PRODUCCION Y VENTAS", 14, true, Tinta::NAVY));
  L.push_back(encabezado("Periodo: " + e.periodo, 12, false, Tinta::GRAY, 10));
  L.push_back(seccion("1. MATERIALES DIRECTOS CONSUMIDOS"));
  L.push_back(ln("Inventario Inicial de Materiales", c.inventario_inicial, false, Tinta::NORMAL, 1));
  L.push_back(ln("(+) Compras del periodo", c.compras, false, Tinta::NORMAL, 1));
  L.push_back(ln("(=) Materiales disponibles", c.disponibles, false, Tinta::NORMAL, 1));
  L.push_back(ln("(-) Inventario Final de Materiales", c.inventario_final, false, Tinta::NORMAL, 1));
  L.push_back(ln("(=) Materiales usados", c.materiales_usados, false, Tinta::NORMAL, 1));
  L.push_back(ln("(-) Materiales Indirectos usados", c.materiales_indirectos, false, Tinta::NORMAL, 1));
  L.push_back(ln("(=) MD Consumidos", c.md_consumidos, true, Tinta::GREEN));
  L.push_back(regla(TipoLinea::regla_fina));
  L.push_back(seccion("2. MANO DE OBRA DIRECTA"));
  L.push_back(ln("Total MOD (Nomina de Costos)", c.mod, true, Tinta::BLUE));
  L.push_back(regla(TipoLinea::regla_fina));
  L.push_back(seccion("3. COSTOS INDIRECTOS DE FABRICACION"));
  L.push_back(ln("MOI (Nomina)", c.moi, false, Tinta::NORMAL, 1));
  L.push_back(ln("Materiales Indirectos", c.materiales_indirectos, false, Tinta::NORMAL, 1));
  L.push_back(ln("Otros CIF", c.otros_cif, false, Tinta::NORMAL, 1));
  L.push_back(ln("Total CIF", c.total_cif, true, Tinta::ORANGE));
  L.push_back(regla(TipoLinea::regla_fina));
  L.push_back(regla(TipoLinea::regla_gruesa));
  L.push_back(ln("COSTO DE PRODUCCION DEL PERIODO", c.costo_produccion, true, Tinta::NAVY));
  // Finished goods are not valued yet: their lines hold 0.00 and the cost of
  // sales equals the cost of production.
  L.push_back(seccion("Inventario Productos Terminados"));
  L.push_back(ln("(+) Inv. Inicial PT", 0.0, false, Tinta::NORMAL, 1));
  L.push_back(ln("(-) Inv. Final PT", 0.0, false, Tinta::NORMAL, 1));
  L.push_back(regla(TipoLinea::regla_gruesa));
  L.push_back(ln("COSTO DE PRODUCCION Y VENTAS", c.costo_produccion, true, Tinta::NAVY));
  e.texto_estado = "Estado de Costos generado: " + fmt_bs(c.costo_produccion);
  return e;
}

EstadoCostos gen_estado(const std::string& periodo) {
  SQLite::Database db = get_connection();
  return gen_estado(db, periodo);
}

// ---- dashboard -----------------------------------------------------------------------

namespace {

CifrasPeriodo cifras_de(SQLite::Database& db, long long periodo_id, long long anio, long long mes,
                        Cierres* cierres) {
  const CostosMes m = calcular_mes(db, periodo_id, anio, mes, cierres);
  CifrasPeriodo c;
  c.periodo = periodo_label(anio, mes);
  c.md = m.md_consumidos;
  c.mod = m.mod;
  c.cif = m.total_cif;
  c.total = m.costo_produccion;
  SQLite::Statement q(db, "SELECT COUNT(*) AS ordenes FROM ordenes_produccion WHERE periodo_id = ?");
  q.bind(1, static_cast<int64_t>(periodo_id));
  if (q.executeStep()) c.ordenes = col_int(q, "ordenes");
  return c;
}

}  // namespace

CifrasPeriodo cifras_periodo(SQLite::Database& db, long long periodo_id, long long anio, long long mes) {
  return cifras_de(db, periodo_id, anio, mes, nullptr);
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
  Cierres cierres;
  for (const Fila& p : periodos) out.push_back(cifras_de(db, p.id, p.anio, p.mes, &cierres));
  return out;
}

std::vector<CifrasPeriodo> gen_comp() {
  SQLite::Database db = get_connection();
  return gen_comp(db);
}

}  // namespace tavik
