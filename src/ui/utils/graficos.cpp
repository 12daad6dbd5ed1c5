#include "utils/graficos.h"

#include <QBarCategoryAxis>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "utils/common.h"
#include "utils/format.h"

namespace tavik {

namespace {

void estilo_comun(QChart* c, const QString& titulo) {
  c->setTitle(titulo);
  QFont ft;
  ft.setPixelSize(14);
  ft.setBold(true);
  c->setTitleFont(ft);
  c->setTitleBrush(QColor(NAVY));
  c->setAnimationOptions(QChart::NoAnimation);
  c->setBackgroundRoundness(0);
  // On the page's own background, and on white paper.
  c->setBackgroundVisible(false);
  c->setMargins(QMargins(6, 6, 6, 6));
  QFont fl;
  fl.setPixelSize(12);
  c->legend()->setFont(fl);
  c->legend()->setLabelColor(QColor(TEXT_DARK));
}

}  // namespace

QChart* chart_composicion(const QString& titulo, const QList<Porcion>& partes) {
  auto* c = new QChart;
  estilo_comun(c, titulo);
  auto* serie = new QPieSeries(c);
  double total = 0;
  for (const Porcion& p : partes) total += std::max(0.0, p.monto);
  for (const Porcion& p : partes) {
    const double monto = std::isfinite(p.monto) ? std::max(0.0, p.monto) : 0.0;
    const double pct = total > 0 ? monto / total * 100 : 0;
    QPieSlice* s = serie->append(QString("%1 %2%").arg(p.nombre, qs(fmt_num(pct, 1))), monto);
    s->setColor(QColor(p.color));
    s->setBorderColor(QColor(WHITE));
  }
  serie->setPieSize(0.8);
  serie->setHoleSize(0.35);
  c->addSeries(serie);
  // Below the pie, so the longest name with its share is never cut.
  c->legend()->setAlignment(Qt::AlignBottom);
  return c;
}

QChart* chart_series(const QString& titulo, const QStringList& periodos, const QList<Serie>& series) {
  auto* c = new QChart;
  estilo_comun(c, titulo);
  auto* x = new QBarCategoryAxis(c);
  x->append(periodos);
  auto* y = new QValueAxis(c);
  QFont fa;
  fa.setPixelSize(11);
  x->setLabelsFont(fa);
  y->setLabelsFont(fa);
  y->setLabelFormat("%.0f");
  c->addAxis(x, Qt::AlignBottom);
  c->addAxis(y, Qt::AlignLeft);
  double mayor = 0, menor = 0;
  for (const Serie& s : series) {
    auto* linea = new QLineSeries(c);
    linea->setName(s.nombre);
    QPen pen{QColor(s.color)};
    pen.setWidth(2);
    linea->setPen(pen);
    linea->setPointsVisible(true);
    for (int i = 0; i < s.valores.size() && i < periodos.size(); ++i) {
      const double v = std::isfinite(s.valores[i]) ? s.valores[i] : 0.0;
      linea->append(i, v);
      mayor = std::max(mayor, v);
      menor = std::min(menor, v);
    }
    c->addSeries(linea);
    linea->attachAxis(x);
    linea->attachAxis(y);
  }
  // From 0 (or the lowest figure below it) to a round figure above the highest.
  y->setRange(menor, mayor > menor ? mayor : menor + 1);
  y->applyNiceNumbers();
  c->legend()->setAlignment(Qt::AlignBottom);
  return c;
}

QChartView* vista_grafico(QWidget* parent, QChart* chart, int ancho, int alto) {
  auto* v = new QChartView(chart, parent);
  v->setRenderHint(QPainter::Antialiasing);
  v->setFixedSize(ancho, alto);
  v->setFrameShape(QFrame::NoFrame);
  v->setStyleSheet("background: transparent;");
  return v;
}

void dibujar_grafico(QChart* chart, QPainter& painter, const QRectF& destino) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (QGraphicsScene* escena = chart->scene()) {
    // A chart a page shows: drawn as it is, scaled onto the rectangle, and
    // left where it is (its view owns it).
    escena->render(&painter, destino, chart->sceneBoundingRect(), Qt::KeepAspectRatio);
  } else {
    // A chart laid out at a screen's size and scaled onto the rectangle, so
    // its texts keep their size beside the chart on a high-resolution page.
    // It lays itself out only inside a scene; the caller keeps owning it.
    const double ancho = 640;
    const QSizeF logico(ancho, destino.width() > 0 ? ancho * destino.height() / destino.width() : ancho / 2);
    QGraphicsScene local;
    local.addItem(chart);
    chart->resize(logico);
    chart->setPos(0, 0);
    local.setSceneRect(QRectF(QPointF(0, 0), logico));
    if (QGraphicsLayout* l = chart->layout()) l->activate();
    local.render(&painter, destino, local.sceneRect());
    local.removeItem(chart);
  }
  painter.restore();
}

}  // namespace tavik
