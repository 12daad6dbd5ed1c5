/*
 * Builds an inventory panel with four scrolling tabs: a material catalogue, receipts, issues and a
 * per-material ledger. Button handlers read the form, check it, call the inventory functions and
 * then reload the tables concerned. The catalogue form has two modes, decided by mat_edit_id:
 * empty means that saving adds a material, and a clicked table row sets it so that saving or
 * deleting acts on that material. The other three tabs each hold a material combo, and these are
 * refilled whenever the catalogue changes, so refilling must wait until all tabs are built.
 * Database exceptions in the handlers end as error dialogs.
 */
#include "modules/m1_inventarios.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "costing/inventory.h"
#include "utils/format.h"

namespace tavik {
namespace {

// The cast is unchecked and holds because _add_tab gives each inner page a QVBoxLayout. Pass only
// widgets made there.
QVBoxLayout* tab_layout(QWidget* tab) { return static_cast<QVBoxLayout*>(tab->layout()); }

// The entry's number; `vacio` when it is empty, nothing when it does not parse.
std::optional<double> leer_numero(const LabelEntry* e, double vacio) {
  const std::string text = ss(e->get());
  // Keeps an empty field apart from a wrong one: with vacio 1, an empty field gives 1, while text
  // that is not a number gives no value, and the caller decides whether to report it.
  if (text.empty()) return vacio;
  return parse_decimal(text);
}

// Keeps order and duplicates, so a position in the result matches the one in the source.
QStringList to_qlist(const std::vector<std::string>& v) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(v.size()));
  for (const auto& s : v) out << qs(s);
  return out;
}

QString num(double v, int dec) { return qs(fmt_num(v, dec)); }
// Kardex movement cells are left empty when 0, so a line reads as receipt or issue.
QString num_o_vacio(double v, int dec) { return v == 0 ? QString() : num(v, dec); }

// The five headings shared by the receipt and issue tables. Each table appends a sixth of its own
// for the reference.
const QStringList kMovColumns = {"Fecha", "Material", "Cant.", "C.Unit.", "Total"};

// Gives six cells in the order of kMovColumns plus the reference, which appears under "Factura"
// for receipts and under "Nota" for issues. A change to the order or number has to be made in the
// headings and column widths of both tables too.
QStringList movimiento_cells(const MovimientoFila& m) {
  return {qs(fmt_fecha(m.fecha)), qs(m.material),      num(m.cantidad, 2),
          num(m.costo_unitario, 4), qs(fmt_bs(m.costo_total)), qs(m.referencia)};
}

}  // namespace

// A null status bar is accepted, as _set_status checks for it.
M1Inventarios::M1Inventarios(QWidget* parent, StatusBar* status_bar)
    : QFrame(parent), status_bar_(status_bar) {
  setStyleSheet("M1Inventarios { background: transparent; }");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(5, 5, 5, 5);
  tabs = new QTabWidget(this);
  lay->addWidget(tabs);

  // The order of these calls is the order of the tabs on screen. All pages exist before the first
  // builder runs.
  QWidget* catalogo = _add_tab("Catalogo Materiales");
  QWidget* entradas = _add_tab("Entradas (Compras)");
  QWidget* salidas = _add_tab("Salidas (Requisiciones)");
  QWidget* kardex = _add_tab("Kardex");
  _build_catalogo(catalogo);
  _build_entradas(entradas);
  _build_salidas(salidas);
  _build_kardex(kardex);
}

// Each tab scrolls vertically, so a small window never cuts a form off.
QWidget* M1Inventarios::_add_tab(const QString& title) {
  auto* scroll = new QScrollArea(tabs);
  // Makes the inner widget as wide as the viewport, so forms and tables stretch with the window.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  inner->setObjectName("tab_inner");
  inner->setStyleSheet("QWidget#tab_inner { background: transparent; }");
  auto* lay = new QVBoxLayout(inner);
  lay->setContentsMargins(15, 10, 15, 10);
  lay->setSpacing(4);
  scroll->setWidget(inner);
  tabs->addTab(scroll, title);
  // Returns the inner widget, not the scroll area that is the actual tab page. Builders use it as
  // the parent and reach its layout through tab_layout.
  return inner;
}

