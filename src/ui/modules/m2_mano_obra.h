#pragma once
// Labor page: worker registry, labor-cost payroll, time tickets and the
// MOD/MOI summary of a period.
#include <QLabel>
#include <QVBoxLayout>

#include <optional>
#include <vector>

#include "utils/exportar.h"
#include "utils/page.h"

namespace tavik {

class M2ManoObra : public ModulePage {
  Q_OBJECT
 public:
  explicit M2ManoObra(QWidget* parent, StatusBar* status_bar = nullptr);

 private:
  // Shared lists
  QStringList _get_deptos();
  QStringList _get_periodos();

  // Trabajadores
  void _build_trabajadores(Form& f);
  void _load_trabs();
  void _sel_trab(long long id);
  void _save_trab();
  void _clear_trab();
  void _del_trab();
  void _refresh_trab_combos();

  // Nomina de Costos
  void _build_nomina(Form& f);
  void _calc_nomina();
  void _detalle_trab(long long trabajador_id);

  // Boletas de Trabajo
  void _build_boletas(Form& f);
  void _save_bol();
  void _load_bols();
  void _eliminar_bol();
  void _eliminar_trab();

  // Resumen MOD/MOI
  void _build_resumen(Form& f);
  void _gen_res();

  std::optional<long long> trab_edit_id;
  std::optional<long long> bol_sel_id;  // the ticket last clicked

  LabelEntry *trab_cedula, *trab_nombre, *trab_cargo, *trab_fecha, *trab_salario;
  LabelEntry *trab_dias_util, *trab_dias_bv;
  LabelCombo *trab_depto, *trab_tipo, *trab_riesgo;
  FiltroLista* trab_filtro = nullptr;
  ScrollableTable* trab_table;

  LabelCombo* nom_periodo;
  ScrollableTable* nom_table;
  QLabel* nom_totales;
  std::optional<Hoja> nom_hoja_;  // the last calculation, as its file holds it
  std::string nom_periodo_;

  Buscador* bol_trab;
  LabelEntry *bol_fecha, *bol_horas, *bol_orden;
  FiltroLista* bol_filtro = nullptr;
  ScrollableTable* bol_table;

  LabelCombo* res_periodo;
  ReportLines* res_area;
};

}  // namespace tavik
