// Closing a month as an accountant does: close it on the periods tab, be
// refused a receipt dated in it (the form kept as typed), reopen it after
// confirming, and record the same receipt.
#include <QtTest>

#include "costing/inventory.h"
#include "modules/m0_config.h"
#include "modules/m1_inventarios.h"
#include "utils/database.h"
#include "utils/format.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Tab positions counted from 0 in the order the page holds its tabs; if a tab moves there, the
// number here must follow.
constexpr int kPeriodos = 3;  // M0Config
constexpr int kEntradas = 1;  // M1Inventarios

void click(ModulePage& page, int t, const QString& button) {
  page.tabs->setCurrentIndex(t);
  // A failed QVERIFY2 returns from this helper only: the failure is recorded, but the calling test
  // goes on to its next check.
  QVERIFY2(click_button(page.tabs->widget(t), button), qPrintable(button));
}

// The row of the periods table for a month ("2026" and "1").
QStringList fila_periodo(M0Config& page, const QString& anio, const QString& mes) {
  // Cells are compared as text, so January is "1" here although the period's label reads
  // "2026-01".
  for (int i = 0; i < page.per_table->row_count(); ++i) {
    const QStringList r = row_values(page.per_table, i);
    if (r.value(0) == anio && r.value(1) == mes) return r;
  }
  // With no such row the list is empty, and value(2) on it gives an empty string, so the caller's
  // comparison fails instead of reading out of range.
  return {};
}

}  // namespace

class TestCierreDeMes : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { close_dialogs(); }

  void close_refuse_reopen_record() {
    FreshStore store;
    {
      Conexion db = get_connection();
      db.exec("INSERT INTO periodos (anio, mes) VALUES (2026, 1)");
    }
    MaterialDatos m;
    m.codigo = "MP-1";
    m.descripcion = "Harina";
    guardar_material(std::nullopt, m);

    StatusBar status(nullptr);
    M0Config config(nullptr, &status);
    config.show();
    QWidget* periodos = config.tabs->widget(kPeriodos);
    choose(periodos, "Periodo", "2026-01");
    click(config, kPeriodos, "Cerrar Periodo");
    QVERIFY(open_dialogs().isEmpty());
    QCOMPARE(status.status_text(), QString("Periodo 2026-01 cerrado"));
    // The fourth cell is the closing date: today, formatted as the screen shows it.
    QCOMPARE(fila_periodo(config, "2026", "1"),
             QStringList({"2026", "1", "Cerrado", qs(fmt_fecha(fecha_hoy()))}));

    // Both pages stay alive to the end and share one store and one status bar, so the closing and
    // the reopening done on one must be felt by the other without rebuilding it.
    M1Inventarios inventario(nullptr, &status);
    inventario.show();
    QWidget* entradas = inventario.tabs->widget(kEntradas);
    choose(entradas, "Material", "MP-1 - Harina");
    type_into(entradas, "Cantidad", "5");
    type_into(entradas, "Costo Unitario Bs", "2.5");
    type_into(entradas, "Fecha", "2026-01-15");
    click(inventario, kEntradas, "Registrar Entrada");
    QCOMPARE(take_dialog(), QStringList({"Error", "El periodo 2026-01 esta cerrado."}));
    QCOMPARE(entry_row(entradas, "Cantidad")->entry->text(), QString("5"));
    QCOMPARE(entry_row(entradas, "Fecha")->entry->text(), QString("2026-01-15"));
    // The refusal must come before anything is written, not just be reported.
    QCOMPARE(count_rows("movimientos_inventario"), 0LL);

    // Reopening asks first: "No" leaves it closed.
    answer_next_confirm(false);
    click(config, kPeriodos, "Reabrir Periodo");
    QCOMPARE(fila_periodo(config, "2026", "1").value(2), QString("Cerrado"));
    // The answer is set before the click because the question is asked while the click is being
    // handled.
    answer_next_confirm(true);
    click(config, kPeriodos, "Reabrir Periodo");
    QCOMPARE(status.status_text(), QString("Periodo 2026-01 reabierto"));
    QCOMPARE(fila_periodo(config, "2026", "1"), QStringList({"2026", "1", "Abierto", ""}));

    // Nothing is typed again: this sends the 5 units at 2.5 dated 2026-01-15 that the form kept
    // after the refusal.
    click(inventario, kEntradas, "Registrar Entrada");
    QVERIFY(open_dialogs().isEmpty());
    QCOMPARE(status.status_text(), QString("Entrada registrada: 5.00 Und de Harina (MP-1)"));
    QCOMPARE(count_rows("movimientos_inventario"), 1LL);
  }

  // A row of the table chooses its period for closing.
  void a_row_chooses_the_period() {
    FreshStore store;
    {
      Conexion db = get_connection();
      db.exec("INSERT INTO periodos (anio, mes) VALUES (2025, 11)");
    }
    M0Config config(nullptr, nullptr);
    config.show();
    config.tabs->setCurrentIndex(kPeriodos);
    QTableView* v = config.per_table->view;
    for (int i = 0; i < config.per_table->row_count(); ++i) {
      if (row_values(config.per_table, i).value(1) != "11") continue;
      // Item views take mouse events on their viewport, and visualRect gives coordinates in it, so
      // the click lands on the month cell as a user's would.
      QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(i, 1)).center());
    }
    QCOMPARE(combo_row(config.tabs->widget(kPeriodos), "Periodo")->get(), QString("2025-11"));
  }
};

// Supplies main with an application object, which widgets need before any is built.
QTEST_MAIN(TestCierreDeMes)
#include "test_cierre_de_mes.moc"
