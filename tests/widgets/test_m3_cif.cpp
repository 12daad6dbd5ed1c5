/*
 * Drives the overhead page through its own widgets, then checks both what it shows and what the
 * store holds. Small helpers find a row, button or table by tab and label, so the tests read as
 * user steps. The steps of the long test depend on their order: concepts feed the budget and
 * actual forms, the budget gives the rate, and the variance tab reads all of them. The other two
 * tests start from their own stores and check that a refused save leaves tables and form alone.
 */
#include <algorithm>
// The overhead page, used as a user would: a concept, budget lines with the
// rate line, actual amounts and the variance of the month, then the refusals.
#include <QtTest>

#include <vector>

#include "costing/overhead.h"
#include "modules/m3_cif.h"
#include "utils/format.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// The values are used as tab indexes, both to fetch a tab's widget and to bring it forward, so
// their order must follow the order of the tabs on the page.
enum Tab { kCatalogo, kPresupuesto, kReales, kVariaciones };

QWidget* tab(M3CIF& page, Tab t) { return page.tabs->widget(t); }

void type(M3CIF& page, Tab t, const QString& label, const QString& text) {
  type_into(tab(page, t), label, text);
}

QString text(M3CIF& page, Tab t, const QString& label) {
  return entry_row(tab(page, t), label)->entry->text();
}

QString combo(M3CIF& page, Tab t, const QString& label) {
  return chosen(tab(page, t), label);
}

void choose(M3CIF& page, Tab t, const QString& label, const QString& value) {
  // The namespace is needed: the function being defined here has the same name and hides the
  // shared helper, which takes a widget instead of a page and tab.
  testing::choose(tab(page, t), label, value);
}

void click(M3CIF& page, Tab t, const QString& button) {
  // A tab widget hides the pages that are not current, so the tab is brought forward before its
  // button is clicked.
  page.tabs->setCurrentIndex(t);
  // When click_button returns false, the test fails with the button's caption as its message. The
  // macro returns from this helper only; the calling test goes on to its next line.
  QVERIFY2(click_button(tab(page, t), button), qPrintable(button));
}

// Takes the first table under the tab. The variance tab is read through its report instead, with
// the helper further down.
ScrollableTable* table(M3CIF& page, Tab t) { return tab(page, t)->findChild<ScrollableTable*>(); }

QStringList cells(M3CIF& page, Tab t, int r) { return row_values(table(page, t), r); }

// The row is a position in the list, not a record id: row 0 of the catalogue can hold concept 2.
void click_row(M3CIF& page, Tab t, int r) {
  page.tabs->setCurrentIndex(t);
  QTableView* v = table(page, t)->view;
  // Item views receive mouse events on their viewport, and visualRect is in viewport coordinates,
  // so the click goes there. The centre of the cell in column 1 is used, which needs a page that
  // has been shown and laid out.
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(r, 1)).center());
}

ReportLines* report(M3CIF& page) { return tab(page, kVariaciones)->findChild<ReportLines*>(); }

// The drawn line whose label reads `label`.
const LineaReporte* report_line(M3CIF& page, const QString& label) { return report(page)->line_of(label); }

using Lines = QList<QPair<QString, QString>>;

// Runs one calculation the way a user does and returns the label and amount pairs in drawn order.
// Callers pick lines by index, 3 being the variance, so a line added or moved in the report shifts
// those indexes.
Lines calcular(M3CIF& page, const QString& periodo) {
  choose(page, kVariaciones, "Periodo", periodo);
  click(page, kVariaciones, "Calcular");
  return report(page)->lines();
}

}  // namespace

