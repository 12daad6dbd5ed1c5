/*
 * Builds the production page as six tabs and carries what the user types to the costing functions
 * and their results back to the tables. A _build method makes each tab's controls, and the _load
 * methods refill the tables from the database. Clicking a department, product or order runs a _sel
 * method that copies the record into the form and keeps its id; saving with that id updates the
 * record, saving without it creates one. The writes go through save, which takes a step that
 * writes and a step that refreshes. Saving a product or finishing an order also refreshes the
 * other tabs that show it.
 */
#include "modules/m4_produccion.h"

#include "costing/etiquetas.h"

#include <algorithm>

#include "costing/inventory.h"
#include "costing/job_cost.h"
#include "costing/listas.h"
#include "costing/reports.h"
#include "costing/production.h"
#include "costing/terminados.h"
#include "utils/database.h"
#include "utils/exportar.h"
#include "utils/format.h"

namespace tavik {
namespace {

// Selection labels ("code - name") need more room than a plain value: a
// product code and a description of some 30 characters.
constexpr int kComboEtiqueta = 380;
// Width of the job cost sheet.
constexpr int kHojaAncho = 700;

// Callers pass 4 decimals for bill-of-materials quantities and for the unit costs of the kardex
// and the dispatches, and 2 for the other figures.
QString num(double v, int dec) { return qs(fmt_num(v, dec)); }

// Widens the labels of a form's rows together, so a label longer than the
// usual column is read whole and the entries still line up.
void alinear_etiquetas(std::initializer_list<QLabel*> labels) {
  // Two passes, because the common width is known only after every label has been measured. If the
  // widest label needs 170 px and the labels have a minimum of 150, all of them become 170 wide.
  int ancho = 0;
  for (QLabel* l : labels) ancho = std::max(ancho, l->sizeHint().width());
  for (QLabel* l : labels) {
    // A label whose minimum is already at least the common width is left as it is, so this step
    // can widen a column but not narrow it. With a minimum of 150 and a widest text of 140,
    // nothing changes.
    if (ancho > l->minimumWidth()) l->setFixedWidth(ancho);
  }
}

}  // namespace

M4Produccion::M4Produccion(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  // Set before the tabs are built, since their _build methods pass the buttons that write to
  // escribe.
  area_escritura = Area::costos;
  build_tabs({{"Departamentos", [this](Form& f) { _build_departamentos(f); }},
              {"Productos / BOM", [this](Form& f) { _build_productos(f); }},
              {"Ordenes Produccion", [this](Form& f) { _build_ordenes(f); }},
              {"Hoja de Costo", [this](Form& f) { _build_hoja(f); }},
              {"Kardex PT", [this](Form& f) { _build_kardex_pt(f); }},
              {"Despachos", [this](Form& f) { _build_despachos(f); }}});
}

// ---- Departments ------------------------------------------------------------------

void M4Produccion::_build_departamentos(Form& f) {
  f.heading("Departamentos de Produccion");
  dep_nombre = f.entry("Nombre", 200, "Esmaltado, Impresion...");
  dep_orden = f.entry("Orden Secuencia", 200, "1");
  // set writes a real starting value, the same one _clear_dep restores, so a department saved
  // without touching these two fields gets sequence 1 and 176 hours.
  dep_orden->set("1");
  dep_capacidad = f.entry("Capacidad Normal (hrs/mes)", 200, "176");
  dep_capacidad->set("176");
  dep_costos_fijos = f.combo("Recibe Costos Fijos", {"NO", "SI"});
  alinear_etiquetas({dep_nombre->lbl, dep_orden->lbl, dep_capacidad->lbl, dep_costos_fijos->lbl});
  f.space(6);
  {
    // The braces bound the life of row: the buttons added while it exists share one line, and the
    // controls after the block go below it again.
    auto row = f.row();
    // Buttons that change stored data are wrapped in escribe; "Limpiar" is not, because it only
    // empties the form.
    escribe(f.button("Guardar", GREEN, 120, [this] { _save_dep(); }, true));
    f.button("Limpiar", GRAY, 100, [this] { _clear_dep(); });
    escribe(f.button("Eliminar", RED, 100, [this] { _eliminar_dep(); }));
  }
  f.space(8);
  dep_table = f.table({"ID", "Nombre", "Orden", "Cap.Hrs", "Costos Fijos"},
                      // Wide enough for the bold header "Costos Fijos".
                      {40, 200, 60, 80, 90}, 280);
  f.stretch();
  _load_deps();
}

// Runs when the tab is built and again after each department is saved or deleted. Each row carries
// its id as the tag, and the click handler hands that tag to _sel_dep, so the row's position in
// the table does not matter.
void M4Produccion::_load_deps() {
  dep_table->clear_rows();
  std::vector<TableRow> rows;
  for (const Departamento& d : listar_departamentos()) {
    rows.push_back({{QString::number(d.id), qs(d.nombre), QString::number(d.orden_secuencia),
                     qs(plain_text(d.capacidad_normal_hrs)), d.recibe_costos_fijos ? "SI" : "NO"},
                    QVariant(d.id),
                    [this](const QVariant& tag) { _sel_dep(tag.toLongLong()); }});
  }
  dep_table->add_rows(std::move(rows));
}

// Reads the department again by id instead of using the text in the table. If it no longer exists
// the form and dep_edit_id stay as they were; otherwise setting dep_edit_id is what turns the next
// "Guardar" into an update.
void M4Produccion::_sel_dep(long long id) {
  guard([&] {
    const std::optional<Departamento> d = get_departamento(id);
    if (!d) return;
    dep_edit_id = d->id;
    dep_nombre->set(qs(d->nombre));
    dep_orden->set(d->orden_secuencia);
    dep_capacidad->set(d->capacidad_normal_hrs);
    dep_costos_fijos->set(d->recibe_costos_fijos ? "SI" : "NO");
  });
}

void M4Produccion::_save_dep() {
  // The name and the new-or-update flag are taken before save, because _clear_dep empties the name
  // and resets dep_edit_id before the status text is put together.
  const QString nombre = dep_nombre->get();
  const bool nuevo = !dep_edit_id;
  save(
      [&] {
        const DepartamentoForm form{ss(dep_nombre->get()), ss(dep_orden->get()),
                                    ss(dep_capacidad->get()), ss(dep_costos_fijos->get())};
        guardar_departamento(dep_edit_id, form);
      },
      [&] {
        _clear_dep();
        _load_deps();
        set_status((nuevo ? "Departamento registrado: " : "Departamento actualizado: ") + nombre);
      },
      "Ya existe un departamento con ese nombre.");
}

// Deletes a department typed by mistake; one that workers or records name is refused.
void M4Produccion::_eliminar_dep() {
  if (!dep_edit_id) return;
  if (!confirm_dialog(this, "Confirmar", "Eliminar departamento? No se puede deshacer.")) return;
  const QString nombre = dep_nombre->get();
  // The id is read inside the write step, while it is still set; _clear_dep resets it only in the
  // refresh step. The name for the status text was copied earlier for the same reason.
  save([&] { eliminar_departamento(*dep_edit_id); },
       [&] {
         _clear_dep();
         _load_deps();
         set_status("Departamento eliminado: " + nombre);
       });
}

// Resetting dep_edit_id puts the form back in creation mode: the next save registers a department
// instead of updating the one last clicked.
void M4Produccion::_clear_dep() {
  dep_edit_id.reset();
  dep_nombre->entry->clear();
  dep_orden->set("1");
  dep_capacidad->set("176");
}

// ---- Products and bills of materials ------------------------------------------------

void M4Produccion::_build_productos(Form& f) {
  f.heading("Productos Terminados y Lista de Materiales");
  prod_codigo = f.entry("Codigo", 200, "PROD-001");
  prod_desc = f.entry("Descripcion", 200, "Etiqueta 500ml");
  prod_unidad = f.combo("Unidad", {"Und", "Kg", "Lts", "Caja", "Resma", "Millar"});
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Guardar Producto", GREEN, 140, [this] { _save_prod(); }, true));
    f.button("Limpiar", GRAY, 100, [this] { _clear_prod(); });
    escribe(f.button("Eliminar", RED, 100, [this] { _eliminar_prod(); }));
  }
  f.space(8);
  prod_filtro = f.filtro_lista([this] { guard([this] { _load_prods(); }); });
  prod_table = f.table({"ID", "Codigo", "Descripcion", "Unidad"}, {40, 100, 250, 80}, 120);
  f.space(10);
  f.subheading("Lista de Materiales (BOM)");
  bom_producto = f.buscador("Producto", Catalogo::producto, kComboEtiqueta);
  bom_material = f.buscador("Material", Catalogo::material, kComboEtiqueta);
  bom_cantidad = f.entry("Cantidad/Coeficiente", 200, "1.0");
  bom_horas = f.entry("Horas Maquina", 200, "0.0");
  f.space(6);
  // Declared outside the row's block because enter_presses needs the button after the row is
  // closed.
  QPushButton* agregar;
  {
    auto row = f.row();
    agregar = escribe(f.button("Agregar a BOM", TEAL, 140, [this] { _save_bom(); }));
    escribe(f.button("Eliminar Linea", RED, 140, [this] { _eliminar_bom(); }));
  }
  // Ties Enter in the two bill-of-materials entries to "Agregar a BOM", so that it leads to
  // _save_bom and not to _save_prod, whose button belongs to the form above.
  f.enter_presses({bom_cantidad, bom_horas}, agregar);
  f.space(8);
  bom_table = f.table({"Producto", "Material", "Cant.", "P.Unit", "Subtotal"},
                      // Quantities show 4 decimals: room for hundreds.
                      {120, 180, 70, 80, 80}, 150, true);
  _load_prods();
}

