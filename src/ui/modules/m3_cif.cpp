/*
 * Builds the four overhead tabs and passes their fields to the costing functions as text and
 * codes. The catalog feeds the other tabs: saving a concept refreshes the concept finders and
 * reloads the budget and actual lists. A budget line that creates a month refills the period
 * combos of three tabs, so the tabs must be built before the first save. Clicked rows leave their
 * id in a member that the delete buttons use, and reloading the budget or actual list resets it.
 * The variance tab only reads, and draws its result as a report.
 */
#include "modules/m3_cif.h"

#include "costing/etiquetas.h"

#include "costing/listas.h"
#include "costing/overhead.h"
#include "utils/exportar.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// A click on a row reports its id to `al_elegir` (none: rows are not clickable).
std::vector<TableRow> filas_tabla(const std::vector<FilaCif>& filas,
                                  std::function<void(long long)> al_elegir = nullptr) {
  std::vector<TableRow> rows;
  rows.reserve(filas.size());
  for (const FilaCif& f : filas) {
    // The click stays empty when there is no callback. Wrapping an empty std::function would give
    // a row that looks clickable and throws when clicked. Each row keeps its own copy of the
    // callback, which outlives this call.
    RowClick click = nullptr;
    if (al_elegir) click = [al_elegir](const QVariant& tag) { al_elegir(tag.toLongLong()); };
    rows.push_back({to_qlist(f.celdas), QVariant(f.id), click});
  }
  return rows;
}

// "2026-03 Electricidad 1,500.00": the first cells of the listed row tagged
// `id`, for the status line of a deletion.
QString fila_nombrada(const ScrollableTable* t, long long id) {
  // In the budget list the third cell is the amount, as in the example; in the list of actual
  // amounts it is the department.
  for (const TableRow& r : t->rows_data) {
    if (r.tag.toLongLong() == id) return r.values.mid(0, 3).join(' ');
  }
  // No listed row has this id: the status message then ends after its colon.
  return QString();
}

// Wide enough for "id - description" of a long concept name.
constexpr int kConceptoComboWidth = 300;
constexpr int kInformeWidth = 560;

}  // namespace

M3CIF::M3CIF(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  area_escritura = Area::costos;
  build_tabs({{"Catalogo CIF", [this](Form& f) { _build_catalogo(f); }},
              {"Presupuesto", [this](Form& f) { _build_presupuesto(f); }},
              {"CIF Reales", [this](Form& f) { _build_reales(f); }},
              {"Variaciones", [this](Form& f) { _build_variaciones(f); }}});
}

QStringList M3CIF::_get_periodos() { return to_qlist(get_periodos()); }
QStringList M3CIF::_get_deptos() { return to_qlist(get_deptos_cif()); }

// ---- Catalog --------------------------------------------------------------------

void M3CIF::_build_catalogo(Form& f) {
  f.heading("Catalogo de Costos Indirectos de Fabricacion");
  cat_desc = f.entry("Descripcion", 200, "Energia Electrica, Depreciacion...");
  // The combo shows labels; _save_cat turns the chosen one back into its code with codigo_de(),
  // and _sel_cat goes the other way with etiqueta().
  cat_tipo = f.combo("Tipo", to_qlist(etiquetas_de(kTiposCif)));
  cat_unidad = f.entry("Unidad Medida", 200, "Bs/Kwh, Bs/Lts...");
  cat_costo = f.entry("Costo x Unidad", 200, "0.00");
  cat_cuenta = f.entry("Cuenta Contable");
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Guardar", GREEN, 120, [this] { _save_cat(); }, true));
    f.button("Limpiar", GRAY, 100, [this] { _clear_cat(); });
    escribe(f.button("Eliminar", RED, 100, [this] { _eliminar_cat(); }));
  }
  f.space(8);
  // "semivariable" and costs in the thousands need a little more than 80 px.
  {
    auto row = f.row();
    botones_exportar(f, [this](const auto& h) { return guard(h); }, lista_fija("CIF_Catalogo", hoja_cif_catalogo));
  }
  cat_filtro = f.filtro_lista([this] { guard([this] { _load_cats(); }); });
  cat_filtro->pista("Filtrar por descripcion o cuenta");
  cat_table = f.table({"ID", "Descripcion", "Tipo", "Unidad", "Costo/U"}, {35, 220, 100, 90, 100}, 250, true);
  // The first load needs the filter and the table created just above, so it comes last.
  _load_cats();
}

