#pragma once
// Manufacturing overhead page: concept catalog, budget with the predetermined
// rate, actual overhead and the variance of a period (actual against applied).
#include <QLabel>

#include <optional>

#include "utils/page.h"

namespace tavik {

class M3CIF : public ModulePage {
  Q_OBJECT
 public:
  explicit M3CIF(QWidget* parent, StatusBar* status_bar = nullptr);

 private:
  // Lists the tabs share, read while the page is built.
  QStringList _get_periodos();
  QStringList _get_deptos();

  // Catalog
  void _build_catalogo(Form& f);
  void _load_cats();
  void _sel_cat(long long id);
  void _save_cat();
  void _clear_cat();
  void _eliminar_cat();
  void _refresh_cif_combos();

  // Budget
  void _build_presupuesto(Form& f);
  void _save_pres();
  void _load_pres();
  void _eliminar_pres();
  void _refresh_periodo_combos();

  // Actual overhead
  void _build_reales(Form& f);
  void _save_real();
  void _load_reales();
  void _eliminar_real();

  // Variance
  void _build_variaciones(Form& f);
  void _calc_var();

  std::optional<long long> cat_edit_id;
  std::optional<long long> pres_sel_id;  // the budget line last clicked
  std::optional<long long> real_sel_id;  // the actual amount last clicked

  LabelEntry *cat_desc, *cat_unidad, *cat_costo, *cat_cuenta;
  LabelCombo* cat_tipo;
  FiltroLista* cat_filtro = nullptr;
  ScrollableTable* cat_table;

  LabelCombo *pres_periodo, *pres_base;
  Buscador* pres_concepto;
  LabelEntry *pres_monto, *pres_cantidad;
  FiltroLista* pres_filtro = nullptr;
  ScrollableTable* pres_table;
  QLabel* pres_tasa;

  LabelCombo *real_periodo, *real_depto;
  Buscador* real_concepto;
  LabelEntry *real_monto, *real_fecha, *real_detalle;
  FiltroLista* real_filtro = nullptr;
  ScrollableTable* real_table;

  LabelCombo* var_periodo;
  ReportLines* var_result;
};

}  // namespace tavik