void M4Produccion::_load_prods() {
  prod_table->clear_rows();
  std::vector<TableRow> rows;
  // The filter control is given the listing function and calls it itself, so the same _load_prods
  // serves the first load, a change of the filter and the refresh after a write.
  for (const Producto& p : prod_filtro->leer(listar_productos)) {
    rows.push_back({{QString::number(p.id), qs(p.codigo), qs(p.descripcion), qs(p.unidad_medida)},
                    QVariant(p.id),
                    [this](const QVariant& tag) { _sel_prod(tag.toLongLong()); }});
  }
  prod_table->add_rows(std::move(rows));
}

// One read brings both the product and its bill of materials, so the form and the lower table
// change together. bom_prod_id is kept apart from prod_edit_id because the list can go on showing
// a product after the form is cleared.
void M4Produccion::_sel_prod(long long id) {
  guard([&] {
    const std::optional<ProductoDetalle> d = get_producto(id);
    if (!d) return;
    prod_edit_id = d->producto.id;
    prod_codigo->set(qs(d->producto.codigo));
    prod_desc->set(qs(d->producto.descripcion));
    prod_unidad->set(qs(d->producto.unidad_medida));
    bom_prod_id = d->producto.id;
    _show_bom(d->bom);
  });
}

void M4Produccion::_save_prod() {
  // Built before save because _clear_prod empties the code and the description, and the status
  // text is set after that.
  const QString nombre = prod_codigo->get() + " - " + prod_desc->get();
  const bool nuevo = !prod_edit_id;
  save(
      [&] {
        guardar_producto(prod_edit_id, ProductoForm{ss(prod_codigo->get()), ss(prod_desc->get()),
                                                    ss(prod_unidad->get())});
      },
      [&] {
        _clear_prod();
        _load_prods();
        _refresh_prod_combos();
        // The orders list and the cost sheet's orders name their product.
        _load_ords();
        _refresh_ord_combos();
        set_status((nuevo ? "Producto registrado: " : "Producto actualizado: ") + nombre);
      },
      "Ya existe un producto con ese codigo.");
}

