/*
 * Keeps monthly price indices (INPC) and fixed assets, restates those assets for inflation at a
 * period's close, and keeps the period's fiscal equity items. Indices and assets go in through
 * their forms; calc_reajuste_af reads both tables, works out each asset in memory and only then
 * replaces the period's rows in reajuste_ejercicio. lineas_reajuste turns that result into report
 * lines. Equity items have their own table, which load_pf reads and totals for reporte_patrimonio.
 * Writes come in pairs: the form taking a Base works in the caller's transaction, and the thin
 * form opens its own. Stored restatements and equity changes go through an open-period check
 * first.
 */
#include "costing/reajuste.h"

#include "costing/etiquetas.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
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
  // The limits come from the same constants leer_inpc tests, so the text follows them if they
  // change.
  return "Anio debe estar entre " + std::to_string(kAnioMinimo) + " y " + std::to_string(kAnioMaximo) + ".";
}

namespace {

// An index form after validation: year and month in range, value above 0, source filled in.
struct InpcLeido {
  long long anio = 0;
  long long mes = 0;
  double valor = 0;
  std::string fuente;
};

// Checks the whole form before the register is touched. Both reemplazo_inpc and save_inpc read
// through here, so the question shown and the value stored come from the same parsing.
InpcLeido leer_inpc(const InpcForm& f) {
  // The three required fields share one message, tested before any is parsed; the readers below
  // therefore have no default to give for an empty field.
  if (trim(f.anio).empty() || trim(f.mes).empty() || trim(f.valor).empty()) {
    throw EntradaInvalida(kMsgInpcRequerido);
  }
  InpcLeido r;
  // The month of an index is the month a period names: the restatement looks
  // it up by the period's year and month, so no other month could be used.
  r.anio = leer_entero(f.anio, Campo{"Anio"}, std::nullopt, Signo::cualquiera);
  // The sign is left open in the read above so that a year such as -5 gets this message with the
  // allowed range, not a general one about negatives. The month is handled the same way.
  if (r.anio < kAnioMinimo || r.anio > kAnioMaximo) throw EntradaInvalida(msg_anio_inpc());
  r.mes = leer_entero(f.mes, Campo{"Mes"}, std::nullopt, Signo::cualquiera);
  if (r.mes < 1 || r.mes > 12) throw EntradaInvalida(kMsgMesInpc);
  // Must be above 0: the restatement divides by indices.
  r.valor = leer_decimal(f.valor, Campo{"Valor INPC"}, std::nullopt, Signo::positivo);
  r.fuente = trim(f.fuente);
  if (r.fuente.empty()) r.fuente = kFuenteInpcDefault;
  return r;
}

// The row already filed for a month: the id is what an update needs, the value is what the
// question quotes.
struct InpcRegistrado {
  long long id = 0;
  double valor = 0;
};

// If a month has several rows, the one with the lowest id counts. Saving, asking and calculating
// depend on that same choice, so a replacement changes the very row the calculation reads;
// indices_por_mes has to keep to it too.
std::optional<InpcRegistrado> inpc_registrado(Base& db, long long anio, long long mes) {
  Sentencia q(db, "SELECT id, valor FROM inpc_indices WHERE anio = ? AND mes = ? ORDER BY id LIMIT 1");
  q.bind(1, static_cast<int64_t>(anio));
  q.bind(2, static_cast<int64_t>(mes));
  if (!q.executeStep()) return std::nullopt;
  return InpcRegistrado{col_int(q, "id"), col_double(q, "valor")};
}

}  // namespace

std::string msg_inpc_existente(long long anio, long long mes, double valor) {
  return "Ya existe el INPC de " + periodo_label(anio, mes) + " (" + fmt_num(valor, 4) + ").";
}

// Extends the refusal text, so the user sees the month, the stored value and the new one in a
// single question.
std::string pregunta_reemplazo_inpc(long long anio, long long mes, double actual, double nuevo) {
  return msg_inpc_existente(anio, mes, actual) + " Reemplazarlo por " + fmt_num(nuevo, 4) + "?";
}

// Run before saving: no value means the month is free and nothing need be asked. It only reads,
// and throws the same refusals as save_inpc for a bad form.
std::optional<std::string> reemplazo_inpc(const InpcForm& form) {
  const InpcLeido n = leer_inpc(form);
  Conexion db = get_connection();
  const std::optional<InpcRegistrado> actual = inpc_registrado(db, n.anio, n.mes);
  if (!actual) return std::nullopt;
  return pregunta_reemplazo_inpc(n.anio, n.mes, actual->valor, n.valor);
}

