#pragma once
// Charts of plain figures (Qt Charts): the composition of a cost as a pie and
// a few series over periods as lines. Each chart is built once and either
// shown in a view on a page or drawn onto any painter rectangle, so a PDF or
// a printed report carries the chart the screen shows.
#include <QChart>
#include <QChartView>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace tavik {

// One part of a whole: its name, amount and palette colour.
struct Porcion {
  QString nombre;
  double monto = 0;
  QString color;
};

// One line of figures over the periods of a chart.
struct Serie {
  QString nombre;
  QString color;
  QList<double> valores;  // one per period, in the chart's order
};

// A pie of the parts; the legend names each with its share ("CIF 25.0%").
// A part of 0 or less takes no slice (a share of a negative amount means
// nothing) but keeps its name in the legend.
QChart* chart_composicion(const QString& titulo, const QList<Porcion>& partes);

// One line per series over the periods (left to right as given).
QChart* chart_series(const QString& titulo, const QStringList& periodos, const QList<Serie>& series);

// A view showing `chart` (it takes the chart), `ancho` x `alto` px.
QChartView* vista_grafico(QWidget* parent, QChart* chart, int ancho, int alto);

// Draws `chart` filling `destino` of the painter, scaled from a screen size;
// the chart stays its owner's (a view that shows it, or the caller).
void dibujar_grafico(QChart* chart, QPainter& painter, const QRectF& destino);

}  // namespace tavik
