#pragma once
// Reports page: the statement of cost of production and sales of a month, the
// cost dashboard of a period and the comparison of the newest periods. It
// reads and draws; it writes nothing.
#include <QFrame>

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

  QStringList periodos_;
  LabelCombo* est_periodo = nullptr;
  ReportLines* est_area = nullptr;
  LabelCombo* dash_periodo = nullptr;
  QFrame* dash_area = nullptr;
  ScrollableTable* comp_table = nullptr;
};

}  // namespace tavik
