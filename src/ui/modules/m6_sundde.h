#pragma once
// Regulated price page: the cost structure of a product in a period with the
// highest price the legal margin allows, the fair price check, and a note on
// the history of structures.
#include <QLabel>
#include <QVBoxLayout>

#include "utils/page.h"

namespace tavik {

class M6SUNDDE : public ModulePage {
  Q_OBJECT
 public:
  explicit M6SUNDDE(QWidget* parent, StatusBar* status_bar = nullptr);

 private:
  QStringList _get_periodos();
  QStringList _get_productos();

  void _build_estructura(Form& f);
  void _gen_estructura();

  void _build_precio_justo(Form& f);
  void _verificar_pj();

  void _build_historial(Form& f);

  LabelCombo *est_periodo, *est_producto;
  LabelEntry* est_gastos;  // administrative and selling expenses per unit
  ReportLines* est_area;

  LabelEntry *pj_costo, *pj_pvp;
  QLabel* pj_resultado;
};

}  // namespace tavik
