// The chart kit: what the legend says, and a chart drawn onto a painter
// rectangle (as a PDF page draws it) stays inside that rectangle.
#include <QtTest>

#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPieSeries>

#include <memory>

#include "utils/common.h"
#include "utils/graficos.h"

using namespace tavik;

namespace {

QStringList leyenda(QChart* c) {
  QStringList out;
  for (QLegendMarker* m : c->legend()->markers()) out << m->label();
  return out;
}

}  // namespace

class TestGraficos : public QObject {
  Q_OBJECT

 private slots:
  void composicion_nombra_cada_parte_con_su_porcentaje() {
    struct Caso {
      const char* que;
      QList<Porcion> partes;
      QStringList leyenda;
    };
    const QList<Caso> casos = {
        {"partes positivas", {{"MD", 100, GREEN}, {"MOD", 300, BLUE}, {"CIF", 0, ORANGE}},
         {"MD 25.0%", "MOD 75.0%", "CIF 0.0%"}},
        // A negative part takes no share and does not inflate the others.
        {"una parte negativa", {{"MD", 50, GREEN}, {"CIF", -20, ORANGE}}, {"MD 100.0%", "CIF 0.0%"}},
        {"todo en cero", {{"MD", 0, GREEN}, {"MOD", 0, BLUE}}, {"MD 0.0%", "MOD 0.0%"}},
    };
    for (const Caso& c : casos) {
      std::unique_ptr<QChart> chart(chart_composicion(QString(), c.partes));
      QVERIFY2(leyenda(chart.get()) == c.leyenda, c.que);
    }
  }

  void series_una_linea_por_serie_en_el_orden_dado() {
    std::unique_ptr<QChart> chart(chart_series("Costos", {"2026-01", "2026-02"},
                                               {{"MD", GREEN, {1, 2}}, {"Total", NAVY, {3, 4}}}));
    QCOMPARE(leyenda(chart.get()), (QStringList{"MD", "Total"}));
    auto* total = qobject_cast<QLineSeries*>(chart->series().at(1));
    QVERIFY(total);
    QCOMPARE(total->points(), (QList<QPointF>{{0, 3}, {1, 4}}));
  }

  void dibujado_dentro_del_rectangulo() {
    QImage img(600, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QRect destino(100, 80, 400, 260);
    {
      QPainter p(&img);
      const std::unique_ptr<QChart> chart(chart_composicion("Composicion", {{"MD", 1, GREEN}, {"MOD", 3, BLUE}}));
      dibujar_grafico(chart.get(), p, destino);
    }
    int dentro = 0, fuera = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        if (img.pixel(x, y) == qRgb(255, 255, 255)) continue;
        (destino.contains(x, y) ? dentro : fuera)++;
      }
    }
    QVERIFY2(dentro > 5000, qPrintable(QString::number(dentro)));  // the pie and its legend
    QCOMPARE(fuera, 0);
  }

  // Printing a page's chart leaves it in its view, and a chart of no view
  // stays its caller's: each is drawn again afterwards without harm.
  void dibujar_deja_cada_grafico_a_su_dueno() {
    QWidget pagina;
    QChart* mostrado = chart_composicion(QString(), {{"MD", 1, GREEN}, {"CIF", 2, ORANGE}});
    QChartView* vista = vista_grafico(&pagina, mostrado, 400, 200);
    const std::unique_ptr<QChart> suelto(chart_series("Costos", {"2026-01", "2026-02"}, {{"MD", GREEN, {1, 2}}}));
    QImage img(800, 600, QImage::Format_RGB32);
    for (int vez = 0; vez < 2; ++vez) {
      QPainter p(&img);
      dibujar_grafico(mostrado, p, QRectF(0, 0, 800, 300));
      dibujar_grafico(suelto.get(), p, QRectF(0, 300, 800, 300));
    }
    QCOMPARE(vista->chart(), mostrado);
    QCOMPARE(mostrado->scene(), vista->scene());
    QVERIFY(suelto->scene() == nullptr);
  }
};

QTEST_MAIN(TestGraficos)
#include "test_graficos.moc"
