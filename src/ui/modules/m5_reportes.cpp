/*
 * Builds the reports page: a cost statement for one month, a dashboard of one month with cards,
 * bars and a chart, and a comparison of several months. The tabs start without figures, and each
 * "generate" button runs a _gen method. That method clears the old result, asks the costing
 * functions for the figures, makes a Reporte, converts it to the tab's currency through _en_moneda
 * and then draws it. The finished report is kept, in its drawing area or in dash_reporte and
 * comp_reporte, because the document buttons take it from there.
 */
#include "modules/m5_reportes.h"

#include <QChartView>

#include "utils/documento.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "costing/reports.h"
#include "utils/database.h"
#include "utils/format.h"
#include "utils/graficos.h"

namespace tavik {
namespace {

// Width of the statement: each amount stays within reach of its label.
constexpr int kEstadoAncho = 640;
// In pixels, before margins. _gen_dash adds 8 at each side and 5 above and below, so a card takes
// 191 by 90 and four in a row need 764.
constexpr int kCardAncho = 175;
constexpr int kCardAlto = 80;
constexpr int kBarraLargo = 300;
// The bars count in tenths of a percent, the precision their texts show.
constexpr int kBarraEscala = 1000;
constexpr int kBotonComparativo = 340;

// A fixed-size coloured card: the title in white above the value in bold white.
QFrame* card(QWidget* parent, const QString& titulo, const QString& valor, const QString& color) {
  auto* c = new QFrame(parent);
  // The name is what the style rule below selects. QLabel derives from QFrame, so a rule for plain
  // QFrame would also paint the two labels as rounded boxes of their own.
  c->setObjectName("dash_card");
  c->setFixedSize(kCardAncho, kCardAlto);
  c->setStyleSheet(QString("QFrame#dash_card { background-color: %1; border-radius: 8px; }").arg(color));
  auto* v = new QVBoxLayout(c);
  v->setContentsMargins(12, 8, 12, 8);
  v->setSpacing(2);
  QLabel* t = make_label(c, titulo, 11, false, WHITE);
  t->setObjectName("card_title");
  QLabel* val = make_label(c, valor, 16, true, WHITE);
  val->setObjectName("card_value");
  v->addWidget(t);
  v->addWidget(val);
  v->addStretch(1);
  return c;
}

// Empties the dashboard area: every widget drawn in it and the rows that held them.
void vaciar(QFrame* area) {
  // Only direct children are listed, because deleting a widget deletes its own children too; a
  // recursive list would hold pointers to widgets already gone.
  for (QWidget* w : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
  // Deleted widgets leave the layout by themselves, so what remains are the spacers and the nested
  // rows. takeAt passes their ownership to the caller, hence the delete. The area's own layout
  // survives for the next drawing.
  QLayout* lay = area->layout();
  while (QLayoutItem* item = lay->takeAt(0)) delete item;
}

}  // namespace

M5Reportes::M5Reportes(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  build_tabs({{"Estado de Costos", [this](Form& f) { _build_estado(f); }},
              {"Dashboard", [this](Form& f) { _build_dashboard(f); }},
              {"Comparativo", [this](Form& f) { _build_comparativo(f); }}});
}

// Converts r in place to the currency picked in the combo. An empty result means r is ready to
// draw; otherwise the text says why not, and the callers show it and stop.
std::optional<QString> M5Reportes::_en_moneda(Reporte& r, LabelCombo* moneda) {
  const std::optional<std::string> aviso = en_moneda(r, leer_moneda(ss(moneda->get())));
  if (aviso) return qs(*aviso);
  return std::nullopt;
}

// The statement and the dashboard both ask for the months while they are built; the first call
// reads them and the second reuses the list. An empty list does not count as read and is queried
// again.
QStringList M5Reportes::_get_periodos() {
  if (periodos_.isEmpty()) periodos_ = to_qlist(get_periodos());
  return periodos_;
}

// ---- Statement -----------------------------------------------------------------------

namespace {

// The chart a page shows, printed after its report's lines.
std::vector<BloqueImagen> bloques_de_grafico(QWidget* area, int alto) {
  std::vector<BloqueImagen> bloques;
  if (!area) return bloques;
  for (QChartView* vista : area->findChildren<QChartView*>()) {
    QChart* chart = vista->chart();
    // Only the chart's pointer is captured, so a block has to be painted before its area is
    // redrawn, which deletes the chart.
    bloques.push_back({alto, [chart](QPainter& p, const QRectF& r) { dibujar_grafico(chart, p, r); }});
  }
  return bloques;
}

}  // namespace

void M5Reportes::_build_estado(Form& f) {
  f.heading("Estado de Costo de Produccion y Ventas");
  f.label("Formato NIC 2 / Seccion 13 NIIF PYMES", 12, false, TEAL);
  {
    auto row = f.row();
    est_periodo = f.periodo("Periodo", _get_periodos());
    est_moneda = f.combo("Moneda", monedas(), 80);
    f.button("Generar Estado de Costos", GREEN, 220, [this] { _gen_estado(); });
  }
  {
    auto row = f.row();
    f.document_buttons([this] { return est_area->has_report() ? &est_area->reporte() : nullptr; });
  }
  f.space(10);
  est_area = new ReportLines(f.body(), 380, 12);
  est_area->setFixedWidth(kEstadoAncho);
  f.add(est_area, 0, Qt::AlignLeft);
  f.stretch();
}

// The old statement is cleared first, so an unknown month or a failed conversion leaves a red
// message and no figures from the previous run.
void M5Reportes::_gen_estado() {
  est_area->clear();
  guard([&] {
    const EstadoCostos e = gen_estado(ss(est_periodo->get()));
    if (!e.encontrado) {
      est_area->message(kMsgPeriodoNoEncontrado, RED);
      return;
    }
    Reporte r = reporte_estado(e);
    if (const auto aviso = _en_moneda(r, est_moneda)) {
      est_area->message(*aviso, RED);
      return;
    }
    est_area->draw(r);
    set_status(qs(e.texto_estado));
  });
}

// ---- Dashboard -----------------------------------------------------------------------

void M5Reportes::_build_dashboard(Form& f) {
  f.heading("Dashboard de Costos");
  {
    auto row = f.row();
    dash_periodo = f.periodo("Periodo", _get_periodos());
    dash_moneda = f.combo("Moneda", monedas(), 80);
    f.button("Actualizar", BLUE, 120, [this] { _gen_dash(); });
  }
  {
    auto row = f.row();
    // Points into the stored report, or is null while there is none. The second lambda adds the
    // chart, 260 high as on screen.
    f.document_buttons([this] { return dash_reporte ? &*dash_reporte : nullptr; },
                       [this] { return bloques_de_grafico(dash_area, 260); });
  }
  f.space(10);
  dash_area = new QFrame(f.body());
  dash_area->setObjectName("dash_area");
  auto* v = new QVBoxLayout(dash_area);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  f.add(dash_area);
  f.stretch();
}

void M5Reportes::_gen_dash() {
  vaciar(dash_area);
  // Dropped together with the drawing, so that after a failed run the document buttons do not get
  // the report of an earlier month.
  dash_reporte.reset();
  guard([&] {
    const Dashboard d = gen_dash(ss(dash_periodo->get()));
    // The cast holds because _build_dashboard gives this area a QVBoxLayout and vaciar leaves it
    // in place.
    auto* v = static_cast<QVBoxLayout*>(dash_area->layout());
    auto aviso = [&](const QString& texto) {
      v->addSpacing(20);
      v->addWidget(make_label(dash_area, texto, 12, false, RED));
      v->addSpacing(20);
    };
    if (!d.encontrado) {
      // As the statement says it: an empty area would read as a month without costs.
      aviso(kMsgPeriodoNoEncontrado);
      return;
    }
    Reporte r = reporte_dash(d);
    if (const auto no = _en_moneda(r, dash_moneda)) {
      aviso(*no);
      return;
    }
    // Stored only once the conversion has worked. L below refers to the lines of this stored copy,
    // so dash_reporte must not be reassigned while the drawing goes on.
    dash_reporte = r;
    // The cards and the composition show the report's figures: the lines
    // before the section are the cards (the cost of sales once orders are
    // finished), the lines after it the shares.
    const std::vector<LineaReporte>& L = dash_reporte->lineas;
    std::size_t n_cards = 0;
    while (n_cards < L.size() && L[n_cards].tipo == TipoLinea::linea) ++n_cards;

    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);
    for (std::size_t i = 0; i < n_cards; ++i) {
      QFrame* k = card(dash_area, qs(L[i].etiqueta), qs(L[i].valor), tinta(L[i].color));
      // 8 px either side and 5 above and below each card.
      cards->addSpacing(8);
      auto* col = new QVBoxLayout;
      col->setContentsMargins(0, 5, 0, 5);
      col->addWidget(k);
      cards->addLayout(col);
      cards->addSpacing(8);
    }
    cards->addStretch(1);
    v->addLayout(cards);

    v->addSpacing(10);
    v->addWidget(make_label(dash_area, "Composicion del Costo", 14, true, NAVY));
    for (std::size_t i = 0; i < d.composicion.size(); ++i) {
      const ParteCosto& p = d.composicion[i];
      // Pairs each share with its report line: with 4 cards they are L[0] to L[3], the section is
      // L[4], and share 0 is L[5]. This relies on reporte_dash writing one line per share, in the
      // same order, right after the section.
      const LineaReporte& linea = L[n_cards + 1 + i];
      const QString color = tinta(linea.color);
      auto* fila = new QHBoxLayout;
      fila->setSpacing(10);
      QLabel* texto = make_label(dash_area, qs(p.texto), 12);
      texto->setObjectName("dash_share");
      texto->setFixedWidth(200);
      auto* barra = new QProgressBar(dash_area);
      barra->setObjectName("dash_bar");
      barra->setFixedWidth(kBarraLargo);
      barra->setFixedHeight(16);
      barra->setTextVisible(false);
      barra->setRange(0, kBarraEscala);
      // Percent becomes tenths: 45.67 gives 456.7, rounded to 457 of 1000, about 137 of the bar's
      // 300 px. The clamp keeps a share below 0 or above 100 within the bar's range.
      barra->setValue(static_cast<int>(std::lround(std::clamp(p.porcentaje, 0.0, 100.0) * kBarraEscala / 100.0)));
      barra->setStyleSheet(QString("QProgressBar { background-color: %1; border: none; border-radius: 3px; }"
                                   " QProgressBar::chunk { background-color: %2; border-radius: 3px; }")
                               .arg(VERY_LIGHT, color));
      QLabel* monto = make_label(dash_area, qs(linea.valor), 12, false, color);
      monto->setObjectName("dash_amount");
      fila->addWidget(texto);
      fila->addWidget(barra);
      fila->addWidget(monto);
      fila->addStretch(1);
      v->addLayout(fila);
    }
    if (!d.composicion.empty()) {
      QList<Porcion> partes;
      for (std::size_t i = 0; i < d.composicion.size(); ++i) {
        // Slices use the amounts of d, not the converted texts, and take their colour from the
        // same report line as the bar, so slice and bar match.
        partes.push_back({qs(d.composicion[i].nombre), d.composicion[i].monto, tinta(L[n_cards + 1 + i].color)});
      }
      v->addWidget(vista_grafico(dash_area, chart_composicion(QString(), partes), 520, 260));
    }
    v->addSpacing(8);
    QLabel* ordenes = make_label(dash_area, qs(d.texto_ordenes), 12, false, GRAY);
    ordenes->setObjectName("dash_orders");
    v->addWidget(ordenes);
  });
}

// ---- Comparison ----------------------------------------------------------------------

void M5Reportes::_build_comparativo(Form& f) {
  f.heading("Comparativo Multi-Periodo");
  {
    auto row = f.row();
    // 280 px cuts the last characters of this text off; the button takes what it needs.
    comp_moneda = f.combo("Moneda", monedas(), 80);
    f.button("Generar Comparativo (ultimos 6 periodos)", BLUE, kBotonComparativo, [this] { _gen_comp(); });
  }
  {
    auto row = f.row();
    f.document_buttons([this] { return comp_reporte ? &*comp_reporte : nullptr; },
                       [this] { return bloques_de_grafico(findChild<QFrame*>("comp_grafico"), 320); });
  }
  f.space(10);
  // "Ordenes" in the bold header needs more than 60 px; amounts in the
  // thousands need more than 100.
  // Six periods fit; the chart below stays within the page.
  comp_table = f.table({"Periodo", "MD", "MOD", "CIF", "Total", "C. Ventas", "Ordenes"},
                       {80, 120, 120, 120, 120, 120, 75}, 180);
  f.space(10);
  auto* grafico = new QFrame(f.body());
  // The frame is not a member; the print lambda and _grafico_comp find it by this name, so the
  // three places must change together.
  grafico->setObjectName("comp_grafico");
  (new QVBoxLayout(grafico))->setContentsMargins(0, 0, 0, 0);
  f.add(grafico, 0, Qt::AlignLeft);
  f.stretch();
}

void M5Reportes::_gen_comp() {
  comp_table->clear_rows();
  comp_reporte.reset();
  guard([&] {
    const std::vector<CifrasPeriodo> periodos = gen_comp();
    // Drawn from the figures before conversion, which is why the chart's title says Bs whatever
    // currency the table shows. It is drawn even when the conversion then fails.
    _grafico_comp(periodos);
    Reporte r = reporte_comp(periodos);
    if (const auto aviso = _en_moneda(r, comp_moneda)) {
      show_error(*aviso);
      return;
    }
    std::vector<TableRow> rows;
    for (const LineaReporte& l : r.lineas) {
      // Only lines of type fila become table rows; the others stay in the report for the document.
      if (l.tipo != TipoLinea::fila) continue;
      QStringList celdas;
      for (const CeldaReporte& c : l.celdas) celdas << qs(c.texto);
      rows.push_back({celdas, QVariant(), nullptr});
    }
    comp_table->add_rows(std::move(rows));
    // Moved last, after the loop has read its lines; from here on the document buttons have a
    // report.
    comp_reporte = std::move(r);
  });
}

// The periods as lines, oldest at the left, under the table.
void M5Reportes::_grafico_comp(const std::vector<CifrasPeriodo>& periodos) {
  auto* area = findChild<QFrame*>("comp_grafico");
  if (!area) return;
  for (QWidget* w : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
  // The old chart is already gone at this point, so with no periods the area stays blank.
  if (periodos.empty()) return;
  QStringList etiquetas;
  // The order matters: the loop fills the series by position, 0 to 3.
  QList<Serie> series = {{"MD", GREEN, {}}, {"MOD", BLUE, {}}, {"CIF", ORANGE, {}}, {"Total", NAVY, {}}};
  // The list comes newest first, so it is walked backwards: March, February, January is plotted as
  // January, February, March.
  for (auto c = periodos.rbegin(); c != periodos.rend(); ++c) {
    etiquetas << qs(c->periodo);
    series[0].valores << c->md;
    series[1].valores << c->mod;
    series[2].valores << c->cif;
    series[3].valores << c->total;
  }
  area->layout()->addWidget(
      vista_grafico(area, chart_series("Costos por periodo (Bs)", etiquetas, series), 640, 320));
}

}  // namespace tavik