void M1Inventarios::_set_status(const QString& text) {
  if (status_bar_) status_bar_->set_status(text);
}

// Returns void, which lets the void handlers write return _show_error(...) to report a problem and
// leave in one statement.
void M1Inventarios::_show_error(const QString& text) { show_message(this, "Error", text, "error"); }

// ---- Catalog --------------------------------------------------------------------

void M1Inventarios::_build_catalogo(QWidget* tab) {
  QVBoxLayout* lay = tab_layout(tab);
  lay->addWidget(make_label(tab, "Catalogo de Materiales", 18, true, NAVY));
  lay->addSpacing(6);

  auto* form = new QHBoxLayout;
  form->setSpacing(20);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  left->setSpacing(0);
  right->setSpacing(0);
  mat_codigo = new LabelEntry(tab, "Codigo", 200, "MP-001");
  mat_desc = new LabelEntry(tab, "Descripcion", 200, "Nombre del material");
  mat_unidad = new LabelCombo(tab, "Unidad Medida",
                              {"Und", "Kg", "Lts", "Galon", "Metros", "Lamina", "Resma", "Rollo",
                               "Caja", "Paquete"});
  mat_tipo = new LabelCombo(tab, "Tipo", {"directo", "indirecto"});
  // The categories are read once, while the tab is built; _refresh_mat_combos does not touch this
  // combo.
  mat_categoria = new LabelCombo(tab, "Categoria", to_qlist(get_categorias()));
  mat_proveedor = new LabelEntry(tab, "Proveedor", 200, "Nombre proveedor");
  mat_precio = new LabelEntry(tab, "Precio Unit. Bs", 200, "0.00");
  mat_stock_min = new LabelEntry(tab, "Stock Minimo", 200, "0");
  // The element type is spelled out because the list mixes LabelEntry and LabelCombo pointers,
  // from which the compiler could not deduce a common type.
  for (QWidget* w : std::initializer_list<QWidget*>{mat_codigo, mat_desc, mat_unidad, mat_tipo})
    left->addWidget(w);
  for (QWidget* w : std::initializer_list<QWidget*>{mat_categoria, mat_proveedor, mat_precio,
                                                    mat_stock_min})
    right->addWidget(w);
  form->addLayout(left, 1);
  form->addLayout(right, 1);
  lay->addLayout(form);

  auto* pres = new QHBoxLayout;
  pres->setSpacing(10);
  // These three fields describe a commercial pack. The pack price only feeds the unit price
  // calculation: it is not among the values that _save_material collects.
  mat_presentacion = new LabelEntry(tab, "Presentacion", 180, "Ej: Resma 500 hojas");
  mat_cant_pres = new LabelEntry(tab, "Cant/Pres.", 80, "500");
  mat_precio_pres = new LabelEntry(tab, "Precio Pres.", 100, "58.00");
  QPushButton* calc = make_button(tab, "Calc. P.Unit.", TEAL, 100);
  connect(calc, &QPushButton::clicked, this, [this] { _calc_precio_unit(); });
  pres->addWidget(mat_presentacion);
  pres->addWidget(mat_cant_pres);
  pres->addWidget(mat_precio_pres);
  pres->addWidget(calc);
  pres->addStretch(1);
  lay->addLayout(pres);
  lay->addSpacing(6);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  QPushButton* save = make_button(tab, "Guardar Material", GREEN, 150);
  QPushButton* clear = make_button(tab, "Limpiar", GRAY, 100);
  QPushButton* del = make_button(tab, "Eliminar", RED, 100);
  connect(save, &QPushButton::clicked, this, [this] { _save_material(); });
  connect(clear, &QPushButton::clicked, this, [this] { _clear_mat_form(); });
  connect(del, &QPushButton::clicked, this, [this] { _delete_material(); });
  buttons->addWidget(save);
  buttons->addWidget(clear);
  buttons->addWidget(del);
  buttons->addStretch(1);
  lay->addLayout(buttons);
  lay->addSpacing(8);

  // The seven headings, seven widths and the seven cells built in _load_materiales have to stay in
  // step.
  mat_table = new ScrollableTable(tab, {"ID", "Codigo", "Descripcion", "Unidad", "Tipo", "Precio Bs", "Stock"},
                                  {40, 80, 180, 60, 70, 100, 70}, 250);
  lay->addWidget(mat_table);
  lay->addStretch(1);
  _load_materiales();
}

