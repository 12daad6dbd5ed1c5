/*
 * Builds the inventory page: a materials catalogue, receipts, issues, the kardex of one material,
 * and returns to supplier and to warehouse. Each tab has a builder that creates its widgets and
 * stores them in members, and the handlers then copy the typed text into a form struct and hand it
 * to a costing function through save. The success step clears inputs and reloads the lists the
 * change touches, so a movement also refreshes the catalogue's stock. Tabs share state:
 * mat_edit_id holds the material being edited, while kdx_mostrado and kdx_reporte hold the kardex
 * on view and its report. Widgets of another tab may still be null, which is why some are tested
 * before use.
 */
#include "modules/m1_inventarios.h"

#include "costing/etiquetas.h"

#include "costing/inventory.h"
#include "costing/listas.h"
#include "costing/reports.h"
#include "utils/exportar.h"
#include "utils/importar_dialogo.h"
#include "utils/format.h"
#include "utils/tabla_larga.h"

namespace tavik {
namespace {

QString num(double v, int dec) { return qs(fmt_num(v, dec)); }

// Five headers for six cells: movimiento_cells adds the movement's reference at the end, and each
// table appends its own name for it (Factura, Nota, Entrada or Salida). A table built with these
// five alone would have no header for the reference.
const QStringList kMovColumns = {"Fecha", "Material", "Cant.", "C.Unit.", "Total"};

// The cell order must follow kMovColumns plus the reference header. Unit cost keeps four decimals
// where the quantity has two.
QStringList movimiento_cells(const MovimientoFila& m) {
  return {qs(fmt_fecha(m.fecha)), qs(m.material),      num(m.cantidad, 2),
          num(m.costo_unitario, 4), qs(fmt_bs(m.costo_total)), qs(m.referencia)};
}

// "2.00 Lts de Solvente (MP-002)": a quantity in its material's unit, for
// the status line of a movement.
std::string cantidad_de(std::optional<long long> material_id, double cantidad) {
  // A missing id and an id with no material both end in the fallback below, so the status line
  // still reads well: a quantity of 2 gives "2.00 unidades".
  const std::optional<Material> m = material_id ? get_material(*material_id) : std::nullopt;
  if (!m) return fmt_num(cantidad, 2) + " unidades";
  return fmt_num(cantidad, 2) + " " + m->unidad_medida + " de " + m->descripcion + " (" + m->codigo + ")";
}
// For forms that hold the material as picker text. Returns carry an id in their result instead and
// call the other overload directly.
std::string cantidad_de(const std::string& material, double cantidad) {
  return cantidad_de(get_mat_id_from_combo(material), cantidad);
}

// A material's kardex in the kardex table: the lines in sight read by
// position and written as the kardex's report writes them (its PDF prints
// the same cells).
class FuenteKardex : public FuenteFilas {
 public:
  // Takes its own copy of the kardex, so the table can go on reading after the caller's object is
  // gone.
  explicit FuenteKardex(KardexPorTramos kardex) : kardex_(std::move(kardex)) {}
  int filas() const override { return static_cast<int>(kardex_.lineas()); }
  // Serves one window of rows: leer(100, 50) asks kardex_ for tramo(100, 50) and formats just
  // those lines. The code and summary passed to reporte_kardex are empty because this method uses
  // nothing but the resulting row cells.
  std::vector<QStringList> leer(int desde, int cuantas) override {
    std::vector<QStringList> out;
    const Reporte r = reporte_kardex("", "", kardex_.tramo(desde, cuantas));
    for (const LineaReporte& l : r.lineas) {
      // The table reads rows by position, so a report line of another type must not be returned:
      // it would push the movements out of step with the count given by filas.
      if (l.tipo != TipoLinea::fila) continue;
      QStringList celdas;
      celdas.reserve(static_cast<qsizetype>(l.celdas.size()));
      for (const CeldaReporte& c : l.celdas) celdas << qs(c.texto);
      out.push_back(std::move(celdas));
    }
    return out;
  }
  // Sorting is handed to the kardex itself, since the table holds just a window and could not
  // order lines it has not read.
  bool ordenar(int columna, Qt::SortOrder orden) override {
    kardex_.ordenar(columna, orden == Qt::DescendingOrder);
    return true;
  }

