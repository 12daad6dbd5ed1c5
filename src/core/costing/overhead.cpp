#include "costing/overhead.h"

#include "costing/etiquetas.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "costing/job_cost.h"
#include "costing/production.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

const FuenteEtiqueta kFuenteCif{"cif_catalogo", "id", "descripcion", true};

// The concept a budget or actual form names. Its key is the concept id, so a
// first piece that is not a whole number names no concept ("1.0 - Energia"
// would otherwise match id 1 through the column's integer affinity).
long long concepto_de(Base& db, const std::string& texto) {
  if (sin_seleccion(texto)) throw EntradaInvalida(kMsgSeleccioneConcepto);
  if (!parse_entero(trim(texto.substr(0, texto.find(kSeparadorEtiqueta))))) {
    throw EntradaInvalida("Concepto no encontrado: " + trim(texto) + ".");
  }
  return *resolver_o_rechazar(db, kFuenteCif, texto, Campo{"Concepto"});
}

// The department an actual amount is charged to. "General" is what the form
// offers when there is no department: it charges none, unless a department
// is called so.
std::optional<long long> departamento_de(Base& db, const std::string& nombre) {
  if (trim(nombre) == kDeptoGeneral) {
    Sentencia q(db, "SELECT id FROM departamentos WHERE nombre = ?");
    q.bind(1, kDeptoGeneral);
    if (!q.executeStep()) return std::nullopt;
  }
  return departamento_por_nombre(db, nombre);
}

LineaReporte linea(const char* etiqueta, double valor) { return linea_bs(etiqueta, valor); }

}  // namespace

// ---- concepts -------------------------------------------------------------------

std::string cif_label(long long id, const std::string& descripcion) {
  return etiqueta(std::to_string(id), descripcion);
}

std::vector<std::string> get_cif_list() {
  Conexion db = get_connection();
  Sentencia q(db, "SELECT id, descripcion FROM cif_catalogo WHERE activo = 1 ORDER BY id");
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

std::vector<FilaCif> load_cats(const VistaLista& vista) {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT id, descripcion, tipo, unidad_medida, costo_por_unidad"
              " FROM cif_catalogo WHERE activo = 1 AND " +
                  condicion_filtro({"descripcion", "cuenta_contable"}) +
                  " ORDER BY descripcion, id LIMIT :limite");
  enlazar_vista(q, vista);
  std::vector<FilaCif> out;
  while (q.executeStep()) {
    const long long id = col_int(q, "id");
    out.push_back({id,
                   {std::to_string(id), col_text(q, "descripcion"), etiqueta(col_text(q, "tipo")),
                    col_text(q, "unidad_medida"), fmt_num(col_double(q, "costo_por_unidad"), 4)}});
  }
  return out;
}

