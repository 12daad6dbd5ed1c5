#include "modules/m4_produccion.h"

#include <algorithm>

#include "costing/inventory.h"
#include "costing/job_cost.h"
#include "costing/reports.h"
#include "costing/production.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// Selection labels ("code - name") need more room than a plain value: a
// product code and a description of some 30 characters.
constexpr int kComboEtiqueta = 380;
// Width of the job cost sheet.
constexpr int kHojaAncho = 700;

QString num(double v, int dec) { return qs(fmt_num(v, dec)); }

// Widens the labels of a form's rows together, so a label longer than the
// usual column is read whole and the entries still line up.
void alinear_etiquetas(std::initializer_list<QLabel*> labels) {
  int ancho = 0;
  for (QLabel* l : labels) ancho = std::max(ancho, l->sizeHint().width());
  for (QLabel* l : labels) {
    if (ancho > l->minimumWidth()) l->setFixedWidth(ancho);
  }
}

}  // namespace

M4Produccion::M4Produccion(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  build_tabs({{"Departamentos", [this](Form& f) { _build_departamentos(f); }},
              {"Productos / BOM", [this](Form& f) { _build_productos(f); }},
              {"Ordenes Produccion", [this](Form& f) { _build_ordenes(f); }},
              {"Hoja de Costo", [this](Form& f) { _build_hoja(f); }}});
}

// ---- Departments ------------------------------------------------------------------

void M4Produccion::_build_departamentos(Form& f) {
  f.heading("Departamentos de Produccion");
  dep_nombre = f.entry("Nombre", 200, "Esmaltado, Impresion...");
  dep_orden = f.entry("Orden Secuencia", 200, "1");
  dep_orden->set("1");
  dep_capacidad = f.entry("Capacidad Normal (hrs/mes)", 200, "176");
  dep_capacidad->set("176");
  dep_costos_fijos = f.combo("Recibe Costos Fijos", {"NO", "SI"});
  alinear_etiquetas({dep_nombre->lbl, dep_orden->lbl, dep_capacidad->lbl, dep_costos_fijos->lbl});
  f.space(6);
  {
    auto row = f.row();
    f.button("Guardar", GREEN, 120, [this] { _save_dep(); }, true);
    f.button("Limpiar", GRAY, 100, [this] { _clear_dep(); });
  }
  f.space(8);
  dep_table = f.table({"ID", "Nombre", "Orden", "Cap.Hrs", "Costos Fijos"},
                      // Wide enough for the bold header "Costos Fijos".
                      {40, 200, 60, 80, 90}, 280);
  f.stretch();
  _load_deps();
}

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
  save(
      [&] {
        const DepartamentoForm form{ss(dep_nombre->get()), ss(dep_orden->get()),
                                    ss(dep_capacidad->get()), ss(dep_costos_fijos->get())};
        guardar_departamento(dep_edit_id, form);
      },
      [&] {
        _clear_dep();
        _load_deps();
      },
      "Ya existe un departamento con ese nombre.");
}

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
    f.button("Guardar Producto", GREEN, 140, [this] { _save_prod(); }, true);
    f.button("Limpiar", GRAY, 100, [this] { _clear_prod(); });
  }
  f.space(8);
  prod_table = f.table({"ID", "Codigo", "Descripcion", "Unidad"}, {40, 100, 250, 80}, 120);
  f.space(10);
  f.subheading("Lista de Materiales (BOM)");
  bom_producto = f.combo("Producto", to_qlist(get_prod_list()), kComboEtiqueta);
  bom_material = f.combo("Material", to_qlist(get_mat_list()), kComboEtiqueta);
  bom_cantidad = f.entry("Cantidad/Coeficiente", 200, "1.0");
  bom_horas = f.entry("Horas Maquina", 200, "0.0");
  f.space(6);
  QPushButton* agregar = f.button("Agregar a BOM", TEAL, 140, [this] { _save_bom(); });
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
  for (const Producto& p : listar_productos()) {
    rows.push_back({{QString::number(p.id), qs(p.codigo), qs(p.descripcion), qs(p.unidad_medida)},
                    QVariant(p.id),
                    [this](const QVariant& tag) { _sel_prod(tag.toLongLong()); }});
  }
  prod_table->add_rows(std::move(rows));
}

void M4Produccion::_sel_prod(long long id) {
  guard([&] {
    const std::optional<ProductoDetalle> d = get_producto(id);
    if (!d) return;
    prod_edit_id = d->producto.id;
    prod_codigo->set(qs(d->producto.codigo));
    prod_desc->set(qs(d->producto.descripcion));
    prod_unidad->set(qs(d->producto.unidad_medida));
    _show_bom(d->bom);
  });
}

void M4Produccion::_save_prod() {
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
      },
      "Ya existe un producto con ese codigo.");
}

void M4Produccion::_clear_prod() {
  prod_edit_id.reset();
  prod_codigo->entry->clear();
  prod_desc->entry->clear();
}

void M4Produccion::_save_bom() {
  BomAgregada r;
  save(
      [&] {
        r = agregar_bom(
            BomForm{ss(bom_producto->get()), ss(bom_material->get()), ss(bom_cantidad->get()),
                    ss(bom_horas->get())});
      },
      [&] {
        _show_bom(r.lineas);
        bom_cantidad->entry->clear();
        bom_horas->entry->clear();
      });
}

