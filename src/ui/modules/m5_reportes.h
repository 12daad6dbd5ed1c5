#pragma once
// Reports page: the statement of cost of production and sales of a month, the
// cost dashboard of a period and the comparison of the newest periods. It
// reads and draws; it writes nothing.
#include <QFrame>

#include <optional>
#include <vector>

#include "costing/reports.h"
#include "utils/page.h"

namespace tavik {

class M5Reportes : public ModulePage {
  Q_OBJECT
 public:
  explicit M5Reportes(QWidget* parent, StatusBar* status_bar = nullptr);

 private:
  // The period labels, read once while the page is built.
  QStringList _get_periodos();

  void _build_estado(Form& f);
  void _gen_estado();

  void _build_dashboard(Form& f);
  void _gen_dash();

  void _build_comparativo(Form& f);
  void _gen_comp();
  void _grafico_comp(const std::vector<CifrasPeriodo>& periodos);

  // The report in the chosen currency; the words to show instead when it
  // cannot be converted.
  std::optional<QString> _en_moneda(Reporte& r, LabelCombo* moneda);

  QStringList periodos_;
  LabelCombo *est_periodo = nullptr, *est_moneda = nullptr;
  ReportLines* est_area = nullptr;
  LabelCombo *dash_periodo = nullptr, *dash_moneda = nullptr;
  QFrame* dash_area = nullptr;
  std::optional<Reporte> dash_reporte;
  LabelCombo* comp_moneda = nullptr;
  ScrollableTable* comp_table = nullptr;
  std::optional<Reporte> comp_reporte;
};

}  // namespace tavik