std::optional<ConceptoForm> sel_cat(long long id) {
  Conexion db = get_connection();
  Sentencia q(db,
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

long long save_cat(Base& db, const ConceptoForm& f) {
  const std::string descripcion = trim(f.descripcion);
  if (descripcion.empty()) throw EntradaInvalida(kMsgDescripcionObligatoria);
  Sentencia w(db, f.editando ? "UPDATE cif_catalogo SET descripcion = ?1, tipo = ?2,"
                               " unidad_medida = ?3, costo_por_unidad = ?4,"
                               " cuenta_contable = ?5 WHERE id = ?6"
                             : "INSERT INTO cif_catalogo (descripcion, tipo, unidad_medida,"
                               " costo_por_unidad, cuenta_contable)"
                               " VALUES (?1, ?2, ?3, ?4, ?5)");
  w.bind(1, descripcion);
  w.bind(2, f.tipo);
  w.bind(3, trim(f.unidad_medida));
  w.bind(4, leer_decimal(f.costo_por_unidad, Campo{"Costo x Unidad"}, 0.0));
  w.bind(5, trim(f.cuenta_contable));
  if (f.editando) w.bind(6, static_cast<int64_t>(*f.editando));
  exigir_fila(w.exec());
  return f.editando ? *f.editando : db.getLastInsertRowid();
}

long long save_cat(const ConceptoForm& f) {
  return en_escritura([&](Base& db) { return save_cat(db, f); });
}

void eliminar_concepto(Base& db, long long id) {
  rechazar_si_hay(db, "SELECT 1 FROM cif_presupuesto WHERE cif_id = ? LIMIT 1", id,
                  kMsgConceptoConPresupuesto);
  rechazar_si_hay(db, "SELECT 1 FROM cif_reales WHERE cif_id = ? LIMIT 1", id, kMsgConceptoConReales);
  borrar_registro(db, "DELETE FROM cif_catalogo WHERE id = ?", id);
}

void eliminar_concepto(long long id) {
  en_escritura([&](Base& db) { eliminar_concepto(db, id); });
}

namespace {

// Deletes a row of a period's table once its period is found open.
void eliminar_de_periodo(Base& db, const char* consulta, const char* borrado, long long id) {
  Sentencia q(db, consulta);
  bind_id(q, 1, id);
  if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
  exigir_periodo_abierto(db, q.getColumn(0).getInt64());
  borrar_registro(db, borrado, id);
}

}  // namespace

void eliminar_presupuesto(Base& db, long long id) {
  eliminar_de_periodo(db, "SELECT periodo_id FROM cif_presupuesto WHERE id = ?",
                      "DELETE FROM cif_presupuesto WHERE id = ?", id);
}

void eliminar_presupuesto(long long id) {
  en_escritura([&](Base& db) { eliminar_presupuesto(db, id); });
}

void eliminar_real(Base& db, long long id) {
  eliminar_de_periodo(db, "SELECT periodo_id FROM cif_reales WHERE id = ?",
                      "DELETE FROM cif_reales WHERE id = ?", id);
}

void eliminar_real(long long id) {
  en_escritura([&](Base& db) { eliminar_real(db, id); });
}

// ---- budget -----------------------------------------------------------------------------

namespace {

// A budget line as read and checked from its form; no period yet when the
// form names a missing one.
struct LineaPresupuesto {
  std::optional<long long> periodo_id;
  long long cif_id = 0;
  double monto = 0, cantidad = 0;
};

LineaPresupuesto leer_presupuesto(Base& db, const PresupuestoForm& f) {
  LineaPresupuesto l;
  l.periodo_id = get_periodo_id(db, f.periodo, false);
  if (l.periodo_id) exigir_periodo_abierto(db, *l.periodo_id);
  l.cif_id = concepto_de(db, f.concepto);
  l.monto = leer_decimal(f.monto, Campo{"Monto Presup. Bs"}, 0.0);
  l.cantidad = leer_decimal(f.cantidad_base, Campo{"Cant. Base Presup.", true}, 0.0);
  return l;
}

}  // namespace

namespace {

// Writes a line read and checked by leer_presupuesto, creating its period
// when the form names a missing one.
RegistroCif escribir_presupuesto(Base& db, const PresupuestoForm& f, LineaPresupuesto l) {
  RegistroCif r;
  if (!l.periodo_id) {
    l.periodo_id = get_periodo_id(db, f.periodo, true);
    r.periodo_creado = true;
  }
  Sentencia ins(db,
                "INSERT INTO cif_presupuesto (periodo_id, cif_id, monto_presupuestado,"
                " base_actividad, cantidad_base_presup) VALUES (?, ?, ?, ?, ?)");
  bind_id(ins, 1, *l.periodo_id);
  bind_id(ins, 2, l.cif_id);
  ins.bind(3, l.monto);
  ins.bind(4, f.base_actividad);
  ins.bind(5, l.cantidad);
  ins.exec();
  r.id = db.getLastInsertRowid();
  r.periodo_id = *l.periodo_id;
  return r;
}

}  // namespace

RegistroCif save_pres(Base& db, const PresupuestoForm& f) {
  // Everything is read and checked first, so a refusal leaves no period behind.
  return escribir_presupuesto(db, f, leer_presupuesto(db, f));
}

RegistroCif save_pres(const PresupuestoForm& f) {
  // A period created for the line is committed in a transaction of its own
  // before the line is written, as an order's save does, so it stays should
  // the store refuse the line (a refused statement may end the whole
  // transaction), while every refusal of the form still comes before
  // anything is written; the line's own transaction then checks the form
  // again. A line of a period that exists (the usual one) is written in the
  // transaction that checked it.
  Conexion db = get_connection();
  {
    Transaccion tx(db, true);
    const LineaPresupuesto l = leer_presupuesto(db, f);
    if (l.periodo_id) {
      RegistroCif r = escribir_presupuesto(db, f, l);
      tx.commit();
      return r;
    }
    get_periodo_id(db, f.periodo, true);
    tx.commit();
  }
  Transaccion tx(db, true);
  RegistroCif r = save_pres(db, f);
  tx.commit();
  r.periodo_creado = true;
  return r;
}

std::optional<double> TasaPredeterminada::tasa() const {
  if (!(base_mayor > 0)) return std::nullopt;
  const double t = total_presupuestado / base_mayor;
  if (!std::isfinite(t)) return std::nullopt;
  return t;
}

namespace {

// The rate's figures over the budget lines the statement reads.
constexpr const char* kTasaSelect =
    "SELECT COUNT(*) AS lineas, SUM(monto_presupuestado) AS total,"
    " MAX(cantidad_base_presup) AS base, MAX(base_actividad) AS base_actividad FROM cif_presupuesto";

TasaPredeterminada leer_tasa(Sentencia& q) {
  TasaPredeterminada t;
  if (q.executeStep()) {
    t.lineas = static_cast<int>(col_int(q, "lineas"));
    t.total_presupuestado = col_double(q, "total");
    t.base_mayor = std::max(0.0, col_double(q, "base"));
    t.base_actividad = col_text(q, "base_actividad");
  }
  return t;
}

}  // namespace

TasaPredeterminada tasa_periodo(Base& db, long long periodo_id) {
  Sentencia q(db, std::string(kTasaSelect) + " WHERE periodo_id = ?");
  q.bind(1, static_cast<int64_t>(periodo_id));
  return leer_tasa(q);
}

std::string linea_tasa(const TasaPredeterminada& t) {
  const auto tasa = t.tasa();
  if (!tasa) return "";
  return "TASA PREDETERMINADA: " + fmt_bs(*tasa) + " por unidad de base";
}

PresupuestoVista load_pres(const VistaLista& vista) {
  Conexion db = get_connection();
  PresupuestoVista v;
  {
    Sentencia q(db, kTasaSelect);
    v.tasa = leer_tasa(q);
  }
  v.linea_tasa = linea_tasa(v.tasa);
  // Newest period first through the periods' (anio, mes) index, each
  // period's lines through idx_cif_presupuesto_periodo in order of entry.
  Sentencia q(db,
              "SELECT cp.id, p.anio, p.mes, c.descripcion, cp.monto_presupuestado,"
              " cp.base_actividad, cp.cantidad_base_presup FROM periodos p"
              " JOIN cif_presupuesto cp ON cp.periodo_id = p.id"
              " JOIN cif_catalogo c ON c.id = cp.cif_id WHERE " +
                  condicion_filtro({"c.descripcion", "printf('%04d-%02d', p.anio, p.mes)"}) +
                  " ORDER BY p.anio DESC, p.mes DESC, cp.id LIMIT :limite");
  enlazar_vista(q, vista);
  while (q.executeStep()) {
    v.filas.push_back({col_int(q, "id"),
                       {periodo_label(col_int(q, "anio"), col_int(q, "mes")), col_text(q, "descripcion"),
                        fmt_bs(col_double(q, "monto_presupuestado")), etiqueta(col_text(q, "base_actividad")),
                        fmt_num(col_double(q, "cantidad_base_presup"), 2)}});
  }
  return v;
}

// ---- actual overhead ------------------------------------------------------------------

RegistroCif save_real(Base& db, const RealForm& f) {
  const AnioMes am = leer_periodo(f.periodo);
  const auto per = get_periodo_id(db, f.periodo, false);
  if (!per) throw EntradaInvalida("Periodo no registrado: " + periodo_label(am.anio, am.mes) + ".");
  exigir_periodo_abierto(db, *per);
  const long long cif_id = concepto_de(db, f.concepto);
  const double monto = leer_decimal(f.monto, Campo{"Monto Real Bs"}, 0.0);
  // An emptied date is kept empty (no date known); any other goes through the
  // one date reader so the store holds YYYY-MM-DD.
  std::string fecha = trim(f.fecha);
  if (!fecha.empty()) fecha = fecha_de_entrada(fecha);
  const std::optional<long long> depto_id = departamento_de(db, f.departamento);

  Sentencia ins(db,
                "INSERT INTO cif_reales (periodo_id, cif_id, departamento_id, monto_real,"
                " fecha, descripcion) VALUES (?, ?, ?, ?, ?, ?)");
  bind_id(ins, 1, *per);
  bind_id(ins, 2, cif_id);
  if (depto_id) {
    bind_id(ins, 3, *depto_id);
  } else {
    ins.bind(3);
  }
  ins.bind(4, monto);
  ins.bind(5, fecha);
  ins.bind(6, trim(f.detalle));
  ins.exec();
  RegistroCif r;
  r.id = db.getLastInsertRowid();
  r.periodo_id = *per;
  return r;
}

RegistroCif save_real(const RealForm& f) {
  return en_escritura([&](Base& db) { return save_real(db, f); });
}

std::vector<FilaCif> load_reales(const VistaLista& vista) {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT r.id, p.anio, p.mes, c.descripcion, d.nombre AS depto, r.monto_real,"
              " r.fecha FROM cif_reales r"
              " JOIN periodos p ON p.id = r.periodo_id"
              " JOIN cif_catalogo c ON c.id = r.cif_id"
              " LEFT JOIN departamentos d ON d.id = r.departamento_id WHERE " +
                  condicion_filtro({"c.descripcion", "d.nombre", "printf('%04d-%02d', p.anio, p.mes)"}) +
                  " ORDER BY r.id DESC LIMIT :limite");
  enlazar_vista(q, vista);
  std::vector<FilaCif> out;
  while (q.executeStep()) {
    out.push_back({col_int(q, "id"),
                   {periodo_label(col_int(q, "anio"), col_int(q, "mes")),
                    col_text(q, "descripcion"), col_text(q, "depto"),
                    fmt_bs(col_double(q, "monto_real")), fmt_fecha(col_text(q, "fecha"))}});
  }
  return out;
}

// ---- variance -------------------------------------------------------------------------

SumasCif sumas_periodo(Base& db, long long periodo_id) {
  // The rest of the actual amounts is summed on its own rather than taken as
  // total - fixed - variable, which can leave a residue that shows as -0.00.
  Sentencia q(db,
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

Veredicto veredicto_variacion(double aplicado, double real) {
  const double diferencia = redondear_centimos(real) - redondear_centimos(aplicado);
  if (diferencia < 0) return {"SOBREAPLICADO", Tinta::GREEN, -diferencia};
  if (diferencia > 0) return {"SUBAPLICADO", Tinta::RED, diferencia};
  return {"EXACTO", Tinta::GREEN, 0.0};
}

std::optional<InformeVariacion> calc_var(const std::string& periodo) {
  Conexion db = get_connection();
  const auto per = get_periodo_id(db, periodo, false);
  if (!per) return std::nullopt;

  InformeVariacion inf;
  {
    const AnioMes m = leer_periodo(periodo);
    inf.periodo = periodo_label(m.anio, m.mes);
  }
  inf.sumas = sumas_periodo(db, *per);
  const CifAplicadoPeriodo aplicado = cif_aplicado_periodo(db, *per);
  inf.aplicado = aplicado.aplicado;
  inf.ordenes_sin_horas_maquina = aplicado.sin_horas_maquina;
  inf.veredicto = veredicto_variacion(inf.aplicado, inf.sumas.real);
  LineaReporte variacion = linea("", inf.veredicto.monto);
  variacion.etiqueta = "VARIACION (" + inf.veredicto.texto + ")";
  variacion.negrita = true;
  variacion.color = inf.veredicto.color;
  // How far spending strayed from the budget, kept apart from the verdict,
  // which is about what production was charged.
  const LineaReporte presupuesto =
      linea("Diferencia Real vs Presupuesto",
            redondear_centimos(inf.sumas.real) - redondear_centimos(inf.sumas.presupuestado));
  const LineaReporte regla = tavik::regla(2, Tinta::BLUE, 0);
  inf.lineas = {linea("CIF Presupuestados", inf.sumas.presupuestado),
                linea("CIF Aplicados", inf.aplicado),
                linea("CIF Reales", inf.sumas.real),
                variacion,
                presupuesto,
                regla,
                linea("CIF Fijos Reales", inf.sumas.fijo),
                linea("CIF Variables Reales", inf.sumas.variable),
                linea("Otros/Semivariables", inf.sumas.otros)};
  if (inf.ordenes_sin_horas_maquina > 0) {
    inf.lineas.push_back(
        linea_num("Ordenes sin horas maquina", static_cast<double>(inf.ordenes_sin_horas_maquina), 0, false, Tinta::RED));
  }
  return inf;
}

Reporte reporte_variacion(const InformeVariacion& inf) {
  Reporte r;
  r.titulo = "Variaciones CIF: Aplicados vs Reales";
  r.periodo = inf.periodo;
  r.archivo = "Variaciones_CIF_" + inf.periodo;
  r.ancho_etiqueta = 300;
  r.lineas = inf.lineas;
  // The figures of this report are drawn a size up from the other reports.
  for (LineaReporte& l : r.lineas) {
    if (l.tipo == TipoLinea::linea) l.px = 13;
  }
  return r;
}

}  // namespace tavik