// Returns the product form to creation mode. The unit keeps its choice, and the bill-of-materials
// list and bom_prod_id are not touched, so the lines on show can still be deleted.
void M4Produccion::_clear_prod() {
  prod_edit_id.reset();
  prod_codigo->entry->clear();
  prod_desc->entry->clear();
}

void M4Produccion::_save_bom() {
  // Declared outside both steps: the write step fills it with the product's id and its current
  // lines, and the refresh step shows them without another query.
  BomAgregada r;
  save(
      [&] {
        r = agregar_bom(
            BomForm{ss(bom_producto->get()), ss(bom_material->get()), ss(bom_cantidad->get()),
                    ss(bom_horas->get())});
      },
      [&] {
        // The line goes to the product chosen in bom_producto, which may differ from the one
        // clicked in the table above. bom_prod_id has to follow it, or _eliminar_bom would later
        // reload the lines of the earlier product.
        bom_prod_id = r.producto_id;
        _show_bom(r.lineas);
        set_status("Linea de lista de materiales agregada: " + bom_material->get() + " en " +
                   bom_producto->get());
        bom_cantidad->entry->clear();
        bom_horas->entry->clear();
      });
}

void M4Produccion::_show_bom(const std::vector<BomLinea>& lineas) {
  bom_table->clear_rows();
  std::vector<TableRow> rows;
  for (const BomLinea& l : lineas) {
    // The tag is the id of the line, not of the product, and a click only remembers it in
    // bom_sel_id; the deletion waits for "Eliminar Linea".
    rows.push_back({{qs(l.producto_codigo), qs(l.material_descripcion), num(l.cantidad_estandar, 4),
                     num(l.precio_unitario_bs, 2), qs(fmt_bs(l.valor))},
                    QVariant(l.id),
                    [this](const QVariant& tag) { bom_sel_id = tag.toLongLong(); }});
  }
  bom_table->add_rows(std::move(rows));
  // The new list may lack the line clicked before, so the selection is dropped with every refill.
  // Without this, "Eliminar Linea" could act on a line the user no longer sees.
  bom_sel_id.reset();
}