 private:
  KardexPorTramos kardex_;
};

// Refills a movements list with the window its filter asks.
void llenar_movimientos(ScrollableTable* tabla, FiltroLista* filtro,
                        std::vector<MovimientoFila> (*leer)(const VistaLista&)) {
  // Clearing first makes a reload replace the list instead of appending to it. The query passed as
  // leer is the difference between the four movement lists; the filter supplies its VistaLista.
  tabla->clear_rows();
  for (const MovimientoFila& m : filtro->leer(leer)) tabla->add_row(movimiento_cells(m), QVariant(m.id));
}

}  // namespace

M1Inventarios::M1Inventarios(QWidget* parent, StatusBar* status_bar)
    : ModulePage(parent, status_bar) {
  // Set before build_tabs so the area is in place when the builders pass their writing buttons to
  // escribe.
  area_escritura = Area::almacen;
  // Each title is paired with the builder for its tab. The builder assigns the member pointers
  // that the tab's load and save methods use, so those methods must not run before it.
  build_tabs({{"Catalogo Materiales", [this](Form& f) { _build_catalogo(f); }},
              {"Entradas (Compras)", [this](Form& f) { _build_entradas(f); }},
              {"Salidas (Requisiciones)", [this](Form& f) { _build_salidas(f); }},
              {"Kardex", [this](Form& f) { _build_kardex(f); }},
              {"Dev. Proveedor", [this](Form& f) { _build_dev_proveedor(f); }},
              {"Dev. Almacen", [this](Form& f) { _build_dev_almacen(f); }}});
}

// ---- Catalog --------------------------------------------------------------------

void M1Inventarios::_build_catalogo(Form& f) {
  f.heading("Catalogo de Materiales");
  {
    auto cols = f.columns();
    mat_codigo = f.entry("Codigo", 200, "MP-001");
    mat_desc = f.entry("Descripcion", 200, "Nombre del material");
    mat_unidad = f.combo("Unidad Medida", {"Und", "Kg", "Lts", "Galon", "Metros", "Lamina", "Resma",
                                           "Rollo", "Caja", "Paquete"});
    // The combo shows labels, not stored codes: _select_material converts with etiqueta when
    // filling it and _save_material converts back with codigo_de.
    mat_tipo = f.combo("Tipo", to_qlist(etiquetas_de(kTiposMaterial)));
    cols.next();
    mat_categoria = f.combo("Categoria", to_qlist(get_categorias()));
    mat_proveedor = f.entry("Proveedor", 200, "Nombre proveedor");
    mat_precio = f.entry("Precio Unit. Bs", 200, "0.00");
    mat_stock_min = f.entry("Stock Minimo", 200, "0");
  }
  // Declared outside the row's block because enter_presses needs the button after that block has
  // closed.
  QPushButton* calc;
  {
    auto row = f.row();
    mat_presentacion = f.entry("Presentacion", 180, "Ej: Resma 500 hojas");
    mat_cant_pres = f.entry("Cant/Pres.", 80, "500");
    mat_precio_pres = f.entry("Precio Pres.", 100, "58.00");
    calc = f.button("Calc. P.Unit.", TEAL, 100, [this] { _calc_precio_unit(); });
  }
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Guardar Material", GREEN, 150, [this] { _save_material(); }, true));
    f.button("Limpiar", GRAY, 100, [this] { _clear_mat_form(); });
    escribe(f.button("Desactivar", RED, 100, [this] { _delete_material(); }));
    escribe(f.button("Eliminar", RED, 100, [this] { _eliminar_material(); }));
    // The callback reloads both the table and the material pickers of the other tabs, because
    // imported materials may be new to both.
    escribe(f.button("Importar", BLUE, 100, [this] {
      abrir_importacion(this, TipoImportacion::materiales, [this] {
        _load_materiales();
        _refresh_mat_combos();
      });
    }));
  }
  f.enter_presses({mat_cant_pres, mat_precio_pres}, calc);
  f.space(4);
  {
    auto row = f.row();
    cat_nombre = f.entry("Categoria nueva", 180, "Nombre de la categoria");
    QPushButton* agregar = escribe(f.button("Agregar Categoria", TEAL, 140, [this] { _agregar_categoria(); }));
    QPushButton* renombrar =
        escribe(f.button("Renombrar Categoria", GRAY, 160, [this] { _renombrar_categoria(); }));
    // The tooltip is set just when the button is enabled after escribe, so a disabled button keeps
    // whatever tooltip it already has.
    if (renombrar->isEnabled()) renombrar->setToolTip("Da el nombre escrito a la categoria elegida en \"Categoria\"");
    f.enter_presses({cat_nombre}, agregar);
  }
  f.space(8);
  {
    auto row = f.row();
    // The generic lambda lets the export buttons run their work through this page's guard,
    // whatever callable they pass.
    botones_exportar(f, [this](const auto& h) { return guard(h); },
                     lista_fija("Materiales", hoja_materiales));
  }
  mat_filtro = f.filtro_lista([this] { guard([this] { _load_materiales(); }); });
  mat_table = f.table({"ID", "Codigo", "Descripcion", "Unidad", "Tipo", "Precio Bs", "Stock"},
                      {40, 80, 180, 60, 70, 100, 70}, 250);
  f.stretch();
  // Must come after the filter and the table exist: the load reads its materials through
  // mat_filtro and writes them to mat_table.
  _load_materiales();
}

