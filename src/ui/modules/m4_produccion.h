#pragma once
// Production page: departments, finished products with their bills of
// materials, production orders, the job cost sheet, the finished-goods
// kardex and the dispatches.
#include <optional>
#include <vector>

#include "utils/page.h"

namespace tavik {

struct BomLinea;

class M4Produccion : public ModulePage {
  Q_OBJECT
 public:
  explicit M4Produccion(QWidget* parent, StatusBar* status_bar = nullptr);

 private:
  // Departments
  void _build_departamentos(Form& f);
  void _load_deps();
  void _sel_dep(long long id);
  void _save_dep();
  void _clear_dep();
  void _eliminar_dep();

  // Products and bills of materials
  void _build_productos(Form& f);
  void _load_prods();
  void _sel_prod(long long id);
  void _save_prod();
  void _clear_prod();
  void _save_bom();
  void _show_bom(const std::vector<BomLinea>& lineas);
  void _refresh_prod_combos();
  void _eliminar_prod();
  void _eliminar_bom();

  // Orders
  void _build_ordenes(Form& f);
  void _load_ords();
  void _sel_ord(long long id);
  void _save_ord();
  void _clear_ord();
  void _refresh_ord_combos();
  void _terminar_ord();

  // Job cost sheet
  void _build_hoja(Form& f);
  void _calc_hoja();

  // Finished goods: kardex per product and dispatches
  void _build_kardex_pt(Form& f);
  void _load_kardex_pt();
  void _build_despachos(Form& f);
  void _load_despachos();
  void _save_despacho();

  std::optional<long long> dep_edit_id;
  LabelEntry *dep_nombre, *dep_orden, *dep_capacidad;
  LabelCombo* dep_costos_fijos;
  ScrollableTable* dep_table;

  std::optional<long long> prod_edit_id;
  std::optional<long long> bom_prod_id;  // the product whose lines the BOM list shows
  std::optional<long long> bom_sel_id;   // the line last clicked
  LabelEntry *prod_codigo, *prod_desc;
  LabelCombo* prod_unidad;
  FiltroLista* prod_filtro = nullptr;
  ScrollableTable* prod_table;
  Buscador *bom_producto, *bom_material;
  LabelEntry* bom_cantidad;
  LabelEntry* bom_horas;
  ScrollableTable* bom_table;

  std::optional<long long> ord_edit_id;
  LabelEntry *ord_numero, *ord_cantidad, *ord_fecha;
  Buscador* ord_producto;
  LabelCombo *ord_periodo, *ord_estado;
  FiltroLista* ord_filtro = nullptr;
  ScrollableTable* ord_table;
  LabelEntry* ord_fecha_fin;

  // The job cost sheet's order combo and the area the sheet is drawn in.
  Buscador* hoja_orden = nullptr;
  LabelCombo* hoja_moneda = nullptr;
  ReportLines* hoja_area = nullptr;

  Buscador* kpt_producto = nullptr;
  QLabel* kpt_resumen = nullptr;
  ScrollableTable* kpt_table = nullptr;

  Buscador* des_producto = nullptr;
  LabelEntry *des_cantidad, *des_fecha, *des_documento, *des_precio;
  FiltroLista* des_filtro = nullptr;
  ScrollableTable* des_table = nullptr;
};

}  // namespace tavik