// Deletes a product typed by mistake; one with orders or a bill of materials is refused.
void M4Produccion::_eliminar_prod() {
  if (!prod_edit_id) return;
  if (!confirm_dialog(this, "Confirmar", "Eliminar producto? No se puede deshacer.")) return;
  const QString nombre = prod_codigo->get() + " - " + prod_desc->get();
  save([&] { eliminar_producto(*prod_edit_id); },
       [&] {
         _clear_prod();
         _load_prods();
         _refresh_prod_combos();
         set_status("Producto eliminado: " + nombre);
       });
}

// Deletes the bill-of-materials line last clicked in the list.
void M4Produccion::_eliminar_bom() {
  if (!bom_sel_id) {
    show_error("Seleccione una linea de la lista de materiales.");
    return;
  }
  if (!confirm_dialog(this, "Confirmar", "Eliminar la linea seleccionada de la lista de materiales?")) {
    return;
  }
  QString nombre;
  // Finds the clicked row by its tag to name it in the status text, joining its first two cells,
  // product code and material, as in "PROD-001 - Papel". It must run before the deletion, since
  // _show_bom replaces the rows.
  for (const TableRow& fila : bom_table->rows_data) {
    if (fila.tag.toLongLong() == *bom_sel_id) nombre = fila.values.mid(0, 2).join(" - ");
  }
  save([&] { eliminar_linea_bom(*bom_sel_id); },
       [&] {
         // Reads the remaining lines of the product on show again; with no product remembered the
         // list becomes empty. _show_bom also clears bom_sel_id, so a second press asks for a new
         // selection.
         _show_bom(bom_prod_id ? listar_bom(*bom_prod_id) : std::vector<BomLinea>{});
         set_status("Linea de lista de materiales eliminada: " + nombre);
       });
}

// A saved product is offered at once by this page's product combos; each keeps
// its choice while that product is still listed.
void M4Produccion::_refresh_prod_combos() {
  for (Buscador* c : {bom_producto, ord_producto, kpt_producto, des_producto}) {
    if (c) c->refrescar();
  }
}

// ---- Orders -------------------------------------------------------------------------

void M4Produccion::_build_ordenes(Form& f) {
  f.heading("Ordenes de Produccion");
  ord_numero = f.entry("Numero Orden", 200, "ORD-001");
  ord_producto = f.buscador("Producto", Catalogo::producto, kComboEtiqueta);
  ord_cantidad = f.entry("Cantidad a Producir", 200, "100");
  const QString hoy = qs(fecha_hoy());
  ord_fecha = f.entry("Fecha Inicio", 200, hoy);
  ord_fecha->set(hoy);
  ord_periodo = f.periodo("Periodo", to_qlist(get_periodos()));
  // The combo shows labels while the records hold codes such as "en_proceso". etiquetas_de
  // translates them here, _sel_ord does the same with etiqueta, and _save_ord goes back with
  // codigo_de; a new state must be known to both directions.
  ord_estado = f.combo("Estado", to_qlist(etiquetas_de(std::vector<std::string>{"abierta", "en_proceso", "cerrada"})));
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Guardar Orden", GREEN, 140, [this] { _save_ord(); }, true));
    f.button("Limpiar", GRAY, 100, [this] { _clear_ord(); });
  }
  f.space(6);
  {
    // Finishing takes the order named in "Numero Orden" (pick it in the list).
    auto row = f.row();
    ord_fecha_fin = f.entry("Fecha Terminacion", 200, hoy);
    ord_fecha_fin->set(hoy);
    escribe(f.button("Terminar Orden", NAVY, 160, [this] { _terminar_ord(); }));
  }
  f.space(8);
  {
    auto row = f.row();
    // The export helper is a free function, so the page's guard is handed to it through a lambda;
    // the generic parameter accepts whichever callable the helper wants to run.
    botones_exportar(f, [this](const auto& h) { return guard(h); }, lista_fija("Ordenes", hoja_ordenes));
  }
  ord_filtro = f.filtro_lista([this] { guard([this] { _load_ords(); }); }, kOrdenesListadas);
  ord_filtro->pista("Filtrar por producto, numero o periodo");
  ord_table = f.table({"ID", "Numero", "Producto", "Cant.", "Estado", "Fecha", "Periodo"},
                      // Order quantities in the tens of thousands fit whole.
                      {35, 80, 180, 80, 80, 80, 70}, 260, true);
  _load_ords();
}

