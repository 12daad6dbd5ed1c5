/*
 * Builds the four labor tabs and moves text between their fields and the costing functions, which
 * read, calculate and store. Lists become table rows tagged with a database id; a click hands that
 * id back to fill the form, mark the ticket or open the payroll detail. Writes go through save()
 * in two steps: the first calls the costing function, the second runs only on success and updates
 * the page. Worker changes also refresh the worker finder of the tickets tab, so that tab must be
 * built before the first of them.
 */
#include "modules/m2_mano_obra.h"

#include "costing/etiquetas.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>

#include "costing/labor.h"
#include "costing/listas.h"
#include "costing/payroll.h"
#include "utils/importar_dialogo.h"
#include "utils/database.h"
#include "utils/exportar.h"
#include "utils/format.h"

namespace tavik {
namespace {

QStringList celdas(const std::vector<std::string>& v) { return to_qlist(v); }

}  // namespace

M2ManoObra::M2ManoObra(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  area_escritura = Area::nomina;
  build_tabs({{"Trabajadores", [this](Form& f) { _build_trabajadores(f); }},
              {"Nomina de Costos", [this](Form& f) { _build_nomina(f); }},
              {"Boletas de Trabajo", [this](Form& f) { _build_boletas(f); }},
              {"Resumen MOD/MOI", [this](Form& f) { _build_resumen(f); }}});
}

// ---- shared lists ---------------------------------------------------------------------

QStringList M2ManoObra::_get_deptos() { return to_qlist(get_deptos_trabajador()); }
QStringList M2ManoObra::_get_periodos() { return to_qlist(get_periodos()); }

// ---- Trabajadores ---------------------------------------------------------------------

void M2ManoObra::_build_trabajadores(Form& f) {
  f.heading("Registro de Trabajadores");
  {
    // The braces set how long `cols` lives: widgets added while it exists go into its columns, and
    // cols.next() moves on to the right one. The unused-looking `row` variables below work the
    // same way for a single line.
    auto cols = f.columns(15);
    trab_cedula = f.entry("Cedula", 200, "V-12345678");
    trab_nombre = f.entry("Nombre Completo", 200, "Nombre y Apellido");
    trab_cargo = f.entry("Cargo", 200, "Operador, etc.");
    trab_depto = f.combo("Departamento", _get_deptos());
    // Departments live with production; the link opens their tab.
    QLabel* deptos = f.label(
        "<a href=\"m4\">Crear departamentos</a> (Ordenes de Produccion &gt; Departamentos)", 12,
        false, GRAY);
    deptos->setObjectName("link_departamentos");
    deptos->setTextFormat(Qt::RichText);
    deptos->setContentsMargins(168, 0, 0, 4);
    // The lambda ignores the href it receives and names the page and tab itself, so changing the
    // link text alone does not change where it leads.
    connect(deptos, &QLabel::linkActivated, this,
            [] { emit Ventana::instancia().abrir("m4", "Departamentos"); });
    f.stretch();  // the shorter column keeps its rows together at the top
    cols.next();
    trab_tipo = f.combo("Tipo MO", {kTiposMO[0], kTiposMO[1]});
    trab_fecha = f.entry("Fecha Ingreso", 200, "2024-01-15");
    trab_salario = f.entry("Salario Basico Mensual Bs", 200, "0.00");
    trab_riesgo = f.combo("Riesgo IVSS", to_qlist(etiquetas_de(kRiesgosIVSS)));
    trab_dias_util = f.entry("Dias Utilidades", 200, "30");
    // The third argument of entry() is only a hint shown in the field; set() puts in a real value,
    // so an untouched form still sends the default days.
    trab_dias_util->set(kDiasUtilidadesForm);
    trab_dias_bv = f.entry("Dias Bono Vac.", 200, "15");
    trab_dias_bv->set(kDiasBonoVacForm);
  }
  // "Salario Basico Mensual Bs" is wider than the usual label field; the
  // right column's labels widen together so its entries stay aligned.
  const std::initializer_list<QLabel*> derecha = {trab_tipo->lbl,    trab_fecha->lbl,
                                                  trab_salario->lbl, trab_riesgo->lbl,
                                                  trab_dias_util->lbl, trab_dias_bv->lbl};
  // 160 is the minimum. If the longest text measures 170 px, all six labels get 176; if none is
  // over 154 px, they stay at 160.
  int ancho = 160;
  for (QLabel* l : derecha) ancho = std::max(ancho, l->fontMetrics().horizontalAdvance(l->text()) + 6);
  for (QLabel* l : derecha) l->setFixedWidth(ancho);
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Guardar", GREEN, 140, [this] { _save_trab(); }, true));
    f.button("Limpiar", GRAY, 100, [this] { _clear_trab(); });
    escribe(f.button("Desactivar", RED, 100, [this] { _del_trab(); }));
    // An import can add workers, so its callback reloads the list and the worker finder just as a
    // manual save does.
    escribe(f.button("Importar", BLUE, 100, [this] {
      abrir_importacion(this, TipoImportacion::trabajadores, [this] {
        _load_trabs();
        _refresh_trab_combos();
      });
    }));
    escribe(f.button("Eliminar", RED, 100, [this] { _eliminar_trab(); }));
  }
  f.space(8);
  {
    auto row = f.row();
    botones_exportar(f, [this](const auto& h) { return guard(h); }, lista_fija("Trabajadores", hoja_trabajadores));
  }
  // The filter and the table must both exist before the first _load_trabs() at the end of this
  // method, which reads through one and fills the other.
  trab_filtro = f.filtro_lista([this] { guard([this] { _load_trabs(); }); });
  trab_filtro->pista("Filtrar por cedula, nombre, cargo o departamento");
  trab_table = f.table({"ID", "Cedula", "Nombre", "Cargo", "Tipo", "Salario Bs", "Depto"},
                       // Name and department wide enough for a full name and "Mantenimiento".
                       {35, 85, 200, 100, 45, 90, 130}, 220, true);
  _load_trabs();
}