void M3CIF::_load_cats() {
  // Read before the table is cleared: if the read throws, the rows on view stay as they were.
  const std::vector<FilaCif> filas = cat_filtro->leer(load_cats);
  cat_table->clear_rows();
  std::vector<TableRow> rows;
  rows.reserve(filas.size());
  for (const FilaCif& c : filas) {
    rows.push_back({to_qlist(c.celdas), QVariant(c.id),
                    [this](const QVariant& tag) { _sel_cat(tag.toLongLong()); }});
  }
  cat_table->add_rows(std::move(rows));
}

void M3CIF::_sel_cat(long long id) {
  guard([&] {
    const std::optional<ConceptoForm> c = sel_cat(id);
    // The concept is no longer there: the form and the concept being edited stay unchanged.
    if (!c) return;
    // The id comes from the record read, not from the clicked row, and makes the next Guardar an
    // update of this concept.
    cat_edit_id = c->editando;
    cat_desc->set(qs(c->descripcion));
    cat_tipo->set(qs(etiqueta(c->tipo)));
    cat_unidad->set(qs(c->unidad_medida));
    cat_costo->set(qs(c->costo_por_unidad));
    cat_cuenta->set(qs(c->cuenta_contable));
  });
}

void M3CIF::_save_cat() {
  // Both values are taken before save() because _clear_cat resets the id and empties the
  // description before the status line is put together. Read later, an update would be announced
  // as a new concept without a name.
  const bool nuevo = !cat_edit_id;
  const QString nombre = cat_desc->get();
  save(
      [&] {
        ConceptoForm form;
        // Empty registers a new concept; an id updates that one.
        form.editando = cat_edit_id;
        form.descripcion = ss(cat_desc->get());
        form.tipo = codigo_de(ss(cat_tipo->get()));
        form.unidad_medida = ss(cat_unidad->get());
        form.costo_por_unidad = ss(cat_costo->get());
        form.cuenta_contable = ss(cat_cuenta->get());
        save_cat(form);
      },
      [&] {
        _clear_cat();
        _load_cats();
        _refresh_cif_combos();
        // The budget and actual lists name each line's concept.
        _load_pres();
        _load_reales();
        set_status((nuevo ? "Concepto registrado: " : "Concepto actualizado: ") + nombre);
      });
}

// Deletes a concept typed by mistake; one with budget or actual amounts is refused.
void M3CIF::_eliminar_cat() {
  if (!cat_edit_id) return;
  if (!confirm_dialog(this, "Confirmar", "Eliminar concepto? No se puede deshacer.")) return;
  const QString nombre = cat_desc->get();
  save([&] { eliminar_concepto(*cat_edit_id); },
       [&] {
         // The budget and actual lists are not reloaded here, unlike after a save: a concept with
         // lines in them is refused, so a deleted one cannot appear there.
         _clear_cat();
         _load_cats();
         _refresh_cif_combos();
         set_status("Concepto eliminado: " + nombre);
       });
}

void M3CIF::_clear_cat() {
  // Besides emptying the text fields, this ends the edit, so the next Guardar registers a new
  // concept. The type combo keeps its choice.
  cat_edit_id.reset();
  for (LabelEntry* e : {cat_desc, cat_unidad, cat_costo, cat_cuenta}) e->entry->clear();
}

// A concept saved here is offered at once by the budget and actual forms;
// each keeps its choice while that label is still listed.
void M3CIF::_refresh_cif_combos() {
  for (Buscador* c : {pres_concepto, real_concepto}) c->refrescar();
}

// ---- Budget ---------------------------------------------------------------------------

void M3CIF::_build_presupuesto(Form& f) {
  f.heading("Presupuesto CIF por Periodo");
  pres_periodo = f.periodo("Periodo", _get_periodos());
  pres_concepto = f.buscador("Concepto", Catalogo::concepto, kConceptoComboWidth);
  pres_monto = f.entry("Monto Presup. Bs", 200, "0.00");
  pres_base = f.combo("Base Actividad", to_qlist(etiquetas_de(kBasesActividad)));
  pres_cantidad = f.entry("Cant. Base Presup.", 200, "0");
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Guardar", GREEN, 160, [this] { _save_pres(); }, true));
    escribe(f.button("Eliminar Linea", RED, 140, [this] { _eliminar_pres(); }));
  }
  f.space(8);
  // Amounts in the millions need a little more than 100 px.
  {
    auto row = f.row();
    botones_exportar(f, [this](const auto& h) { return guard(h); }, lista_fija("CIF_Presupuesto", hoja_cif_presupuesto));
  }
  // The rate is over every line, whatever the list shows.
  pres_tasa = f.label(QString(), 14, true, TEAL);
  pres_filtro = f.filtro_lista([this] { guard([this] { _load_pres(); }); });
  pres_filtro->pista("Filtrar por concepto o periodo");
  pres_table = f.table({"Periodo", "Concepto", "Monto", "Base", "Cant."}, {80, 180, 120, 100, 80}, 200, true);
  // Comes after the rate label, the filter and the table, because _load_pres writes to all three.
  _load_pres();
}