void M4Produccion::_load_ords() {
  ord_table->clear_rows();
  std::vector<TableRow> rows;
  for (const OrdenFila& o : ord_filtro->leer(listar_ordenes)) {
    rows.push_back({{QString::number(o.id), qs(o.numero), qs(o.producto), num(o.cantidad, 2),
                     qs(etiqueta(o.estado)), qs(fmt_fecha(o.fecha_inicio)), qs(o.periodo)},
                    QVariant(o.id),
                    [this](const QVariant& tag) { _sel_ord(tag.toLongLong()); }});
  }
  ord_table->add_rows(std::move(rows));
}

void M4Produccion::_sel_ord(long long id) {
  guard([&] {
    const std::optional<Orden> o = get_orden(id);
    if (!o) return;
    ord_edit_id = o->id;
    ord_numero->set(qs(o->numero));
    ord_producto->set(qs(o->producto));
    ord_cantidad->set(o->cantidad);
    // The form gets the stored date unformatted, unlike the list, which passes it through
    // fmt_fecha. _save_ord sends this field's text back as the order's start date.
    ord_fecha->set(qs(o->fecha_inicio));
    ord_estado->set(qs(etiqueta(o->estado)));
    if (o->periodo) ord_periodo->set(qs(*o->periodo));
  });
}

void M4Produccion::_save_ord() {
  // The month is settled once, from the start date and the combo's choice, and the same value then
  // goes to the record, the status text and the combo, so the three agree.
  const QString periodo = periodo_para_fecha(ord_fecha->get(), ord_periodo->get());
  const QString numero = ord_numero->get();
  const bool nuevo = !ord_edit_id;
  OrdenGuardada r;
  save(
      [&] {
        r = guardar_orden(ord_edit_id,
                          OrdenForm{ss(numero), ss(ord_producto->get()),
                                    ss(ord_cantidad->get()), ss(ord_fecha->get()),
                                    ss(periodo), codigo_de(ss(ord_estado->get()))});
      },
      [&] {
        // Must come before _clear_ord, because the text reads the quantity straight from its
        // entry, which _clear_ord empties.
        set_status(QString("Orden %1: %2, %3 unidades de %4, periodo %5")
                       .arg(nuevo ? "registrada" : "actualizada", numero, ord_cantidad->get(),
                            ord_producto->get(), periodo));
        ord_periodo->set(periodo);
        _clear_ord();
        _load_ords();
        _refresh_ord_combos();
        // A month created for the order is offered at once; the combo keeps
        // what it shows.
        if (r.periodo_creado) {
          const QString actual = ord_periodo->get();
          refill_combo(ord_periodo, to_qlist(get_periodos()));
          ord_periodo->set(actual);
        }
      },
      "Ya existe una orden con ese numero.");
}

// Empties only the number and the quantity. Product, dates, month and state keep their values, so
// the next order starts from those of the last one.
void M4Produccion::_clear_ord() {
  ord_edit_id.reset();
  ord_numero->entry->clear();
  ord_cantidad->entry->clear();
}