void M2ManoObra::_load_trabs() {
  trab_table->clear_rows();
  std::vector<TableRow> rows;
  // The filter calls load_trabs with its own criteria, so the same method serves the first load, a
  // change of filter and the reload after a save.
  for (const FilaManoObra& t : trab_filtro->leer(load_trabs)) {
    rows.push_back({celdas(t.celdas), QVariant(t.id),
                    [this](const QVariant& tag) { _sel_trab(tag.toLongLong()); }});
  }
  trab_table->add_rows(std::move(rows));
}

void M2ManoObra::_sel_trab(long long id) {
  guard([&] {
    const std::optional<TrabajadorForm> t = sel_trab(id);
    if (!t) return;
    // Set only once the worker has been found. From here on Guardar passes this id to save_trab,
    // and Desactivar and Eliminar act on it, until _clear_trab drops it.
    trab_edit_id = id;
    trab_cedula->set(qs(t->cedula));
    trab_nombre->set(qs(t->nombre));
    trab_cargo->set(qs(t->cargo));
    trab_tipo->set(qs(t->tipo_mo));
    trab_fecha->set(qs(t->fecha_ingreso));
    trab_salario->set(qs(t->salario));
    // The combo lists labels while the form struct carries the code: etiqueta() translates here
    // and codigo_de() translates back in _save_trab.
    trab_riesgo->set(qs(etiqueta(t->riesgo_ivss)));
    trab_dias_util->set(qs(t->dias_utilidades));
    trab_dias_bv->set(qs(t->dias_bono_vacacional));
    // A worker without department leaves the department the form showed.
    if (!t->departamento.empty()) trab_depto->set(qs(t->departamento));
  });
}

void M2ManoObra::_save_trab() {
  // Declared outside both steps because the first fills it and the second needs its status text.
  TrabajadorGuardado r;
  save(
      [&] {
        TrabajadorForm form;
        form.cedula = ss(trab_cedula->get());
        form.nombre = ss(trab_nombre->get());
        form.cargo = ss(trab_cargo->get());
        form.departamento = ss(trab_depto->get());
        form.tipo_mo = ss(trab_tipo->get());
        form.fecha_ingreso = ss(trab_fecha->get());
        form.salario = ss(trab_salario->get());
        form.riesgo_ivss = codigo_de(ss(trab_riesgo->get()));
        form.dias_utilidades = ss(trab_dias_util->get());
        form.dias_bono_vacacional = ss(trab_dias_bv->get());
        // The id is empty unless a row was clicked since the last clear, and that is how save_trab
        // tells a new worker from a change to a listed one.
        r = save_trab(trab_edit_id, form);
      },
      [&] {
        _clear_trab();
        _load_trabs();
        _refresh_trab_combos();
        set_status(qs(r.estado));
      },
      kMsgCedulaDuplicada);
}

