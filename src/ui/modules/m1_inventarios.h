#pragma once
// Materials and inventory page: catalog, receipts, issues and kardex tabs.
#include <QLabel>

#include <optional>

#include "costing/inventory.h"
#include "utils/exportar.h"
#include "utils/page.h"

namespace tavik {

class M1Inventarios : public ModulePage {
  Q_OBJECT
 public:
  explicit M1Inventarios(QWidget* parent, StatusBar* status_bar = nullptr);

 private:
  // Catalog
  void _build_catalogo(Form& f);
  void _load_materiales();
  void _select_material(long long id);
  void _calc_precio_unit();
  void _save_material();
  void _delete_material();
  void _eliminar_material();
  void _clear_mat_form();
  void _refresh_mat_combos();
  // Material categories: a new one, or the one the "Categoria" combo shows renamed.
  void _agregar_categoria();
  void _renombrar_categoria();

  // Receipts
  void _build_entradas(Form& f);
  void _save_entrada();
  void _load_entradas();

  // Issues
  void _build_salidas(Form& f);
  void _save_salida();
  void _load_salidas();

  // Kardex
  void _build_kardex(Form& f);
  void _load_kardex();
  const Reporte* _reporte_kardex();
  Exportacion _exportar_kardex();

  // Returns to the supplier and from production
  void _build_dev_proveedor(Form& f);
  void _save_dev_proveedor();
  void _load_dev_proveedor();
  void _build_dev_almacen(Form& f);
  void _save_dev_almacen();
  void _load_dev_almacen();

  std::optional<long long> mat_edit_id;

  LabelEntry *mat_codigo, *mat_desc, *mat_proveedor, *mat_precio, *mat_stock_min;
  LabelCombo *mat_unidad, *mat_tipo, *mat_categoria;
  LabelEntry* cat_nombre = nullptr;
  LabelEntry *mat_presentacion, *mat_cant_pres, *mat_precio_pres;
  FiltroLista* mat_filtro;
  ScrollableTable* mat_table;

  Buscador* ent_material;
  LabelEntry *ent_cantidad, *ent_costo, *ent_factura, *ent_proveedor, *ent_fecha, *ent_lote;
  FiltroLista* ent_filtro;
  ScrollableTable* ent_table;

  Buscador* sal_material;
  LabelEntry *sal_cantidad, *sal_fecha, *sal_nota;
  FiltroLista* sal_filtro;
  ScrollableTable* sal_table;

  Buscador* kdx_material;
  QLabel* kdx_resumen;
  ScrollableTable* kdx_table;

  LabelCombo* dvp_entrada = nullptr;
  LabelEntry *dvp_cantidad = nullptr, *dvp_fecha = nullptr;
  FiltroLista* dvp_filtro = nullptr;
  ScrollableTable* dvp_table = nullptr;

  LabelCombo* dva_salida = nullptr;
  LabelEntry *dva_cantidad = nullptr, *dva_fecha = nullptr;
  FiltroLista* dva_filtro = nullptr;
  ScrollableTable* dva_table = nullptr;
  // The kardex on view: its lines, the material's code and the summary line.
  struct KardexMostrado {
    KardexPorTramos lineas;
    std::string codigo;
    std::string resumen;
  };
  std::optional<KardexMostrado> kdx_mostrado;
  std::optional<Reporte> kdx_reporte;  // the kardex shown as a report, made for its PDF or print
};

}  // namespace tavik
