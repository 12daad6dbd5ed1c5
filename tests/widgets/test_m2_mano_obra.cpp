// The labor page, used as a user would: registering workers, calculating the
// payroll, opening a worker's detail, recording time tickets and reading the
// MOD/MOI summary.
#include <QDate>
#include <QtTest>

#include "costing/labor.h"
#include "costing/production.h"
#include "modules/m2_mano_obra.h"
#include "utils/format.h"
#include "utils/page.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Drives a real M2ManoObra page over a fresh store, once through a full working session and once
// through a table of refused inputs. The helpers find fields by visible label inside one tab and
// act through the widgets, so the checks cover what the page shows as well as what reaches the
// store. The session test is one chain: later figures depend on the workers, payroll and tickets
// entered before them, so its steps cannot be reordered freely. The refusal test builds a new page
// for each case but shares the store, which lets it prove that nothing was written. Tab values
// serve directly as tab indices and must follow the page's tab order.
enum Tab { kTrabajadores, kNomina, kBoletas, kResumen };

QWidget* tab(M2ManoObra& page, Tab t) { return page.tabs->widget(t); }

// Sets the field without making its tab current; only the click helpers switch tabs.
void type(M2ManoObra& page, Tab t, const QString& label, const QString& text) {
  type_into(tab(page, t), label, text);
}

QString text(M2ManoObra& page, Tab t, const QString& label) {
  return entry_row(tab(page, t), label)->entry->text();
}

QString combo(M2ManoObra& page, Tab t, const QString& label) {
  return chosen(tab(page, t), label);
}

// The testing:: qualifier is needed because this overload hides the support function of the same
// name.
void choose(M2ManoObra& page, Tab t, const QString& label, const QString& value) {
  testing::choose(tab(page, t), label, value);
}

// Brings the tab to the front first, since a tab that is not current is hidden from the user. On
// failure QVERIFY2 records the error and by default returns from this helper only, so the calling
// test carries on to its next check.
void click(M2ManoObra& page, Tab t, const QString& button) {
  page.tabs->setCurrentIndex(t);
  QVERIFY2(click_button(tab(page, t), button), qPrintable(button));
}

// findChild searches the whole subtree and yields the first match, so this relies on the tab's
// main table being the first one found.
ScrollableTable* table(M2ManoObra& page, Tab t) { return tab(page, t)->findChild<ScrollableTable*>(); }

QStringList cells(M2ManoObra& page, Tab t, int r) { return row_values(table(page, t), r); }

// visualRect gives viewport coordinates, which is why the click goes to the viewport and not to
// the view itself. The tab has to be current and the row on screen for the cell's centre to be a
// real target.
void click_row(M2ManoObra& page, Tab t, int r) {
  page.tabs->setCurrentIndex(t);
  QTableView* v = table(page, t)->view;
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                    v->visualRect(v->model()->index(r, 1)).center());
}

// The texts the summary shows below its period row, in order.
QStringList resumen(M2ManoObra& page) { return tab(page, kResumen)->findChild<ReportLines*>()->texts(); }

// Fills the form and saves, without checking the outcome; callers do that. The utility and
// vacation bonus days are not typed, so the expected payroll figures rest on the form's own 30 and
// 15.
void worker(M2ManoObra& page, const QString& cedula, const QString& nombre, const QString& cargo,
            const QString& tipo, const QString& ingreso, const QString& salario,
            const QString& riesgo) {
  type(page, kTrabajadores, "Cedula", cedula);
  type(page, kTrabajadores, "Nombre Completo", nombre);
  type(page, kTrabajadores, "Cargo", cargo);
  // This department has to exist already, because saving with an unknown one is refused.
  choose(page, kTrabajadores, "Departamento", "Produccion");
  choose(page, kTrabajadores, "Tipo MO", tipo);
  type(page, kTrabajadores, "Fecha Ingreso", ingreso);
  type(page, kTrabajadores, "Salario Basico Mensual Bs", salario);
  choose(page, kTrabajadores, "Riesgo IVSS", riesgo);
  click(page, kTrabajadores, "Guardar");
}

// Counting back from today keeps seniority constant whenever the test runs. 40 days is less than a
// full year; 3 * 365 + 10 = 1105 days is past the third anniversary even with a leap day, and well
// short of the fourth.
QString hace_dias(int dias) { return QDate::currentDate().addDays(-dias).toString("yyyy-MM-dd"); }

}  // namespace

