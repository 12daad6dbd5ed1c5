#pragma once
// Inflation adjustment page: the INPC table, the fixed asset register, the
// restatement of the assets at a period's close, and the fiscal equity items.
#include <QLabel>
#include <QVBoxLayout>

#include <optional>
#include <vector>

#include "costing/reajuste.h"
#include "utils/page.h"

namespace tavik {

class M7Reajuste : public ModulePage {
  Q_OBJECT
 public:
  explicit M7Reajuste(QWidget* parent, StatusBar* status_bar = nullptr);

 private:
  QStringList _get_periodos();

  void _build_inpc(Form& f);
  void _load_inpc();
  void _save_inpc();
  void _sel_inpc(long long id);
  void _delete_inpc();

  void _build_activos(Form& f);
  void _load_afs();
  void _sel_af(long long id);
  void _save_af();
  void _clear_af();

  void _build_reajuste(Form& f);
  void _calc_reajuste_af();

  void _build_patrimonio(Form& f);
  void _load_pf();
  void _save_pf();
  void _sel_pf(long long id);
  void _delete_pf();

  LabelEntry *inpc_anio, *inpc_valor, *inpc_fuente;
  LabelCombo* inpc_mes;
  ScrollableTable* inpc_table;
  std::vector<FilaInpc> inpc_filas;     // as listed
  std::optional<long long> inpc_sel_id;  // the index clicked in the list

  std::optional<long long> af_edit_id;
  LabelEntry *af_rubro, *af_desc, *af_fecha, *af_vida, *af_costo, *af_dep, *af_inpc;
  FiltroLista* af_filtro;
  ScrollableTable* af_table;

  LabelCombo* rj_periodo;
  QLabel* rj_mensaje;
  ReportLines* rj_area;

  LabelCombo *pf_periodo, *pf_tipo;
  LabelEntry *pf_concepto, *pf_historico, *pf_actualizado;
  ScrollableTable *pf_table, *pf_totales;
  std::vector<FilaPatrimonio> pf_filas;  // as listed
  std::optional<long long> pf_sel_id;    // the item clicked in the list
  std::optional<Reporte> pf_reporte;     // the last one exported or printed
};

}  // namespace tavik