// Empties the table and fills it again from storage, so it can be called after each change. Rows
// are collected first and handed over in one call.
void M1Inventarios::_load_materiales() {
  mat_table->clear_rows();
  std::vector<TableRow> rows;
  for (const Material& m : listar_materiales()) {
    rows.push_back({{QString::number(m.id), qs(m.codigo), qs(m.descripcion), qs(m.unidad_medida),
                     qs(m.tipo), num(m.precio_unitario_bs, 4), num(m.stock_actual, 2)},
                    QVariant(m.id),
                    [this](const QVariant& tag) { _select_material(tag.toLongLong()); }});
  }
  mat_table->add_rows(std::move(rows));
}

// Copies the material into the form and switches it to editing. The row may be older than the
// database, so the material is read again by id, and nothing changes if it is no longer found.
void M1Inventarios::_select_material(long long id) {
  try {
    const std::optional<Material> m = get_material(id);
    if (!m) return;
    // From here until the form is cleared, Guardar updates this material and Eliminar acts on it.
    mat_edit_id = m->id;
    mat_codigo->set(qs(m->codigo));
    mat_desc->set(qs(m->descripcion));
    mat_unidad->set(qs(m->unidad_medida));
    mat_tipo->set(qs(m->tipo));
    mat_proveedor->set(qs(m->proveedor));
    mat_precio->set(m->precio_unitario_bs);
    mat_stock_min->set(m->stock_minimo);
    mat_presentacion->set(qs(m->presentacion_comercial));
    mat_cant_pres->set(m->cantidad_por_presentacion);
    // The category is optional in the record; the combo is set only when there is one.
    if (m->categoria) mat_categoria->set(qs(*m->categoria));
  } catch (const SQLite::Exception& e) {
    _show_error(qs(e.what()));
  }
}

// Fills the unit price from the pack quantity and pack price. An empty quantity counts as 1 and an
// empty price as 0. If either text is not a number, or the calculation gives no result, the price
// field keeps its content and no message appears.
void M1Inventarios::_calc_precio_unit() {
  const auto cantidad = leer_numero(mat_cant_pres, 1);
  const auto precio = leer_numero(mat_precio_pres, 0);
  if (!cantidad || !precio) return;
  if (auto unit = precio_unitario_presentacion(*cantidad, *precio)) {
    // Written with four decimals, the precision used in the catalogue table: 0.116 becomes 0.1160.
    // The user still has to save the material to store it.
    mat_precio->set(QString::number(*unit, 'f', 4));
  }
}

void M1Inventarios::_save_material() {
  MaterialDatos d;
  d.codigo = ss(mat_codigo->get());
  d.descripcion = ss(mat_desc->get());
  d.unidad_medida = ss(mat_unidad->get());
  d.tipo = ss(mat_tipo->get());
  d.categoria = ss(mat_categoria->get());
  d.proveedor = ss(mat_proveedor->get());
  // The fallback covers text that does not parse, so price and minimum stock become 0 both then
  // and when empty. The quantity per pack below becomes 1 in the same two cases.
  d.precio_unitario_bs = leer_numero(mat_precio, 0).value_or(0);
  d.stock_minimo = leer_numero(mat_stock_min, 0).value_or(0);
  d.presentacion_comercial = ss(mat_presentacion->get());
  d.cantidad_por_presentacion = leer_numero(mat_cant_pres, 1).value_or(1);
  try {
    // Has to be taken before _clear_mat_form, which resets mat_edit_id; read later, each save
    // would be reported as a new material.
    const bool nuevo = !mat_edit_id;
    guardar_material(mat_edit_id, d);
    // Reached only when storing succeeded. After an exception the form keeps its text and its
    // mode, so the user can correct the entry and save again.
    _clear_mat_form();
    _load_materiales();
    _refresh_mat_combos();
    _set_status(nuevo ? "Material registrado" : "Material actualizado");
  } catch (const InventarioInvalido& e) {
    _show_error(qs(e.what()));
  } catch (const SQLite::Exception& e) {
    _show_error("Error: " + qs(e.what()));
  }
}