void M2ManoObra::_clear_trab() {
  // Without this reset the next Guardar would still carry the id of the worker just handled. The
  // department, type and risk combos are left as they are, so several workers of one department
  // can be entered in a row.
  trab_edit_id.reset();
  for (LabelEntry* e : {trab_cedula, trab_nombre, trab_cargo, trab_fecha, trab_salario})
    e->entry->clear();
  trab_dias_util->set(kDiasUtilidadesForm);
  trab_dias_bv->set(kDiasBonoVacForm);
}

void M2ManoObra::_del_trab() {
  // Desactivar does nothing, and shows no message, while no worker has been picked from the list.
  if (!trab_edit_id) return;
  if (!confirm_dialog(this, "Confirmar", "Desactivar trabajador?")) return;
  // Taken now because _clear_trab empties both fields before the status line is written. It is the
  // text on the form, not a fresh read of the record.
  const QString nombre = trab_cedula->get() + " - " + trab_nombre->get();
  save([&] { del_trab(*trab_edit_id); },
       [&] {
         _clear_trab();
         _load_trabs();
         _refresh_trab_combos();
         set_status("Trabajador desactivado: " + nombre);
       });
}

// Deletes a worker typed by mistake; one with payroll or tickets is refused.
void M2ManoObra::_eliminar_trab() {
  if (!trab_edit_id) return;
  if (!confirm_dialog(this, "Confirmar", "Eliminar trabajador? No se puede deshacer.")) return;
  const QString nombre = trab_cedula->get() + " - " + trab_nombre->get();
  // The id is still set while the deletion runs; only the second step resets it, through
  // _clear_trab. A refused deletion therefore leaves the worker selected and the form filled.
  save([&] { eliminar_trabajador(*trab_edit_id); },
       [&] {
         _clear_trab();
         _load_trabs();
         _refresh_trab_combos();
         set_status("Trabajador eliminado: " + nombre);
       });
}

// The tickets tab offers the active workers as they are now; it keeps its
// choice while that worker is still active.
void M2ManoObra::_refresh_trab_combos() { bol_trab->refrescar(); }

// ---- Nomina de Costos -----------------------------------------------------------------

void M2ManoObra::_build_nomina(Form& f) {
  f.heading("Calculo Automatico - Costo Mano de Obra");
  f.label("Salario Integral + Todas las Cargas Patronales (LOTTT/IVSS/FAOV/INCES/CEPP)", 12, false,
          TEAL);
  f.space(8);
  {
    auto row = f.row();
    nom_periodo = f.periodo("Periodo", _get_periodos(), 150);
    escribe(f.button("Calcular Nomina de Costos", GREEN, 220, [this] { _calc_nomina(); }, true));
    // The file holds the table as calculated, not a new calculation: a
    // calculation stores the payroll, an export must not.
    botones_exportar(f, [this](const auto& h) { return guard(h); }, [this] {
      // Filled only by a successful calculation, so the export is refused until there is a table
      // to put in the file.
      if (!nom_hoja_) throw EntradaInvalida("Calcule la nomina de un periodo antes de exportarla.");
      // The sheet is copied into the lambda, so the file does not depend on nom_hoja_ staying
      // unchanged until it is written. A period label of 2026-03 gives the name Nomina_2026-03.
      return Exportacion{"Nomina_" + nom_periodo_, [h = *nom_hoja_] { return std::vector<Hoja>{h}; }};
    });
  }
  f.space(8);
  nom_table = f.table(
      {"Trabajador", "Tipo", "Sal.Basico", "Sal.Integral", "Cargas", "Costo Total", "Costo/Hr"},
      // Wide enough for a 20-character name and the bold "Sal.Integral" header.
      {160, 40, 80, 95, 90, 95, 75}, 300);
  f.space(6);
  nom_totales = f.label(QString(), 14, true, NAVY);
  f.stretch();
}

