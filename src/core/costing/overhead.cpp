#include "costing/overhead.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "costing/production.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

const FuenteEtiqueta kFuenteCif{"cif_catalogo", "id", "descripcion"};

// A typed amount: empty, or text that is no number, is 0.
double decimal_o_cero(const std::string& texto) { return parse_decimal(texto).value_or(0.0); }

// The concept a label names: the first piece must be a whole number. A number
// that names no concept is still given, so the store's foreign key refuses it.
std::optional<long long> concepto_de(SQLite::Database& db, const std::string& texto) {
  if (sin_seleccion(texto)) return std::nullopt;
  const auto id = parse_entero(trim(texto.substr(0, texto.find(kSeparadorEtiqueta))));
  if (!id) return std::nullopt;
  if (auto hallado = resolver_etiqueta(db, kFuenteCif, texto)) return hallado;
  return id;
}

// A figure as fmt_bs rounds it: the exact binary value to two decimals.
double al_centimo(double v) {
  if (!std::isfinite(v)) return v;
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  double out = 0;
  std::from_chars(buf, res.ptr, out);
  return out;
}

LineaInforme linea(const char* etiqueta, double valor) {
  return {false, etiqueta, fmt_bs(valor), false, RolColor::NORMAL};
}

}  // namespace

// ---- concepts -------------------------------------------------------------------

std::string cif_label(long long id, const std::string& descripcion) {
  return etiqueta(std::to_string(id), descripcion);
}

std::vector<std::string> get_cif_list() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db, "SELECT id, descripcion FROM cif_catalogo WHERE activo = 1 ORDER BY id");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(cif_label(col_int(q, "id"), col_text(q, "descripcion")));
  if (out.empty()) out.push_back(SIN_CIF);
  return out;
}

std::vector<std::string> get_deptos_cif() {
  std::vector<std::string> out = get_dep_nombres();
  if (out.empty()) out.push_back(kDeptoGeneral);
  return out;
}

std::vector<FilaCif> load_cats() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT id, descripcion, tipo, unidad_medida, costo_por_unidad"
                      " FROM cif_catalogo WHERE activo = 1 ORDER BY descripcion, id");
  std::vector<FilaCif> out;
  while (q.executeStep()) {
    const long long id = col_int(q, "id");
    out.push_back({id,
                   {std::to_string(id), col_text(q, "descripcion"), col_text(q, "tipo"),
                    col_text(q, "unidad_medida"), fmt_num(col_double(q, "costo_por_unidad"), 4)}});
  }
  return out;
}

std::optional<ConceptoForm> sel_cat(long long id) {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT descripcion, tipo, unidad_medida, costo_por_unidad, cuenta_contable"
                      " FROM cif_catalogo WHERE id = ?");
  q.bind(1, static_cast<int64_t>(id));
  if (!q.executeStep()) return std::nullopt;
  ConceptoForm f;
  f.editando = id;
  f.descripcion = col_text(q, "descripcion");
  f.tipo = col_text(q, "tipo");
  f.unidad_medida = col_text(q, "unidad_medida");
  const double costo = col_double(q, "costo_por_unidad");
  f.costo_por_unidad = costo == 0 ? "" : plain_text(costo);
  f.cuenta_contable = col_text(q, "cuenta_contable");
  return f;
}

long long save_cat(SQLite::Database& db, const ConceptoForm& f) {
  const std::string descripcion = trim(f.descripcion);
  if (descripcion.empty()) throw EntradaInvalida(kMsgDescripcionObligatoria);
  SQLite::Statement w(db, f.editando ? "UPDATE cif_catalogo SET descripcion = ?1, tipo = ?2,"
                                       " unidad_medida = ?3, costo_por_unidad = ?4,"
                                       " cuenta_contable = ?5 WHERE id = ?6"
                                     : "INSERT INTO cif_catalogo (descripcion, tipo, unidad_medida,"
                                       " costo_por_unidad, cuenta_contable)"
                                       " VALUES (?1, ?2, ?3, ?4, ?5)");
  w.bind(1, descripcion);
  w.bind(2, f.tipo);
  w.bind(3, trim(f.unidad_medida));
  w.bind(4, decimal_o_cero(f.costo_por_unidad));
  w.bind(5, trim(f.cuenta_contable));
  if (f.editando) w.bind(6, static_cast<int64_t>(*f.editando));
  // An update that matched no row would otherwise read as a save.
  if (w.exec() == 0) throw EntradaInvalida(kMsgConceptoNoExiste);
  return f.editando ? *f.editando : db.getLastInsertRowid();
}

long long save_cat(const ConceptoForm& f) {
  return en_escritura([&](SQLite::Database& db) { return save_cat(db, f); });
}

// ---- budget -----------------------------------------------------------------------------

