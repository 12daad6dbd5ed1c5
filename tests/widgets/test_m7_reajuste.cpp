// The inflation adjustment page, used as a user would: indices (a month
// registered again asks to replace it), two assets, the restatement of
// February run twice, a month without an index, equity items of the chosen
// period with their totals, the corrections, then the refusals.
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "modules/m7_reajuste.h"
#include "utils/format.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Tab positions, in the order of the titles that journey checks.
enum Tab { kInpc, kActivos, kReajuste, kPatrimonio };

// The root for all searches below, so that a label used on several tabs, or a table of another
// tab, is not picked by mistake.
QWidget* tab(M7Reajuste& page, Tab t) { return page.tabs->widget(t); }

void type(M7Reajuste& page, Tab t, const QString& label, const QString& text) {
  type_into(tab(page, t), label, text);
}

QString text(M7Reajuste& page, Tab t, const QString& label) {
  return entry_row(tab(page, t), label)->entry->text();
}

// The tab is made current before the press, as a user would have it. A button that is not found is
// recorded as a failure, but the caller continues.
void click(M7Reajuste& page, Tab t, const QString& button) {
  page.tabs->setCurrentIndex(t);
  QVERIFY2(click_button(tab(page, t), button), qPrintable(button));
}

// Gives the first table found under the tab. The equity tab has two, so tests that read its
// contents tell them apart by their column headings.
ScrollableTable* table(M7Reajuste& page, Tab t) { return tab(page, t)->findChild<ScrollableTable*>(); }

// The tab must be current and the page shown, because visualRect gives usable coordinates only for
// a view that is laid out. The click goes to the viewport, which is where an item view receives
// its mouse events. r is the row as listed, counted from 0.
void click_row(M7Reajuste& page, Tab t, int r) {
  page.tabs->setCurrentIndex(t);
  QTableView* v = table(page, t)->view;
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(r, 1)).center());
}

// Fills every field it is given, then saves. "Fecha Adquisicion" is left untouched, so assets made
// here have no date and are restated from the origin index in the last argument.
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

// Answers the next confirm_dialog with "Si" or "No" and gives, once it has
// been answered, the question it asked.
struct Respuesta {
  QString pregunta;
  explicit Respuesta(bool yes) {
    // The click does not return until the question is answered, so the answer is queued first: the
    // zero timer fires inside the dialog's own event loop. If no open dialog has the wanted button
    // nothing is pressed, and pregunta stays empty.
    QTimer::singleShot(0, [this, yes] {
      for (QDialog* d : open_dialogs()) {
        if (auto* b = find_button(d, yes ? "Si" : "No")) {
          // Read before pressing, since the press closes the dialog.
          pregunta = dialog_texts(d).value(0);
          b->click();
          return;
        }
      }
    });
  }
};

// The year is fixed at 2026. The month is a combo and needs choose; the other fields are typed.
void registrar_inpc(M7Reajuste& page, const char* mes, const char* valor, const char* fuente = "BCV") {
  type(page, kInpc, "Anio", "2026");
  choose(tab(page, kInpc), "Mes", mes);
  type(page, kInpc, "Valor INPC", valor);
  type(page, kInpc, "Fuente", fuente);
  click(page, kInpc, "Registrar INPC");
}

}  // namespace

