/*
 * Builds the four tabs of the page and ties their forms, lists and buttons to the calls that read,
 * check and store the data. The index, asset and equity tabs share one round: a load method fills
 * the table with rows that carry an id, a click hands that id to a _sel method, and a successful
 * write loads the list again. The restatement tab has no list: it computes for the chosen period
 * and shows either a report or a message. The load methods write straight into the widgets, so
 * each builder creates its tables before the first load.
 */
#include "modules/m7_reajuste.h"

#include "costing/etiquetas.h"

#include <QComboBox>

#include <algorithm>

#include "costing/listas.h"
#include "costing/reajuste.h"
#include "utils/importar_dialogo.h"
#include "utils/exportar.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// For rows that are only shown: the tag is empty and the click handler null, so a click on them
// selects nothing. The equity totals use it.
std::vector<TableRow> filas_tabla(const std::vector<std::vector<std::string>>& filas) {
  std::vector<TableRow> rows;
  rows.reserve(filas.size());
  for (const auto& f : filas) rows.push_back({to_qlist(f), QVariant(), nullptr});
  return rows;
}

// Pixels for the label field of a restatement line and for the whole report: 600 less 320 leaves
// about 280 for the values.
constexpr int kEtiquetaAncho = 320;
constexpr int kReajusteAncho = 600;

}  // namespace

// ---- the page ---------------------------------------------------------------------------

M7Reajuste::M7Reajuste(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  // Assigned ahead of build_tabs, so it is in place when the builders hand their writing buttons
  // to escribe.
  area_escritura = Area::costos;
  build_tabs({{"Indices INPC", [this](Form& f) { _build_inpc(f); }},
              {"Activos Fijos", [this](Form& f) { _build_activos(f); }},
              {"Reajuste Ejercicio", [this](Form& f) { _build_reajuste(f); }},
              {"Patrimonio Fiscal", [this](Form& f) { _build_patrimonio(f); }}});
}

QStringList M7Reajuste::_get_periodos() { return to_qlist(get_periodos()); }

// ---- INPC ------------------------------------------------------------------------------

void M7Reajuste::_build_inpc(Form& f) {
  f.heading("Indices Nacionales de Precios al Consumidor (INPC)");
  f.label("BCV / Fuente oficial para calculo de factores de reajuste", 12, false, TEAL);
  f.space(6);
  inpc_anio = f.entry("Anio", 200, "2026");
  // The months are listed without padding, "1" to "12". _sel_inpc sets this combo from the month
  // cell of a row, so both must keep the same text form.
  QStringList meses;
  for (int m = 1; m <= 12; ++m) meses << QString::number(m);
  inpc_mes = f.combo("Mes", meses);
  inpc_valor = f.entry("Valor INPC", 200, "0.00");
  inpc_fuente = f.entry("Fuente", 200, kFuenteInpcDefault);
  // Put in as content, so the usual source need not be typed for each index.
  inpc_fuente->set(kFuenteInpcDefault);
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Registrar INPC", GREEN, 160, [this] { _save_inpc(); }, true));
    escribe(f.button("Eliminar INPC", RED, 140, [this] { _delete_inpc(); }));
    // The list is loaded again after an import, but the selected id is left as it was;
    // _delete_inpc looks it up among the new rows before using it.
    escribe(f.button("Importar", BLUE, 100, [this] {
      abrir_importacion(this, TipoImportacion::inpc, [this] { _load_inpc(); });
    }));
  }
  f.space(8);
  {
    auto row = f.row();
    botones_exportar(f, [this](const auto& h) { return guard(h); }, lista_fija("INPC", hoja_inpc));
  }
  inpc_table = f.table({"Anio", "Mes", "INPC", "Fuente", "Registrado"}, {60, 40, 100, 80, 100}, 280);
  f.stretch();
  _load_inpc();
}

// Replaces inpc_filas and the table rows from the same read, so the id of a listed row can be
// found by _sel_inpc and _delete_inpc. The click handlers hold the id and not a position or a
// pointer, which the next load would make stale.
void M7Reajuste::_load_inpc() {
  inpc_filas = load_inpc();
  inpc_table->clear_rows();
  std::vector<TableRow> rows;
  rows.reserve(inpc_filas.size());
  for (const FilaInpc& i : inpc_filas) {
    rows.push_back({to_qlist(i.celdas), QVariant(i.id), [this](const QVariant& tag) { _sel_inpc(tag.toLongLong()); }});
  }
  inpc_table->add_rows(std::move(rows));
}