RegistroCif save_pres(SQLite::Database& db, const PresupuestoForm& f) {
  RegistroCif r;
  std::optional<long long> per = get_periodo_id(db, f.periodo, false);
  const auto cif_id = concepto_de(db, f.concepto);
  if (!cif_id) {
    r.parada = ParadaCif::sin_concepto;
    return r;
  }
  const double monto = decimal_o_cero(f.monto);
  const double cantidad = decimal_o_cero(f.cantidad_base);
  if (!per) {
    per = get_periodo_id(db, f.periodo, true);
    r.periodo_creado = true;
  }
  SQLite::Statement ins(db,
                        "INSERT INTO cif_presupuesto (periodo_id, cif_id, monto_presupuestado,"
                        " base_actividad, cantidad_base_presup) VALUES (?, ?, ?, ?, ?)");
  ins.bind(1, static_cast<int64_t>(*per));
  ins.bind(2, static_cast<int64_t>(*cif_id));
  ins.bind(3, monto);
  ins.bind(4, f.base_actividad);
  ins.bind(5, cantidad);
  ins.exec();
  r.id = db.getLastInsertRowid();
  r.periodo_id = *per;
  return r;
}

RegistroCif save_pres(const PresupuestoForm& f) {
  Escritura w;
  try {
    const RegistroCif r = save_pres(w.db(), f);
    w.commit();
    return r;
  } catch (const SQLite::Exception&) {
    // The engine undid the refused insert alone; a period created for the
    // line stays, as creating it is part of saving a budget line. A failure
    // that ended the whole transaction leaves nothing to commit.
    if (!sqlite3_get_autocommit(w.db().getHandle())) {
      try {
        w.commit();
      } catch (const SQLite::Exception&) {
        // the refusal below is the error the user needs to see
      }
    }
    throw;
  }
}

std::optional<double> TasaPredeterminada::tasa() const {
  if (!(base_mayor > 0)) return std::nullopt;
  const double t = total_presupuestado / base_mayor;
  if (!std::isfinite(t)) return std::nullopt;
  return t;
}

TasaPredeterminada tasa_periodo(SQLite::Database& db, long long periodo_id) {
  SQLite::Statement q(db,
                      "SELECT COUNT(*) AS lineas, SUM(monto_presupuestado) AS total,"
                      " MAX(cantidad_base_presup) AS base, MAX(base_actividad) AS base_actividad"
                      " FROM cif_presupuesto WHERE periodo_id = ?");
  q.bind(1, static_cast<int64_t>(periodo_id));
  TasaPredeterminada t;
  if (q.executeStep()) {
    t.lineas = static_cast<int>(col_int(q, "lineas"));
    t.total_presupuestado = col_double(q, "total");
    t.base_mayor = std::max(0.0, col_double(q, "base"));
    t.base_actividad = col_text(q, "base_actividad");
  }
  return t;
}

std::string linea_tasa(const TasaPredeterminada& t) {
  const auto tasa = t.tasa();
  if (!tasa) return "";
  return "TASA PREDETERMINADA: " + fmt_bs(*tasa) + " por unidad de base";
}

PresupuestoVista load_pres() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT p.anio, p.mes, c.descripcion, cp.monto_presupuestado,"
                      " cp.base_actividad, cp.cantidad_base_presup FROM cif_presupuesto cp"
                      " JOIN periodos p ON p.id = cp.periodo_id"
                      " JOIN cif_catalogo c ON c.id = cp.cif_id"
                      " ORDER BY p.anio DESC, p.mes DESC, cp.id");
  PresupuestoVista v;
  while (q.executeStep()) {
    const double monto = col_double(q, "monto_presupuestado");
    const double cantidad = col_double(q, "cantidad_base_presup");
    const std::string base = col_text(q, "base_actividad");
    v.filas.push_back({0,
                       {periodo_label(col_int(q, "anio"), col_int(q, "mes")),
                        col_text(q, "descripcion"), fmt_bs(monto), base, fmt_num(cantidad, 2)}});
    ++v.tasa.lineas;
    v.tasa.total_presupuestado += monto;
    v.tasa.base_mayor = std::max(v.tasa.base_mayor, cantidad);
    v.tasa.base_actividad = std::max(v.tasa.base_actividad, base);
  }
  v.linea_tasa = linea_tasa(v.tasa);
  return v;
}

// ---- actual overhead ------------------------------------------------------------------