void M3CIF::_save_pres() {
  // Carries the result from the first step to the second, which needs to know whether the save
  // created the month.
  RegistroCif r;
  save(
      [&] {
        PresupuestoForm form;
        form.periodo = ss(pres_periodo->get());
        form.concepto = ss(pres_concepto->get());
        form.monto = ss(pres_monto->get());
        form.base_actividad = codigo_de(ss(pres_base->get()));
        form.cantidad_base = ss(pres_cantidad->get());
        r = save_pres(form);
      },
      [&] {
        // Written before the fields are cleared, because it quotes the amount as typed. The three
        // texts go into a single arg() call, so a concept name containing "%2" is not expanded
        // again. Example: "Presupuesto guardado: Electricidad 1500 Bs en 2026-03".
        set_status(QString("Presupuesto guardado: %1 %2 Bs en %3")
                       .arg(pres_concepto->get(), pres_monto->get(), pres_periodo->get()));
        // Only the amounts are emptied. Period, concept and base stay for the next line of the
        // same budget.
        pres_monto->entry->clear();
        pres_cantidad->entry->clear();
        _load_pres();
        if (r.periodo_creado) _refresh_periodo_combos();
      });
}

// A month created by a budget line is offered at once by every period combo
// of the page; each keeps what it shows.
void M3CIF::_refresh_periodo_combos() {
  const QStringList labels = _get_periodos();
  for (LabelCombo* c : {pres_periodo, real_periodo, var_periodo}) {
    // Refilling replaces the list and can change the selection, so the text shown is read first
    // and put back afterwards.
    const QString actual = c->get();
    refill_combo(c, labels);
    c->set(actual);
  }
}

void M3CIF::_load_pres() {
  // load_pres returns the rate line along with the rows, so the filter's leer() is not used here.
  // Its criteria are passed in by hand through vista(), and the number of rows read is reported
  // back through leidas().
  const PresupuestoVista v = load_pres(pres_filtro->vista());
  pres_filtro->leidas(static_cast<int>(v.filas.size()));
  pres_table->clear_rows();
  pres_table->add_rows(filas_tabla(v.filas, [this](long long id) { pres_sel_id = id; }));
  // The new rows may not include the line clicked earlier; without the reset, Eliminar Linea could
  // remove one that is no longer on view.
  pres_sel_id.reset();
  pres_tasa->setText(qs(v.linea_tasa));
}

// ---- Actual overhead ----------------------------------------------------------------

void M3CIF::_build_reales(Form& f) {
  f.heading("CIF Reales del Periodo");
  real_periodo = f.periodo("Periodo", _get_periodos());
  real_concepto = f.buscador("Concepto", Catalogo::concepto, kConceptoComboWidth);
  real_depto = f.combo("Departamento", _get_deptos());
  real_monto = f.entry("Monto Real Bs", 200, "0.00");
  real_fecha = f.entry("Fecha", 200, qs(fecha_hoy()));
  // The date passed to entry() is only the hint; this call makes today the actual value.
  real_fecha->set(qs(fecha_hoy()));
  real_detalle = f.entry("Detalle");
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Registrar", ORANGE, 140, [this] { _save_real(); }, true));
    escribe(f.button("Eliminar", RED, 120, [this] { _eliminar_real(); }));
  }
  f.space(8);
  {
    auto row = f.row();
    botones_exportar(f, [this](const auto& h) { return guard(h); }, lista_fija("CIF_Reales", hoja_cif_reales));
  }
  real_filtro = f.filtro_lista([this] { guard([this] { _load_reales(); }); }, kRealesListados);
  real_filtro->pista("Filtrar por concepto, departamento o periodo");
  real_table = f.table({"Periodo", "Concepto", "Depto", "Monto", "Fecha"}, {80, 180, 100, 120, 80}, 220, true);
  _load_reales();
}