// Inserts the month's index or replaces it, and gives the row's id. It looks the month up again
// rather than rely on an earlier reemplazo_inpc, so a month filed between the question and the
// save is still refused when reemplazar is false.
long long save_inpc(Base& db, const InpcForm& f, bool reemplazar) {
  const InpcLeido n = leer_inpc(f);
  if (const std::optional<InpcRegistrado> actual = inpc_registrado(db, n.anio, n.mes)) {
    if (!reemplazar) throw EntradaInvalida(msg_inpc_existente(n.anio, n.mes, actual->valor));
    // The row keeps its id, year and month; source and registration date are renewed with the
    // value, so they describe the figure now stored.
    Sentencia w(db, "UPDATE inpc_indices SET valor = ?, fuente = ?, fecha_registro = ? WHERE id = ?");
    w.bind(1, n.valor);
    w.bind(2, n.fuente);
    w.bind(3, fecha_hoy());
    bind_id(w, 4, actual->id);
    w.exec();
    return actual->id;
  }
  Sentencia w(db,
              "INSERT INTO inpc_indices (anio, mes, valor, fuente, fecha_registro)"
              " VALUES (?, ?, ?, ?, ?)");
  w.bind(1, static_cast<int64_t>(n.anio));
  w.bind(2, static_cast<int64_t>(n.mes));
  w.bind(3, n.valor);
  w.bind(4, n.fuente);
  w.bind(5, fecha_hoy());
  w.exec();
  return db.getLastInsertRowid();
}

long long save_inpc(const InpcForm& form, bool reemplazar) {
  return en_escritura([&](Base& db) { return save_inpc(db, form, reemplazar); });
}

void borrar_inpc(Base& db, long long id) {
  Sentencia w(db, "DELETE FROM inpc_indices WHERE id = ?");
  bind_id(w, 1, id);
  // The count of deleted rows is what tells a real deletion from an id that no longer exists.
  exigir_fila(w.exec());
}

void borrar_inpc(long long id) {
  en_escritura([&](Base& db) { borrar_inpc(db, id); });
}

// Newest month first. Where a month has several rows they are all listed, and the first of them is
// the one calculations use.
std::vector<FilaInpc> load_inpc() {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT id, anio, mes, valor, fuente, fecha_registro FROM inpc_indices"
              " ORDER BY anio DESC, mes DESC, id");
  std::vector<FilaInpc> out;
  while (q.executeStep()) {
    FilaInpc f;
    f.id = col_int(q, "id");
    const long long anio = col_int(q, "anio");
    const long long mes = col_int(q, "mes");
    f.periodo = periodo_label(anio, mes);
    // The bare number stays beside the formatted cells because pregunta_borrar_inpc formats it
    // again for its question.
    f.valor = col_double(q, "valor");
    f.celdas = {std::to_string(anio), std::to_string(mes), fmt_num(f.valor, 4), col_text(q, "fuente"),
                col_text(q, "fecha_registro")};
    out.push_back(std::move(f));
  }
  return out;
}

std::string pregunta_borrar_inpc(const FilaInpc& fila) {
  return "Eliminar el INPC de " + fila.periodo + " (" + fmt_num(fila.valor, 4) + ")?";
}

// No value means no row for the month. A stored 0 or negative index is returned as it is, so a
// caller that divides by it must test the sign, as calc_reajuste_af does.
std::optional<double> inpc_de(Base& db, long long anio, long long mes) {
  const std::optional<InpcRegistrado> r = inpc_registrado(db, anio, mes);
  if (!r) return std::nullopt;
  return r->valor;
}

// ---- fixed assets ----------------------------------------------------------------------

std::vector<FilaActivo> load_afs(const VistaLista& vista) {
  Conexion db = get_connection();
  // substr counts characters, so a description is never cut inside one.
  Sentencia q(db,
              "SELECT id, rubro, substr(descripcion, 1, :ancho) AS descripcion, costo_historico,"
              " depreciacion_acum FROM activos_fijos WHERE " +
                  condicion_filtro({"rubro", "descripcion"}) + " ORDER BY rubro, id LIMIT :limite");
  // The cut only affects what is shown: in a WHERE clause SQLite takes descripcion as the table's
  // column before the alias of the same name, so the filter also finds text beyond the cut.
  q.bind(":ancho", static_cast<int64_t>(kActivoDescripcionAncho));
  enlazar_vista(q, vista);
  std::vector<FilaActivo> out;
  while (q.executeStep()) {
    const double costo = col_double(q, "costo_historico");
    const double dep = col_double(q, "depreciacion_acum");
    FilaActivo f;
    f.id = col_int(q, "id");
    // The last cell is the net value, subtracted before formatting so that rounding of the shown
    // figures does not enter it: cost 1000 and depreciation 250 give 750.
    f.celdas = {std::to_string(f.id), col_text(q, "rubro"), col_text(q, "descripcion"),
                fmt_num(costo), fmt_num(dep), fmt_num(costo - dep)};
    out.push_back(std::move(f));
  }
  return out;
}