void M4Produccion::_show_bom(const std::vector<BomLinea>& lineas) {
  bom_table->clear_rows();
  std::vector<TableRow> rows;
  for (const BomLinea& l : lineas) {
    rows.push_back({{qs(l.producto_codigo), qs(l.material_descripcion), num(l.cantidad_estandar, 4),
                     num(l.precio_unitario_bs, 2), qs(fmt_bs(l.valor))},
                    QVariant(l.id),
                    nullptr});
  }
  bom_table->add_rows(std::move(rows));
}

// A saved product is offered at once by this page's product combos; each keeps
// its choice while that product is still listed.
void M4Produccion::_refresh_prod_combos() {
  const QStringList labels = to_qlist(get_prod_list());
  for (LabelCombo* c : {bom_producto, ord_producto}) refill_combo(c, labels);
}

// ---- Orders -------------------------------------------------------------------------

void M4Produccion::_build_ordenes(Form& f) {
  f.heading("Ordenes de Produccion");
  ord_numero = f.entry("Numero Orden", 200, "ORD-001");
  ord_producto = f.combo("Producto", to_qlist(get_prod_list()), kComboEtiqueta);
  ord_cantidad = f.entry("Cantidad a Producir", 200, "100");
  const QString hoy = qs(fecha_hoy());
  ord_fecha = f.entry("Fecha Inicio", 200, hoy);
  ord_fecha->set(hoy);
  ord_periodo = f.combo("Periodo", to_qlist(get_periodos()));
  ord_estado = f.combo("Estado", {"abierta", "en_proceso", "terminada", "cerrada"});
  f.space(6);
  {
    auto row = f.row();
    f.button("Guardar Orden", GREEN, 140, [this] { _save_ord(); }, true);
    f.button("Limpiar", GRAY, 100, [this] { _clear_ord(); });
  }
  f.space(8);
  ord_table = f.table({"ID", "Numero", "Producto", "Cant.", "Estado", "Fecha"},
                      // Order quantities in the tens of thousands fit whole.
                      {35, 80, 180, 80, 80, 80}, 260);
  f.stretch();
  _load_ords();
}

void M4Produccion::_load_ords() {
  ord_table->clear_rows();
  std::vector<TableRow> rows;
  for (const OrdenFila& o : listar_ordenes()) {
    rows.push_back({{QString::number(o.id), qs(o.numero), qs(o.producto), num(o.cantidad, 2),
                     qs(o.estado), qs(fmt_fecha(o.fecha_inicio))},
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
    ord_fecha->set(qs(o->fecha_inicio));
    ord_estado->set(qs(o->estado));
    if (o->periodo) ord_periodo->set(qs(*o->periodo));
  });
}

void M4Produccion::_save_ord() {
  OrdenGuardada r;
  save(
      [&] {
        r = guardar_orden(ord_edit_id,
                          OrdenForm{ss(ord_numero->get()), ss(ord_producto->get()),
                                    ss(ord_cantidad->get()), ss(ord_fecha->get()),
                                    ss(ord_periodo->get()), ss(ord_estado->get())});
      },
      [&] {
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

void M4Produccion::_clear_ord() {
  ord_edit_id.reset();
  ord_numero->entry->clear();
  ord_cantidad->entry->clear();
}

// A saved order is offered at once by the job cost sheet's order combo.
void M4Produccion::_refresh_ord_combos() {
  if (hoja_orden) refill_combo(hoja_orden, to_qlist(get_ord_list()));
}

// ---- Job cost sheet -------------------------------------------------------------------

void M4Produccion::_build_hoja(Form& f) {
  f.heading("Hoja de Costo por Orden");
  f.label("Estructura: MD + MOD + CIF = Costo Produccion", 12, false, TEAL);
  {
    auto row = f.row();
    // The combo shows the newest order first.
    hoja_orden = f.combo("Orden", to_qlist(get_ord_list()), kComboEtiqueta);
    hoja_moneda = f.combo("Moneda", monedas(), 80);
    f.button("Calcular Hoja de Costo", BLUE, 200, [this] { _calc_hoja(); });
  }
  {
    auto row = f.row();
    f.document_buttons([this] { return hoja_area->has_report() ? &hoja_area->reporte() : nullptr; });
  }
  f.space(10);
  // A bounded width keeps each amount within reach of its label on a wide window.
  hoja_area = new ReportLines(f.body(), 350, 12);
  hoja_area->setFixedWidth(kHojaAncho);
  f.add(hoja_area, 0, Qt::AlignLeft);
  f.stretch();
}

void M4Produccion::_calc_hoja() {
  hoja_area->clear();
  guard([&] {
    const std::optional<HojaCosto> h = calc_hoja(ss(hoja_orden->get()));
    if (!h) return;  // nothing chosen or no such order: the area stays empty
    Reporte r = reporte_hoja(*h);
    if (const auto aviso = en_moneda(r, leer_moneda(ss(hoja_moneda->get())))) {
      hoja_area->message(qs(*aviso), RED);
      return;
    }
    hoja_area->draw(r);
    set_status(qs(h->texto_estado));
  });
}

}  // namespace tavik