// Collects the rows first and adds them in one call. Each row carries the material's id as its
// tag, and clicking it passes that id to _select_material. Cells must stay in the order of the
// seven headers given in _build_catalogo.
void M1Inventarios::_load_materiales() {
  mat_table->clear_rows();
  std::vector<TableRow> rows;
  const std::vector<Material> materiales = mat_filtro->leer(listar_materiales);
  for (const Material& m : materiales) {
    rows.push_back({{QString::number(m.id), qs(m.codigo), qs(m.descripcion), qs(m.unidad_medida),
                     qs(etiqueta(m.tipo)), num(m.precio_unitario_bs, 4), num(m.stock_actual, 2)},
                    QVariant(m.id),
                    [this](const QVariant& tag) { _select_material(tag.toLongLong()); }});
  }
  mat_table->add_rows(std::move(rows));
}

// Loads the material afresh by id instead of using the row's text, since the row lacks fields such
// as supplier and minimum stock and holds rounded numbers. If the material no longer exists, the
// form is left untouched.
void M1Inventarios::_select_material(long long id) {
  guard([&] {
    const std::optional<Material> m = get_material(id);
    if (!m) return;
    // From here the form is in edit mode: the next save updates this material, and the deactivate
    // and delete buttons act on it.
    mat_edit_id = m->id;
    mat_codigo->set(qs(m->codigo));
    mat_desc->set(qs(m->descripcion));
    mat_unidad->set(qs(m->unidad_medida));
    mat_tipo->set(qs(etiqueta(m->tipo)));
    mat_proveedor->set(qs(m->proveedor));
    mat_precio->set(m->precio_unitario_bs);
    mat_stock_min->set(m->stock_minimo);
    mat_presentacion->set(qs(m->presentacion_comercial));
    mat_cant_pres->set(m->cantidad_por_presentacion);
    if (m->categoria) mat_categoria->set(qs(*m->categoria));
  });
}