RegistroCif save_real(SQLite::Database& db, const RealForm& f) {
  RegistroCif r;
  const auto per = get_periodo_id(db, f.periodo, false);
  const auto cif_id = concepto_de(db, f.concepto);
  if (!cif_id) {
    r.parada = ParadaCif::sin_concepto;
    return r;
  }
  const double monto = decimal_o_cero(f.monto);
  if (!per) {
    r.parada = ParadaCif::periodo_inexistente;
    return r;
  }
  // An emptied date is kept empty (no date known); any other goes through the
  // one date reader so the store holds YYYY-MM-DD.
  std::string fecha = trim(f.fecha);
  if (!fecha.empty()) fecha = fecha_de_entrada(fecha);

  SQLite::Statement depto(db, "SELECT id FROM departamentos WHERE nombre = ?");
  depto.bind(1, f.departamento);
  std::optional<long long> depto_id;
  if (depto.executeStep()) depto_id = col_int(depto, "id");

  SQLite::Statement ins(db,
                        "INSERT INTO cif_reales (periodo_id, cif_id, departamento_id, monto_real,"
                        " fecha, descripcion) VALUES (?, ?, ?, ?, ?, ?)");
  ins.bind(1, static_cast<int64_t>(*per));
  ins.bind(2, static_cast<int64_t>(*cif_id));
  if (depto_id) {
    ins.bind(3, static_cast<int64_t>(*depto_id));
  } else {
    ins.bind(3);
  }
  ins.bind(4, monto);
  ins.bind(5, fecha);
  ins.bind(6, trim(f.detalle));
  ins.exec();
  r.id = db.getLastInsertRowid();
  r.periodo_id = *per;
  return r;
}

RegistroCif save_real(const RealForm& f) {
  return en_escritura([&](SQLite::Database& db) { return save_real(db, f); });
}

std::vector<FilaCif> load_reales() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT p.anio, p.mes, c.descripcion, d.nombre AS depto, r.monto_real,"
                      " r.fecha FROM cif_reales r"
                      " JOIN periodos p ON p.id = r.periodo_id"
                      " JOIN cif_catalogo c ON c.id = r.cif_id"
                      " LEFT JOIN departamentos d ON d.id = r.departamento_id"
                      " ORDER BY r.id DESC LIMIT ?");
  q.bind(1, kRealesListados);
  std::vector<FilaCif> out;
  while (q.executeStep()) {
    out.push_back({0,
                   {periodo_label(col_int(q, "anio"), col_int(q, "mes")),
                    col_text(q, "descripcion"), col_text(q, "depto"),
                    fmt_bs(col_double(q, "monto_real")), fmt_fecha(col_text(q, "fecha"))}});
  }
  return out;
}

// ---- variance -------------------------------------------------------------------------

SumasCif sumas_periodo(SQLite::Database& db, long long periodo_id) {
  // The rest of the actual amounts is summed on its own rather than taken as
  // total - fixed - variable, which can leave a residue that shows as -0.00.
  SQLite::Statement q(
      db,
      "SELECT (SELECT SUM(monto_presupuestado) FROM cif_presupuesto WHERE periodo_id = ?1)"
      " AS presupuestado, SUM(r.monto_real) AS real,"
      " SUM(CASE WHEN c.tipo = 'fijo' THEN r.monto_real END) AS fijo,"
      " SUM(CASE WHEN c.tipo = 'variable' THEN r.monto_real END) AS variable,"
      " SUM(CASE WHEN c.tipo IN ('fijo', 'variable') THEN NULL ELSE r.monto_real END) AS otros"
      " FROM cif_reales r LEFT JOIN cif_catalogo c ON c.id = r.cif_id WHERE r.periodo_id = ?1");
  q.bind(1, static_cast<int64_t>(periodo_id));
  SumasCif s;
  if (q.executeStep()) {
    s.presupuestado = col_double(q, "presupuestado");
    s.real = col_double(q, "real");
    s.fijo = col_double(q, "fijo");
    s.variable = col_double(q, "variable");
    s.otros = col_double(q, "otros");
  }
  return s;
}

Veredicto veredicto_variacion(double presupuestado, double real) {
  const double diferencia = al_centimo(real) - al_centimo(presupuestado);
  if (diferencia < 0) return {"SOBREAPLICADO", RolColor::GREEN, -diferencia};
  if (diferencia > 0) return {"SUBAPLICADO", RolColor::RED, diferencia};
  return {"EXACTO", RolColor::GREEN, 0.0};
}

std::optional<InformeVariacion> calc_var(const std::string& periodo) {
  SQLite::Database db = get_connection();
  const auto per = get_periodo_id(db, periodo, false);
  if (!per) return std::nullopt;

  InformeVariacion inf;
  inf.sumas = sumas_periodo(db, *per);
  inf.veredicto = veredicto_variacion(inf.sumas.presupuestado, inf.sumas.real);
  LineaInforme variacion = linea("", inf.veredicto.monto);
  variacion.etiqueta = "VARIACION (" + inf.veredicto.texto + ")";
  variacion.negrita = true;
  variacion.color = inf.veredicto.color;
  LineaInforme regla;
  regla.regla = true;
  regla.color = RolColor::BLUE;
  inf.lineas = {linea("CIF Presupuestados", inf.sumas.presupuestado),
                linea("CIF Reales", inf.sumas.real),
                variacion,
                regla,
                linea("CIF Fijos Reales", inf.sumas.fijo),
                linea("CIF Variables Reales", inf.sumas.variable),
                linea("Otros/Semivariables", inf.sumas.otros)};
  return inf;
}

}  // namespace tavik