// A clicked index fills the form: typing a new value and registering it
// asks to replace the month's index.
void M7Reajuste::_sel_inpc(long long id) {
  for (const FilaInpc& i : inpc_filas) {
    if (i.id != id) continue;
    inpc_sel_id = id;
    // Cells are taken by position, in the order of the table's columns: 0 is the year, 1 the
    // month, 3 the source. Moving a column means changing these too. The value comes from the
    // number itself and not from cell 2, so the field gets plain text it can be saved from.
    inpc_anio->set(qs(i.celdas[0]));
    inpc_mes->set(qs(i.celdas[1]));
    inpc_valor->set(qs(plain_text(i.valor)));
    inpc_fuente->set(qs(i.celdas[3]));
    set_status(qs("INPC seleccionado: " + i.periodo));
    return;
  }
}

// The form is read once, so the question and the write concern the same values although a dialog
// stands between them. What is written depends on the form alone: the selected id is not passed.
void M7Reajuste::_save_inpc() {
  const InpcForm form{ss(inpc_anio->get()), ss(inpc_mes->get()), ss(inpc_valor->get()), ss(inpc_fuente->get())};
  std::optional<std::string> pregunta;
  // A refused form is said before anything is asked.
  if (!guard([&] { pregunta = reemplazo_inpc(form); })) return;
  if (pregunta && !confirm_dialog(this, "Confirmar", qs(*pregunta))) return;
  // True only when a question was asked and accepted. With no question save_inpc receives false,
  // so it is not told to replace an index the user was never asked about.
  const bool reemplazar = pregunta.has_value();
  save([&] { save_inpc(form, reemplazar); },
       [&] {
         // The year, month and source stay for the next month's index.
         inpc_valor->entry->clear();
         // Deleting after a save takes a new click on the list.
         inpc_sel_id.reset();
         _load_inpc();
       });
}

void M7Reajuste::_delete_inpc() {
  // Having nothing selected and having an id that is no longer listed both end in the same
  // message, so the code below can rely on a valid row and a set id.
  const auto fila = std::find_if(inpc_filas.begin(), inpc_filas.end(),
                                 [&](const FilaInpc& i) { return inpc_sel_id && i.id == *inpc_sel_id; });
  if (fila == inpc_filas.end()) {
    show_error("Seleccione un INPC de la lista.");
    return;
  }
  if (!confirm_dialog(this, "Confirmar", qs(pregunta_borrar_inpc(*fila)))) return;
  // Copied now because _load_inpc replaces inpc_filas, after which fila points to nothing valid.
  const std::string periodo = fila->periodo;
  const bool borrado = guard([&] { borrar_inpc(*inpc_sel_id); });
  // Removed here or elsewhere, the row leaves the list.
  inpc_sel_id.reset();
  // This guard is separate from the one around the deletion, so the list is read again even when
  // the deletion failed.
  guard([&] { _load_inpc(); });
  if (borrado) set_status(qs("INPC de " + periodo + " eliminado"));
}

// ---- Fixed assets --------------------------------------------------------------------------

void M7Reajuste::_build_activos(Form& f) {
  f.heading("Activos Fijos Depreciables (Art. 179 LISLR)");
  f.space(6);
  af_rubro = f.entry("Rubro/Categoria", 200, "Maquinaria, Vehiculos...");
  af_desc = f.entry("Descripcion", 200, "Prensa Offset modelo X");
  af_fecha = f.entry("Fecha Adquisicion", 200, "2020-01-15");
  af_vida = f.entry("Vida Util (meses)", 200, "120");
  af_costo = f.entry("Costo Historico Bs", 200, "0.00");
  af_dep = f.entry("Depreciacion Acum. Bs", 200, "0.00");
  af_inpc = f.entry("INPC Fecha Origen", 200, "0.00");
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Guardar", GREEN, 120, [this] { _save_af(); }, true));
    f.button("Limpiar", GRAY, 100, [this] { _clear_af(); });
  }
  f.space(8);
  // Amounts in the millions need a little more than 80 px.
  {
    auto row = f.row();
    botones_exportar(f, [this](const auto& h) { return guard(h); }, lista_fija("Activos_Fijos", hoja_activos));
  }
  af_filtro = f.filtro_lista([this] { guard([this] { _load_afs(); }); });
  af_table = f.table({"ID", "Rubro", "Descripcion", "Costo Hist.", "Dep.Acum.", "Neto"},
                     {45, 100, 180, 110, 110, 110}, 200);
  f.stretch();
  _load_afs();
}

// The filter calls load_afs itself, so the rows follow its current state. No copy of them is kept:
// _sel_af reads the asset again by its id.
void M7Reajuste::_load_afs() {
  const std::vector<FilaActivo> filas = af_filtro->leer(load_afs);
  af_table->clear_rows();
  std::vector<TableRow> rows;
  rows.reserve(filas.size());
  for (const FilaActivo& a : filas) {
    rows.push_back({to_qlist(a.celdas), QVariant(a.id),
                    [this](const QVariant& tag) { _sel_af(tag.toLongLong()); }});
  }
  af_table->add_rows(std::move(rows));
}