// Works out a unit price from a commercial pack and puts it in the price field; nothing is stored
// until the material is saved. If either number cannot be read, or no unit price results, the
// field keeps its value.
void M1Inventarios::_calc_precio_unit() {
  const auto cantidad = leer_numero(mat_cant_pres, 1);
  const auto precio = leer_numero(mat_precio_pres, 0);
  if (!cantidad || !precio) return;
  if (auto unit = precio_unitario_presentacion(*cantidad, *precio)) {
    // Four decimals matter for small units: 58.00 spread over 500 sheets is 0.116 each, which two
    // decimals would turn into 0.12.
    mat_precio->set(qs(texto_entrada(*unit, 4)));
  }
}

// Serves both new and edited materials: an empty mat_edit_id registers one, a set id updates that
// one. The numbers travel as typed text, so reading them is left to guardar_material.
void M1Inventarios::_save_material() {
  MaterialForm form;
  form.codigo = ss(mat_codigo->get());
  form.descripcion = ss(mat_desc->get());
  form.unidad_medida = ss(mat_unidad->get());
  form.tipo = codigo_de(ss(mat_tipo->get()));
  form.categoria = ss(mat_categoria->get());
  form.proveedor = ss(mat_proveedor->get());
  form.precio_unitario_bs = ss(mat_precio->get());
  form.stock_minimo = ss(mat_stock_min->get());
  form.presentacion_comercial = ss(mat_presentacion->get());
  form.cantidad_por_presentacion = ss(mat_cant_pres->get());
  // Noted before saving because _clear_mat_form resets mat_edit_id; testing the id in the success
  // step would report an update as a new material.
  const bool nuevo = !mat_edit_id;
  // The steps hold form and nuevo by reference, so save has to run them before this method
  // returns. The status text uses form because the fields are already blank by then.
  save([&] { guardar_material(mat_edit_id, form); },
       [&] {
         _clear_mat_form();
         _load_materiales();
         _refresh_mat_combos();
         set_status(qs(std::string(nuevo ? "Material registrado: " : "Material actualizado: ") +
                       material_label(form.codigo, form.descripcion)));
       },
       "Ya existe un material con ese codigo.");
}

void M1Inventarios::_delete_material() {
  if (!mat_edit_id) return;
  if (!confirm_dialog(this, "Confirmar", "Desea desactivar este material?")) return;
  // Read before the form is cleared, or the status line would have no name to show. The same holds
  // in _eliminar_material.
  const QString nombre = mat_codigo->get() + " - " + mat_desc->get();
  guard([&] {
    // If this throws, the lines after it are skipped and the material stays selected in the form.
    desactivar_material(*mat_edit_id);
    _clear_mat_form();
    _load_materiales();
    _refresh_mat_combos();
    set_status("Material desactivado: " + nombre);
  });
}

// Deletes a material typed by mistake; one with movements is refused and
// stays selected.
void M1Inventarios::_eliminar_material() {
  if (!mat_edit_id) return;
  if (!confirm_dialog(this, "Confirmar", "Desea eliminar este material? No se puede deshacer.")) return;
  const QString nombre = mat_codigo->get() + " - " + mat_desc->get();
  // Clearing the form belongs to the success step, which is what leaves a refused material
  // selected. Moving it out of that step would lose the selection on failure.
  save([&] { eliminar_material(*mat_edit_id); },
       [&] {
         _clear_mat_form();
         _load_materiales();
         _refresh_mat_combos();
         set_status("Material eliminado: " + nombre);
       });
}

// Leaves edit mode, so the next save registers a new material. The unit, type and category combos
// are not reset and keep their last choice for the next one.
void M1Inventarios::_clear_mat_form() {
  mat_edit_id.reset();
  for (LabelEntry* e : {mat_codigo, mat_desc, mat_proveedor, mat_precio, mat_stock_min,
                        mat_presentacion, mat_cant_pres, mat_precio_pres})
    e->entry->clear();
}

void M1Inventarios::_agregar_categoria() {
  const QString nombre = cat_nombre->get();
  save([&] { crear_categoria(ss(nombre)); },
       [&] {
         cat_nombre->entry->clear();
         // The list is refilled before the choice is set, because the new name has to be among the
         // options to be selected.
         refill_combo(mat_categoria, to_qlist(get_categorias()));
         mat_categoria->set(nombre);
         set_status("Categoria registrada: " + nombre);
       });
}

