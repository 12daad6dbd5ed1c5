#include "costing/reajuste.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "costing/reports.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// A number as a form field shows it: empty for 0.
std::string campo(double v) { return v == 0 ? std::string() : plain_text(v); }

}  // namespace

std::string msg_falta_inpc(const std::string& periodo) {
  return "Falta INPC para " + periodo + ". Registrelo en la pestana Indices.";
}

// ---- INPC --------------------------------------------------------------------------

std::string msg_anio_inpc() {
  return "Anio debe estar entre " + std::to_string(kAnioMinimo) + " y " + std::to_string(kAnioMaximo) + ".";
}

long long save_inpc(SQLite::Database& db, const InpcForm& f) {
  if (trim(f.anio).empty() || trim(f.mes).empty() || trim(f.valor).empty()) {
    throw EntradaInvalida(kMsgInpcRequerido);
  }
  // The month of an index is the month a period names: the restatement looks
  // it up by the period's year and month, so no other month could be used.
  const long long anio = leer_entero(f.anio, Campo{"Anio"}, std::nullopt, Signo::cualquiera);
  if (anio < kAnioMinimo || anio > kAnioMaximo) throw EntradaInvalida(msg_anio_inpc());
  const long long mes = leer_entero(f.mes, Campo{"Mes"}, std::nullopt, Signo::cualquiera);
  if (mes < 1 || mes > 12) throw EntradaInvalida(kMsgMesInpc);
  const double valor = leer_decimal(f.valor, Campo{"Valor INPC"}, std::nullopt, Signo::positivo);
  std::string fuente = trim(f.fuente);
  if (fuente.empty()) fuente = kFuenteInpcDefault;

  SQLite::Statement w(db,
                      "INSERT INTO inpc_indices (anio, mes, valor, fuente, fecha_registro)"
                      " VALUES (?, ?, ?, ?, ?)");
  w.bind(1, static_cast<int64_t>(anio));
  w.bind(2, static_cast<int64_t>(mes));
  w.bind(3, valor);
  w.bind(4, fuente);
  w.bind(5, fecha_hoy());
  w.exec();
  return db.getLastInsertRowid();
}

long long save_inpc(const InpcForm& form) {
  Escritura w;
  const long long r = save_inpc(w.db(), form);
  w.commit();
  return r;
}

std::vector<std::vector<std::string>> load_inpc() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT anio, mes, valor, fuente, fecha_registro FROM inpc_indices"
                      " ORDER BY anio DESC, mes DESC, id");
  std::vector<std::vector<std::string>> out;
  while (q.executeStep()) {
    out.push_back({std::to_string(col_int(q, "anio")), std::to_string(col_int(q, "mes")),
                   fmt_num(col_double(q, "valor"), 4), col_text(q, "fuente"),
                   col_text(q, "fecha_registro")});
  }
  return out;
}

std::optional<double> inpc_de(SQLite::Database& db, long long anio, long long mes) {
  SQLite::Statement q(db,
                      "SELECT valor FROM inpc_indices WHERE anio = ? AND mes = ? ORDER BY id LIMIT 1");
  q.bind(1, static_cast<int64_t>(anio));
  q.bind(2, static_cast<int64_t>(mes));
  if (!q.executeStep()) return std::nullopt;
  return col_double(q, "valor");
}

// ---- fixed assets ----------------------------------------------------------------------

std::vector<FilaActivo> load_afs() {
  SQLite::Database db = get_connection();
  // substr counts characters, so a description is never cut inside one.
  SQLite::Statement q(db,
                      "SELECT id, rubro, substr(descripcion, 1, ?) AS descripcion, costo_historico,"
                      " depreciacion_acum FROM activos_fijos ORDER BY rubro, id");
  q.bind(1, static_cast<int64_t>(kActivoDescripcionAncho));
  std::vector<FilaActivo> out;
  while (q.executeStep()) {
    const double costo = col_double(q, "costo_historico");
    const double dep = col_double(q, "depreciacion_acum");
    FilaActivo f;
    f.id = col_int(q, "id");
    f.celdas = {std::to_string(f.id), col_text(q, "rubro"), col_text(q, "descripcion"),
                fmt_num(costo), fmt_num(dep), fmt_num(costo - dep)};
    out.push_back(std::move(f));
  }
  return out;
}