void M3CIF::_save_real() {
  // The period stored is the one this call returns for the date and the chosen period, and it may
  // differ from the combo. One local variable keeps the saved record, the message and the combo in
  // agreement.
  const QString periodo = periodo_para_fecha(real_fecha->get(), real_periodo->get());
  save(
      [&] {
        RealForm form;
        form.periodo = ss(periodo);
        form.concepto = ss(real_concepto->get());
        form.departamento = ss(real_depto->get());
        form.monto = ss(real_monto->get());
        form.fecha = ss(real_fecha->get());
        form.detalle = ss(real_detalle->get());
        save_real(form);
      },
      [&] {
        set_status(QString("CIF real registrado: %1 %2 Bs en %3")
                       .arg(real_concepto->get(), real_monto->get(), periodo));
        // Moves the combo to the period really used, so the next entry starts from it. Concept,
        // department and date also stay; only amount and detail are emptied.
        real_periodo->set(periodo);
        real_monto->entry->clear();
        real_detalle->entry->clear();
        _load_reales();
      });
}

void M3CIF::_load_reales() {
  const std::vector<FilaCif> filas = real_filtro->leer(load_reales);
  real_table->clear_rows();
  // The callback just stores the id for _eliminar_real; a click does not load the record into the
  // form.
  real_table->add_rows(filas_tabla(filas, [this](long long id) { real_sel_id = id; }));
  real_sel_id.reset();
}

// Deletes the budget line last clicked in the list, in an open month only.
void M3CIF::_eliminar_pres() {
  if (!pres_sel_id) {
    show_error("Seleccione una linea de la lista.");
    return;
  }
  if (!confirm_dialog(this, "Confirmar", "Eliminar la linea de presupuesto seleccionada?")) return;
  // Looked up before the deletion, because _load_pres replaces the rows it is read from.
  const QString nombre = fila_nombrada(pres_table, *pres_sel_id);
  save([&] { eliminar_presupuesto(*pres_sel_id); },
       [&] {
         // One call removes the line from the list, recalculates the rate shown above it and
         // forgets the selection.
         _load_pres();
         set_status("Linea de presupuesto eliminada: " + nombre);
       });
}

// Deletes the actual amount last clicked in the list, in an open month only.
void M3CIF::_eliminar_real() {
  if (!real_sel_id) {
    show_error("Seleccione un CIF real de la lista.");
    return;
  }
  if (!confirm_dialog(this, "Confirmar", "Eliminar el CIF real seleccionado?")) return;
  const QString nombre = fila_nombrada(real_table, *real_sel_id);
  // The id is read while still set; _load_reales resets it only after the deletion has succeeded.
  // A refused deletion keeps the row selected.
  save([&] { eliminar_real(*real_sel_id); },
       [&] {
         _load_reales();
         set_status("CIF real eliminado: " + nombre);
       });
}

// ---- Variance --------------------------------------------------------------------------

void M3CIF::_build_variaciones(Form& f) {
  f.heading("Variaciones CIF: Aplicados vs Reales");
  {
    auto row = f.row();
    var_periodo = f.periodo("Periodo", _get_periodos());
    f.button("Calcular", BLUE, 140, [this] { _calc_var(); });
    // Returns null until a report has been drawn. var_result is created further down, so the
    // lambda must read it when called and not copy it here.
    f.document_buttons([this] { return var_result->has_report() ? &var_result->reporte() : nullptr; });
  }
  f.space(10);
  // A narrow area keeps each value within reach of its label on a wide window.
  var_result = new ReportLines(f.body(), 300, 13);
  var_result->setFixedWidth(kInformeWidth);
  f.add(var_result, 0, Qt::AlignLeft);
  f.stretch();
}

void M3CIF::_calc_var() {
  // Runs before the read, so neither a failure nor a month without data leaves the previous
  // month's variance on view.
  var_result->clear();
  // Reading and drawing share one guard, so an error in either is handled the same way. The return
  // inside leaves only the lambda.
  guard([&] {
    const std::optional<InformeVariacion> inf = calc_var(ss(var_periodo->get()));
    if (!inf) return;  // a month with no row: the area stays empty
    var_result->draw(reporte_variacion(*inf));
  });
}

}  // namespace tavik