void M1Inventarios::_delete_material() {
  // Without a selected material there is nothing to act on, so the button does nothing and asks
  // nothing.
  if (!mat_edit_id) return;
  if (!confirm_dialog(this, "Confirmar", "Desea desactivar este material?")) return;
  try {
    // Uses the id before the form is cleared, since clearing resets it. The combos are refreshed
    // afterwards to match the new list of materials.
    desactivar_material(*mat_edit_id);
    _clear_mat_form();
    _load_materiales();
    _refresh_mat_combos();
  } catch (const SQLite::Exception& e) {
    _show_error(qs(e.what()));
  }
}

void M1Inventarios::_clear_mat_form() {
  // Returns the form to adding: the next save creates a material instead of changing the last one
  // selected. The three combos keep their choice, as only the text entries are emptied.
  mat_edit_id.reset();
  for (LabelEntry* e : {mat_codigo, mat_desc, mat_proveedor, mat_precio, mat_stock_min,
                        mat_presentacion, mat_cant_pres, mat_precio_pres})
    e->entry->clear();
}

// Refills the material combos of the other tabs; each keeps its choice while
// that material is still listed.
void M1Inventarios::_refresh_mat_combos() {
  // Read once and used for the three combos, so they all offer the same list.
  const QStringList labels = to_qlist(get_mat_list());
  for (LabelCombo* c : {ent_material, sal_material, kdx_material}) {
    // The choice must be read before set_values replaces the list. It is restored only on an exact
    // text match, so a material whose label has changed counts as no longer listed.
    const QString actual = c->get();
    c->set_values(labels);
    if (labels.contains(actual)) c->set(actual);
  }
}

// ---- Receipts ---------------------------------------------------------------------

void M1Inventarios::_build_entradas(QWidget* tab) {
  QVBoxLayout* lay = tab_layout(tab);
  lay->addWidget(make_label(tab, "Registrar Entrada de Material (Compra)", 18, true, NAVY));
  lay->addSpacing(6);
  ent_material = new LabelCombo(tab, "Material", to_qlist(get_mat_list()), 300);
  ent_cantidad = new LabelEntry(tab, "Cantidad", 200, "0");
  ent_costo = new LabelEntry(tab, "Costo Unitario Bs", 200, "0.00");
  ent_factura = new LabelEntry(tab, "No. Factura", 200, "F-0001");
  ent_proveedor = new LabelEntry(tab, "Proveedor");
  ent_fecha = new LabelEntry(tab, "Fecha", 200, qs(fecha_hoy()));
  // The date is filled in as content too; the placeholder alone would leave the field empty when
  // read.
  ent_fecha->set(qs(fecha_hoy()));
  ent_lote = new LabelEntry(tab, "Lote", 200, "Opcional");
  for (QWidget* w : std::initializer_list<QWidget*>{ent_material, ent_cantidad, ent_costo, ent_factura,
                                                    ent_proveedor, ent_fecha, ent_lote})
    lay->addWidget(w);
  lay->addSpacing(6);
  QPushButton* save = make_button(tab, "Registrar Entrada", GREEN, 180);
  connect(save, &QPushButton::clicked, this, [this] { _save_entrada(); });
  lay->addWidget(save);
  lay->addSpacing(10);
  lay->addWidget(make_label(tab, "Ultimas Entradas", 14, true, BLUE));
  ent_table = new ScrollableTable(tab, kMovColumns + QStringList{"Factura"},
                                  {80, 150, 60, 80, 90, 80}, 180);
  lay->addWidget(ent_table);
  lay->addStretch(1);
  // Needs ent_table, so it comes after the table is created.
  _load_entradas();
}