class TestM3CIF : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this after each test function, also after a failed one, so a dialog left open
  // does not reach the next test.
  void cleanup() { close_dialogs(); }

  void journey() {
    // The store comes first because the page fills its combos and lists from it. Locals are
    // destroyed in reverse order, so the store and the status bar both outlive the page.
    FreshStore store;
    StatusBar status(nullptr);
    M3CIF page(nullptr, &status);
    page.resize(1100, 700);
    page.show();

    QCOMPARE(page.tabs->count(), 4);
    const QStringList titulos = {"Catalogo CIF", "Presupuesto", "CIF Reales", "Variaciones"};
    for (int i = 0; i < 4; ++i) QCOMPARE(page.tabs->tabText(i), titulos[i]);
    // With no concept saved yet, the combo shows the placeholder text instead of a concept.
    QCOMPARE(combo(page, kPresupuesto, "Concepto"), QString(SIN_CIF));
    QCOMPARE(combo(page, kReales, "Departamento"), QString("General"));
    QCOMPARE(combo(page, kPresupuesto, "Base Actividad"), QString("Horas MOD"));
    QCOMPARE(text(page, kReales, "Fecha"), qs(fecha_hoy()));
    QVERIFY(report(page)->lines().isEmpty());

    // Three concepts, one of each behaviour; each is offered at once by the
    // budget and actual forms.
    const struct {
      const char *descripcion, *tipo, *unidad, *costo;
    } conceptos[] = {{"Energia Electrica", "variable", "Bs/Kwh", "0.85"},
                     {"Alquiler", "fijo", "Bs/mes", ""},
                     {"Mantenimiento", "semivariable", "", "12.5"}};
    // A save empties the description and the account but leaves the type as chosen, so each pass
    // sets all five fields again rather than relying on what the last one left.
    for (const auto& c : conceptos) {
      type(page, kCatalogo, "Descripcion", c.descripcion);
      choose(page, kCatalogo, "Tipo", c.tipo);
      type(page, kCatalogo, "Unidad Medida", c.unidad);
      // The rent passes an empty cost, which is accepted and listed as 0.0000.
      type(page, kCatalogo, "Costo x Unidad", c.costo);
      type(page, kCatalogo, "Cuenta Contable", "5.1.01");
      click(page, kCatalogo, "Guardar");
      // An empty list here means that the save raised no message.
      QCOMPARE(last_message(), QStringList());
      QCOMPARE(text(page, kCatalogo, "Descripcion"), QString());
      QCOMPARE(text(page, kCatalogo, "Cuenta Contable"), QString());
      QCOMPARE(combo(page, kCatalogo, "Tipo"), QString(c.tipo));
    }
    QCOMPARE(table(page, kCatalogo)->row_count(), 3);
    // The list is in order of description while ids follow the order of saving: Alquiler was saved
    // second, so it has id 2 but stands in row 0.
    QCOMPARE(cells(page, kCatalogo, 0), (QStringList{"2", "Alquiler", "Fijo", "Bs/mes", "0.0000"}));
    QCOMPARE(cells(page, kCatalogo, 1),
             (QStringList{"1", "Energia Electrica", "Variable", "Bs/Kwh", "0.8500"}));
    QCOMPARE(cells(page, kCatalogo, 2).at(4), QString("12.5000"));
    for (Tab t : {kPresupuesto, kReales}) {
      // Both combos moved from the placeholder to the first concept saved and stayed on it while
      // the other two were added.
      QCOMPARE(combo(page, t, "Concepto"), QString("1 - Energia Electrica"));
      QCOMPARE(offered(buscador_row(tab(page, t), "Concepto")).size(), 3);
    }

    // A click loads a concept; saving again updates it, and the combos follow.
    click_row(page, kCatalogo, 0);
    QCOMPARE(text(page, kCatalogo, "Descripcion"), QString("Alquiler"));
    // A cost of zero loads back as an empty field, not as 0.
    QCOMPARE(text(page, kCatalogo, "Costo x Unidad"), QString());
    QCOMPARE(text(page, kCatalogo, "Cuenta Contable"), QString("5.1.01"));
    type(page, kCatalogo, "Descripcion", "Alquiler de Planta");
    click(page, kCatalogo, "Guardar");
    // Still three rows: the click tied the form to concept 2, so the save changed that record
    // instead of adding a fourth.
    QCOMPARE(count_rows("cif_catalogo"), 3LL);
    QCOMPARE(cells(page, kCatalogo, 0).at(1), QString("Alquiler de Planta"));
    // In this combo concept 2 is at index 1, although the catalogue table has it in row 0; the two
    // lists are ordered differently.
    QCOMPARE(offered(buscador_row(tab(page, kReales), "Concepto")).at(1),
             QString("2 - Alquiler de Planta"));

    // Budget of February, a month not yet in the store: the first line creates
    // it, and the actual and variance forms offer it at once.
    const long long periodos = count_rows("periodos");
    // findText gives -1 when the text is not offered, which shows that the month is really new to
    // the form before the budget creates it.
    QCOMPARE(combo_row(tab(page, kReales), "Periodo")->combo->findText("2026-02"), -1);
    const struct {
      const char *concepto, *monto, *cantidad;
    } presupuesto[] = {{"2 - Alquiler de Planta", "300", "40"}, {"1 - Energia Electrica", "100", ""}};
    for (const auto& p : presupuesto) {
      choose(page, kPresupuesto, "Periodo", "2026-02");
      choose(page, kPresupuesto, "Concepto", p.concepto);
      type(page, kPresupuesto, "Monto Presup. Bs", p.monto);
      type(page, kPresupuesto, "Cant. Base Presup.", p.cantidad);
      click(page, kPresupuesto, "Guardar");
      QCOMPARE(last_message(), QStringList());
      QCOMPARE(text(page, kPresupuesto, "Monto Presup. Bs"), QString());
      QCOMPARE(combo(page, kPresupuesto, "Concepto"), QString(p.concepto));
    }
    // Two budget lines were saved for the same new month, but only the first added a period; the
    // second reused it.
    QCOMPARE(count_rows("periodos"), periodos + 1);
    QCOMPARE(combo(page, kPresupuesto, "Periodo"), QString("2026-02"));
    for (Tab t : {kReales, kVariaciones}) {
      QVERIFY(combo_row(tab(page, t), "Periodo")->combo->findText("2026-02") >= 0);
    }
    QCOMPARE(table(page, kPresupuesto)->row_count(), 2);
    QCOMPARE(cells(page, kPresupuesto, 0),
             (QStringList{"2026-02", "Alquiler de Planta", "300.00 Bs", "Horas MOD", "40.00"}));
    // The empty base quantity was accepted and stored as zero, so this line adds its 100.00 to the
    // rate's numerator and nothing to its base.
    QCOMPARE(cells(page, kPresupuesto, 1).at(4), QString("0.00"));
    // 400.00 over the largest base, 40, never their sum.
    QLabel* tasa = find_label(tab(page, kPresupuesto), "TASA PREDETERMINADA: 10.00 Bs por unidad de base");
    QVERIFY(tasa);
    QVERIFY(tasa->font().bold());
    QCOMPARE(tasa->font().pixelSize(), 14);
    QVERIFY(tasa->styleSheet().contains(TEAL));

    // Actual amounts of February: 450.00 in all, 50.00 above the budget.
    const struct {
      const char *concepto, *monto, *fecha;
    } reales[] = {{"2 - Alquiler de Planta", "250", "05/02/2026"},
                  {"1 - Energia Electrica", "120", "2026-02-20"},
                  {"3 - Mantenimiento", "80", ""}};
    // The three entries cover a date as day/month/year, a date as year-month-day, and no date at
    // all; the form accepts them all and leaves the date field as typed.
    for (const auto& r : reales) {
      choose(page, kReales, "Periodo", "2026-02");
      choose(page, kReales, "Concepto", r.concepto);
      type(page, kReales, "Monto Real Bs", r.monto);
      type(page, kReales, "Fecha", r.fecha);
      type(page, kReales, "Detalle", "Factura");
      click(page, kReales, "Registrar");
      QCOMPARE(last_message(), QStringList());
      QCOMPARE(text(page, kReales, "Monto Real Bs"), QString());
      QCOMPARE(text(page, kReales, "Detalle"), QString());
      QCOMPARE(text(page, kReales, "Fecha"), QString(r.fecha));
    }
    QCOMPARE(table(page, kReales)->row_count(), 3);
    // The last entry registered is in row 0 and the first in row 2. The department stayed on
    // General, which the table shows as a blank cell, like the missing date.
    QCOMPARE(cells(page, kReales, 0), (QStringList{"2026-02", "Mantenimiento", "", "80.00 Bs", ""}));
    QCOMPARE(cells(page, kReales, 2),
             (QStringList{"2026-02", "Alquiler de Planta", "", "250.00 Bs", "05/02/2026"}));

    // With no order in February nothing was applied: all 450.00 is under-applied.
    QCOMPARE(calcular(page, "2026-02").at(3), (QPair<QString, QString>{"VARIACION (SUBAPLICADO)", "450.00 Bs"}));
    // An order of February with 40 hours of tickets takes 40 x 10.00 at the
    // budget's rate: the variance is actual against those 400.00 applied, and
    // the budget's own difference keeps its line.
    {
      // The rows are written straight to the store, since this page has no form for orders or
      // tickets. The block ends the connection's life before the page calculates again.
      Conexion db = get_connection();
      db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('PT-1', 'Mesa')");
      db.exec("INSERT INTO ordenes_produccion (numero, producto_id, cantidad, periodo_id)"
              " SELECT 'ORD-1', p.id, 10, pe.id FROM productos_terminados p, periodos pe"
              " WHERE pe.anio = 2026 AND pe.mes = 2");
      db.exec("INSERT INTO trabajadores (cedula, nombre) VALUES ('V-1', 'Ana')");
      // The join has no condition and gives one ticket for each pair of worker and order; with one
      // of each, that is 40 hours. The labour cost of 600 plays no part in the result, because the
      // base is hours.
      db.exec("INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_total)"
              " SELECT t.id, o.id, '2026-02-10', 40, 600 FROM trabajadores t, ordenes_produccion o");
    }
    // Actual is 250 fixed + 120 variable + 80 semivariable = 450. Applied is 40 x 10.00 = 400,
    // which here equals the budget of 300 + 100, so both differences come to 50.00.
    QCOMPARE(calcular(page, "2026-02"),
             (Lines{{"CIF Presupuestados", "400.00 Bs"},
                    {"CIF Aplicados", "400.00 Bs"},
                    {"CIF Reales", "450.00 Bs"},
                    {"VARIACION (SUBAPLICADO)", "50.00 Bs"},
                    {"Diferencia Real vs Presupuesto", "50.00 Bs"},
                    {"CIF Fijos Reales", "250.00 Bs"},
                    {"CIF Variables Reales", "120.00 Bs"},
                    {"Otros/Semivariables", "80.00 Bs"}}));
    QVERIFY(find_label(tab(page, kVariaciones), "Variaciones CIF: Aplicados vs Reales"));
    // The pointers to report lines are read here, before the next calculation gives the report new
    // content.
    const LineaReporte* var = report_line(page, "VARIACION (SUBAPLICADO)");
    QVERIFY(var);
    QCOMPARE(tinta(var->color), QString(RED));
    QVERIFY(var->negrita);
    QCOMPARE(var->px, 13);
    QCOMPARE(report(page)->reporte().ancho_etiqueta, 300);
    const LineaReporte* real = report_line(page, "CIF Reales");
    QCOMPARE(tinta(real->color), QString(TEXT_DARK));
    QVERIFY(!real->negrita);
    const auto& L = report(page)->reporte().lineas;
    // The separator is not among the label and amount pairs compared above, so it is looked up by
    // its type in the drawn lines.
    const auto regla = std::find_if(L.begin(), L.end(), [](const LineaReporte& l) { return l.tipo == TipoLinea::regla; });
    QVERIFY(regla != L.end());
    QCOMPARE(regla->px, 2);
    QCOMPARE(tinta(regla->color), QString(BLUE));

    // The rent becomes variable: its amounts move at the next calculation.
    click_row(page, kCatalogo, 0);
    choose(page, kCatalogo, "Tipo", "variable");
    click(page, kCatalogo, "Guardar");
    const Lines despues = calcular(page, "2026-02");
    // The 250.00 of rent leaves the fixed line and joins the 120.00 of energy, making 370.00. The
    // split follows the concept's type at the time of calculation, not at the time the amount was
    // registered.
    QCOMPARE(despues.at(5), (QPair<QString, QString>{"CIF Fijos Reales", "0.00 Bs"}));
    QCOMPARE(despues.at(6), (QPair<QString, QString>{"CIF Variables Reales", "370.00 Bs"}));

    // A month with nothing is exact, in green; a month not in the store shows nothing.
    const Lines vacio = calcular(page, qs(get_periodos().front()));
    QCOMPARE(vacio.at(3), (QPair<QString, QString>{"VARIACION (EXACTO)", "0.00 Bs"}));
    QCOMPARE(report(page)->color_of("VARIACION (EXACTO)"), QString(GREEN));
    // Unlike a budget save, a calculation for an unknown month does not create it; the period
    // count below stays at the one month added by the budget.
    QVERIFY(calcular(page, "2031-05").isEmpty());
    QCOMPARE(count_rows("periodos"), periodos + 1);

    // The status bar names the record of the last save.
    QCOMPARE(status.status_text(), QString("Concepto actualizado: Alquiler de Planta"));
    QCOMPARE(open_dialogs().size(), 0);
  }

  // Every refusal shows "Error" with its message, writes nothing and keeps
  // the form as typed.
  void refusals_keep_the_form() {
    FreshStore store;
    ConceptoForm energia;
    energia.descripcion = "Energia";
    // The label has the form the combos offer, an id and a description, so the cases can choose
    // this concept by it.
    const std::string luz = cif_label(save_cat(energia), "Energia");
    // The cases on actual amounts need a registered month to get as far as the error they test,
    // since that form refuses an unknown month instead of creating it.
    const QString actual = qs(get_periodos().front());

    using Pairs = std::vector<std::pair<const char*, QString>>;
    // One row per refusal. The combos and entries are what the user sets before pressing the
    // button, and both are compared with the form again afterwards.
    const struct {
      Tab tab;
      Pairs combos, entries;
      const char* button;
      QString message;
    } cases[] = {
        {kCatalogo, {}, {{"Descripcion", "  "}, {"Unidad Medida", "Kwh"}}, "Guardar",
         "Descripcion obligatoria."},
        {kCatalogo, {}, {{"Descripcion", "Gas"}, {"Costo x Unidad", "1,5"}}, "Guardar",
         "Costo x Unidad invalido: use numeros con punto decimal."},
        // A concept id typed by hand that names no concept: refused before
        // the month it names is created.
        {kPresupuesto, {{"Periodo", "2032-03"}, {"Concepto", "99 - Fantasma"}},
         {{"Monto Presup. Bs", "100"}}, "Guardar", "Concepto no encontrado: 99 - Fantasma."},
        {kPresupuesto, {{"Periodo", "febrero"}}, {{"Monto Presup. Bs", "5"}}, "Guardar",
         "Periodo invalido."},
        {kPresupuesto, {{"Periodo", "2026-13"}}, {{"Monto Presup. Bs", "5"}}, "Guardar",
         "Periodo invalido."},
        {kPresupuesto, {{"Periodo", "2033-01"}, {"Concepto", SIN_CIF}}, {{"Monto Presup. Bs", "5"}},
         "Guardar", "Seleccione concepto."},
        {kPresupuesto, {{"Periodo", "2033-01"}, {"Concepto", "Energia"}}, {{"Monto Presup. Bs", "5"}},
         "Guardar", "Concepto no encontrado: Energia."},
        {kPresupuesto, {{"Periodo", "2033-01"}}, {{"Monto Presup. Bs", "3,5"}, {"Cant. Base Presup.", "4"}},
         "Guardar", "Monto Presup. Bs invalido: use numeros con punto decimal."},
        {kReales, {{"Periodo", actual}, {"Concepto", "99"}}, {{"Monto Real Bs", "100"}}, "Registrar",
         "Concepto no encontrado: 99."},
        {kReales, {{"Periodo", actual}, {"Concepto", qs(luz)}},
         {{"Monto Real Bs", "100"}, {"Fecha", "31/02/2026"}}, "Registrar", kMsgFechaInvalida},
        {kReales, {{"Periodo", "2033-01"}, {"Concepto", qs(luz)}}, {{"Monto Real Bs", "5"}, {"Fecha", "2033-01-15"}},
         "Registrar", "Periodo no registrado: 2033-01."},
        {kReales, {{"Periodo", actual}, {"Concepto", SIN_CIF}}, {{"Monto Real Bs", "5"}}, "Registrar",
         "Seleccione concepto."},
        {kReales, {{"Periodo", actual}, {"Concepto", qs(luz)}}, {{"Monto Real Bs", "-5"}}, "Registrar",
         "Monto Real Bs no puede ser negativo."},
        {kReales, {{"Periodo", actual}, {"Departamento", "Pintura"}}, {{"Monto Real Bs", "5"}},
         "Registrar", "Departamento no encontrado: Pintura."},
        {kVariaciones, {{"Periodo", "abc"}}, {}, "Calcular", "Periodo invalido."},
    };
    const long long periodos = count_rows("periodos");
    for (const auto& c : cases) {
      // A new page for each case keeps the values typed in one from reaching the next, while the
      // store is shared, so the counts below also show that no earlier case wrote anything.
      M3CIF page(nullptr);
      page.show();
      for (const auto& [label, value] : c.combos) choose(page, c.tab, label, value);
      for (const auto& [label, value] : c.entries) type(page, c.tab, label, value);
      click(page, c.tab, c.button);

      QCOMPARE(take_dialog(), (QStringList{"Error", c.message}));
      for (const auto& [label, value] : c.entries) QCOMPARE(text(page, c.tab, label), value);
      for (const auto& [label, value] : c.combos) QCOMPARE(combo(page, c.tab, label), value);
      // The one concept is the one saved in the setup above.
      QCOMPARE(count_rows("cif_catalogo"), 1LL);
      QCOMPARE(count_rows("cif_presupuesto"), 0LL);
      QCOMPARE(count_rows("cif_reales"), 0LL);
      // Some cases name a valid but unknown month such as 2033-01 in the budget form, which
      // creates months on success; an equal count shows that the refusal came before that.
      QCOMPARE(count_rows("periodos"), periodos);
      QVERIFY(report(page)->lines().isEmpty());
    }
  }

  // A concept removed after it was picked: the save is refused in words and
  // the form keeps what the user typed.
  void edit_of_a_removed_concept_keeps_the_form() {
    FreshStore store;
    ConceptoForm gas;
    gas.descripcion = "Gas";
    save_cat(gas);
    M3CIF page(nullptr);
    page.show();
    click_row(page, kCatalogo, 0);
    QCOMPARE(text(page, kCatalogo, "Descripcion"), QString("Gas"));
    {
      // The concept is deleted behind the page's back, through another connection, while the form
      // still refers to it.
      Conexion db = get_connection();
      db.exec("DELETE FROM cif_catalogo");
    }
    type(page, kCatalogo, "Descripcion", "Gas natural");
    click(page, kCatalogo, "Guardar");
    QCOMPARE(take_dialog(), (QStringList{"Error", kMsgRegistroNoExiste}));
    QCOMPARE(text(page, kCatalogo, "Descripcion"), QString("Gas natural"));
    // Zero rows: the save did not fall back to adding the concept as a new record.
    QCOMPARE(count_rows("cif_catalogo"), 0LL);
  }
};

// Supplies a main that creates the application object and runs the test slots. The moc file is
// included below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestM3CIF)
#include "test_m3_cif.moc"