// The form needs the date, the useful life and the original INPC, which the table does not show,
// so the asset is read by id. If it no longer exists, the form and af_edit_id stay as they were.
void M7Reajuste::_sel_af(long long id) {
  guard([&] {
    const std::optional<ActivoForm> a = sel_af(id);
    if (!a) return;
    af_edit_id = id;
    af_rubro->set(qs(a->rubro));
    af_desc->set(qs(a->descripcion));
    af_fecha->set(qs(a->fecha_origen));
    af_vida->set(qs(a->vida_util_meses));
    af_costo->set(qs(a->costo_historico));
    af_dep->set(qs(a->depreciacion_acum));
    af_inpc->set(qs(a->inpc_origen));
  });
}

// af_edit_id goes along with the fields: it holds the clicked asset's id, or nothing when the form
// was cleared after the last click.
void M7Reajuste::_save_af() {
  save([&] {
    save_af(af_edit_id, {ss(af_rubro->get()), ss(af_desc->get()), ss(af_fecha->get()), ss(af_vida->get()),
                         ss(af_costo->get()), ss(af_dep->get()), ss(af_inpc->get())});
  }, [&] {
    _clear_af();
    _load_afs();
  });
}

// The id must go together with the fields. If it stayed, the next asset typed would be saved under
// the id of the one edited before.
void M7Reajuste::_clear_af() {
  af_edit_id.reset();
  for (LabelEntry* e : {af_rubro, af_desc, af_fecha, af_vida, af_costo, af_dep, af_inpc}) e->entry->clear();
}

// ---- Restatement ----------------------------------------------------------------------------

void M7Reajuste::_build_reajuste(Form& f) {
  f.heading("Reajuste Regular por Inflacion (Art. 178 LISLR)");
  f.label("Calculo automatico de factores INPC y reajuste neto", 12, false, TEAL);
  f.space(6);
  {
    auto row = f.row();
    rj_periodo = f.periodo("Periodo Fiscal", _get_periodos());
    escribe(f.button("Calcular Reajuste Activos Fijos", BLUE, 240, [this] { _calc_reajuste_af(); }));
  }
  {
    auto row = f.row();
    f.document_buttons([this] { return rj_area->has_report() ? &rj_area->reporte() : nullptr; });
  }
  f.space(10);
  rj_mensaje = f.label(QString(), 13, false, RED);
  rj_mensaje->setContentsMargins(0, 20, 0, 20);
  rj_mensaje->setWordWrap(true);  // one line per missing index
  rj_mensaje->hide();
  rj_area = new ReportLines(f.body(), kEtiquetaAncho, 12);
  rj_area->setFixedWidth(kReajusteAncho);
  f.add(rj_area, 0, Qt::AlignLeft);
  f.stretch();
}

// The old report and message are put away before the calculation, so a failure cannot leave
// another period's figures on view. Choosing a period does not recalculate; only the button does.
void M7Reajuste::_calc_reajuste_af() {
  rj_area->clear();
  rj_mensaje->hide();
  guard([&] {
    const ReajusteEjercicio r = calc_reajuste_af(ss(rj_periodo->get()));
    using Estado = ReajusteEjercicio::Estado;
    // What the books lack is said on the tab, where the result would be.
    if (r.estado != Estado::calculado) {
      rj_mensaje->setText(qs(r.mensaje));
      // Red marks a missing index, orange the other states in which nothing was calculated.
      rj_mensaje->setStyleSheet(QString("color: %1; background: transparent;")
                                    .arg(r.estado == Estado::falta_inpc ? RED : ORANGE));
      rj_mensaje->show();
      return;
    }
    rj_area->draw(reporte_reajuste(r));
    set_status(qs("Reajuste calculado: " + fmt_bs(r.total)));
  });
}

// ---- Fiscal equity ---------------------------------------------------------------------------