std::optional<ActivoForm> sel_af(long long id) {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT rubro, descripcion, fecha_origen, vida_util_meses, costo_historico,"
                      " depreciacion_acum, inpc_origen FROM activos_fijos WHERE id = ?");
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  ActivoForm f;
  f.rubro = col_text(q, "rubro");
  f.descripcion = col_text(q, "descripcion");
  f.fecha_origen = col_text(q, "fecha_origen");
  const long long vida = col_int(q, "vida_util_meses");
  f.vida_util_meses = vida == 0 ? std::string() : std::to_string(vida);
  f.costo_historico = campo(col_double(q, "costo_historico"));
  f.depreciacion_acum = campo(col_double(q, "depreciacion_acum"));
  f.inpc_origen = campo(col_double(q, "inpc_origen"));
  return f;
}

long long save_af(SQLite::Database& db, std::optional<long long> id, const ActivoForm& f) {
  const std::string rubro = trim(f.rubro);
  const std::string descripcion = trim(f.descripcion);
  if (rubro.empty() || descripcion.empty()) throw EntradaInvalida(kMsgRubroRequerido);
  // The date serves the user only, so it may stay empty; a typed one is a
  // real calendar day, kept as the store keeps dates.
  const std::string fecha = trim(f.fecha_origen).empty() ? std::string() : fecha_de_entrada(f.fecha_origen);
  // A life of 0 months would show as an empty field and come back as 120.
  const long long vida =
      leer_entero(f.vida_util_meses, Campo{"Vida Util (meses)", true}, kVidaUtilDefault, Signo::positivo);
  const double costo = leer_decimal(f.costo_historico, Campo{"Costo Historico Bs"}, 0.0);
  const double dep = leer_decimal(f.depreciacion_acum, Campo{"Depreciacion Acum. Bs", true}, 0.0);
  // 0 (or empty) is an asset without an index of origin: the restatement uses 1.
  const double inpc = leer_decimal(f.inpc_origen, Campo{"INPC Fecha Origen"}, 0.0);

  SQLite::Statement w(db, id ? "UPDATE activos_fijos SET rubro = ?1, descripcion = ?2, fecha_origen = ?3,"
                               " vida_util_meses = ?4, costo_historico = ?5, depreciacion_acum = ?6,"
                               " inpc_origen = ?7 WHERE id = ?8"
                             : "INSERT INTO activos_fijos (rubro, descripcion, fecha_origen,"
                               " vida_util_meses, costo_historico, depreciacion_acum, inpc_origen)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  w.bind(1, rubro);
  w.bind(2, descripcion);
  w.bind(3, fecha);
  w.bind(4, static_cast<int64_t>(vida));
  w.bind(5, costo);
  w.bind(6, dep);
  w.bind(7, inpc);
  if (id) bind_id(w, 8, *id);
  const int filas = w.exec();
  if (id) exigir_fila(filas);
  return id ? *id : db.getLastInsertRowid();
}

long long save_af(std::optional<long long> id, const ActivoForm& form) {
  Escritura w;
  const long long r = save_af(w.db(), id, form);
  w.commit();
  return r;
}

// ---- restatement ---------------------------------------------------------------------------

ReajusteEjercicio calc_reajuste_af(SQLite::Database& db, const std::string& periodo) {
  const AnioMes am = leer_periodo(periodo);
  ReajusteEjercicio r;
  r.periodo = periodo;
  const std::optional<double> cierre = inpc_de(db, am.anio, am.mes);
  // An index of 0 or below (stored before indices were checked) is no index:
  // it would give a factor of 0 or one of the wrong sign.
  if (!cierre || *cierre <= 0) {
    r.estado = ReajusteEjercicio::Estado::falta_inpc;
    r.mensaje = msg_falta_inpc(periodo);
    return r;
  }
  r.indice_cierre = *cierre;

  {
    SQLite::Statement q(db,
                        "SELECT rubro, descripcion, costo_historico, depreciacion_acum, inpc_origen"
                        " FROM activos_fijos ORDER BY rubro, id");
    while (q.executeStep()) {
      ReajusteActivo a;
      a.rubro = col_text(q, "rubro");
      a.descripcion = col_text(q, "descripcion");
      a.costo_historico = col_double(q, "costo_historico");
      a.depreciacion_acum = col_double(q, "depreciacion_acum");
      const double origen = col_double(q, "inpc_origen");
      a.inpc_origen = origen > 0 ? origen : 1;
      // Every figure is checked before anything is deleted, so a factor that
      // overflows refuses the run and leaves the earlier rows.
      a.factor = finito(r.indice_cierre / a.inpc_origen);
      a.valor_historico = finito(a.costo_historico - a.depreciacion_acum);
      a.valor_actualizado = finito(a.valor_historico * a.factor);
      a.reajuste_neto = finito(a.valor_actualizado - a.valor_historico);
      r.total += a.reajuste_neto;
      r.activos.push_back(std::move(a));
    }
  }
  finito(r.total);
  if (r.activos.empty()) {
    r.estado = ReajusteEjercicio::Estado::sin_activos;
    r.mensaje = kMsgSinActivos;
    return r;
  }

  const std::optional<long long> periodo_id = get_periodo_id(db, periodo_label(am.anio, am.mes), false);
  if (!periodo_id) return r;  // computed and shown, nothing stored

  SQLite::Statement borrar(db, "DELETE FROM reajuste_ejercicio WHERE periodo_id = ?");
  bind_id(borrar, 1, *periodo_id);
  borrar.exec();
  SQLite::Statement w(db,
                      "INSERT INTO reajuste_ejercicio (periodo_id, tipo, descripcion, valor_historico,"
                      " factor, valor_actualizado, reajuste_neto) VALUES (?, 'activo_fijo', ?, ?, ?, ?, ?)");
  for (const ReajusteActivo& a : r.activos) {
    w.reset();
    bind_id(w, 1, *periodo_id);
    w.bind(2, etiqueta(a.rubro, a.descripcion));
    w.bind(3, a.valor_historico);
    w.bind(4, a.factor);
    w.bind(5, a.valor_actualizado);
    w.bind(6, a.reajuste_neto);
    w.exec();
  }
  r.almacenado = true;
  return r;
}

ReajusteEjercicio calc_reajuste_af(const std::string& periodo) {
  Escritura w;
  ReajusteEjercicio r = calc_reajuste_af(w.db(), periodo);
  w.commit();
  return r;
}

// ---- fiscal equity --------------------------------------------------------------------------

std::string msg_tipo_patrimonio(const std::string& tipo) {
  std::string m = "Tipo no valido: " + tipo + ". Use ";
  const std::size_t n = std::size(kTiposPatrimonio);
  for (std::size_t i = 0; i < n; ++i) {
    m += kTiposPatrimonio[i];
    m += i + 2 < n ? ", " : (i + 1 < n ? " o " : ".");
  }
  return m;
}

long long save_pf(SQLite::Database& db, const PatrimonioForm& f) {
  const std::optional<long long> periodo_id = get_periodo_id(db, f.periodo, false);
  if (!periodo_id) throw EntradaInvalida(kMsgPeriodoNoEncontrado);
  const std::string concepto = trim(f.concepto);
  if (concepto.empty()) throw EntradaInvalida(kMsgConceptoRequerido);
  const std::string tipo = trim(f.tipo);
  if (std::find(std::begin(kTiposPatrimonio), std::end(kTiposPatrimonio), tipo) == std::end(kTiposPatrimonio)) {
    throw EntradaInvalida(msg_tipo_patrimonio(tipo));
  }
  const double historico =
      leer_decimal(f.monto_historico, Campo{"Monto Historico Bs"}, 0.0, Signo::cualquiera);
  const double actualizado =
      leer_decimal(f.monto_actualizado, Campo{"Monto Actualizado Bs"}, 0.0, Signo::cualquiera);

  SQLite::Statement w(db,
                      "INSERT INTO patrimonio_fiscal (periodo_id, concepto, monto_historico,"
                      " monto_actualizado, tipo, fecha) VALUES (?, ?, ?, ?, ?, ?)");
  bind_id(w, 1, *periodo_id);
  w.bind(2, concepto);
  w.bind(3, historico);
  w.bind(4, actualizado);
  w.bind(5, tipo);
  w.bind(6, fecha_hoy());
  w.exec();
  return db.getLastInsertRowid();
}

long long save_pf(const PatrimonioForm& form) {
  return en_escritura([&](SQLite::Database& db) { return save_pf(db, form); });
}

std::vector<std::vector<std::string>> load_pf() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT substr(concepto, 1, ?) AS concepto, tipo, monto_historico, monto_actualizado"
                      " FROM patrimonio_fiscal ORDER BY id DESC LIMIT ?");
  q.bind(1, static_cast<int64_t>(kConceptoAncho));
  q.bind(2, kPatrimonioListado);
  std::vector<std::vector<std::string>> out;
  while (q.executeStep()) {
    const double h = col_double(q, "monto_historico");
    const double a = col_double(q, "monto_actualizado");
    out.push_back({col_text(q, "concepto"), col_text(q, "tipo"), fmt_num(h), fmt_num(a), fmt_num(a - h)});
  }
  return out;
}

}  // namespace tavik