// The category to rename is the one chosen in the material form's combo, and the new name comes
// from the field beside the button. Both are read up front because the success step changes both
// widgets.
void M1Inventarios::_renombrar_categoria() {
  const QString actual = mat_categoria->get();
  const QString nombre = cat_nombre->get();
  save([&] { renombrar_categoria(ss(actual), ss(nombre)); },
       [&] {
         cat_nombre->entry->clear();
         refill_combo(mat_categoria, to_qlist(get_categorias()));
         mat_categoria->set(nombre);
         _load_materiales();
         set_status("Categoria " + actual + " renombrada: " + nombre);
       });
}

// Refills the material combos of the other tabs; each keeps its choice while
// that material is still listed.
void M1Inventarios::_refresh_mat_combos() {
  for (Buscador* c : {ent_material, sal_material, kdx_material}) c->refrescar();
}

// ---- Receipts ---------------------------------------------------------------------

void M1Inventarios::_build_entradas(Form& f) {
  f.heading("Registrar Entrada de Material (Compra)");
  ent_material = f.buscador("Material", Catalogo::material, 300);
  ent_cantidad = f.entry("Cantidad", 200, "0");
  ent_costo = f.entry("Costo Unitario Bs", 200, "0.00");
  ent_factura = f.entry("No. Factura", 200, "F-0001");
  ent_proveedor = f.entry("Proveedor");
  ent_fecha = f.entry("Fecha", 200, qs(fecha_hoy()));
  // The date passed to entry is the hint text; set is what puts today in the field as a value that
  // will be saved.
  ent_fecha->set(qs(fecha_hoy()));
  ent_lote = f.entry("Lote", 200, "Opcional");
  f.space(6);
  {
    auto row = f.row();
    escribe(f.button("Registrar Entrada", GREEN, 180, [this] { _save_entrada(); }, true));
    escribe(f.button("Saldos Iniciales", TEAL, 140, [this] {
      abrir_importacion(this, TipoImportacion::saldos_iniciales, [this] { _load_materiales(); });
    }));
  }
  f.space(10);
  {
    auto row = f.row();
    f.subheading("Ultimas Entradas");
    botones_exportar(f, [this](const auto& h) { return guard(h); },
                     lista_fija("Entradas", hoja_entradas));
  }
  ent_filtro = f.filtro_lista([this] { guard([this] { _load_entradas(); }); }, ULTIMOS_MOVIMIENTOS);
  ent_filtro->pista("Filtrar por material o numero de factura");
  ent_table = f.table(kMovColumns + QStringList{"Factura"}, {80, 150, 60, 80, 90, 80}, 180, true);
  _load_entradas();
}

void M1Inventarios::_save_entrada() {
  EntradaForm form;
  form.material = ss(ent_material->get());
  form.cantidad = ss(ent_cantidad->get());
  form.costo_unitario = ss(ent_costo->get());
  form.factura = ss(ent_factura->get());
  form.proveedor = ss(ent_proveedor->get());
  form.fecha = ss(ent_fecha->get());
  form.lote = ss(ent_lote->get());
  // Asked before anything is written: if the date is not confirmed, the method ends with no
  // receipt recorded and the typed fields intact.
  if (!confirmar_fecha(ent_fecha->get())) return;
  save([&] { registrar_entrada(form); },
       [&] {
         // Parsed again just for the status text, since the form holds the quantity as typed. The
         // zero is a fallback for that message and does not reach the recorded movement.
         const double cantidad = parse_decimal(form.cantidad).value_or(0);
         // Material, supplier and date are kept, so another receipt can follow without choosing
         // them again.
         for (LabelEntry* field : {ent_cantidad, ent_costo, ent_factura, ent_lote}) field->entry->clear();
         _load_entradas();
         _load_materiales();
         // The combo is null until the supplier returns tab has been built. Once it exists it must
         // be refilled, or the new receipt could not be chosen for a return.
         if (dvp_entrada) refill_combo(dvp_entrada, to_qlist(entradas_para_devolver()));
         // A kardex on view keeps its material and shows the new line.
         if (kdx_mostrado) _load_kardex();
         set_status(qs("Entrada registrada: " + cantidad_de(form.material, cantidad)));
       });
}