// Each test declares its store first, then the status bar, then the page. Destruction runs in
// reverse, so the page goes before the things it uses.
class TestM2ManoObra : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this after every test function, also after one that a failed check ended early,
  // so a dialog left open does not reach the next test.
  void cleanup() { close_dialogs(); }

  // Register workers, price a ticket before and after the payroll, read the
  // worked example in the table, the totals and the detail, then the summary.
  void journey() {
    FreshStore store;
    // Saved before the page is built, so that worker() can choose it.
    guardar_departamento(std::nullopt, {"Produccion", "", "", ""});
    StatusBar status(nullptr);
    M2ManoObra page(nullptr, &status);
    // click_row aims at cell centres, so the page gets a fixed size with room for the rows and is
    // shown before any click.
    page.resize(1100, 760);
    page.show();

    QCOMPARE(page.tabs->count(), 4);
    // Confirms that the enum order matches the page: the same value picks the tab and its expected
    // title.
    for (Tab t : {kTrabajadores, kNomina, kBoletas, kResumen}) {
      const char* titles[] = {"Trabajadores", "Nomina de Costos", "Boletas de Trabajo",
                              "Resumen MOD/MOI"};
      QCOMPARE(page.tabs->tabText(t), QString(titles[t]));
    }
    QCOMPARE(combo(page, kBoletas, "Trabajador"), QString(SIN_TRABAJADORES));
    QCOMPARE(text(page, kTrabajadores, "Dias Utilidades"), QString("30"));
    QCOMPARE(text(page, kTrabajadores, "Dias Bono Vac."), QString("15"));

    // The worked example: 600.00, 30 and 15 days, risk minimo, hired this year.
    worker(page, "V-12345678", "Maria Gonzalez", "Operadora", "MOD", hace_dias(40), "600",
           "minimo");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(status.status_text(), QString("Trabajador Maria Gonzalez guardado"));
    // A successful save empties the form, so the next worker starts without leftovers from this
    // one.
    QCOMPARE(text(page, kTrabajadores, "Cedula"), QString());
    QCOMPARE(text(page, kTrabajadores, "Salario Basico Mensual Bs"), QString());
    QCOMPARE(cells(page, kTrabajadores, 0),
             (QStringList{"1", "V-12345678", "Maria Gonzalez", "Operadora", "MOD", "600.00",
                          "Produccion"}));
    // Offered on the tickets tab at once.
    QCOMPARE(combo(page, kBoletas, "Trabajador"), QString("V-12345678 - Maria Gonzalez"));

    // A mistyped order is refused and the ticket form stays as typed.
    type(page, kBoletas, "Horas", "8");
    type(page, kBoletas, "No. Orden (opc.)", "ORD-404");
    click(page, kBoletas, "Registrar Boleta");
    QCOMPARE(take_dialog(), (QStringList{"Error", "Orden no encontrada: ORD-404."}));
    QCOMPARE(text(page, kBoletas, "Horas"), QString("8"));
    QCOMPARE(text(page, kBoletas, "No. Orden (opc.)"), QString("ORD-404"));
    QCOMPARE(table(page, kBoletas)->row_count(), 0);

    // Before any payroll the ticket is priced at the basic salary.
    type(page, kBoletas, "No. Orden (opc.)", "");
    click(page, kBoletas, "Registrar Boleta");
    QCOMPARE(last_message(), QStringList());
    // The hourly rate is the monthly amount over about 190.52 hours: 600 / 190.52 = 3.1493, and 8
    // hours of that make 25.19.
    QCOMPARE(status.status_text(), QString("Boleta registrada: V-12345678 - Maria Gonzalez, 8.00 hrs = 25.19 Bs"));
    const QString hoy = qs(fmt_fecha(fecha_hoy()));
    QCOMPARE(cells(page, kBoletas, 0),
             (QStringList{hoy, "Maria Gonzalez", "8.00", "3.1493", "25.19 Bs", ""}));
    QCOMPARE(text(page, kBoletas, "Horas"), QString());
    QCOMPARE(text(page, kBoletas, "No. Orden (opc.)"), QString());
    // After a ticket is saved the date goes back to today in its raw form, while the table shows
    // it through fmt_fecha.
    QCOMPARE(text(page, kBoletas, "Fecha"), qs(fecha_hoy()));

    // The second example (maximo, three years: 18 days of vacation bonus) and an
    // indirect worker without hiring date.
    worker(page, "V-14785236", "Jose Rodriguez", "Soldador", "MOD", hace_dias(3 * 365 + 10), "600",
           "maximo");
    // The empty hiring date is accepted and the bonus stays at the 15 days of the form: 16.00 a
    // day plus 1.33 and 0.67 is 18.00, times 30 gives the 540.00 expected below.
    worker(page, "V-20111222", "Pedro Perez", "Almacenista", "MOI", "", "480", "minimo");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(table(page, kTrabajadores)->row_count(), 3);
    // Adding workers refreshes the combo but must not move the current choice, although Jose comes
    // before Maria in the worker table.
    QCOMPARE(combo(page, kBoletas, "Trabajador"), QString("V-12345678 - Maria Gonzalez"));

    click(page, kNomina, "Calcular Nomina de Costos");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(status.status_text(), QString("Nomina calculada: 3 trabajadores"));
    QCOMPARE(table(page, kNomina)->row_count(), 3);
    // Columns run from basic salary to integral salary, charges, total and hourly cost. For Maria
    // 600.00 + 358.00 = 958.00, and 958.00 / 190.52 = 5.0283. The charges are added to the basic
    // salary, not to the integral 675.00.
    QCOMPARE(cells(page, kNomina, 0),
             (QStringList{"Maria Gonzalez", "MOD", "600.00", "675.00", "358.00", "958.00", "5.0283"}));
    // Same salary as Maria, but 18 bonus days raise the integral salary to 680.00: 20.00 + 1.67 +
    // 1.00 = 22.67 a day before rounding, times 30.
    QCOMPARE(cells(page, kNomina, 1),
             (QStringList{"Jose Rodriguez", "MOD", "600.00", "680.00", "380.93", "980.93", "5.1487"}));
    QCOMPARE(cells(page, kNomina, 2),
             (QStringList{"Pedro Perez", "MOI", "480.00", "540.00", "286.40", "766.40", "4.0227"}));
    // MOD adds Maria and Jose, 958.00 + 980.93 = 1,938.93; Pedro alone makes up MOI.
    const QString totales = "MOD: 1,938.93 Bs | MOI: 766.40 Bs | TOTAL: 2,705.33 Bs";
    QVERIFY(find_label(tab(page, kNomina), totales));

    // A label that names no month refuses; the table and totals stay.
    const QString periodo = combo(page, kNomina, "Periodo");
    choose(page, kNomina, "Periodo", "2026-13");
    click(page, kNomina, "Calcular Nomina de Costos");
    QCOMPARE(take_dialog(), (QStringList{"Error", "Periodo invalido."}));
    QCOMPARE(table(page, kNomina)->row_count(), 3);
    QVERIFY(find_label(tab(page, kNomina), totales));
    // Puts the valid month back, so the tab again names the period its table was calculated for.
    choose(page, kNomina, "Periodo", periodo);

    // The detail of the worked example.
    click_row(page, kNomina, 0);
    const QList<QDialog*> dialogs = open_dialogs();
    QCOMPARE(dialogs.size(), 1);
    QDialog* detalle = dialogs.front();
    QCOMPARE(detalle->windowTitle(), QString("Detalle - Maria Gonzalez"));
    QCOMPARE(detalle->size(), QSize(550, 620));
    QVERIFY(detalle->findChild<ReportLines*>()->texts().contains("Maria Gonzalez (V-12345678)"));
    QVERIFY(detalle->findChild<ReportLines*>()->texts().contains("Cargo: Operadora | IVSS: Minimo"));
    // Daily salary is 600 / 30 = 20.00; the shares are 20 * 30 / 360 = 1.67 and 20 * 15 / 360 =
    // 0.83, giving 22.50 a day and 675.00 a month. The five employer charges add up to 145.50 and
    // the four provisions to 212.50, together 358.00.
    const QList<QPair<QString, QString>> lineas = {
        {"Salario Basico Mensual", "600.00 Bs"},
        {"--- Salario Integral (LOTTT) ---", ""},
        {"Salario Normal Diario", "20.00 Bs"},
        {"Alic. Utilidades (30d/360)", "1.67 Bs"},
        {"Alic. Bono Vac. (15d/360)", "0.83 Bs"},
        {"SALARIO INTEGRAL DIARIO", "22.50 Bs"},
        {"SALARIO INTEGRAL MENSUAL", "675.00 Bs"},
        {"--- Cargas Patronales ---", ""},
        {"SSO Patronal", "54.00 Bs"},
        {"Paro Forzoso", "12.00 Bs"},
        {"FAOV", "13.50 Bs"},
        {"INCES", "12.00 Bs"},
        {"CEPP", "54.00 Bs"},
        {"--- Provisiones ---", ""},
        {"Prov. Prestaciones (15d/trim)", "112.50 Bs"},
        {"Prov. Utilidades", "50.00 Bs"},
        {"Prov. Bono Vacacional", "25.00 Bs"},
        {"Prov. Vacaciones", "25.00 Bs"},
        {"TOTAL BENEFICIOS/CARGAS", "358.00 Bs"},
        {"COSTO TOTAL MO MENSUAL", "958.00 Bs"},
        {"COSTO POR HORA", "5.03 Bs"},
    };
    // Compares the whole list, so an extra, missing or reordered line fails as well as a wrong
    // amount.
    QCOMPARE(detalle->findChild<ReportLines*>()->lines(), lineas);
    QVERIFY(click_button(detalle, "Cerrar"));
    // Lets pending events run, so the closed dialog is no longer counted as open.
    QApplication::processEvents();
    QCOMPARE(open_dialogs().size(), 0);

    // Three years of service: the bonus line names the 18 days it was computed
    // with, not the 15 of the worker's field.
    click_row(page, kNomina, 1);
    QCOMPARE(open_dialogs().size(), 1);
    const auto jose = open_dialogs().front()->findChild<ReportLines*>()->lines();
    // Index 4 is the bonus line and 18 the charges total, in the same order as lineas above. 20.00
    // * 18 / 360 = 1.00. value() returns an empty pair when the list is too short, so the check
    // fails instead of reading out of range.
    QCOMPARE(jose.value(4), (QPair<QString, QString>{"Alic. Bono Vac. (18d/360)", "1.00 Bs"}));
    QCOMPARE(jose.value(18), (QPair<QString, QString>{"TOTAL BENEFICIOS/CARGAS", "380.93 Bs"}));
    QVERIFY(click_button(open_dialogs().front(), "Cerrar"));
    QApplication::processEvents();
    QCOMPARE(open_dialogs().size(), 0);

    // After the payroll the same ticket costs the full hourly labor cost.
    type(page, kBoletas, "Horas", "8");
    type(page, kBoletas, "No. Orden (opc.)", "");
    click(page, kBoletas, "Registrar Boleta");
    QCOMPARE(status.status_text(), QString("Boleta registrada: V-12345678 - Maria Gonzalez, 8.00 hrs = 40.23 Bs"));
    // The new ticket appears in row 0, above the one registered earlier; 8 hours at 5.0283 make
    // 40.23.
    QCOMPARE(cells(page, kBoletas, 0),
             (QStringList{hoy, "Maria Gonzalez", "8.00", "5.0283", "40.23 Bs", ""}));
    QCOMPARE(table(page, kBoletas)->row_count(), 2);

    click(page, kResumen, "Generar");
    // Inside each group workers are listed by name, so Jose precedes Maria here although the
    // payroll table shows her first. The period is left at its initial value, which therefore has
    // to be the month just calculated.
    QCOMPARE(resumen(page),
             (QStringList{"MANO DE OBRA DIRECTA (MOD)",
                          "  Jose Rodriguez - Soldador", "Basico: 600.00 Bs", "Cargas: 380.93 Bs",
                          "TOTAL: 980.93 Bs",
                          "  Maria Gonzalez - Operadora", "Basico: 600.00 Bs", "Cargas: 358.00 Bs",
                          "TOTAL: 958.00 Bs",
                          "  SUBTOTAL: 1,938.93 Bs",
                          "MANO DE OBRA INDIRECTA (MOI)",
                          "  Pedro Perez - Almacenista", "Basico: 480.00 Bs", "Cargas: 286.40 Bs",
                          "TOTAL: 766.40 Bs",
                          "  SUBTOTAL: 766.40 Bs",
                          "TOTAL COSTO MANO DE OBRA: 2,705.33 Bs"}));

    // Edit: a row click loads the worker; a repeated cedula is refused by the
    // store, in the form's words, and the form and the worker being edited stay.
    click_row(page, kTrabajadores, 0);  // by name: Jose Rodriguez
    QCOMPARE(text(page, kTrabajadores, "Cedula"), QString("V-14785236"));
    // The form shows the salary as 600.0, not in the two-decimal format of the table.
    QCOMPARE(text(page, kTrabajadores, "Salario Basico Mensual Bs"), QString("600.0"));
    QCOMPARE(combo(page, kTrabajadores, "Riesgo IVSS"), QString("Maximo"));
    type(page, kTrabajadores, "Cedula", "V-12345678");
    click(page, kTrabajadores, "Guardar");
    const QStringList dup = take_dialog();
    QCOMPARE(dup.value(0), QString("Error"));
    // Only the start of the message is fixed; if the check fails, the full text is printed.
    QVERIFY2(dup.value(1).startsWith("Ya existe un trabajador con esa cedula."),
             qPrintable(dup.join(" | ")));
    QCOMPARE(text(page, kTrabajadores, "Cedula"), QString("V-12345678"));
    QCOMPARE(text(page, kTrabajadores, "Nombre Completo"), QString("Jose Rodriguez"));
    type(page, kTrabajadores, "Cedula", "V-14785236");
    type(page, kTrabajadores, "Cargo", "Soldador II");
    click(page, kTrabajadores, "Guardar");
    QCOMPARE(last_message(), QStringList());
    // Still three rows: the save after the refusal updated Jose instead of adding a worker, so the
    // page had kept track of who was being edited.
    QCOMPARE(table(page, kTrabajadores)->row_count(), 3);
    QCOMPARE(cells(page, kTrabajadores, 0).mid(1, 3),
             (QStringList{"V-14785236", "Jose Rodriguez", "Soldador II"}));

    // Deactivate: nothing without a selection; "Si" removes the worker from
    // the list and, at once, from the tickets combo.
    click(page, kTrabajadores, "Desactivar");
    QCOMPARE(open_dialogs().size(), 0);
    // Pedro is selected on the tickets tab beforehand, so deactivating him must also drop a choice
    // already made, not just an entry in the list.
    choose(page, kBoletas, "Trabajador", "V-20111222 - Pedro Perez");
    click_row(page, kTrabajadores, 2);  // Pedro Perez
    // The answer has to be arranged before the click that raises the question.
    answer_next_confirm(true);
    click(page, kTrabajadores, "Desactivar");
    QCOMPARE(table(page, kTrabajadores)->row_count(), 2);
    QCOMPARE(text(page, kTrabajadores, "Cedula"), QString());
    Buscador* trab = buscador_row(tab(page, kBoletas), "Trabajador");
    QCOMPARE(offered(trab).size(), 2);
    QVERIFY(!offered(trab).contains("V-20111222 - Pedro Perez"));
    QVERIFY(trab->get() != "V-20111222 - Pedro Perez");
    // Deactivating hides the worker from the lists but keeps the row in the store.
    QCOMPARE(count_rows("trabajadores"), 3LL);
  }

  // Every refusal shows its message, writes nothing and keeps what was typed.
  void bad_input() {
    FreshStore store;
    // Ana is saved straight through the store. Ticket cases that choose no worker depend on her
    // being preselected, so that they get as far as the order and hours checks.
    TrabajadorForm ana;
    ana.cedula = "V-1";
    ana.nombre = "Ana";
    ana.salario = "600";
    save_trab(std::nullopt, ana);

    // A case lists only the fields it changes; the others keep the page's defaults. Blank hours
    // get the same answer as 0, while text that is not a number, such as 8,5 with a comma, gets
    // its own message.
    const struct {
      Tab tab;
      std::vector<std::pair<const char*, const char*>> combos;
      std::vector<std::pair<const char*, const char*>> entries;
      const char* button;
      const char* message;
    } cases[] = {
        {kTrabajadores, {}, {{"Cedula", ""}, {"Nombre Completo", "Luis"}}, "Guardar",
         "Cedula y Nombre obligatorios."},
        {kTrabajadores, {}, {{"Cedula", "V-2"}, {"Nombre Completo", "   "}}, "Guardar",
         "Cedula y Nombre obligatorios."},
        {kTrabajadores, {}, {{"Cedula", "V - 2"}, {"Nombre Completo", "Luis"}}, "Guardar",
         "La cedula no puede contener ' - ' ni empezar con '('."},
        // A salary that does not read is refused, not stored as 0.
        {kTrabajadores, {},
         {{"Cedula", "V-2"}, {"Nombre Completo", "Luis"}, {"Salario Basico Mensual Bs", "1500,50"}},
         "Guardar", "Salario basico invalido: use numeros con punto decimal."},
        {kTrabajadores, {},
         {{"Cedula", "V-2"}, {"Nombre Completo", "Luis"}, {"Dias Utilidades", "-30"}}, "Guardar",
         "Dias Utilidades no puede ser negativo."},
        {kTrabajadores, {{"Departamento", "Pintura"}},
         {{"Cedula", "V-2"}, {"Nombre Completo", "Luis"}}, "Guardar",
         "Departamento no encontrado: Pintura."},
        {kTrabajadores, {{"Tipo MO", "MDO"}}, {{"Cedula", "V-2"}, {"Nombre Completo", "Luis"}},
         "Guardar", "Tipo MO invalido: use MOD o MOI."},
        {kNomina, {{"Periodo", "2026"}}, {}, "Calcular Nomina de Costos", "Periodo invalido."},
        {kNomina, {{"Periodo", "abc-02"}}, {}, "Calcular Nomina de Costos", "Periodo invalido."},
        {kNomina, {{"Periodo", "2026-00"}}, {}, "Calcular Nomina de Costos", "Periodo invalido."},
        {kBoletas, {{"Trabajador", SIN_TRABAJADORES}}, {{"Horas", "8"}}, "Registrar Boleta",
         "Seleccione trabajador."},
        {kBoletas, {{"Trabajador", "V-9 - Nadie"}}, {{"Horas", "8"}}, "Registrar Boleta",
         "Trabajador no encontrado: V-9 - Nadie."},
        {kBoletas, {}, {{"Horas", "8"}, {"No. Orden (opc.)", "OP-9"}}, "Registrar Boleta",
         "Orden no encontrada: OP-9."},
        {kBoletas, {}, {{"Horas", "ocho"}}, "Registrar Boleta", "Horas invalidas."},
        {kBoletas, {}, {{"Horas", "8,5"}}, "Registrar Boleta", "Horas invalidas."},
        {kBoletas, {}, {{"Horas", ""}}, "Registrar Boleta", "Horas > 0."},
        {kBoletas, {}, {{"Horas", "0"}}, "Registrar Boleta", "Horas > 0."},
        {kBoletas, {}, {{"Horas", "-2"}}, "Registrar Boleta", "Horas > 0."},
    };
    // Taken as a baseline, without assuming how many periods the store starts with; a refused
    // payroll must not create one.
    const long long periodos = count_rows("periodos");
    StatusBar status(nullptr);
    for (const auto& c : cases) {
      // A new page per case keeps values typed for one refusal from influencing the next.
      M2ManoObra page(nullptr, &status);
      page.show();
      for (const auto& [label, value] : c.combos) choose(page, c.tab, label, value);
      for (const auto& [label, value] : c.entries) type(page, c.tab, label, value);
      click(page, c.tab, c.button);

      QCOMPARE(take_dialog(), (QStringList{"Error", c.message}));
      // Compares with the raw text, so a name of three blanks must still be there untrimmed.
      for (const auto& [label, value] : c.entries) QCOMPARE(text(page, c.tab, label), QString(value));
      for (const auto& [label, value] : c.combos) QCOMPARE(combo(page, c.tab, label), QString(value));
      // The one worker is Ana.
      QCOMPARE(count_rows("trabajadores"), 1LL);
      QCOMPARE(count_rows("boletas_trabajo"), 0LL);
      QCOMPARE(count_rows("nomina_costos"), 0LL);
      QCOMPARE(count_rows("periodos"), periodos);
      // The status bar is shared by all the cases, and a successful save would have replaced this
      // text, as the session test shows.
      QCOMPARE(status.status_text(), QString("Listo"));
    }

    // The summary of a period without payroll says so; a label naming no
    // month is refused and leaves the area empty.
    M2ManoObra page(nullptr, &status);
    page.show();
    click(page, kResumen, "Generar");
    QCOMPARE(open_dialogs().size(), 0);
    QCOMPARE(resumen(page), QStringList{"Sin datos. Calcule la Nomina primero."});
    choose(page, kResumen, "Periodo", "2026-13");
    click(page, kResumen, "Generar");
    QCOMPARE(take_dialog(), (QStringList{"Error", "Periodo invalido."}));
    // The earlier "Sin datos" line has to go too: a refused period leaves no result of a previous
    // request on screen.
    QCOMPARE(resumen(page), QStringList());
  }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestM2ManoObra)
#include "test_m2_mano_obra.moc"