void M2ManoObra::_calc_nomina() {
  // The calculation stores the period's payroll: a refusal keeps the table
  // and totals of the last calculation.
  ResultadoNomina r;
  save([&] { r = calc_nomina(ss(nom_periodo->get())); },
       [&] {
         // Clearing belongs to the success step: placed before save(), it would lose the earlier
         // table when a calculation is refused.
         nom_table->clear_rows();
         std::vector<TableRow> rows;
         rows.reserve(r.filas.size());
         for (const FilaNomina& fila : r.filas) {
           rows.push_back({celdas(fila.celdas), QVariant(fila.trabajador_id),
                           [this](const QVariant& tag) { _detalle_trab(tag.toLongLong()); }});
         }
         nom_table->add_rows(std::move(rows));
         // The period text is parsed and rebuilt from its year and month, so the sheet and the
         // file name share one label.
         const AnioMes am = leer_periodo(ss(nom_periodo->get()));
         // The label and the sheet stay with the calculated table. Choosing another period without
         // calculating leaves both alone, and an export still names the month it holds.
         nom_periodo_ = periodo_label(am.anio, am.mes);
         nom_hoja_ = hoja_nomina(r, nom_periodo_);
         nom_totales->setText(qs(r.totales));
         set_status(qs(r.estado));
       });
}

void M2ManoObra::_detalle_trab(long long trabajador_id) {
  std::optional<DetalleNomina> d;
  // Stops in two cases: the read failed inside guard, or it succeeded but gave no detail for this
  // worker.
  if (!guard([&] { d = detalle_trab(ss(nom_periodo->get()), trabajador_id); }) || !d) return;

  // The dialog is shown with show(), not exec(), so this method returns while it is open. It has
  // to live on the heap, and WA_DeleteOnClose frees it together with its child widgets.
  auto* dlg = new QDialog(window());
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(qs(d->titulo));
  dlg->resize(550, 620);
  dlg->setWindowModality(Qt::ApplicationModal);
  dlg->setStyleSheet("QDialog { background: white; }");

  auto* outer = new QVBoxLayout(dlg);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(dlg);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* inner = new QWidget(scroll);
  inner->setObjectName("detalle");
  // The object name limits the white background to this widget; a bare rule would also reach its
  // children, such as the buttons.
  inner->setStyleSheet("QWidget#detalle { background: white; }");
  auto* lay = new QVBoxLayout(inner);
  lay->setContentsMargins(20, 15, 20, 15);
  lay->setSpacing(4);
  scroll->setWidget(inner);

  auto* lines = new ReportLines(inner, 300, 12);
  // The window is 550 px wide and the margins take 20 on each side, which leaves 510; the 490 px
  // report fits with 20 to spare.
  lines->setFixedWidth(490);
  lines->draw(reporte_detalle(*d));
  lay->addWidget(lines);
  lay->addSpacing(12);
  auto* botones = new QHBoxLayout;
  QPushButton* pdf = make_button(inner, "Exportar PDF", NAVY, 120);
  // The detail `d` is gone by the time of a click, so the buttons use the report held by `lines`.
  // With dlg as context object, the connection ends when the dialog is destroyed.
  QObject::connect(pdf, &QPushButton::clicked, dlg, [dlg, lines] { exportar_pdf(dlg, &lines->reporte()); });
  QPushButton* imprime = make_button(inner, "Imprimir", GRAY, 100);
  QObject::connect(imprime, &QPushButton::clicked, dlg, [dlg, lines] { imprimir(dlg, &lines->reporte()); });
  QPushButton* cerrar = make_button(inner, "Cerrar", GRAY, 100);
  QObject::connect(cerrar, &QPushButton::clicked, dlg, &QDialog::close);
  // Equal stretches before and after the buttons keep them centered.
  botones->addStretch(1);
  botones->addWidget(pdf);
  botones->addWidget(imprime);
  botones->addWidget(cerrar);
  botones->addStretch(1);
  lay->addLayout(botones);
  lay->addStretch(1);

  dlg->show();
  dlg->raise();
  dlg->activateWindow();
  // The keyboard starts on Cerrar, so the space bar closes the dialog instead of starting an
  // export or a print.
  cerrar->setFocus();
}

// ---- Boletas de Trabajo ---------------------------------------------------------------

void M2ManoObra::_build_boletas(Form& f) {
  f.heading("Boletas de Trabajo (Horas por Orden/Depto)");
  bol_trab = f.buscador("Trabajador", Catalogo::trabajador, 380);
  const QString hoy = qs(fecha_hoy());
  bol_fecha = f.entry("Fecha", 200, hoy);
  bol_fecha->set(hoy);
  bol_horas = f.entry("Horas", 200, "8");
  bol_orden = f.entry("No. Orden (opc.)", 200, "ORD-001");
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Registrar Boleta", GREEN, 160, [this] { _save_bol(); }, true));
    escribe(f.button("Eliminar Boleta", RED, 140, [this] { _eliminar_bol(); }));
  }
  f.space(8);
  {
    auto row = f.row();
    botones_exportar(f, [this](const auto& h) { return guard(h); }, lista_fija("Boletas", hoja_boletas));
  }
  bol_filtro = f.filtro_lista([this] { guard([this] { _load_bols(); }); }, kBoletasListadas);
  bol_filtro->pista("Filtrar por trabajador o numero de orden");
  bol_table = f.table({"Fecha", "Trabajador", "Horas", "Costo/Hr", "Total", "Orden"},
                      {80, 150, 55, 80, 80, 80}, 220, true);
  _load_bols();
}

