// The inflation adjustment page, used as a user would: indices (one month
// twice), two assets, the restatement of February run twice, a month without
// an index, equity items, then the refusals.
#include <QtTest>

#include "modules/m7_reajuste.h"
#include "utils/format.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

enum Tab { kInpc, kActivos, kReajuste, kPatrimonio };

QWidget* tab(M7Reajuste& page, Tab t) { return page.tabs->widget(t); }

void type(M7Reajuste& page, Tab t, const QString& label, const QString& text) {
  type_into(tab(page, t), label, text);
}

QString text(M7Reajuste& page, Tab t, const QString& label) {
  return entry_row(tab(page, t), label)->entry->text();
}

void click(M7Reajuste& page, Tab t, const QString& button) {
  page.tabs->setCurrentIndex(t);
  QVERIFY2(click_button(tab(page, t), button), qPrintable(button));
}

ScrollableTable* table(M7Reajuste& page, Tab t) { return tab(page, t)->findChild<ScrollableTable*>(); }

void click_row(M7Reajuste& page, Tab t, int r) {
  page.tabs->setCurrentIndex(t);
  QTableView* v = table(page, t)->view;
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(r, 1)).center());
}

void activo(M7Reajuste& page, const char* rubro, const char* desc, const char* vida, const char* costo,
            const char* dep, const char* origen) {
  type(page, kActivos, "Rubro/Categoria", rubro);
  type(page, kActivos, "Descripcion", desc);
  type(page, kActivos, "Vida Util (meses)", vida);
  type(page, kActivos, "Costo Historico Bs", costo);
  type(page, kActivos, "Depreciacion Acum. Bs", dep);
  type(page, kActivos, "INPC Fecha Origen", origen);
  click(page, kActivos, "Guardar");
}

}  // namespace