class TestM7Reajuste : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { close_dialogs(); }

  // A single session from the first index to the equity totals. The February index of 200 and the
  // two assets entered early on supply the figures of every later step, so changing them changes
  // the expected results below.
  void journey() {
    FreshStore store;
    {
      Conexion db = get_connection();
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

    // February registered, then typed again: the page asks before it
    // replaces, and "No" leaves the index and the form as they were.
    registrar_inpc(page, "2", "200");
    QCOMPARE(last_message(), QStringList());
    // After a save the value is emptied but the year stays, ready for the next month.
    QCOMPARE(text(page, kInpc, "Valor INPC"), QString());
    QCOMPARE(text(page, kInpc, "Anio"), QString("2026"));
    {
      Respuesta no(false);
      registrar_inpc(page, "2", "210", "Revision");
      QCOMPARE(no.pregunta, QString("Ya existe el INPC de 2026-02 (200.0000). Reemplazarlo por 210.0000?"));
    }
    // The refused 210 is still in the form while the list keeps 200.0000 and its old source, so
    // "Revision" was not stored either.
    QCOMPARE(text(page, kInpc, "Valor INPC"), QString("210"));
    QCOMPARE(table(page, kInpc)->row_count(), 1);
    QCOMPARE(row_values(table(page, kInpc), 0),
             (QStringList{"2026", "2", "200.0000", "BCV", QString::fromStdString(fecha_hoy())}));

    // Depreciation above cost is accepted: the net is 100 - 150 = -50, which makes this asset's
    // restatement negative.
    activo(page, "Vehiculos", "Camion", "", "100", "150", "100");
    activo(page, "Maquinaria", "Prensa", "", "100", "40", "100");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(text(page, kActivos, "Rubro/Categoria"), QString());
    QCOMPARE(table(page, kActivos)->row_count(), 2);
    // The first cell is skipped and the rest compared; the net is 100 - 40 = 60. Prensa was
    // entered second but is listed first.
    QCOMPARE(row_values(table(page, kActivos), 0).mid(1),
             (QStringList{"Maquinaria", "Prensa", "100.00", "40.00", "60.00"}));
    click_row(page, kActivos, 0);
    // The life was left blank when the asset was entered; 120 is what was stored in its place.
    QCOMPARE(text(page, kActivos, "Vida Util (meses)"), QString("120"));
    QCOMPARE(text(page, kActivos, "INPC Fecha Origen"), QString("100.0"));
    click(page, kActivos, "Limpiar");
    QCOMPARE(text(page, kActivos, "Descripcion"), QString());

    // The restatement of February, twice: one set of rows.
    auto* area = tab(page, kReajuste)->findChild<ReportLines*>();
    for (int vez = 0; vez < 2; ++vez) {
      choose(tab(page, kReajuste), "Periodo Fiscal", "2026-02");
      click(page, kReajuste, "Calcular Reajuste Activos Fijos");
    }
    const auto lines = area->entries();
    QCOMPARE(lines.first().first, QString("Reajuste al 2026-02 | INPC Cierre: 200.0000"));
    // Closing index over origin index: 200 / 100 = 2.
    QVERIFY(lines.contains(qMakePair(QString("Factor (INPC 200.00/100.00)"), QString("2.000000"))));
    // The net times the factor less the net: 60 x 2 - 60 = 60 for Prensa, and -50 x 2 + 50 = -50
    // for Camion. The total is 10.
    QVERIFY(lines.contains(qMakePair(QString("REAJUSTE NETO"), QString("60.00 Bs"))));
    QVERIFY(lines.contains(qMakePair(QString("REAJUSTE NETO"), QString("-50.00 Bs"))));
    QCOMPARE(lines.last(), qMakePair(QString("TOTAL REAJUSTE ACTIVOS FIJOS"), QString("10.00 Bs")));
    QCOMPARE(area->color_of("REAJUSTE NETO"), QString(GREEN));  // Maquinaria comes first
    // Typed without a date: restated from the typed origin, and marked.
    QVERIFY(lines.contains(qMakePair(QString("Fecha Adquisicion"), QString("sin fecha de adquisicion"))));
    QCOMPARE(area->color_of("Fecha Adquisicion"), QString(ORANGE));
    QCOMPARE(status.status_text(), QString("Reajuste calculado: 10.00 Bs"));
    // One row per asset after two runs: the second run replaced the rows of the first, otherwise
    // there would be four.
    QCOMPARE(count_rows("reajuste_ejercicio"), 2LL);

    // A month without an index: the message, nothing drawn or stored.
    choose(tab(page, kReajuste), "Periodo Fiscal", "2026-05");
    click(page, kReajuste, "Calcular Reajuste Activos Fijos");
    // The February report is cleared too, so old figures do not stand beside the message.
    QVERIFY(area->entries().isEmpty());
    QLabel* falta = find_label(tab(page, kReajuste), "Falta INPC para 2026-05. Registrelo en la pestana Indices.");
    QVERIFY(falta && falta->isVisible());
    // The rows stored for February are left as they were.
    QCOMPARE(count_rows("reajuste_ejercicio"), 2LL);

    // Equity items of the chosen period, newest first, with their totals.
    choose(tab(page, kPatrimonio), "Periodo", "2026-02");
    // One item of each non-monetary type and two of equity, so the totals can show which types
    // enter the net.
    const struct {
      const char *concepto, *tipo, *historico, *actualizado;
    } items[] = {{"Reserva Legal", "patrimonio", "1000", "750"},
                 {"Inventario", "activo_no_monetario", "12000", "18000"},
                 {"Anticipo recibido", "pasivo_no_monetario", "3000", "2750"},
                 {"Capital Social", "patrimonio", "100", "150"}};
    for (const auto& it : items) {
      type(page, kPatrimonio, "Concepto", it.concepto);
      choose(tab(page, kPatrimonio), "Tipo", it.tipo);
      type(page, kPatrimonio, "Monto Historico Bs", it.historico);
      type(page, kPatrimonio, "Monto Actualizado Bs", it.actualizado);
      click(page, kPatrimonio, "Registrar");
      QCOMPARE(last_message(), QStringList());
      // The concept is emptied after each save while the period chosen before the loop stays, so
      // all four items land in February.
      QCOMPARE(text(page, kPatrimonio, "Concepto"), QString());
    }
    auto* lista = tab(page, kPatrimonio)->findChildren<ScrollableTable*>().value(0);
    auto* totales = tab(page, kPatrimonio)->findChildren<ScrollableTable*>().value(1);
    QVERIFY(lista && totales && lista != totales);
    // The order in which findChildren gives the two tables is not relied on: the one whose first
    // column is "Concepto" is the list.
    if (lista->columns.value(0) != "Concepto") std::swap(lista, totales);
    QCOMPARE(lista->row_count(), 4);
    QCOMPARE(row_values(lista, 0), (QStringList{"Capital Social", "Patrimonio", "100.00", "150.00", "50.00"}));
    // The last row is the first item registered: 750 - 1000 = -250, shown with its sign.
    QCOMPARE(row_values(lista, 3).at(4), QString("-250.00"));
    QCOMPARE(totales->row_count(), 4);
    // Assets less liabilities: 12,000 - 3,000 = 9,000 historical and 18,000 - 2,750 = 15,250
    // restated, a difference of 6,250. The two equity items do not enter this row.
    QCOMPARE(row_values(totales, 3),
             (QStringList{"Patrimonio Neto (Activos - Pasivos)", "9,000.00", "15,250.00", "6,250.00"}));
  }

  // Corrections: an index replaced and one deleted; an equity item deleted;
  // the list follows the period chosen; what was removed elsewhere is said.
  void corrections() {
    FreshStore store;
    {
      Conexion db = get_connection();
      get_periodo_id(db, "2026-01", true);
      get_periodo_id(db, "2026-02", true);
      // Inserted before the page is built, so that it finds them when it first loads. The list
      // puts the newest first: row 0 is February and row 1 is January.
      db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2026, 1, 180), (2026, 2, 200)");
    }
    StatusBar status(nullptr);
    M7Reajuste page(nullptr, &status);
    page.show();

    // Nothing chosen: said, nothing asked.
    click(page, kInpc, "Eliminar INPC");
    QCOMPARE(take_dialog(), (QStringList{"Error", "Seleccione un INPC de la lista."}));

    // A clicked index fills the form; a new value replaces it on "Si".
    click_row(page, kInpc, 0);
    // The form shows the stored number with one decimal, while the list and the question show
    // four.
    QCOMPARE(text(page, kInpc, "Valor INPC"), QString("200.0"));
    QCOMPARE(combo_row(tab(page, kInpc), "Mes")->get(), QString("2"));
    type(page, kInpc, "Valor INPC", "210");
    {
      Respuesta si(true);
      click(page, kInpc, "Registrar INPC");
      QCOMPARE(si.pregunta, QString("Ya existe el INPC de 2026-02 (200.0000). Reemplazarlo por 210.0000?"));
    }
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(table(page, kInpc)->row_count(), 2);
    QCOMPARE(row_values(table(page, kInpc), 0).at(2), QString("210.0000"));
    // Still two rows: February was overwritten, not added a second time.
    QCOMPARE(count_rows("inpc_indices"), 2LL);

    // Deleting asks first; "No" keeps it, "Si" removes it.
    click_row(page, kInpc, 1);
    {
      Respuesta no(false);
      click(page, kInpc, "Eliminar INPC");
      QCOMPARE(no.pregunta, QString("Eliminar el INPC de 2026-01 (180.0000)?"));
    }
    QCOMPARE(count_rows("inpc_indices"), 2LL);
    {
      // The row is not clicked again: the choice of January survived the "No".
      Respuesta si(true);
      click(page, kInpc, "Eliminar INPC");
    }
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(table(page, kInpc)->row_count(), 1);
    QCOMPARE(status.status_text(), QString("INPC de 2026-01 eliminado"));

    // Removed behind the page's back: said, and the row leaves the list.
    click_row(page, kInpc, 0);
    {
      // The page still holds the row chosen above, so it asks its question as usual and learns
      // that the record is gone only when it tries to delete.
      Conexion db = get_connection();
      db.exec("DELETE FROM inpc_indices");
    }
    {
      Respuesta si(true);
      click(page, kInpc, "Eliminar INPC");
    }
    QCOMPARE(take_dialog(), (QStringList{"Error", "El registro ya no existe."}));
    QCOMPARE(table(page, kInpc)->row_count(), 0);

    // Equity: the period combo drives the list.
    auto* lista = tab(page, kPatrimonio)->findChildren<ScrollableTable*>().value(0);
    // As in journey, the item list is recognized by its first heading; the totals table starts
    // with another one.
    if (lista->columns.value(0) != "Concepto") lista = tab(page, kPatrimonio)->findChildren<ScrollableTable*>().value(1);
    for (const char* p : {"2026-01", "2026-02"}) {
      choose(tab(page, kPatrimonio), "Periodo", p);
      type(page, kPatrimonio, "Concepto", QString("Capital ") + p);
      type(page, kPatrimonio, "Monto Historico Bs", "100");
      click(page, kPatrimonio, "Registrar");
      QCOMPARE(last_message(), QStringList());
    }
    // Both periods now have one item, and the list shows only that of the period chosen last.
    QCOMPARE(lista->row_count(), 1);
    QCOMPARE(row_values(lista, 0).at(0), QString("Capital 2026-02"));
    choose(tab(page, kPatrimonio), "Periodo", "2026-01");
    QCOMPARE(lista->row_count(), 1);
    QCOMPARE(row_values(lista, 0).at(0), QString("Capital 2026-01"));
    choose(tab(page, kPatrimonio), "Periodo", "2026-0");  // being typed: nothing listed, nothing said
    QCOMPARE(lista->row_count(), 0);
    QCOMPARE(last_message(), QStringList());
    // Completing the period brings its item back, which the deletion below needs.
    choose(tab(page, kPatrimonio), "Periodo", "2026-01");

    click(page, kPatrimonio, "Eliminar");
    QCOMPARE(take_dialog(), (QStringList{"Error", "Seleccione una partida de la lista."}));
    click_row(page, kPatrimonio, 0);
    {
      Respuesta si(true);
      click(page, kPatrimonio, "Eliminar");
      QCOMPARE(si.pregunta, QString("Eliminar la partida Capital 2026-01?"));
    }
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(lista->row_count(), 0);
    // The item of 2026-02 is untouched by the deletion.
    QCOMPARE(count_rows("patrimonio_fiscal"), 1LL);
    QCOMPARE(status.status_text(), QString("Partida eliminada: Capital 2026-01"));
  }

  // Every refusal has to do three things: say the exact message, keep the typed text and write
  // nothing. The cases come first, while the tables are still empty; the blocks after them add
  // rows of their own.
  void messages() {
    FreshStore store;
    // Each case names its tab, what is typed, the button, the message expected and the table that
    // must stay empty.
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
      // A new page for each case, so nothing typed in the one before can affect the next.
      M7Reajuste page(nullptr);
      page.show();
      for (const auto& [label, value] : c.entries) type(page, c.tab, label, value);
      click(page, c.tab, c.button);
      QCOMPARE(take_dialog(), (QStringList{"Error", c.message}));
      // The texts are compared as typed: the concept of two blanks is refused as empty, yet stays
      // in the field untrimmed.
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
      // Well formed but not stored, so it gets a different message from "febrero", which cannot be
      // read as a period.
      choose(tab(page, kPatrimonio), "Periodo", "2030-01");
      type(page, kPatrimonio, "Concepto", "Capital");
      click(page, kPatrimonio, "Registrar");
      QCOMPARE(take_dialog(), (QStringList{"Error", "Periodo no encontrado."}));
      QCOMPARE(text(page, kPatrimonio, "Concepto"), QString("Capital"));
    }

    // An asset without an origin index, on a page built fresh: its month is
    // named in RED and nothing is drawn.
    {
      Conexion db = get_connection();
      // The closing index for February is supplied, so the only thing lacking is the origin of the
      // assets. Neither asset has a typed origin index; the first has a date whose month has no
      // index, the second has no date at all.
      db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2026, 2, 200)");
      db.exec("INSERT INTO activos_fijos (rubro, descripcion, fecha_origen) VALUES ('Maquinaria', 'Troqueladora',"
              " '2019-03-10'), ('Vehiculos', 'Camion', '')");
    }
    {
      M7Reajuste page(nullptr);
      page.show();
      choose(tab(page, kReajuste), "Periodo Fiscal", "2026-02");
      click(page, kReajuste, "Calcular Reajuste Activos Fijos");
      // Both assets are named in one label, a line for each: the check does not stop at the first
      // one found.
      QLabel* falta = find_label(tab(page, kReajuste),
                                 "Falta INPC de origen para Maquinaria: Troqueladora (2019-03).\n"
                                 "Falta INPC de origen para Vehiculos: Camion (sin fecha de adquisicion).");
      QVERIFY(falta && falta->isVisible() && falta->styleSheet().contains(RED));
      QVERIFY(tab(page, kReajuste)->findChild<ReportLines*>()->entries().isEmpty());
      QCOMPARE(last_message(), QStringList());
    }

    // Without assets the restatement says so in ORANGE.
    {
      Conexion db = get_connection();
      // The February index stays, which leaves the absence of assets as the only reason for the
      // message.
      db.exec("DELETE FROM activos_fijos");
    }
    M7Reajuste page(nullptr);
    page.show();
    choose(tab(page, kReajuste), "Periodo Fiscal", "2026-02");
    click(page, kReajuste, "Calcular Reajuste Activos Fijos");
    QLabel* sin = find_label(tab(page, kReajuste), "Sin activos fijos registrados.");
    QVERIFY(sin && sin->isVisible() && sin->styleSheet().contains(ORANGE));
  }

  // A restatement of more assets than a page lays out whole is drawn as it
  // scrolls: every line is there to read and to reach, the last ones are
  // painted where the scroll puts them, and a short one after it is laid out
  // whole again.
  void long_restatement_scrolls() {
    FreshStore store;
    {
      Conexion db = get_connection();
      db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2025, 3, 100), (2026, 2, 200)");
      // One prepared statement serves all 600 rows; it is reset after each run so that it can be
      // bound and executed again. The origin index is typed as 100, so each asset can be restated.
      Sentencia q(db, "INSERT INTO activos_fijos (rubro, descripcion, costo_historico, depreciacion_acum,"
                              " inpc_origen, fecha_origen) VALUES ('Maquinaria', ?, 100, 40, 100, '2025-03-01')");
      for (int i = 1; i <= 600; ++i) {
        q.bind(1, "Prensa " + std::to_string(i));
        q.exec();
        q.reset();
      }
    }
    M7Reajuste page(nullptr);
    page.resize(1060, 720);
    page.show();
    choose(tab(page, kReajuste), "Periodo Fiscal", "2026-02");
    click(page, kReajuste, "Calcular Reajuste Activos Fijos");
    ReportLines* area = tab(page, kReajuste)->findChild<ReportLines*>();
    // Checked first because the rest means little if the report fits under the limit; the cast
    // avoids comparing signed with unsigned.
    QVERIFY(area->reporte().lineas.size() > static_cast<std::size_t>(ReportLines::kLineasSinScroll));
    // texts() must include lines that are not painted at the moment, here one from the very end.
    QVERIFY(area->texts().contains("Maquinaria: Prensa 600"));
    auto* larga = area->findChild<QAbstractScrollArea*>("report_view_larga");
    // The area has two views, the scrolled one and the one laid out whole, and only one of them
    // may be visible at a time.
    QVERIFY(larga && larga->isVisible() && !area->view->isVisible());
    QVERIFY(larga->height() >= 500);
    // Scrolled to its end, the last rows are painted: the view's picture
    // changes and holds ink.
    QApplication::processEvents();
    // Taken after the pending events are processed, so the first picture shows a view that is
    // already laid out and painted.
    const QImage arriba = larga->viewport()->grab().toImage();
    QScrollBar* barra = larga->verticalScrollBar();
    // 600 assets x 8 lines x 15 = 72,000; a shorter range would mean that part of the report
    // cannot be reached.
    QVERIFY(barra->maximum() > 600 * 8 * 15);  // eight lines an asset
    barra->setValue(barra->maximum());
    const QImage abajo = larga->viewport()->grab().toImage();
    QVERIFY(arriba != abajo);
    int tinta = 0;
    for (int y = 0; y < abajo.height(); y += 2) {
      // Every second pixel in both directions is sampled, a quarter of the picture, and those
      // darker than mid gray are counted as text.
      for (int x = 0; x < abajo.width(); x += 2) tinta += qGray(abajo.pixel(x, y)) < 128;
    }
    // The comparison of pictures alone would also pass if the end of the report were blank; this
    // asks for real content there.
    QVERIFY(tinta > 100);

    {
      Conexion db = get_connection();
      // Three assets remain, about 24 lines, which fits the view laid out whole.
      db.exec("DELETE FROM activos_fijos WHERE id > 3");
    }
    click(page, kReajuste, "Calcular Reajuste Activos Fijos");
    QVERIFY(area->texts().contains("Maquinaria: Prensa 3"));
    // The same area must switch back. The height check rules out a view that is visible but
    // collapsed.
    QVERIFY(!larga->isVisible() && area->view->isVisible() && area->view->height() > 50);
  }

  // A store that refuses the write: every form keeps what was typed (the
  // asset and equity forms were emptied, so the user typed them again), and
  // the asset being edited stays the one edited.
  void store_failure_keeps_the_forms() {
    FreshStore store;
    {
      Conexion db = get_connection();
      // Inserted before the triggers exist, since afterwards no INSERT into this table would
      // succeed.
      db.exec("INSERT INTO activos_fijos (rubro, descripcion, costo_historico) VALUES ('Maquinaria', 'Prensa', 100)");
      for (const char* t : {"inpc_indices", "activos_fijos", "patrimonio_fiscal"}) {
        for (const char* op : {"INSERT", "UPDATE"}) {
          // Six triggers, one per table and operation. RAISE(ABORT) makes the statement fail with
          // 'disco lleno', and that text is what the dialogs below must pass on.
          db.exec(std::string("CREATE TRIGGER falla_") + op + "_" + t + " BEFORE " + op + " ON " + t +
                  " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
        }
      }
    }
    M7Reajuste page(nullptr);
    page.show();
    // The period the equity form is expected to hold at the end, although the test never chooses
    // one.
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
    // All three forms are used on one page, so a refusal on one tab happens with the others still
    // filled.
    for (const auto& c : cases) {
      for (const auto& [label, value] : c.entries) type(page, c.tab, label, value);
      click(page, c.tab, c.button);
      const QStringList dialog = take_dialog();
      QCOMPARE(dialog.value(0), QString("Error"));
      // The store's message may be wrapped in other words, so only its presence is required.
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
      Conexion db = get_connection();
      // Only the update trigger goes; the name follows the pattern built in the loop above.
      // Inserts into activos_fijos are still refused.
      db.exec("DROP TRIGGER falla_UPDATE_activos_fijos");
    }
    // The row is not clicked again. Had the page forgotten which asset was being edited, this save
    // would be an insert and the remaining trigger would refuse it.
    click(page, kActivos, "Guardar");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(text(page, kActivos, "Descripcion"), QString());
    QCOMPARE(count_rows("activos_fijos"), 1LL);
    // Cell 2 is the description, after the first cell and the category.
    QCOMPARE(row_values(table(page, kActivos), 0).at(2), QString("Prensa Offset"));
  }
};

QTEST_MAIN(TestM7Reajuste)
#include "test_m7_reajuste.moc"
