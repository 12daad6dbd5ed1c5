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

// A restatement of thousands of assets drawn as one painted widget: a label
// and a value widget per line would cost seconds to build for a long
// register. Lines look as ReportLines draws them.
class LineasPintadas : public QWidget {
  Q_OBJECT
 public:
  LineasPintadas(QWidget* parent, int label_width, int px);

  void ln(const QString& label, const QString& value = QString(), bool bold = false,
          const QString& color = TEXT_DARK, int px = 0);
  // A bar `px` high with `margin` of space above and below.
  void rule(int px, const QString& color, int margin);
  void space(int px);
  // Draws lines the domain composed: titles, lines and rules.
  void draw(const std::vector<LineaReporte>& lineas);
  void clear();
  // Call once the lines are added: the widget takes their height.
  void done();
  // Each line's label (trimmed) and value, in order.
  QList<QPair<QString, QString>> lines() const;
  // The colour a line with this label was drawn in; empty when none.
  QString color_of(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Item {
    enum Kind { line, rule, space } kind;
    QString label, value, color;
    bool bold = false;
    int px = 0, height = 0, margin = 0;
  };
  std::vector<Item> items_;
  int label_width_;
  int px_;
  int height_ = 0;
};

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
  ScrollableTable* af_table;

  LabelCombo* rj_periodo;
  QLabel* rj_mensaje;
  LineasPintadas* rj_area;

  LabelCombo *pf_periodo, *pf_tipo;
  LabelEntry *pf_concepto, *pf_historico, *pf_actualizado;
  ScrollableTable *pf_table, *pf_totales;
  std::vector<FilaPatrimonio> pf_filas;  // as listed
  std::optional<long long> pf_sel_id;    // the item clicked in the list
};

}  // namespace tavik