// Gives the asset back in the shape save_af takes. Zero amounts become empty fields, which save_af
// reads as 0 again, so opening and saving an asset leaves them unchanged.
std::optional<ActivoForm> sel_af(long long id) {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT rubro, descripcion, fecha_origen, vida_util_meses, costo_historico,"
              " depreciacion_acum, inpc_origen FROM activos_fijos WHERE id = ?");
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  ActivoForm f;
  f.rubro = col_text(q, "rubro");
  f.descripcion = col_text(q, "descripcion");
  f.fecha_origen = col_text(q, "fecha_origen");
  const long long vida = col_int(q, "vida_util_meses");
  // A stored life of 0 shows as empty, and saving the form then stores the default life instead.
  f.vida_util_meses = vida == 0 ? std::string() : std::to_string(vida);
  f.costo_historico = campo(col_double(q, "costo_historico"));
  f.depreciacion_acum = campo(col_double(q, "depreciacion_acum"));
  f.inpc_origen = campo(col_double(q, "inpc_origen"));
  return f;
}

// Inserts (no id) or updates an asset and gives its id. The whole form is read before the
// statement is prepared, so a refused field leaves the register as it was.
long long save_af(Base& db, std::optional<long long> id, const ActivoForm& f) {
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
  // 0 (or empty): the restatement takes the index of the acquisition month.
  const double inpc = leer_decimal(f.inpc_origen, Campo{"INPC Fecha Origen"}, 0.0);

  // Numbered parameters keep ?1 to ?7 the same in both statements, so one set of binds serves
  // either. Only the update has ?8; binding it on the insert would be an error.
  Sentencia w(db, id ? "UPDATE activos_fijos SET rubro = ?1, descripcion = ?2, fecha_origen = ?3,"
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
  // Only an edit can miss its row, when the asset was deleted meanwhile; an insert that returns
  // has written one.
  if (id) exigir_fila(filas);
  return id ? *id : db.getLastInsertRowid();
}

long long save_af(std::optional<long long> id, const ActivoForm& form) {
  Escritura w;
  // If this throws, the commit below is not reached.
  const long long r = save_af(w.db(), id, form);
  w.commit();
  return r;
}

// ---- restatement ---------------------------------------------------------------------------

std::string msg_falta_inpc_origen(const std::string& rubro, const std::string& descripcion,
                                  const std::string& mes) {
  // The mes text is either the purchase month, as 2025-07, or the label for an asset without a
  // readable date.
  return "Falta INPC de origen para " + rubro + ": " + descripcion + " (" + mes + ").";
}

std::string msg_falta_inpc_anterior(const std::string& periodo) {
  return "Falta INPC del cierre anterior (" + periodo + "). Registrelo en la pestana Indices.";
}

std::string msg_sin_activos_al_cierre(const std::string& periodo) {
  return "Sin activos fijos adquiridos hasta " + periodo + ".";
}

namespace {

// Months as one ordered number: 2026-02 is 2026 * 12 + 1.
long long mes_ordinal(long long anio, long long mes) { return anio * 12 + (mes - 1); }

// Every index above 0 by month, read once: a register of thousands of assets
// looks up an origin month for each.
std::unordered_map<long long, double> indices_por_mes(Base& db) {
  // Keys are mes_ordinal values, so twelve less is the same month a year earlier.
  std::unordered_map<long long, double> out;
  // The oldest row of a month wins, as inpc_de reads it.
  Sentencia q(db, "SELECT anio, mes, valor FROM inpc_indices ORDER BY id DESC");
  while (q.executeStep()) {
    const double v = col_double(q, "valor");
    const long long k = mes_ordinal(col_int(q, "anio"), col_int(q, "mes"));
    // Rows come newest first, so an older row of the same month overwrites a newer one. If the
    // oldest holds 0 or less it must also remove what a newer row put there: with id 9 at 120 and
    // id 4 at 0, the month ends up without an index, just as inpc_de followed by a sign test would
    // find it.
    if (v > 0) out[k] = v;
    else out.erase(k);
  }
  return out;
}

// Whether the period's stored rows are, in order, the ones `activos` would
// write: the same descriptions and the very same figures.
bool igual_a_lo_guardado(Base& db, long long periodo_id, const std::vector<ReajusteActivo>& activos) {
  Sentencia q(db,
              "SELECT tipo, descripcion, valor_historico, factor, valor_actualizado, reajuste_neto"
              " FROM reajuste_ejercicio WHERE periodo_id = ? ORDER BY id");
  bind_id(q, 1, periodo_id);
  std::size_t i = 0;
  while (q.executeStep()) {
    // More rows are stored than were computed; without this test the next line would read past the
    // end of the vector.
    if (i == activos.size()) return false;
    const ReajusteActivo& a = activos[i++];
    // Figures are compared exactly, with no tolerance: the same inputs give the same doubles, and
    // even a tiny difference means the books changed. Rows of another tipo also count as a
    // difference.
    if (col_text(q, "tipo") != "activo_fijo" ||
        col_text(q, "descripcion") != etiqueta(a.rubro, a.descripcion) ||
        q.getColumn(2).getDouble() != a.valor_historico || q.getColumn(3).getDouble() != a.factor ||
        q.getColumn(4).getDouble() != a.valor_actualizado || q.getColumn(5).getDouble() != a.reajuste_neto) {
      return false;
    }
  }
  // Reaching the end of the stored rows is not enough: assets left over mean one was added since.
  return i == activos.size();
}

}  // namespace

// Works in three stages: find the closing index, compute every asset in memory, then store.
// Missing indices and an empty register come back as an estado with a message; an unreadable
// period, a closed one or an overflow throws. Nothing is deleted until the figures are complete.
ReajusteEjercicio calc_reajuste_af(Base& db, const std::string& periodo) {
  const AnioMes am = leer_periodo(periodo);
  // A closed period keeps the restatement it was reported with.
  if (const auto per = get_periodo_id(db, periodo_label(am.anio, am.mes), false)) {
    // Checked even though the figures could merely be shown. A period that is not registered
    // passes, since it has no stored rows to protect.
    exigir_periodo_abierto(db, *per);
  }
  ReajusteEjercicio r;
  r.periodo = periodo;
  // The previous close is the same month one year before: for 2026-03 it is 2025-03, which
  // mes_anterior below expresses as twelve months less.
  r.periodo_anterior = periodo_label(am.anio - 1, am.mes);
  const std::optional<double> cierre = inpc_de(db, am.anio, am.mes);
  // An index of 0 or below (stored before indices were checked) is no index:
  // it would give a factor of 0 or one of the wrong sign.
  if (!cierre || *cierre <= 0) {
    r.estado = ReajusteEjercicio::Estado::falta_inpc;
    r.mensaje = msg_falta_inpc(periodo);
    return r;
  }
  r.indice_cierre = *cierre;
  const long long mes_cierre = mes_ordinal(am.anio, am.mes);
  const long long mes_anterior = mes_cierre - 12;
  const std::unordered_map<long long, double> indices = indices_por_mes(db);
  // The map holds only indices above 0, so whatever this returns can be divided by.
  auto indice = [&](long long mes) -> std::optional<double> {
    const auto it = indices.find(mes);
    if (it == indices.end()) return std::nullopt;
    return it->second;
  };

  std::vector<std::string> faltas;
  // A flag rather than an entry in faltas, because one missing index may affect thousands of
  // assets and should be reported once.
  bool falta_anterior = false;
  bool hay_activos = false;
  {
    Sentencia q(db,
                "SELECT rubro, descripcion, fecha_origen, costo_historico, depreciacion_acum,"
                " inpc_origen FROM activos_fijos ORDER BY rubro, id");
    while (q.executeStep()) {
      // Set before later purchases are skipped, so an empty result can tell a register without
      // assets from one where all were bought after the close.
      hay_activos = true;
      ReajusteActivo a;
      a.rubro = col_text(q, "rubro");
      a.descripcion = col_text(q, "descripcion");
      // A date that does not read (typed freely by older versions) is no date.
      const std::optional<std::string> fecha = parse_fecha(trim(col_text(q, "fecha_origen")));
      std::optional<long long> mes_compra;
      if (fecha) {
        a.fecha_origen = *fecha;
        // parse_fecha gives YYYY-MM-DD, so the year is at 0 and the month at 5. The day is
        // ignored: 2025-07-14 becomes 2025 * 12 + 6 = 24306, and a purchase on any day of the
        // closing month counts as held at the close.
        mes_compra = mes_ordinal(std::stoll(fecha->substr(0, 4)), std::stoll(fecha->substr(5, 2)));
        // Left out before its index is looked for, so an asset bought after the close cannot block
        // the run for lack of one.
        if (*mes_compra > mes_cierre) {
          ++r.posteriores;
          continue;
        }
      }
      a.costo_historico = col_double(q, "costo_historico");
      a.depreciacion_acum = col_double(q, "depreciacion_acum");
      const double tecleado = col_double(q, "inpc_origen");
      std::optional<double> origen;
      // An index typed on the asset wins over the one of its purchase month. It is also the only
      // source for an asset without a date.
      if (tecleado > 0) origen = tecleado;
      else if (mes_compra) origen = indice(*mes_compra);
      // Goes on to the next asset instead of stopping, so the user gets the full list of missing
      // indices in one run.
      if (!origen) {
        faltas.push_back(msg_falta_inpc_origen(a.rubro, a.descripcion,
                                               fecha ? fecha->substr(0, 7) : kSinFechaAdquisicion));
        continue;
      }
      a.inpc_origen = *origen;
      a.valor_historico = finito(a.costo_historico - a.depreciacion_acum);
      double base = a.valor_historico;
      a.inpc_base = a.inpc_origen;
      // Assets held at the previous close are first brought up to it, so that only this year's
      // inflation is reported now. Those bought during the year, and those without a date, start
      // from their own index instead.
      if (mes_compra && *mes_compra <= mes_anterior) {
        const std::optional<double> anterior = indice(mes_anterior);
        if (!anterior) {
          falta_anterior = true;
          continue;
        }
        r.indice_anterior = *anterior;
        a.inpc_base = *anterior;
        // Example with a net value of 800 and indices 100 at origin, 150 at the previous close and
        // 180 now: the base is 800 * 1.5 = 1200, the factor 180 / 150 = 1.2, the updated value
        // 1440 and the adjustment 240. Bought within the year, the same asset would use 180 / 100
        // = 1.8 on 800, giving 1440 and an adjustment of 640.
        a.valor_cierre_anterior = finito(a.valor_historico * (*anterior / a.inpc_origen));
        base = *a.valor_cierre_anterior;
      }
      // Every figure is checked before anything is deleted, so a factor that
      // overflows refuses the run and leaves the earlier rows.
      a.factor = finito(r.indice_cierre / a.inpc_base);
      a.valor_actualizado = finito(base * a.factor);
      a.reajuste_neto = finito(a.valor_actualizado - base);
      r.total += a.reajuste_neto;
      // Moves the asset away, so the total above has to read its figure first.
      r.activos.push_back(std::move(a));
    }
  }
  // Called for the check alone: adjustments that are each finite can still overflow when added up.
  finito(r.total);
  if (falta_anterior) faltas.push_back(msg_falta_inpc_anterior(r.periodo_anterior));
  if (!faltas.empty()) {
    // Half a restatement stored would read as the whole one: nothing is written.
    r = ReajusteEjercicio{};
    // The reset drops the assets, total and indices gathered so far, so a caller cannot show
    // partial figures; only the period and the messages, one to a line, are put back.
    r.estado = ReajusteEjercicio::Estado::falta_inpc;
    r.periodo = periodo;
    for (const std::string& f : faltas) r.mensaje += (r.mensaje.empty() ? "" : "\n") + f;
    return r;
  }
  if (r.activos.empty()) {
    r.estado = ReajusteEjercicio::Estado::sin_activos;
    r.mensaje = hay_activos ? msg_sin_activos_al_cierre(periodo) : kMsgSinActivos;
    return r;
  }

  const std::optional<long long> periodo_id = get_periodo_id(db, periodo_label(am.anio, am.mes), false);
  // almacenado stays false here, which is how a caller knows the figures were not kept.
  if (!periodo_id) return r;  // computed and shown, nothing stored

  // Pressed again on the same books, the restatement comes out as it was
  // stored: its rows are left as they are rather than written anew.
  if (igual_a_lo_guardado(db, *periodo_id, r.activos)) {
    // True although nothing was written: the stored rows already match. They keep the user and
    // time of the run that wrote them.
    r.almacenado = true;
    return r;
  }
  // The period's rows are replaced as one set, so assets deleted since the last run leave no row
  // behind. Deletion and inserts share the caller's transaction, and a failure between them must
  // be rolled back there.
  Sentencia borrar(db, "DELETE FROM reajuste_ejercicio WHERE periodo_id = ?");
  bind_id(borrar, 1, *periodo_id);
  borrar.exec();
  Sentencia w(db,
              "INSERT INTO reajuste_ejercicio (periodo_id, tipo, descripcion, valor_historico,"
              " factor, valor_actualizado, reajuste_neto, registrado_por, registrado_en)"
              " VALUES (?, 'activo_fijo', ?, ?, ?, ?, ?, ?, ?)");
  // Taken once, so the rows of a run carry the same user and time.
  const std::string quien = db.usuario(), cuando = fecha_hora();
  for (const ReajusteActivo& a : r.activos) {
    // SQLite refuses new binds on a statement that has run until it is reset. Old values survive
    // the reset, but each parameter is bound again below.
    w.reset();
    bind_id(w, 1, *periodo_id);
    w.bind(2, etiqueta(a.rubro, a.descripcion));
    w.bind(3, a.valor_historico);
    w.bind(4, a.factor);
    w.bind(5, a.valor_actualizado);
    w.bind(6, a.reajuste_neto);
    w.bind(7, quien);
    w.bind(8, cuando);
    w.exec();
  }
  r.almacenado = true;
  return r;
}

// Commits whatever the estado; for a missing index or no assets there is simply nothing to commit.
ReajusteEjercicio calc_reajuste_af(const std::string& periodo) {
  Escritura w;
  ReajusteEjercicio r = calc_reajuste_af(w.db(), periodo);
  w.commit();
  return r;
}

// Lays out the figures only and does not look at estado or mensaje, so a result that was refused
// would print as headings and a total of 0.
std::vector<LineaReporte> lineas_reajuste(const ReajusteEjercicio& r) {
  std::vector<LineaReporte> out;
  // Ten lines an asset: a plant's twenty thousand assets would otherwise move
  // every line built so far each time the list grows.
  out.reserve(r.activos.size() * 10 + 6);
  auto linea = [&](std::string etiqueta, std::string valor, bool negrita = false, Tinta color = Tinta::NORMAL) {
    LineaReporte l;
    l.etiqueta = std::move(etiqueta);
    l.valor = std::move(valor);
    l.negrita = negrita;
    l.color = color;
    l.indent = 1;
    out.push_back(std::move(l));
  };
  auto titulo = [&](std::string texto, int px, Tinta color, int debajo) {
    LineaReporte l;
    l.tipo = TipoLinea::titulo;
    l.etiqueta = std::move(texto);
    l.negrita = true;
    l.color = color;
    l.px = px;
    l.debajo = debajo;
    out.push_back(std::move(l));
  };
  // Up to three headings open the report, and the last one present carries the space of 10 below
  // it. Each therefore checks whether another follows.
  titulo("Reajuste al " + r.periodo + " | INPC Cierre: " + fmt_num(r.indice_cierre, 4), 14, Tinta::NAVY,
         r.indice_anterior || r.posteriores > 0 ? 0 : 10);
  if (r.indice_anterior) {
    titulo("Cierre anterior " + r.periodo_anterior + " | INPC: " + fmt_num(*r.indice_anterior, 4), 12,
           Tinta::NAVY, r.posteriores > 0 ? 0 : 10);
  }
  if (r.posteriores > 0) {
    titulo("Activos adquiridos despues del cierre (no se reajustan): " + std::to_string(r.posteriores), 12,
           Tinta::ORANGE, 10);
  }
  auto regla_fina = [&] { out.push_back(regla(1, Tinta::GRAY, 4)); };
  const std::string cierre = fmt_num(r.indice_cierre);
  for (const ReajusteActivo& a : r.activos) {
    regla_fina();
    titulo(a.rubro + ": " + a.descripcion, 12, Tinta::BLUE, 0);
    if (a.fecha_origen.empty()) linea("Fecha Adquisicion", kSinFechaAdquisicion, false, Tinta::ORANGE);
    else linea("Fecha Adquisicion", fmt_fecha(a.fecha_origen));
    linea("Costo Historico", fmt_bs(a.costo_historico));
    linea("Dep. Acumulada", fmt_bs(a.depreciacion_acum));
    linea("Valor Neto Hist.", fmt_bs(a.valor_historico));
    // Three cases: the value at the previous close when there is one, a dash for an asset without
    // a date, and otherwise the note that it was bought within the year.
    linea("Ajustado al Cierre Anterior",
          a.valor_cierre_anterior ? fmt_bs(*a.valor_cierre_anterior)
                                  : (a.fecha_origen.empty() ? "-" : "adquirido en el ejercicio"));
    // The factor shown is the one calculated from the full indices, so dividing the rounded
    // indices in the label may differ in the last decimals.
    linea("Factor (INPC " + cierre + "/" + fmt_num(a.inpc_base) + ")", fmt_num(a.factor, 6));
    linea("Valor Neto Ajustado", fmt_bs(a.valor_actualizado));
    linea("REAJUSTE NETO", fmt_bs(a.reajuste_neto), true, a.reajuste_neto >= 0 ? Tinta::GREEN : Tinta::RED);
  }
  out.push_back(regla(3, Tinta::NAVY, 10));
  out.push_back(linea_bs("TOTAL REAJUSTE ACTIVOS FIJOS", r.total, true, Tinta::NAVY));
  return out;
}

// ---- fiscal equity --------------------------------------------------------------------------

std::string msg_tipo_patrimonio(const std::string& tipo) {
  std::string m = "Tipo no valido: " + tipo + ". Use ";
  const std::size_t n = std::size(kTiposPatrimonio);
  // Joins the types as a sentence: a comma while at least two more follow, " o " before the last
  // and a full stop after it, so three types read "a, b o c.".
  for (std::size_t i = 0; i < n; ++i) {
    m += kTiposPatrimonio[i];
    m += i + 2 < n ? ", " : (i + 1 < n ? " o " : ".");
  }
  return m;
}

// Adds one equity item and gives its id. The period must already exist and be open, and that is
// settled before the rest of the form is examined; unlike an asset, an item cannot be filed
// without one.
long long save_pf(Base& db, const PatrimonioForm& f) {
  const std::optional<long long> periodo_id = get_periodo_id(db, f.periodo, false);
  if (!periodo_id) throw EntradaInvalida(kMsgPeriodoNoEncontrado);
  exigir_periodo_abierto(db, *periodo_id);
  const std::string concepto = trim(f.concepto);
  if (concepto.empty()) throw EntradaInvalida(kMsgConceptoRequerido);
  const std::string tipo = trim(f.tipo);
  // The match is exact, capitals included, because load_pf picks the total an item belongs to by
  // comparing these same texts.
  if (std::find(std::begin(kTiposPatrimonio), std::end(kTiposPatrimonio), tipo) == std::end(kTiposPatrimonio)) {
    throw EntradaInvalida(msg_tipo_patrimonio(tipo));
  }
  // Any sign is accepted, and an empty amount is stored as 0.
  const double historico =
      leer_decimal(f.monto_historico, Campo{"Monto Historico Bs"}, 0.0, Signo::cualquiera);
  const double actualizado =
      leer_decimal(f.monto_actualizado, Campo{"Monto Actualizado Bs"}, 0.0, Signo::cualquiera);

  Sentencia w(db,
              "INSERT INTO patrimonio_fiscal (periodo_id, concepto, monto_historico,"
              " monto_actualizado, tipo, fecha, registrado_por, registrado_en) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  bind_id(w, 1, *periodo_id);
  w.bind(2, concepto);
  w.bind(3, historico);
  w.bind(4, actualizado);
  w.bind(5, tipo);
  w.bind(6, fecha_hoy());
  w.bind(7, db.usuario());
  w.bind(8, fecha_hora());
  w.exec();
  return db.getLastInsertRowid();
}

long long save_pf(const PatrimonioForm& form) {
  return en_escritura([&](Base& db) { return save_pf(db, form); });
}

void borrar_pf(Base& db, long long id) {
  Sentencia per(db, "SELECT periodo_id FROM patrimonio_fiscal WHERE id = ?");
  bind_id(per, 1, id);
  // The period has to be read while the row still exists. An item without a period has nothing to
  // check, and an unknown id falls through to be refused by exigir_fila below.
  if (per.executeStep() && !per.getColumn(0).isNull()) exigir_periodo_abierto(db, per.getColumn(0).getInt64());
  Sentencia w(db, "DELETE FROM patrimonio_fiscal WHERE id = ?");
  bind_id(w, 1, id);
  exigir_fila(w.exec());
}

void borrar_pf(long long id) {
  en_escritura([&](Base& db) { borrar_pf(db, id); });
}

std::string pregunta_borrar_pf(const FilaPatrimonio& fila) {
  return "Eliminar la partida " + fila.concepto + "?";
}

std::vector<std::vector<std::string>> PatrimonioPeriodo::celdas_totales() const {
  auto fila = [](const char* nombre, const TotalPatrimonio& t) {
    return std::vector<std::string>{nombre, fmt_num(t.historico), fmt_num(t.actualizado), fmt_num(t.diferencia())};
  };
  // The same four rows, in the same order, as the totals of reporte_patrimonio; a change to one
  // needs the other.
  return {fila("Activos No Monetarios", activos), fila("Pasivos No Monetarios", pasivos),
          fila("Partidas de Patrimonio", patrimonio), fila("Patrimonio Neto (Activos - Pasivos)", neto)};
}

// Loads a period's items, newest first, with their totals. An unreadable period gives an entirely
// empty result; a valid one that is not registered gives its label and no items.
PatrimonioPeriodo load_pf(const std::string& periodo) {
  PatrimonioPeriodo out;
  const std::optional<AnioMes> m = parse_periodo(periodo);
  if (!m) return out;
  out.periodo = periodo_label(m->anio, m->mes);
  Conexion db = get_connection();
  const std::optional<long long> periodo_id = get_periodo_id(db, periodo, false);
  if (!periodo_id) return out;
  Sentencia q(db,
              "SELECT id, concepto, substr(concepto, 1, ?) AS corto, tipo, monto_historico,"
              " monto_actualizado FROM patrimonio_fiscal WHERE periodo_id = ? ORDER BY id DESC");
  // substr counts characters, so a concept is never cut inside one.
  q.bind(1, static_cast<int64_t>(kConceptoAncho));
  bind_id(q, 2, *periodo_id);
  while (q.executeStep()) {
    FilaPatrimonio f;
    f.id = col_int(q, "id");
    f.concepto = col_text(q, "concepto");
    const std::string tipo = col_text(q, "tipo");
    const double h = col_double(q, "monto_historico");
    const double a = col_double(q, "monto_actualizado");
    f.tipo = tipo;
    f.historico = h;
    f.actualizado = a;
    f.celdas = {col_text(q, "corto"), etiqueta(tipo), fmt_num(h), fmt_num(a), fmt_num(a - h)};
    // Picks the total by the item's type. A stored type outside the first three is still listed
    // but enters no total.
    TotalPatrimonio* t = tipo == kTiposPatrimonio[0]   ? &out.activos
                         : tipo == kTiposPatrimonio[1] ? &out.pasivos
                         : tipo == kTiposPatrimonio[2] ? &out.patrimonio
                                                       : nullptr;
    if (t) {
      t->historico += h;
      t->actualizado += a;
    }
    out.filas.push_back(std::move(f));
  }
  // Net equity is non-monetary assets less liabilities, and the patrimonio total takes no part in
  // it. Assets of 1000 restated to 1500 and liabilities of 400 restated to 500 give 600 and 1000.
  out.neto.historico = out.activos.historico - out.pasivos.historico;
  out.neto.actualizado = out.activos.actualizado - out.pasivos.actualizado;
  return out;
}

// ---- as reports ----------------------------------------------------------------------

Reporte reporte_reajuste(const ReajusteEjercicio& r) {
  Reporte out;
  out.titulo = "Reajuste Regular por Inflacion (Art. 178 LISLR)";
  out.periodo = r.periodo;
  out.archivo = "Reajuste_" + r.periodo;
  out.ancho_etiqueta = 320;
  out.lineas = lineas_reajuste(r);
  return out;
}

Reporte reporte_patrimonio(const PatrimonioPeriodo& p) {
  Reporte r;
  r.titulo = "Patrimonio Neto Fiscal (Art. 184 LISLR)";
  r.periodo = p.periodo;
  r.archivo = "Patrimonio_" + p.periodo;
  r.lineas.push_back(seccion("Partidas del periodo", Tinta::NAVY, 13, 0, 3));
  r.lineas.push_back(cabecera({"Concepto", "Tipo", "Historico", "Actualizado", "Diferencia"}, {190, 150, 110, 110, 110}));
  for (const FilaPatrimonio& f : p.filas) {
    r.lineas.push_back(fila({celda(f.concepto), celda(etiqueta(f.tipo)), celda_num(f.historico), celda_num(f.actualizado),
                             celda_num(f.actualizado - f.historico)}));
  }
  r.lineas.push_back(seccion("Totales", Tinta::NAVY, 13, 10, 3));
  // The first column is 340 wide, the 190 and 150 of the item table's two text columns together,
  // so the amounts of both tables line up.
  r.lineas.push_back(cabecera({"Total del Periodo", "Historico", "Actualizado", "Diferencia"}, {340, 110, 110, 110}));
  // Pointers rather than copies, since the loop below recognises the net row by comparing its
  // address with p.neto.
  const std::pair<const char*, const TotalPatrimonio*> totales[] = {
      {"Activos No Monetarios", &p.activos},
      {"Pasivos No Monetarios", &p.pasivos},
      {"Partidas de Patrimonio", &p.patrimonio},
      {"Patrimonio Neto (Activos - Pasivos)", &p.neto}};
  for (const auto& [nombre, t] : totales) {
    r.lineas.push_back(fila({celda(nombre), celda_num(t->historico), celda_num(t->actualizado),
                             celda_num(t->diferencia())},
                            t == &p.neto));
  }
  return r;
}

}  // namespace tavik