// Checks the material, then the numbers, then the sign, and writes only when all pass. Each
// refusal returns before anything is stored and leaves the form as typed.
void M1Inventarios::_save_entrada() {
  try {
    // Turns the text shown in the combo back into a material id; text that matches none gives no
    // value.
    const auto material = get_mat_id_from_combo(ss(ent_material->get()));
    if (!material) return _show_error("Seleccione un material valido.");
    const auto cantidad = leer_numero(ent_cantidad, 0);
    const auto costo = leer_numero(ent_costo, 0);
    // Catches text that is not a number. An empty quantity reads as 0 and passes here, to be
    // refused by the next check; an empty cost also reads as 0.
    if (!cantidad || !costo) return _show_error("Cantidad y costo deben ser numericos.");
    if (*cantidad <= 0) return _show_error("La cantidad debe ser mayor a 0.");

    EntradaDatos e;
    e.material_id = *material;
    e.cantidad = *cantidad;
    e.costo_unitario = *costo;
    e.factura = ss(ent_factura->get());
    e.proveedor = ss(ent_proveedor->get());
    e.fecha = ss(ent_fecha->get());
    e.lote = ss(ent_lote->get());
    registrar_entrada(e);

    // Material, supplier and date are left in place, so they are already filled for the next
    // receipt.
    for (LabelEntry* f : {ent_cantidad, ent_costo, ent_factura, ent_lote}) f->entry->clear();
    _load_entradas();
    _set_status(qs("Entrada registrada: " + plain_text(*cantidad) + " unidades"));
  } catch (const SQLite::Exception& e) {
    _show_error(qs(e.what()));
  }
}

void M1Inventarios::_load_entradas() {
  ent_table->clear_rows();
  for (const MovimientoFila& m : ultimas_entradas()) ent_table->add_row(movimiento_cells(m), QVariant(m.id));
}

// ---- Issues -------------------------------------------------------------------------

void M1Inventarios::_build_salidas(QWidget* tab) {
  QVBoxLayout* lay = tab_layout(tab);
  lay->addWidget(make_label(tab, "Registrar Salida de Material (Requisicion)", 18, true, NAVY));
  lay->addSpacing(6);
  sal_material = new LabelCombo(tab, "Material", to_qlist(get_mat_list()), 300);
  sal_cantidad = new LabelEntry(tab, "Cantidad", 200, "0");
  sal_fecha = new LabelEntry(tab, "Fecha", 200, qs(fecha_hoy()));
  sal_fecha->set(qs(fecha_hoy()));
  sal_nota = new LabelEntry(tab, "Nota/Orden", 200, "Orden o destino");
  for (QWidget* w : std::initializer_list<QWidget*>{sal_material, sal_cantidad, sal_fecha, sal_nota})
    lay->addWidget(w);
  lay->addSpacing(6);
  // The valuation method is read once, while the tab is built, and shown for information only; the
  // user cannot change it here.
  lay->addWidget(make_label(
      tab, QString("Metodo de valuacion activo: %1").arg(metodo_nombre(metodo_inventario())), 12,
      false, TEAL));
  lay->addSpacing(6);
  QPushButton* save = make_button(tab, "Registrar Salida", ORANGE, 180);
  connect(save, &QPushButton::clicked, this, [this] { _save_salida(); });
  lay->addWidget(save);
  lay->addSpacing(10);
  lay->addWidget(make_label(tab, "Ultimas Salidas", 14, true, BLUE));
  sal_table = new ScrollableTable(tab, kMovColumns + QStringList{"Nota"},
                                  {80, 150, 60, 80, 90, 100}, 180);
  lay->addWidget(sal_table);
  lay->addStretch(1);
  _load_salidas();
}

// Checks like _save_entrada, but has no cost to read: the value of the issue comes back in the
// result of registrar_salida.
void M1Inventarios::_save_salida() {
  try {
    const auto material = get_mat_id_from_combo(ss(sal_material->get()));
    if (!material) return _show_error("Seleccione un material valido.");
    const auto cantidad = leer_numero(sal_cantidad, 0);
    if (!cantidad) return _show_error("Cantidad debe ser numerica.");
    if (*cantidad <= 0) return _show_error("La cantidad debe ser mayor a 0.");

    SalidaDatos s;
    s.material_id = *material;
    s.cantidad = *cantidad;
    s.fecha = ss(sal_fecha->get());
    s.nota_orden = ss(sal_nota->get());
    const SalidaResultado r = registrar_salida(s);
    // Lack of stock is an ordinary result, not an exception. The message names the amount
    // available, and the fields stay filled so the quantity can be lowered.
    if (!r.registrada) {
      return _show_error(qs("Stock insuficiente. Disponible: " + fmt_num(r.stock_disponible, 2)));
    }

    sal_cantidad->entry->clear();
    sal_nota->entry->clear();
    _load_salidas();
    // The catalogue has a stock column, so its table is read again along with the list of issues.
    _load_materiales();
    // The quantity comes from the local copy, because the entry was cleared above. The amount is
    // the total cost that the valuation gave.
    _set_status(qs("Salida registrada: " + plain_text(*cantidad) + " unidades a " +
                   fmt_bs(r.valuacion.costo_total)));
  } catch (const SQLite::Exception& e) {
    _show_error(qs(e.what()));
  }
}