void M7Reajuste::_build_patrimonio(Form& f) {
  f.heading("Patrimonio Neto Fiscal (Art. 184 LISLR)");
  f.label("Activos No Monetarios - Pasivos No Monetarios = Patrimonio Neto", 12, false, TEAL);
  f.space(6);
  pf_periodo = f.periodo("Periodo", _get_periodos());
  pf_concepto = f.entry("Concepto", 200, "Capital Social, Reserva Legal...");
  pf_tipo = f.combo("Tipo", to_qlist(etiquetas_de(kTiposPatrimonio)));
  pf_historico = f.entry("Monto Historico Bs", 200, "0.00");
  pf_actualizado = f.entry("Monto Actualizado Bs", 200, "0.00");
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Registrar", GREEN, 140, [this] { _save_pf(); }, true));
    escribe(f.button("Eliminar", RED, 120, [this] { _delete_pf(); }));
    // The period's items and totals, as listed.
    f.document_buttons([this] {
      // Read again at each use. The report is kept in a member because the pointer returned must
      // outlive this lambda.
      pf_reporte = reporte_patrimonio(load_pf(ss(pf_periodo->get())));
      return &*pf_reporte;
    }, {}, false);
  }
  f.space(8);
  // "pasivo_no_monetario", the "Actualizado" header and amounts in the
  // millions need a little more than the narrow columns.
  {
    auto row = f.row();
    botones_exportar(f, [this](const auto& h) { return guard(h); }, [this] {
      // Worked out when the export is requested, so it follows the combo. The inner function
      // captures the label by value, since it may run after these locals are gone, and the name
      // and the sheets then speak of the same period.
      const AnioMes am = leer_periodo(ss(pf_periodo->get()));
      const std::string periodo = periodo_label(am.anio, am.mes);
      return Exportacion{"Patrimonio_" + periodo, [periodo] { return hojas_patrimonio(periodo); }};
    });
  }
  pf_table = f.table({"Concepto", "Tipo", "Historico", "Actualizado", "Diferencia"}, {150, 150, 110, 110, 110},
                     220);
  f.space(8);
  pf_totales = f.table({"Total del Periodo", "Historico", "Actualizado", "Diferencia"}, {300, 110, 110, 110}, 130);
  f.stretch();
  // The first load is made by hand, because the combo's signal is connected only below, once both
  // tables exist.
  _load_pf();
  // The list is the chosen period's.
  connect(pf_periodo->combo, &QComboBox::currentTextChanged, this, [this] {
    // The selected item belongs to the period being left, so it is dropped even if the new period
    // then fails to load.
    pf_sel_id.reset();
    guard([&] { _load_pf(); });
  });
}

// The items and the totals come from one read, so the two tables agree with each other. pf_filas
// keeps the items for _sel_pf and _delete_pf.
void M7Reajuste::_load_pf() {
  const PatrimonioPeriodo p = load_pf(ss(pf_periodo->get()));
  pf_filas = p.filas;
  pf_table->clear_rows();
  std::vector<TableRow> rows;
  rows.reserve(pf_filas.size());
  for (const FilaPatrimonio& i : pf_filas) {
    rows.push_back({to_qlist(i.celdas), QVariant(i.id), [this](const QVariant& tag) { _sel_pf(tag.toLongLong()); }});
  }
  pf_table->add_rows(std::move(rows));
  pf_totales->clear_rows();
  pf_totales->add_rows(filas_tabla(p.celdas_totales()));
}

// The combo shows a label, and codigo_de turns it into the code that save_pf takes. The selected
// id is not passed: a clicked item is not edited here.
void M7Reajuste::_save_pf() {
  save([&] {
    save_pf({ss(pf_periodo->get()), ss(pf_concepto->get()), codigo_de(ss(pf_tipo->get())), ss(pf_historico->get()),
             ss(pf_actualizado->get())});
  }, [&] {
    // The period and the type stay for the next item.
    for (LabelEntry* e : {pf_concepto, pf_historico, pf_actualizado}) e->entry->clear();
    pf_sel_id.reset();
    _load_pf();
  });
}

// Unlike a click on an index, this leaves the form alone; the id serves only _delete_pf.
void M7Reajuste::_sel_pf(long long id) {
  for (const FilaPatrimonio& i : pf_filas) {
    if (i.id != id) continue;
    pf_sel_id = id;
    set_status(qs("Partida seleccionada: " + i.concepto));
    return;
  }
}

void M7Reajuste::_delete_pf() {
  const auto fila = std::find_if(pf_filas.begin(), pf_filas.end(),
                                 [&](const FilaPatrimonio& i) { return pf_sel_id && i.id == *pf_sel_id; });
  if (fila == pf_filas.end()) {
    show_error("Seleccione una partida de la lista.");
    return;
  }
  if (!confirm_dialog(this, "Confirmar", qs(pregunta_borrar_pf(*fila)))) return;
  // The status line needs the name after _load_pf has replaced pf_filas and made fila invalid.
  const std::string concepto = fila->concepto;
  const bool borrado = guard([&] { borrar_pf(*pf_sel_id); });
  // Removed here or elsewhere, the row leaves the list and the totals.
  pf_sel_id.reset();
  guard([&] { _load_pf(); });
  if (borrado) set_status(qs("Partida eliminada: " + concepto));
}

}  // namespace tavik
