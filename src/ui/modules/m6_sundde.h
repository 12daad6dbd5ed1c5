#pragma once
// Regulated price page: the cost structure of a product in a period with the
// highest price the legal margin allows, the fair price check, and a note on
// the history of the structures generated.
#include <QLabel>
#include <QVBoxLayout>

#include <optional>

#include "utils/page.h"

namespace tavik {

class M6SUNDDE : public ModulePage {
  Q_OBJECT
 public:
  explicit M6SUNDDE(QWidget* parent, StatusBar* status_bar = nullptr);

 private:
  QStringList _get_periodos();

  void _build_estructura(Form& f);
  void _gen_estructura();

  void _build_precio_justo(Form& f);
  void _verificar_pj();

  void _build_historial(Form& f);
  void _load_historial();
  void _abrir_historial(long long id);

  LabelCombo *est_periodo, *est_moneda;
  Buscador* est_producto;
  LabelEntry* est_gastos;  // administrative and selling expenses per unit
  ReportLines* est_area;

  LabelEntry *pj_costo = nullptr, *pj_pvp = nullptr;
  QLabel* pj_resultado;
  std::optional<Reporte> pj_reporte;

  Buscador* his_producto;
  LabelCombo* his_periodo;
  ScrollableTable* his_table;
  ReportLines* his_area;
};

}  // namespace tavik