class TestM7Reajuste : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { close_dialogs(); }

  void journey() {
    FreshStore store;
    {
      SQLite::Database db = get_connection();
      get_periodo_id(db, "2026-02", true);
    }
    StatusBar status(nullptr);
    M7Reajuste page(nullptr, &status);
    page.resize(1100, 700);
    page.show();
    QCOMPARE(page.tabs->count(), 4);
    const QStringList titulos = {"Indices INPC", "Activos Fijos", "Reajuste Ejercicio", "Patrimonio Fiscal"};
    for (int i = 0; i < 4; ++i) QCOMPARE(page.tabs->tabText(i), titulos[i]);
    QCOMPARE(text(page, kInpc, "Fuente"), QString("BCV"));

    // February twice: both listed, the first registered counts.
    for (const char* valor : {"200", "400"}) {
      type(page, kInpc, "Anio", "2026");
      choose(tab(page, kInpc), "Mes", "2");
      type(page, kInpc, "Valor INPC", valor);
      click(page, kInpc, "Registrar INPC");
      QCOMPARE(last_message(), QStringList());
      QCOMPARE(text(page, kInpc, "Valor INPC"), QString());
      QCOMPARE(text(page, kInpc, "Anio"), QString("2026"));
    }
    QCOMPARE(table(page, kInpc)->row_count(), 2);
    QCOMPARE(row_values(table(page, kInpc), 0),
             (QStringList{"2026", "2", "200.0000", "BCV", QString::fromStdString(fecha_hoy())}));

    activo(page, "Vehiculos", "Camion", "", "100", "150", "100");
    activo(page, "Maquinaria", "Prensa", "", "100", "40", "100");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(text(page, kActivos, "Rubro/Categoria"), QString());
    QCOMPARE(table(page, kActivos)->row_count(), 2);
    QCOMPARE(row_values(table(page, kActivos), 0).mid(1),
             (QStringList{"Maquinaria", "Prensa", "100.00", "40.00", "60.00"}));
    click_row(page, kActivos, 0);
    QCOMPARE(text(page, kActivos, "Vida Util (meses)"), QString("120"));
    QCOMPARE(text(page, kActivos, "INPC Fecha Origen"), QString("100.0"));
    click(page, kActivos, "Limpiar");
    QCOMPARE(text(page, kActivos, "Descripcion"), QString());

    // The restatement of February, twice: one set of rows.
    auto* area = tab(page, kReajuste)->findChild<LineasPintadas*>();
    for (int vez = 0; vez < 2; ++vez) {
      choose(tab(page, kReajuste), "Periodo Fiscal", "2026-02");
      click(page, kReajuste, "Calcular Reajuste Activos Fijos");
    }
    const auto lines = area->lines();
    QCOMPARE(lines.first().first, QString("Reajuste al 2026-02 | INPC Cierre: 200.0000"));
    QVERIFY(lines.contains(qMakePair(QString("Factor (INPC 200.00/100.00)"), QString("2.000000"))));
    QVERIFY(lines.contains(qMakePair(QString("REAJUSTE NETO"), QString("60.00 Bs"))));
    QVERIFY(lines.contains(qMakePair(QString("REAJUSTE NETO"), QString("-50.00 Bs"))));
    QCOMPARE(lines.last(), qMakePair(QString("TOTAL REAJUSTE ACTIVOS FIJOS"), QString("10.00 Bs")));
    QCOMPARE(area->color_of("REAJUSTE NETO"), QString(GREEN));  // Maquinaria comes first
    QCOMPARE(status.status_text(), QString("Reajuste calculado: 10.00 Bs"));
    QCOMPARE(count_rows("reajuste_ejercicio"), 2LL);

    // A month without an index: the message, nothing drawn or stored.
    choose(tab(page, kReajuste), "Periodo Fiscal", "2026-05");
    click(page, kReajuste, "Calcular Reajuste Activos Fijos");
    QVERIFY(area->lines().isEmpty());
    QLabel* falta = find_label(tab(page, kReajuste), "Falta INPC para 2026-05. Registrelo en la pestana Indices.");
    QVERIFY(falta && falta->isVisible());
    QCOMPARE(count_rows("reajuste_ejercicio"), 2LL);

    // Equity items, newest first.
    choose(tab(page, kPatrimonio), "Periodo", "2026-02");
    const struct {
      const char *concepto, *tipo, *historico, *actualizado;
    } items[] = {{"Reserva Legal", "patrimonio", "1000", "750"}, {"Capital Social", "patrimonio", "100", "150"}};
    for (const auto& it : items) {
      type(page, kPatrimonio, "Concepto", it.concepto);
      choose(tab(page, kPatrimonio), "Tipo", it.tipo);
      type(page, kPatrimonio, "Monto Historico Bs", it.historico);
      type(page, kPatrimonio, "Monto Actualizado Bs", it.actualizado);
      click(page, kPatrimonio, "Registrar");
      QCOMPARE(text(page, kPatrimonio, "Concepto"), QString());
    }
    QCOMPARE(row_values(table(page, kPatrimonio), 0),
             (QStringList{"Capital Social", "patrimonio", "100.00", "150.00", "50.00"}));
    QCOMPARE(row_values(table(page, kPatrimonio), 1).at(4), QString("-250.00"));
  }

  void messages() {
    FreshStore store;
    const struct {
      Tab tab;
      QList<QPair<QString, QString>> entries;
      const char* button;
      const char* message;
      const char* table;
    } cases[] = {
        {kInpc, {{"Anio", "2026"}, {"Valor INPC", "1234,5"}}, "Registrar INPC",
         "Valor INPC invalido: use numeros con punto decimal.", "inpc_indices"},
        {kInpc, {{"Anio", "2026"}, {"Valor INPC", "-150"}}, "Registrar INPC", "Valor INPC no puede ser negativo.",
         "inpc_indices"},
        {kInpc, {{"Anio", ""}, {"Valor INPC", "10"}}, "Registrar INPC", "Anio, Mes y Valor requeridos.",
         "inpc_indices"},
        {kActivos, {{"Rubro/Categoria", ""}, {"Descripcion", "Prensa"}}, "Guardar",
         "Rubro y Descripcion requeridos.", "activos_fijos"},
        {kActivos, {{"Rubro/Categoria", "Maquinaria"}, {"Descripcion", "Prensa"}, {"Costo Historico Bs", "1.500,00"}},
         "Guardar", "Costo Historico Bs invalido: use numeros con punto decimal.", "activos_fijos"},
        {kPatrimonio, {{"Concepto", "  "}, {"Monto Historico Bs", "5"}}, "Registrar", "Concepto es obligatorio.",
         "patrimonio_fiscal"},
        {kPatrimonio, {{"Concepto", "Capital"}, {"Monto Historico Bs", "1,5"}}, "Registrar",
         "Monto Historico Bs invalido: use numeros con punto decimal.", "patrimonio_fiscal"},
    };
    for (const auto& c : cases) {
      M7Reajuste page(nullptr);
      page.show();
      for (const auto& [label, value] : c.entries) type(page, c.tab, label, value);
      click(page, c.tab, c.button);
      QCOMPARE(take_dialog(), (QStringList{"Error", c.message}));
      for (const auto& [label, value] : c.entries) QCOMPARE(text(page, c.tab, label), value);
      QCOMPARE(count_rows(c.table), 0LL);
    }

    // Periods that name nothing are said, not passed over in silence.
    {
      M7Reajuste page(nullptr);
      page.show();
      choose(tab(page, kReajuste), "Periodo Fiscal", "febrero");
      click(page, kReajuste, "Calcular Reajuste Activos Fijos");
      QCOMPARE(take_dialog(), (QStringList{"Error", "Periodo invalido."}));
      choose(tab(page, kPatrimonio), "Periodo", "2030-01");
      type(page, kPatrimonio, "Concepto", "Capital");
      click(page, kPatrimonio, "Registrar");
      QCOMPARE(take_dialog(), (QStringList{"Error", "Periodo no encontrado."}));
      QCOMPARE(text(page, kPatrimonio, "Concepto"), QString("Capital"));
    }

    // Without assets the restatement says so in ORANGE.
    {
      SQLite::Database db = get_connection();
      db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2026, 2, 200)");
    }
    M7Reajuste page(nullptr);
    page.show();
    choose(tab(page, kReajuste), "Periodo Fiscal", "2026-02");
    click(page, kReajuste, "Calcular Reajuste Activos Fijos");
    QLabel* sin = find_label(tab(page, kReajuste), "Sin activos fijos registrados.");
    QVERIFY(sin && sin->isVisible() && sin->styleSheet().contains(ORANGE));
  }

  // A store that refuses the write: every form keeps what was typed (the
  // asset and equity forms were emptied, so the user typed them again), and
  // the asset being edited stays the one edited.
  void store_failure_keeps_the_forms() {
    FreshStore store;
    {
      SQLite::Database db = get_connection();
      db.exec("INSERT INTO activos_fijos (rubro, descripcion, costo_historico) VALUES ('Maquinaria', 'Prensa', 100)");
      for (const char* t : {"inpc_indices", "activos_fijos", "patrimonio_fiscal"}) {
        for (const char* op : {"INSERT", "UPDATE"}) {
          db.exec(std::string("CREATE TRIGGER falla_") + op + "_" + t + " BEFORE " + op + " ON " + t +
                  " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
        }
      }
    }
    M7Reajuste page(nullptr);
    page.show();
    const QString periodo = qs(get_periodos().front());
    const struct {
      Tab tab;
      QList<QPair<QString, QString>> entries;
      const char* button;
    } cases[] = {
        {kInpc, {{"Anio", "2026"}, {"Valor INPC", "98.7"}, {"Fuente", "BCV"}}, "Registrar INPC"},
        {kActivos,
         {{"Rubro/Categoria", "Vehiculos"}, {"Descripcion", "Camion"}, {"Fecha Adquisicion", "2020-01-15"},
          {"Vida Util (meses)", "60"}, {"Costo Historico Bs", "8000"}, {"Depreciacion Acum. Bs", "900"},
          {"INPC Fecha Origen", "125.5"}},
         "Guardar"},
        {kPatrimonio, {{"Concepto", "Capital Social"}, {"Monto Historico Bs", "100"}, {"Monto Actualizado Bs", "150"}},
         "Registrar"},
    };
    for (const auto& c : cases) {
      for (const auto& [label, value] : c.entries) type(page, c.tab, label, value);
      click(page, c.tab, c.button);
      const QStringList dialog = take_dialog();
      QCOMPARE(dialog.value(0), QString("Error"));
      QVERIFY2(dialog.value(1).contains("disco lleno"), qPrintable(dialog.join(" | ")));
      for (const auto& [label, value] : c.entries) QCOMPARE(text(page, c.tab, label), value);
    }
    QCOMPARE(combo_row(tab(page, kPatrimonio), "Periodo")->get(), periodo);

    // Editing: the refused update keeps the form and the asset chosen, so
    // dropping the trigger and saving again updates that asset.
    click_row(page, kActivos, 0);
    type(page, kActivos, "Descripcion", "Prensa Offset");
    click(page, kActivos, "Guardar");
    QCOMPARE(take_dialog().value(0), QString("Error"));
    QCOMPARE(text(page, kActivos, "Descripcion"), QString("Prensa Offset"));
    {
      SQLite::Database db = get_connection();
      db.exec("DROP TRIGGER falla_UPDATE_activos_fijos");
    }
    click(page, kActivos, "Guardar");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(text(page, kActivos, "Descripcion"), QString());
    QCOMPARE(count_rows("activos_fijos"), 1LL);
    QCOMPARE(row_values(table(page, kActivos), 0).at(2), QString("Prensa Offset"));
  }
};

QTEST_MAIN(TestM7Reajuste)
#include "test_m7_reajuste.moc"
