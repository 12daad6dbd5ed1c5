// The regulated price page, used as a user would: the structure of a product
// with its maximum price, a period that names nothing, then fair price checks
// with their verdicts and refusals.
#include <QtTest>

#include "costing/inventory.h"
#include "costing/production.h"
#include "costing/sundde.h"
#include "modules/m6_sundde.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Indices into page.tabs; they have to match the order of the titles checked at the start of
// journey.
enum Tab { kEstructura, kPrecioJusto, kHistorial };

// Searching from one tab's widget keeps fields and labels of the other tabs out of the result.
QWidget* tab(M6SUNDDE& page, Tab t) { return page.tabs->widget(t); }

void click(M6SUNDDE& page, Tab t, const QString& button) {
  page.tabs->setCurrentIndex(t);
  QVERIFY2(click_button(tab(page, t), button), qPrintable(button));
}

// The result label is recognized by its word wrap, as the first wrapped label on the tab; giving
// wrap to another label placed before it would change what the checks read. Null when no label
// wraps.
QLabel* resultado(M6SUNDDE& page) {
  for (auto* l : tab(page, kPrecioJusto)->findChildren<QLabel*>()) {
    if (l->wordWrap()) return l;
  }
  return nullptr;
}

}  // namespace

class TestM6SUNDDE : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { close_dialogs(); }

  // One continuous session on a single page: later steps count on the status text, the typed
  // expenses and the chosen period left by earlier ones, so the order of the blocks matters.
  void journey() {
    FreshStore store;
    {
      Conexion db = get_connection();
      get_periodo_id(db, "2026-02", true);
      // The margin is fixed at 15 so the figures below do not depend on the store's initial value.
      // An UPDATE needs the row to exist already; it would not create it.
      db.exec("UPDATE parametros_legales SET valor = 15 WHERE clave = 'margen_max_lopj'");
    }
    MaterialDatos m;
    m.codigo = "MP-1";
    m.descripcion = "Harina";
    m.precio_unitario_bs = 10;
    guardar_material(std::nullopt, m);
    guardar_producto(std::nullopt, {"P1", "Pan", "Und"});
    // Two units of MP-1 at 10 each give the 20.00 of direct materials expected below.
    agregar_bom({"P1 - Pan", "MP-1", "2"});

    StatusBar status(nullptr);
    M6SUNDDE page(nullptr, &status);
    page.resize(1100, 700);
    page.show();
    QCOMPARE(page.tabs->count(), 3);
    const QStringList titulos = {"Estructura SUNDDE", "Precio Justo", "Historial"};
    for (int i = 0; i < 3; ++i) QCOMPARE(page.tabs->tabText(i), titulos[i]);
    QCOMPARE(chosen(tab(page, kEstructura), "Producto"), QString("P1 - Pan"));
    auto* area = tab(page, kEstructura)->findChild<ReportLines*>();
    QVERIFY(area->entries().isEmpty());

    // No order in the month: the bill of materials at the material's price.
    choose(tab(page, kEstructura), "Periodo", "2026-02");
    click(page, kEstructura, "Generar Estructura");
    const auto lines = area->entries();
    // The exact count catches a line added to or dropped from the structure even when its text is
    // not checked here.
    QCOMPARE(lines.size(), 23);
    QVERIFY(lines.contains(qMakePair(QString("Materiales Directos"), QString("20.00 Bs"))));
    // 15% of the 20.00 cost is 3.00, and 20.00 + 3.00 gives the maximum of 23.00.
    QVERIFY(lines.contains(qMakePair(QString("Ganancia Maxima (15%)"), QString("3.00 Bs"))));
    QCOMPARE(lines.last(), qMakePair(QString("PRECIO VENTA PUBLICO MAXIMO"), QString("23.00 Bs")));
    QCOMPARE(status.status_text(), QString("Estructura SUNDDE: PVP max 23.00 Bs"));
    QCOMPARE(last_message(), QStringList());

    // Expenses per unit within 12.5% of the 20.00 of cost (2.50) raise the
    // price; Enter in their field generates. Above the cap they are refused
    // in words and the typed figure stays.
    type_into(tab(page, kEstructura), kCampoGastosAdm, "2");
    QTest::keyClick(entry_row(tab(page, kEstructura), kCampoGastosAdm)->entry, Qt::Key_Return);
    QVERIFY(area->entries().contains(
        qMakePair(QString("Gastos Adm. y Ventas por Unidad (Max 12.5%)"), QString("2.00 Bs"))));
    QVERIFY(area->entries().contains(qMakePair(QString("COSTO UNITARIO TOTAL"), QString("22.00 Bs"))));
    // The margin applies to cost plus expenses: 20.00 + 2.00 = 22.00, 15% of that is 3.30,
    // together 25.30.
    QCOMPARE(area->entries().last(), qMakePair(QString("PRECIO VENTA PUBLICO MAXIMO"), QString("25.30 Bs")));
    QCOMPARE(status.status_text(), QString("Estructura SUNDDE: PVP max 25.30 Bs"));
    // One cent above the cap of 20.00 x 12.5% = 2.50.
    type_into(tab(page, kEstructura), kCampoGastosAdm, "2.51");
    click(page, kEstructura, "Generar Estructura");
    QCOMPARE(take_dialog(),
             (QStringList{"Error", "Gastos Adm. y Ventas superan el tope de 12.5% del costo unitario de "
                                   "produccion (2.50 Bs)."}));
    QVERIFY(area->entries().isEmpty());
    QCOMPARE(entry_row(tab(page, kEstructura), kCampoGastosAdm)->entry->text(), QString("2.51"));
    // The refusal clears the area but not the status, which still tells of the last structure
    // generated.
    QCOMPARE(status.status_text(), QString("Estructura SUNDDE: PVP max 25.30 Bs"));
    // An empty field counts as no expenses, so the price returns to 23.00.
    type_into(tab(page, kEstructura), kCampoGastosAdm, "");
    click(page, kEstructura, "Generar Estructura");
    QCOMPARE(status.status_text(), QString("Estructura SUNDDE: PVP max 23.00 Bs"));

    // What names no month or product is said: the area empties, the status
    // stays, no period appears.
    const long long periodos = count_rows("periodos");
    const struct {
      const char *periodo, *producto, *mensaje;
    } malos[] = {{"2030-01", "P1 - Pan", "Periodo no encontrado."},
                 {"2026-13", "P1 - Pan", "Periodo invalido."},
                 {"2026-02", "P9", "Producto no encontrado: P9."}};
    // Both combos are set on every round because they keep the values of the round before; each
    // case has one wrong value.
    for (const auto& m : malos) {
      choose(tab(page, kEstructura), "Periodo", m.periodo);
      choose(tab(page, kEstructura), "Producto", m.producto);
      click(page, kEstructura, "Generar Estructura");
      QCOMPARE(take_dialog(), (QStringList{"Error", m.mensaje}));
      QVERIFY(area->entries().isEmpty());
    }
    QCOMPARE(status.status_text(), QString("Estructura SUNDDE: PVP max 23.00 Bs"));
    QCOMPARE(count_rows("periodos"), periodos);

    // Fair price checks: verdicts in their colours, refusals in the result in RED.
    const struct {
      // With the 15% margin a cost of 100 allows up to 115: exactly 115 passes, 116 does not, and
      // an empty price leaves nothing to exceed. A decimal comma is refused rather than
      // interpreted. An empty cost is treated like zero, and so gets the same message as -3.
      const char *costo, *pvp, *fin, *color;
    } checks[] = {{"100", "115", "Estado: CUMPLE", GREEN},
                  {"100", "116", "Estado: NO CUMPLE", RED},
                  {"100", "", "Estado: CUMPLE", GREEN},
                  {"12,5", "10", "Costo Unitario Bs invalido: use numeros con punto decimal.", RED},
                  {"10", "-1", "PVP Deseado Bs no puede ser negativo.", RED},
                  {"", "10", "Costo debe ser mayor a 0.", RED},
                  {"-3", "10", "Costo debe ser mayor a 0.", RED}};
    for (const auto& c : checks) {
      type_into(tab(page, kPrecioJusto), "Costo Unitario Bs", c.costo);
      type_into(tab(page, kPrecioJusto), "PVP Deseado Bs", c.pvp);
      click(page, kPrecioJusto, "Verificar");
      // Only the ending is compared, since the result may carry other text before the verdict.
      QVERIFY2(resultado(page)->text().endsWith(c.fin), qPrintable(resultado(page)->text()));
      QVERIFY(resultado(page)->styleSheet().contains(c.color));
      // Unlike the structure tab, this one answers in its label and opens no dialog, for refusals
      // too.
      QCOMPARE(last_message(), QStringList());
      QCOMPARE(entry_row(tab(page, kPrecioJusto), "Costo Unitario Bs")->entry->text(), QString(c.costo));
    }

    QVERIFY(find_label(tab(page, kHistorial), "Historial de Estructuras de Costos"));
  }
};

QTEST_MAIN(TestM6SUNDDE)
#include "test_m6_sundde.moc"