void M2ManoObra::_save_bol() {
  // A date that is not confirmed ends the method before anything is read or stored, and the form
  // keeps its contents.
  if (!confirmar_fecha(bol_fecha->get())) return;
  const QString trabajador = bol_trab->get();
  BoletaGuardada r;
  save(
      [&] {
        BoletaForm form;
        form.trabajador = ss(bol_trab->get());
        form.fecha = ss(bol_fecha->get());
        form.horas = ss(bol_horas->get());
        form.orden = ss(bol_orden->get());
        r = save_bol(form);
      },
      [&] {
        // Worker and date stay for the next ticket of the same day.
        bol_horas->entry->clear();
        bol_orden->entry->clear();
        _load_bols();
        // Shows the hours and cost returned by save_bol, not the typed text: an entry of 8 appears
        // as 8.00 hrs.
        set_status("Boleta registrada: " + trabajador + ", " +
                   qs(fmt_num(r.horas, 2) + " hrs = " + fmt_bs(r.costo_total)));
      });
}

void M2ManoObra::_load_bols() {
  bol_table->clear_rows();
  std::vector<TableRow> rows;
  for (const FilaManoObra& b : bol_filtro->leer(load_bols)) {
    // A click here only remembers the ticket; the form above is not filled, since tickets are
    // registered or deleted but not edited.
    rows.push_back({celdas(b.celdas), QVariant(b.id),
                    [this](const QVariant& tag) { bol_sel_id = tag.toLongLong(); }});
  }
  bol_table->add_rows(std::move(rows));
  // A reload may drop the clicked ticket from the list, through the filter or a deletion, so the
  // choice is forgotten and Eliminar needs a new click.
  bol_sel_id.reset();
}

// Deletes the ticket last clicked in the list, in an open month only.
void M2ManoObra::_eliminar_bol() {
  if (!bol_sel_id) {
    show_error("Seleccione una boleta de la lista.");
    return;
  }
  if (!confirm_dialog(this, "Confirmar", "Eliminar la boleta seleccionada?")) return;
  QString nombre;
  // Must run before save(), whose second step reloads the table and replaces rows_data. The first
  // three cells are date, worker and hours, which is why the status line adds "hrs" after them.
  for (const TableRow& fila : bol_table->rows_data) {
    if (fila.tag.toLongLong() == *bol_sel_id) nombre = fila.values.mid(0, 3).join(' ');
  }
  save([&] { eliminar_boleta(*bol_sel_id); },
       [&] {
         _load_bols();
         set_status("Boleta eliminada: " + nombre + " hrs");
       });
}

// ---- Resumen MOD/MOI ------------------------------------------------------------------

void M2ManoObra::_build_resumen(Form& f) {
  f.heading("Resumen MOD vs MOI");
  {
    auto row = f.row();
    res_periodo = f.periodo("Periodo", _get_periodos(), 150);
    f.button("Generar", BLUE, 120, [this] { _gen_res(); }, true);
    // res_area is created a few lines below. That works because the lambda reads the member when
    // it is called, not when it is made. The null pointer tells the buttons that there is no
    // report yet.
    f.document_buttons([this] { return res_area->has_report() ? &res_area->reporte() : nullptr; });
  }
  f.space(10);
  res_area = new ReportLines(f.body(), 250, 12);
  res_area->setFixedWidth(680);
  f.add(res_area, 0, Qt::AlignLeft);
  f.stretch();
}

void M2ManoObra::_gen_res() {
  // Cleared before the read, so a period that fails leaves an empty area and not the figures of
  // another month under the new choice. The payroll tab does the opposite and keeps its last
  // table.
  res_area->clear();
  ResumenNomina r;
  if (!guard([&] { r = gen_res(ss(res_periodo->get())); })) return;
  res_area->draw(reporte_resumen(r));
}

}  // namespace tavik
