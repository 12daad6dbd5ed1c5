// The reports page on books with nothing in them, and its refusals: a period
// text that reads as none, a period that does not exist, six newest periods
// of eight.
#include <QProgressBar>
#include <QtTest>

#include "costing/dominio.h"
#include "costing/inventory.h"
#include "modules/m5_reportes.h"
#include "utils/database.h"
#include "utils/format.h"
#include "utils/page.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// The values are the tab indices passed to setCurrentIndex and widget, so they must follow the
// order of the page's tabs; the three tabText checks in the first test pin that order.
enum Tab { kEstado, kDashboard, kComparativo };

// The button is searched inside tab t alone, so an equal caption on another tab cannot be pressed
// instead. QVERIFY2 leaves only this helper when it fails: the failure is recorded, but the
// calling test goes on to its next line.
void click(M5Reportes& page, Tab t, const QString& button) {
  page.tabs->setCurrentIndex(t);
  QVERIFY2(click_button(page.tabs->widget(t), button), qPrintable(button));
}

// Labels are found by object name, not by text, so when nothing was drawn the result is an empty
// list that can be compared directly.
QStringList labels_named(QWidget* root, const char* name) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>(name)) out << l->text();
  return out;
}

}  // namespace

// Each slot opens its own FreshStore and builds its own page, so neither test depends on rows
// written by the other.
class TestM5Reportes : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { close_dialogs(); }

  void empty_books_and_unknown_periods() {
    FreshStore store;
    // A fresh store already holds a period, which is why front() can be read before anything is
    // inserted.
    const QString hoy = qs(get_periodos().front());
    StatusBar status(nullptr);
    // A known text is planted first, so that a refused or fruitless generation can be shown to
    // leave the status bar alone.
    status.set_status("antes");
    M5Reportes page(nullptr, &status);
    QCOMPARE(page.tabs->tabText(kEstado), QString("Estado de Costos"));
    QCOMPARE(page.tabs->tabText(kDashboard), QString("Dashboard"));
    QCOMPARE(page.tabs->tabText(kComparativo), QString("Comparativo"));
    QWidget* est = page.tabs->widget(kEstado);
    auto* area = est->findChild<ReportLines*>();

    // Statement: unreadable label, missing period, then an empty month twice.
    for (const char* periodo : {"2026-13", "abc"}) {
      // "2026-13" has the shape of a period but no such month, and "abc" has no shape at all; both
      // end in the same dialog.
      choose(est, "Periodo", periodo);
      click(page, kEstado, "Generar Estado de Costos");
      QCOMPARE(take_dialog(), (QStringList{"Error", "Periodo invalido."}));
      QCOMPARE(area->findChildren<QLabel*>().count(), 0);
    }
    // This one reads as a period but is not stored, so the answer is a label on the tab: no dialog
    // opens and the status stays "antes".
    choose(est, "Periodo", "2031-05");
    click(page, kEstado, "Generar Estado de Costos");
    QVERIFY(find_label(est, "Periodo no encontrado."));
    QCOMPARE(status.status_text(), QString("antes"));
    QCOMPARE(last_message(), QStringList());
    choose(est, "Periodo", hoy);
    click(page, kEstado, "Generar Estado de Costos");
    click(page, kEstado, "Generar Estado de Costos");
    const auto lineas = area->lines();
    // If the second click appended instead of replacing, there would be 32 lines here.
    QCOMPARE(lineas.count(), 16);  // one statement, not two
    for (const auto& [label, value] : lineas) QCOMPARE(value, QString("0.00 Bs"));
    // The message left by 2031-05 has to go once a statement is drawn.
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
    // The unreadable text also takes away the message of the previous attempt, so the two answers
    // never show together.
    QVERIFY(!find_label(dash, "Periodo no encontrado."));
    choose(dash, "Periodo", hoy);
    click(page, kDashboard, "Actualizar");
    // Comparing with a list of four equal texts catches a missing or extra card as well as a wrong
    // figure.
    QCOMPARE(labels_named(dash, "card_value"), (QStringList(4, "0.00 Bs")));
    QVERIFY(find_label(dash, "Composicion del Costo"));
    QCOMPARE(dash->findChildren<QProgressBar*>().count(), 0);
    QCOMPARE(labels_named(dash, "dash_orders"), QStringList{"Ordenes del periodo: 0"});
    QCOMPARE(status.status_text(), QString("Estado de Costos generado: 0.00 Bs"));

    // Comparison: the six newest of eight periods, newest first, each with zeros.
    {
      // The block commits and ends the write before the page reads. Seven periods are added to the
      // one already there, and 2030-07 goes in mid-list so that insertion order cannot pass for
      // date order.
      Escritura w;
      for (const char* p : {"2024-01", "2024-02", "2024-03", "2030-07", "2025-11", "2025-12", "2026-01"})
        get_periodo_id(w.db(), p, true);
      w.commit();
    }
    click(page, kComparativo, "Generar Comparativo (ultimos 6 periodos)");
    // The second click must rebuild the table: six rows, not twelve.
    click(page, kComparativo, "Generar Comparativo (ultimos 6 periodos)");
    auto* comp = page.tabs->widget(kComparativo)->findChild<ScrollableTable*>();
    QCOMPARE(comp->row_count(), 6);
    QStringList periodos;
    for (int i = 0; i < comp->row_count(); ++i) periodos << row_values(comp, i).at(0);
    // Today's period is among them, wherever it falls.
    QCOMPARE(periodos, to_qlist(get_periodos()).mid(0, 6));
    QVERIFY(!periodos.contains("2024-01"));
    // All the amounts carry the currency, while the last cell is a bare number.
    QCOMPARE(row_values(comp, 0), (QStringList{"2030-07", "0.00 Bs", "0.00 Bs", "0.00 Bs", "0.00 Bs", "0.00 Bs", "0"}));
  }

  // One month with an opening inventory, purchases, issues of both kinds and
  // indirect labor: the statement adds up on the page, and the dashboard's
  // cards and the comparison's row print its figures.
  void the_three_tabs_print_the_same_month() {
    FreshStore store;
    {
      Escritura w;
      for (const char* p : {"2026-01", "2026-02"}) get_periodo_id(w.db(), p, true);
      // The rows get ids 1 and 2 in this order, and the entries and issues below refer to the
      // materials by those ids.
      w.db().exec("INSERT INTO materiales (codigo, descripcion, tipo) VALUES ('MP', 'Harina', 'directo'),"
                  " ('MI', 'Guantes', 'indirecto')");
      w.db().exec("INSERT INTO trabajadores (cedula, nombre, tipo_mo) VALUES ('V-1', 'Ana', 'MOI')");
      // The period id is looked up by year and month, so the period must exist by now: with no
      // matching row this INSERT would add nothing and raise no error.
      w.db().exec("INSERT INTO nomina_costos (trabajador_id, periodo_id, costo_total_mo)"
                  " SELECT 1, id, 250 FROM periodos WHERE anio = 2026 AND mes = 2");
      w.commit();
    }
    // Both January entries form February's opening inventory: 1000 x 10 + 10 x 5 = 10,050.
    registrar_entrada(EntradaDatos{1, 1000, 10, "F-1", "", "2026-01-15", ""});
    registrar_entrada(EntradaDatos{2, 10, 5, "F-2", "", "2026-01-15", ""});
    registrar_entrada(EntradaDatos{1, 650, 10, "F-3", "", "2026-02-10", ""});
    // Issues cost 1250 x 10 = 12,500 direct and 4 x 5 = 20 indirect. What stays is 400 x 10 + 6 x
    // 5 = 4,030, the closing inventory.
    registrar_salida(SalidaDatos{1, 1250, "2026-02-20", ""});
    registrar_salida(SalidaDatos{2, 4, "2026-02-21", ""});

    M5Reportes page(nullptr, nullptr);
    QWidget* est = page.tabs->widget(kEstado);
    choose(est, "Periodo", "2026-02");
    click(page, kEstado, "Generar Estado de Costos");
    // Labels are trimmed because the statement may indent them. A label that is absent yields an
    // empty string, so its comparison fails instead of passing unnoticed.
    QMap<QString, QString> linea;
    for (const auto& [label, value] : est->findChild<ReportLines*>()->lines()) linea[label.trimmed()] = value;
    QCOMPARE(linea["Inventario Inicial de Materiales"], QString("10,050.00 Bs"));
    QCOMPARE(linea["(+) Compras del periodo"], QString("6,500.00 Bs"));
    QCOMPARE(linea["(=) Materiales disponibles"], QString("16,550.00 Bs"));
    QCOMPARE(linea["(-) Inventario Final de Materiales"], QString("4,030.00 Bs"));
    QCOMPARE(linea["(=) Materiales usados"], QString("12,520.00 Bs"));
    QCOMPARE(linea["(-) Materiales Indirectos usados"], QString("20.00 Bs"));
    QCOMPARE(linea["(=) MD Consumidos"], QString("12,500.00 Bs"));
    // The 20 of indirect material plus the 250 of the MOI worker.
    QCOMPARE(linea["Total CIF"], QString("270.00 Bs"));
    // 12,500 of direct material + 0 of direct labor + 270 of CIF.
    QCOMPARE(linea["COSTO DE PRODUCCION DEL PERIODO"], QString("12,770.00 Bs"));

    QWidget* dash = page.tabs->widget(kDashboard);
    choose(dash, "Periodo", "2026-02");
    click(page, kDashboard, "Actualizar");
    QCOMPARE(labels_named(dash, "card_title"),
             (QStringList{"Materiales Directos", "Mano Obra Directa", "CIF", "Total"}));
    // The expected texts come from the statement just read, so this checks that the two tabs
    // agree, down to the format.
    QCOMPARE(labels_named(dash, "card_value"),
             (QStringList{linea["(=) MD Consumidos"], linea["Total MOD (Nomina de Costos)"], linea["Total CIF"],
                          linea["COSTO DE PRODUCCION DEL PERIODO"]}));

    click(page, kComparativo, "Generar Comparativo (ultimos 6 periodos)");
    auto* comp = page.tabs->widget(kComparativo)->findChild<ScrollableTable*>();
    // The row is looked up by its label because the store's own period may sort before or after
    // February; -1 means it was not listed.
    int feb = -1;
    for (int i = 0; i < comp->row_count(); ++i) {
      if (row_values(comp, i).at(0) == "2026-02") feb = i;
    }
    QVERIFY(feb >= 0);
    // Columns 1 to 4 hold the same four figures as the cards, in the same order.
    QCOMPARE(row_values(comp, feb).mid(1, 4), labels_named(dash, "card_value"));
  }
};

QTEST_MAIN(TestM5Reportes)
#include "test_m5_reportes.moc"