void M4Produccion::_terminar_ord() {
  // Works from the number in the form, not from ord_edit_id, so a typed number does as well as a
  // clicked row. Surrounding spaces are dropped, and a blank number stops here, before the
  // confirmation.
  const QString numero = ord_numero->get().trimmed();
  if (numero.isEmpty()) {
    show_error("Seleccione una orden.");
    return;
  }
  if (!confirm_dialog(this, "Terminar Orden",
                      "Terminar la orden " + numero + " al " + ord_fecha_fin->get() +
                          "? Sus unidades pasan al inventario de productos terminados y la orden"
                          " no acepta mas cargos.")) {
    return;
  }
  Terminacion t;
  save([&] { t = terminar_orden(TerminacionForm{ss(numero), ss(ord_fecha_fin->get())}); },
       [&] {
         _clear_ord();
         _load_ords();
         // The units of a finished order enter the finished-goods kardex, so that tab is read
         // again for whichever product it has selected. kpt_producto is null until its tab has
         // been built.
         if (kpt_producto) _load_kardex_pt();
         set_status(qs(t.texto_estado));
       });
}

// A saved order is offered at once by the job cost sheet's order combo.
void M4Produccion::_refresh_ord_combos() {
  if (hoja_orden) hoja_orden->refrescar();
}

// ---- Job cost sheet -------------------------------------------------------------------

void M4Produccion::_build_hoja(Form& f) {
  f.heading("Hoja de Costo por Orden");
  f.label("Estructura: MD + MOD + CIF = Costo Produccion", 12, false, TEAL);
  {
    auto row = f.row();
    // The combo shows the newest order first.
    hoja_orden = f.buscador("Orden", Catalogo::orden, kComboEtiqueta);
    hoja_moneda = f.combo("Moneda", monedas(), 80);
    f.button("Calcular Hoja de Costo", BLUE, 200, [this] { _calc_hoja(); });
  }
  {
    auto row = f.row();
    // The lambda reads hoja_area when it is called, not when it is created, which is why it can be
    // written before the area exists. A null result means there is no sheet to turn into a
    // document.
    f.document_buttons([this] { return hoja_area->has_report() ? &hoja_area->reporte() : nullptr; });
  }
  f.space(10);
  // A bounded width keeps each amount within reach of its label on a wide window.
  hoja_area = new ReportLines(f.body(), 350, 12);
  hoja_area->setFixedWidth(kHojaAncho);
  f.add(hoja_area, 0, Qt::AlignLeft);
  f.stretch();
}

// Clears first, so an order that is not found or a failed conversion does not leave the previous
// sheet on screen. The report is then built from the costs, put into the chosen currency and only
// after that drawn.
void M4Produccion::_calc_hoja() {
  hoja_area->clear();
  guard([&] {
    const std::optional<HojaCosto> h = calc_hoja(ss(hoja_orden->get()));
    if (!h) return;  // nothing chosen or no such order: the area stays empty
    Reporte r = reporte_hoja(*h);
    // The conversion changes r in place and returns a notice when it cannot be done. In that case
    // the notice is shown in red instead of the amounts.
    if (const auto aviso = en_moneda(r, leer_moneda(ss(hoja_moneda->get())))) {
      hoja_area->message(qs(*aviso), RED);
      return;
    }
    hoja_area->draw(r);
    set_status(qs(h->texto_estado));
  });
}

// ---- Finished goods -------------------------------------------------------------------

namespace {
// A kardex line as its table shows it: a zero movement cell stays empty.
QStringList kardex_celdas(const KardexLinea& l) {
  // Compares with exact zero, so a receipt of 10 at 2.5 fills its three entry cells with 10, 2.5
  // and 25 and leaves the three exit cells blank. A tiny nonzero movement still prints, even if it
  // rounds to zero. The balance cells do not pass through here, so a zero balance is shown.
  auto mov = [](double v, int dec) { return v == 0 ? QString() : num(v, dec); };
  // Eleven cells, in the order of the headers of kpt_table: date, type, three for the entry, three
  // for the exit, three for the balance. A change of column has to be made in both places.
  return {qs(fmt_fecha(l.fecha)), qs(tipo_kardex_corto(l.tipo)), mov(l.cantidad_entrada, 2),
          mov(l.costo_unit_entrada, 4), mov(l.total_entrada, 2), mov(l.cantidad_salida, 2),
          mov(l.costo_unit_salida, 4), mov(l.total_salida, 2), num(l.cantidad_saldo, 2),
          num(l.costo_unit_saldo, 4), num(l.total_saldo, 2)};
}
}  // namespace