void M1Inventarios::_load_salidas() {
  sal_table->clear_rows();
  for (const MovimientoFila& m : ultimas_salidas()) sal_table->add_row(movimiento_cells(m), QVariant(m.id));
}

// ---- Kardex -------------------------------------------------------------------------

void M1Inventarios::_build_kardex(QWidget* tab) {
  QVBoxLayout* lay = tab_layout(tab);
  lay->addWidget(make_label(tab, "Kardex por Material", 18, true, NAVY));
  lay->addSpacing(6);
  auto* sel = new QHBoxLayout;
  sel->setSpacing(10);
  // The table below starts empty: nothing is loaded until the button is pressed, and choosing
  // another material does not reload it by itself.
  kdx_material = new LabelCombo(tab, "Material", to_qlist(get_mat_list()), 300);
  QPushButton* ver = make_button(tab, "Ver Kardex", BLUE, 120);
  connect(ver, &QPushButton::clicked, this, [this] { _load_kardex(); });
  sel->addWidget(kdx_material);
  sel->addWidget(ver);
  sel->addStretch(1);
  lay->addLayout(sel);
  lay->addSpacing(6);
  kdx_resumen = make_label(tab, QString(), 13, true, TEAL);
  lay->addWidget(kdx_resumen);
  lay->addSpacing(6);
  kdx_table = new ScrollableTable(
      tab,
      {"Fecha", "Tipo", "Ent.Cant", "Ent.C.U.", "Ent.Total", "Sal.Cant", "Sal.C.U.", "Sal.Total",
       "Saldo", "C.U.Saldo", "Total Saldo"},
      // Wide enough for a full date, the bold headers and totals in the millions.
      {80, 50, 70, 70, 90, 70, 70, 90, 80, 80, 90}, 350);
  lay->addWidget(kdx_table);
  lay->addStretch(1);
}

// Shows a summary line and the movements of the chosen material. The table is emptied first, so
// when no valid material is chosen it stays empty, without a message.
void M1Inventarios::_load_kardex() {
  kdx_table->clear_rows();
  try {
    const auto material = get_mat_id_from_combo(ss(kdx_material->get()));
    if (!material) return;
    const std::optional<Material> m = get_material(*material);
    if (!m) return;
    const std::vector<KardexLinea> lineas = get_kardex(*material);

    kdx_resumen->setText(qs(m->descripcion + " | Stock: " + fmt_num(m->stock_actual, 2) + " " +
                            m->unidad_medida + " | Precio actual: " + fmt_bs(m->precio_unitario_bs)));
    std::vector<TableRow> rows;
    rows.reserve(lineas.size());
    for (const KardexLinea& k : lineas) {
      // Shortens the type to its first three characters in capitals, so "entrada" would read ENT.
      // Taking a part from position 0 is valid for shorter and empty texts as well.
      rows.push_back({{qs(fmt_fecha(k.fecha)), qs(k.tipo.substr(0, 3)).toUpper(),
                       num_o_vacio(k.cantidad_entrada, 2), num_o_vacio(k.costo_unit_entrada, 4),
                       num_o_vacio(k.total_entrada, 2), num_o_vacio(k.cantidad_salida, 2),
                       num_o_vacio(k.costo_unit_salida, 4), num_o_vacio(k.total_salida, 2),
                       num(k.cantidad_saldo, 2), num(k.costo_unit_saldo, 4), num(k.total_saldo, 2)},
                      QVariant(),
                      nullptr});
    }
    kdx_table->add_rows(std::move(rows));
  } catch (const SQLite::Exception& e) {
    _show_error(qs(e.what()));
  }
}

}  // namespace tavik