void M1Inventarios::_load_entradas() { llenar_movimientos(ent_table, ent_filtro, ultimas_entradas); }

// ---- Issues -------------------------------------------------------------------------

void M1Inventarios::_build_salidas(Form& f) {
  f.heading("Registrar Salida de Material (Requisicion)");
  sal_material = f.buscador("Material", Catalogo::material, 300);
  sal_cantidad = f.entry("Cantidad", 200, "0");
  sal_fecha = f.entry("Fecha", 200, qs(fecha_hoy()));
  sal_fecha->set(qs(fecha_hoy()));
  sal_nota = f.entry("Nota/Orden", 200, "Orden o destino");
  f.space(6);
  // The valuation method is read while the tab is being built and becomes fixed text in the label.
  f.label(QString("Metodo de valuacion activo: %1").arg(metodo_nombre(metodo_inventario())), 12,
          false, TEAL);
  f.space(6);
  escribe(f.button("Registrar Salida", ORANGE, 180, [this] { _save_salida(); }, true));
  f.space(10);
  {
    auto row = f.row();
    f.subheading("Ultimas Salidas");
    botones_exportar(f, [this](const auto& h) { return guard(h); },
                     lista_fija("Salidas", hoja_salidas));
  }
  sal_filtro = f.filtro_lista([this] { guard([this] { _load_salidas(); }); }, ULTIMOS_MOVIMIENTOS);
  sal_filtro->pista("Filtrar por material, orden o nota");
  sal_table = f.table(kMovColumns + QStringList{"Nota"}, {80, 150, 60, 80, 90, 100}, 180, true);
  _load_salidas();
}

void M1Inventarios::_save_salida() {
  SalidaForm form;
  form.material = ss(sal_material->get());
  form.cantidad = ss(sal_cantidad->get());
  form.fecha = ss(sal_fecha->get());
  form.nota_orden = ss(sal_nota->get());
  if (!confirmar_fecha(sal_fecha->get())) return;
  // Declared outside the two steps so the first can pass its valuation to the second, which shows
  // the total cost.
  SalidaResultado r;
  save([&] { r = registrar_salida(form); },
       [&] {
         const double cantidad = parse_decimal(form.cantidad).value_or(0);
         sal_cantidad->entry->clear();
         sal_nota->entry->clear();
         _load_salidas();
         _load_materiales();
         // The new issue may later come back to the warehouse, so it has to appear in that tab's
         // combo, if the tab has been built.
         if (dva_salida) refill_combo(dva_salida, to_qlist(salidas_para_devolver()));
         if (kdx_mostrado) _load_kardex();
         // For 2 litres of solvent the line begins "Salida registrada: 2.00 Lts de Solvente
         // (MP-002) a " and ends with the total cost from the valuation.
         set_status(qs("Salida registrada: " + cantidad_de(form.material, cantidad) + " a " +
                       fmt_bs(r.valuacion.costo_total)));
       });
}

void M1Inventarios::_load_salidas() { llenar_movimientos(sal_table, sal_filtro, ultimas_salidas); }

// ---- Kardex -------------------------------------------------------------------------