void M4Produccion::_build_kardex_pt(Form& f) {
  f.heading("Kardex de Productos Terminados");
  f.label(qs(std::string("Metodo de valuacion activo: ") + metodo_nombre(metodo_inventario())), 12,
          false, TEAL);
  {
    auto row = f.row();
    kpt_producto = f.buscador("Producto", Catalogo::producto, kComboEtiqueta);
    f.button("Ver Kardex", BLUE, 120, [this] { _load_kardex_pt(); });
  }
  kpt_resumen = f.label("", 13, true, TEAL);
  kpt_table = f.table({"Fecha", "Tipo", "Ent.Cant", "Ent.C.U.", "Ent.Total", "Sal.Cant", "Sal.C.U.",
                       "Sal.Total", "Saldo", "C.U.Saldo", "Total Saldo"},
                      {85, 45, 65, 70, 80, 65, 70, 80, 65, 85, 90}, 350);
  f.stretch();
}

// Serves the button and also runs after an order is finished or a dispatch is recorded. The table
// is emptied before the query, so with no product found it stays empty.
void M4Produccion::_load_kardex_pt() {
  kpt_table->clear_rows();
  guard([&] {
    const auto k = get_kardex_pt(ss(kpt_producto->get()));
    if (!k) return;
    kpt_resumen->setText(qs(k->resumen));
    std::vector<TableRow> rows;
    // These rows are for reading only: they have no tag and no click handler.
    for (const KardexLinea& l : k->lineas) rows.push_back({kardex_celdas(l), QVariant(), nullptr});
    kpt_table->add_rows(std::move(rows));
  });
}

void M4Produccion::_build_despachos(Form& f) {
  f.heading("Despachos de Productos Terminados");
  des_producto = f.buscador("Producto", Catalogo::producto, kComboEtiqueta);
  des_cantidad = f.entry("Cantidad", 200, "0");
  const QString hoy = qs(fecha_hoy());
  des_fecha = f.entry("Fecha", 200, hoy);
  des_fecha->set(hoy);
  des_documento = f.entry("Factura/Nota", 200, "FAC-0001");
  des_precio = f.entry("Precio de Venta", 200, "opcional");
  alinear_etiquetas({des_producto->lbl, des_cantidad->lbl, des_fecha->lbl, des_documento->lbl,
                     des_precio->lbl});
  f.label(qs(std::string("Metodo de valuacion activo: ") + metodo_nombre(metodo_inventario())), 12,
          false, TEAL);
  escribe(f.button("Registrar Despacho", ORANGE, 180, [this] { _save_despacho(); }, true));
  f.space(8);
  f.subheading("Ultimos Despachos");
  des_filtro = f.filtro_lista([this] { guard([this] { _load_despachos(); }); }, ULTIMOS_MOVIMIENTOS);
  des_filtro->pista("Filtrar por producto o documento");
  des_table = f.table({"Fecha", "Producto", "Cant.", "C.Unit.", "Costo", "P.Venta", "Documento"},
                      {80, 170, 70, 80, 110, 90, 100}, 220, true);
  _load_despachos();
}

void M4Produccion::_load_despachos() {
  des_table->clear_rows();
  std::vector<TableRow> rows;
  for (const DespachoFila& d : des_filtro->leer(ultimos_despachos)) {
    rows.push_back({{qs(fmt_fecha(d.fecha)), qs(d.producto), num(d.cantidad, 2),
                     num(d.costo_unitario, 4), qs(fmt_bs(d.costo_total)),
                     d.precio_venta ? num(*d.precio_venta, 2) : QString(), qs(d.documento)},
                    QVariant(d.id),
                    nullptr});
  }
  des_table->add_rows(std::move(rows));
}

void M4Produccion::_save_despacho() {
  // Filled by the write step and read by the refresh step, which takes the finished status text
  // from it.
  Despacho d;
  save(
      [&] {
        d = registrar_despacho(DespachoForm{ss(des_producto->get()), ss(des_cantidad->get()),
                                            ss(des_fecha->get()), ss(des_documento->get()),
                                            ss(des_precio->get())});
      },
      [&] {
        // Quantity, document and price are emptied for the next dispatch; the product and the date
        // stay.
        des_cantidad->entry->clear();
        des_documento->entry->clear();
        des_precio->entry->clear();
        _load_despachos();
        // Reloads the product selected in the kardex tab, which need not be the one just
        // dispatched.
        if (kpt_producto) _load_kardex_pt();
        set_status(qs(d.texto_estado));
      });
}

}  // namespace tavik
