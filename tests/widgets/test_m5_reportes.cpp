// The reports page on books with nothing in them, and its refusals: a period
// text that reads as none, a period that does not exist, six newest periods
// of eight.
#include <QProgressBar>
#include <QtTest>

#include "costing/dominio.h"
#include "modules/m5_reportes.h"
#include "utils/database.h"
#include "utils/format.h"
#include "utils/page.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

enum Tab { kEstado, kDashboard, kComparativo };

void click(M5Reportes& page, Tab t, const QString& button) {
  page.tabs->setCurrentIndex(t);
  QVERIFY2(click_button(page.tabs->widget(t), button), qPrintable(button));
}

QStringList labels_named(QWidget* root, const char* name) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>(name)) out << l->text();
  return out;
}

}  // namespace

class TestM5Reportes : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { close_dialogs(); }

  void empty_books_and_unknown_periods() {
    FreshStore store;
    const QString hoy = qs(get_periodos().front());
    StatusBar status(nullptr);
    status.set_status("antes");
    M5Reportes page(nullptr, &status);
    QCOMPARE(page.tabs->tabText(kEstado), QString("Estado de Costos"));
    QCOMPARE(page.tabs->tabText(kDashboard), QString("Dashboard"));
    QCOMPARE(page.tabs->tabText(kComparativo), QString("Comparativo"));
    QWidget* est = page.tabs->widget(kEstado);
    auto* area = est->findChild<ReportLines*>();

    // Statement: unreadable label, missing period, then an empty month twice.
    for (const char* periodo : {"2026-13", "abc"}) {
      choose(est, "Periodo", periodo);
      click(page, kEstado, "Generar Estado de Costos");
      QCOMPARE(take_dialog(), (QStringList{"Error", "Periodo invalido."}));
      QCOMPARE(area->findChildren<QLabel*>().count(), 0);
    }
    choose(est, "Periodo", "2031-05");
    click(page, kEstado, "Generar Estado de Costos");
    QVERIFY(find_label(est, "Periodo no encontrado."));
    QCOMPARE(status.status_text(), QString("antes"));
    QCOMPARE(last_message(), QStringList());
    choose(est, "Periodo", hoy);
    click(page, kEstado, "Generar Estado de Costos");
    click(page, kEstado, "Generar Estado de Costos");
    const auto lineas = area->lines();
    QCOMPARE(lineas.count(), 13);  // one statement, not two
    for (const auto& [label, value] : lineas) QCOMPARE(value, QString("0.00 Bs"));
    QVERIFY(!find_label(est, "Periodo no encontrado."));
    QCOMPARE(status.status_text(), QString("Estado de Costos generado: 0.00 Bs"));

    // Dashboard: a missing period said as the statement says it, an unreadable
    // one refused; zero cards and no bars for an empty one.
    QWidget* dash = page.tabs->widget(kDashboard);
    choose(dash, "Periodo", "2031-05");
    click(page, kDashboard, "Actualizar");
    QCOMPARE(labels_named(dash, "card_value"), QStringList());
    QVERIFY(find_label(dash, "Periodo no encontrado."));
    QCOMPARE(last_message(), QStringList());
    choose(dash, "Periodo", "2031-5x");
    click(page, kDashboard, "Actualizar");
    QCOMPARE(take_dialog(), (QStringList{"Error", "Periodo invalido."}));
    QVERIFY(!find_label(dash, "Periodo no encontrado."));
    choose(dash, "Periodo", hoy);
    click(page, kDashboard, "Actualizar");
    QCOMPARE(labels_named(dash, "card_value"), (QStringList(4, "0.00 Bs")));
    QVERIFY(find_label(dash, "Composicion del Costo"));
    QCOMPARE(dash->findChildren<QProgressBar*>().count(), 0);
    QCOMPARE(labels_named(dash, "dash_orders"), QStringList{"Ordenes del periodo: 0"});
    QCOMPARE(status.status_text(), QString("Estado de Costos generado: 0.00 Bs"));

    // Comparison: the six newest of eight periods, newest first, each with zeros.
    {
      Escritura w;
      for (const char* p : {"2024-01", "2024-02", "2024-03", "2030-07", "2025-11", "2025-12", "2026-01"})
        get_periodo_id(w.db(), p, true);
      w.commit();
    }
    click(page, kComparativo, "Generar Comparativo (ultimos 6 periodos)");
    click(page, kComparativo, "Generar Comparativo (ultimos 6 periodos)");
    auto* comp = page.tabs->widget(kComparativo)->findChild<ScrollableTable*>();
    QCOMPARE(comp->row_count(), 6);
    QStringList periodos;
    for (int i = 0; i < comp->row_count(); ++i) periodos << row_values(comp, i).at(0);
    // Today's period is among them, wherever it falls.
    QCOMPARE(periodos, to_qlist(get_periodos()).mid(0, 6));
    QVERIFY(!periodos.contains("2024-01"));
    QCOMPARE(row_values(comp, 0), (QStringList{"2030-07", "0.00 Bs", "0.00 Bs", "0.00 Bs", "0.00 Bs", "0"}));
  }
};

QTEST_MAIN(TestM5Reportes)
#include "test_m5_reportes.moc"