void M1Inventarios::_build_kardex(Form& f) {
  f.heading("Kardex por Material");
  {
    auto row = f.row();
    kdx_material = f.buscador("Material", Catalogo::material, 300);
    f.button("Ver Kardex", BLUE, 120, [this] { _load_kardex(); }, true);
    botones_exportar(f, [this](const auto& h) { return guard(h); }, [this] { return _exportar_kardex(); });
    f.document_buttons([this] { return _reporte_kardex(); }, {}, false);
  }
  f.space(6);
  kdx_resumen = f.label(QString(), 13, true, TEAL);
  f.space(6);
  kdx_table = f.table(
      {"Fecha", "Tipo", "Ent.Cant", "Ent.C.U.", "Ent.Total", "Sal.Cant", "Sal.C.U.", "Sal.Total",
       "Saldo", "C.U.Saldo", "Total Saldo"},
      // Wide enough for a full date, the bold headers and totals in the millions.
      {80, 50, 70, 70, 90, 70, 70, 90, 80, 80, 90}, 350);
  f.stretch();
}

// The whole kardex of the chosen material, whatever the table shows.
Exportacion M1Inventarios::_exportar_kardex() {
  // Export follows the material in the picker, not the kardex on view, so it works without
  // pressing "Ver Kardex" first.
  const MaterialElegido m = material_para_kardex(ss(kdx_material->get()));
  // The id is copied into the lambda because the sheet is read later, when m no longer exists.
  return {"Kardex_" + m.codigo, [id = m.id] { return std::vector<Hoja>{hoja_kardex(id)}; }};
}

void M1Inventarios::_load_kardex() {
  // The old source is detached and both stored values are dropped before the new lookup. If the
  // material is not found or a read fails, the table stays empty and the PDF cannot print the
  // previous material.
  kdx_table->mostrar(nullptr);
  kdx_mostrado.reset();
  kdx_reporte.reset();
  guard([&] {
    const auto material = get_mat_id_from_combo(ss(kdx_material->get()));
    if (!material) return;
    const std::optional<Material> m = get_material(*material);
    if (!m) return;
    const std::string resumen = m->descripcion + " | Stock: " + fmt_num(m->stock_actual, 2) + " " +
                                m->unidad_medida + " | Precio actual: " + fmt_bs(m->precio_unitario_bs);
    kdx_resumen->setText(qs(resumen));
    // One object feeds both the table and kdx_mostrado, so the report is made from the same kardex
    // that was put on view.
    const KardexPorTramos lineas(*material);
    kdx_table->mostrar(std::make_shared<FuenteKardex>(lineas));
    // Set last, once the table has its source. Saving a receipt or an issue checks this value to
    // decide whether the kardex needs reloading.
    kdx_mostrado = KardexMostrado{lineas, m->codigo, resumen};
  });
}

// The PDF and the print take the whole kardex shown (the lines the table
// counted, in order of entry), read when asked for.
const Reporte* M1Inventarios::_reporte_kardex() {
  // With no kardex on view there is no report, and the caller gets a null pointer.
  if (!kdx_mostrado) return nullptr;
  // The report is built on the first request and reused until _load_kardex drops it. If building
  // it throws, kdx_reporte stays empty, so this call returns null and the next one tries again.
  if (!kdx_reporte) {
    guard([&] {
      kdx_reporte = reporte_kardex(kdx_mostrado->codigo, kdx_mostrado->resumen, kdx_mostrado->lineas.todas());
    });
  }
  // The pointer leads into the kdx_reporte member, so it is valid just until the kardex is loaded
  // again; callers must not keep it.
  return kdx_reporte ? &*kdx_reporte : nullptr;
}

// ---- Returns ------------------------------------------------------------------------

void M1Inventarios::_build_dev_proveedor(Form& f) {
  f.heading("Devolucion a Proveedor");
  f.label("Material devuelto al proveedor: sale del inventario al costo de su entrada.", 12, false,
          TEAL);
  f.space(6);
  dvp_entrada = f.combo("Entrada", to_qlist(entradas_para_devolver()), 420);
  dvp_cantidad = f.entry("Cantidad", 200, "0");
  dvp_fecha = f.entry("Fecha", 200, qs(fecha_hoy()));
  dvp_fecha->set(qs(fecha_hoy()));
  f.space(6);
  escribe(f.button("Registrar Devolucion", ORANGE, 180, [this] { _save_dev_proveedor(); }, true));
  f.space(10);
  f.subheading("Ultimas Devoluciones a Proveedor");
  dvp_filtro = f.filtro_lista([this] { guard([this] { _load_dev_proveedor(); }); }, ULTIMOS_MOVIMIENTOS);
  dvp_filtro->pista("Filtrar por material");
  dvp_table = f.table(kMovColumns + QStringList{"Entrada"}, {80, 150, 60, 80, 90, 70}, 180, true);
  _load_dev_proveedor();
}

void M1Inventarios::_save_dev_proveedor() {
  // The order is source movement, quantity, date. All three are text, so swapping two of them
  // would still compile.
  DevolucionForm form{ss(dvp_entrada->get()), ss(dvp_cantidad->get()), ss(dvp_fecha->get())};
  if (!confirmar_fecha(dvp_fecha->get())) return;
  // The result also brings the material's id: the form names a receipt, not a material, and the
  // status line needs the unit and description.
  DevolucionResultado r;
  save([&] { r = registrar_devolucion_proveedor(form); },
       [&] {
         const double cantidad = parse_decimal(form.cantidad).value_or(0);
         dvp_cantidad->entry->clear();
         _load_dev_proveedor();
         // A return changes stock, which the catalogue table shows.
         _load_materiales();
         set_status(qs("Devolucion a proveedor registrada: " +
                       cantidad_de(r.material_id, cantidad) + " a " +
                       fmt_bs(r.valuacion.costo_total)));
       });
}

void M1Inventarios::_load_dev_proveedor() {
  llenar_movimientos(dvp_table, dvp_filtro, ultimas_devoluciones_proveedor);
}

void M1Inventarios::_build_dev_almacen(Form& f) {
  f.heading("Devolucion a Almacen");
  f.label("Material que vuelve de produccion: entra al inventario al costo de su salida y se "
          "descuenta de la orden.",
          12, false, TEAL);
  f.space(6);
  // Filled when the tab is built and again by _save_salida after each recorded issue.
  dva_salida = f.combo("Salida", to_qlist(salidas_para_devolver()), 420);
  dva_cantidad = f.entry("Cantidad", 200, "0");
  dva_fecha = f.entry("Fecha", 200, qs(fecha_hoy()));
  dva_fecha->set(qs(fecha_hoy()));
  f.space(6);
  escribe(f.button("Registrar Devolucion", ORANGE, 180, [this] { _save_dev_almacen(); }, true));
  f.space(10);
  f.subheading("Ultimas Devoluciones a Almacen");
  dva_filtro = f.filtro_lista([this] { guard([this] { _load_dev_almacen(); }); }, ULTIMOS_MOVIMIENTOS);
  dva_filtro->pista("Filtrar por material");
  dva_table = f.table(kMovColumns + QStringList{"Salida"}, {80, 150, 60, 80, 90, 70}, 180, true);
  _load_dev_almacen();
}

void M1Inventarios::_save_dev_almacen() {
  // Uses the same form type as a supplier return, but here the first text identifies an issue. The
  // function it is passed to decides the direction of the movement.
  DevolucionForm form{ss(dva_salida->get()), ss(dva_cantidad->get()), ss(dva_fecha->get())};
  if (!confirmar_fecha(dva_fecha->get())) return;
  DevolucionResultado r;
  save([&] { r = registrar_devolucion_almacen(form); },
       [&] {
         const double cantidad = parse_decimal(form.cantidad).value_or(0);
         dva_cantidad->entry->clear();
         _load_dev_almacen();
         _load_materiales();
         set_status(qs("Devolucion a almacen registrada: " +
                       cantidad_de(r.material_id, cantidad) + " a " +
                       fmt_bs(r.valuacion.costo_total)));
       });
}

void M1Inventarios::_load_dev_almacen() {
  llenar_movimientos(dva_table, dva_filtro, ultimas_devoluciones_almacen);
}

}  // namespace tavik
