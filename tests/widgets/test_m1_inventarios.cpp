// The materials and inventory page, used as a user would: typing into its
// rows, clicking its buttons and reading its tables, labels, status bar and dialogs.
#include <QtTest>

#include <fstream>
#include <memory>

#include "costing/inventory.h"
#include "costing/reports.h"
#include "utils/format.h"
#include "modules/m1_inventarios.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// The values are tab positions in the page, so their order must follow the page's. It has six
// tabs; these tests use only the first four.
enum Tab { kCatalogo, kEntradas, kSalidas, kKardex };

QWidget* tab(M1Inventarios& page, Tab t) { return page.tabs->widget(t); }

// Finds a labelled row on one tab. if constexpr drops the branch not taken, so the two lookups may
// return different pointer types. Any Row other than LabelEntry is looked up as a combo.
template <class Row>
Row* row(M1Inventarios& page, Tab t, const QString& label) {
  if constexpr (std::is_same_v<Row, LabelEntry>) return entry_row(tab(page, t), label);
  else return combo_row(tab(page, t), label);
}

// The search is limited to one tab because labels such as "Cantidad" and "Fecha" occur on more
// than one.
void type(M1Inventarios& page, Tab t, const QString& label, const QString& text) {
  type_into(tab(page, t), label, text);
}

// The row is used unchecked, so the label must exist on that tab.
QString text(M1Inventarios& page, Tab t, const QString& label) {
  return entry_row(tab(page, t), label)->entry->text();
}

// The qualified name is needed: this function hides the support library's choose within this
// namespace.
void choose(M1Inventarios& page, Tab t, const QString& label, const QString& value) {
  testing::choose(tab(page, t), label, value);
}

// Brings the tab to the front before pressing. QVERIFY2 returns only from this helper, so when the
// button is not found the test is marked failed but the caller's next lines still run.
void click(M1Inventarios& page, Tab tab, const QString& button) {
  page.tabs->setCurrentIndex(tab);
  QVERIFY2(click_button(page.tabs->widget(tab), button), qPrintable(button));
}

// Takes the first table found on the tab and stays owned by the page.
ScrollableTable* table(M1Inventarios& page, Tab tab) {
  return page.tabs->widget(tab)->findChild<ScrollableTable*>();
}

QStringList cells(M1Inventarios& page, Tab tab, int r) { return row_values(table(page, tab), r); }

// Sends a real mouse press to the middle of the row's second cell, so the page reacts as to a
// user. The row must be in view, since its position on screen decides where the click lands.
void click_row(M1Inventarios& page, Tab tab, int r) {
  page.tabs->setCurrentIndex(tab);
  QTableView* v = table(page, tab)->view;
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(r, 1)).center());
}

long long count(const char* table) { return count_rows(table); }

// MP-001 with one receipt of 100 at 2.00: one material, movement and kardex line.
long long harina_con_stock_100() {
  MaterialDatos d;
  d.codigo = "MP-001";
  d.descripcion = "Harina";
  // std::nullopt stands where an existing material's id would go, so a new one is created and its
  // id returned.
  const long long mat = guardar_material(std::nullopt, d);
  // The fields go by position: material, quantity, unit cost, and the date in sixth place. The
  // tests that use this count exactly one movement and one kardex line afterwards.
  registrar_entrada({mat, 100, 2.0, "", "", "2026-02-01", ""});
  return mat;
}

// MP-001 with `n` kardex lines written in one transaction: receipts at a few
// quantities and costs, issues, and returns both ways, so that each column
// holds empty cells, equal figures and negatives.
long long harina_con_kardex(int n) {
  MaterialDatos d;
  d.codigo = "MP-001";
  d.descripcion = "Harina";
  const long long mat = guardar_material(std::nullopt, d);
  Conexion db = get_connection();
  db.exec("BEGIN");
  // Ids of the latest receipt and issue, which the returns refer to. The cycle below sets both
  // before a return first needs them.
  long long entrada = 0, salida = 0;
  for (int i = 0; i < n; ++i) {
    const std::string fecha = QString("2026-01-%1").arg(1 + i / 40, 2, 10, QChar('0')).toStdString();
    // Each five lines are two receipts, an issue, a return to the supplier and one to the
    // storeroom. The first five give +10 at 2.00, +11 at 2.25, -5, -1 and +1, a stock of 16. Two
    // receipts bring at least 20 and an issue takes at most 6, so stock never runs short.
    switch (i % 5) {
      case 0:
      case 1:
        // The calls that take db work inside the transaction begun above; the ones without it
        // would not share this connection.
        entrada = registrar_entrada(db, {mat, 10.0 + i % 7, 2.0 + i % 3 * 0.25, "", "", fecha, ""});
        break;
      case 2:
        salida = registrar_salida(db, {mat, 3.0 + i % 4, fecha, ""}).movimiento_id;
        break;
      case 3:
        registrar_devolucion_proveedor(db, {entrada, 1, fecha});
        break;
      default:
        registrar_devolucion_almacen(db, {salida, 1, fecha});
    }
  }
  db.exec("COMMIT");
  return mat;
}

// The kardex rows as its report writes them.
std::vector<QStringList> filas_del_reporte(long long mat) {
  std::vector<QStringList> out;
  // Keeps only the report's lines of type fila, so that position i here is kardex line i and can
  // be compared with row i of the table.
  for (const LineaReporte& l : reporte_kardex("", "", get_kardex(mat)).lineas) {
    if (l.tipo != TipoLinea::fila) continue;
    QStringList celdas;
    for (const CeldaReporte& c : l.celdas) celdas << qs(c.texto);
    out.push_back(celdas);
  }
  return out;
}

}  // namespace

class TestM1Inventarios : public QObject {
  Q_OBJECT

 private slots:
  // A dialog left by one slot would otherwise be counted or read by the next.
  void cleanup() { close_dialogs(); }

  // Create a material, receive twice, issue twice, view the kardex, edit and deactivate.
  void journey() {
    // Declared first so that it is destroyed last, after the page and the status bar.
    FreshStore store;
    StatusBar status(nullptr);
    M1Inventarios page(nullptr, &status);
    page.resize(1100, 700);
    page.show();

    QCOMPARE(page.tabs->count(), 6);
    QCOMPARE(page.tabs->tabText(kSalidas), QString("Salidas (Requisiciones)"));
    QCOMPARE(chosen(tab(page, kEntradas), "Material"), QString(SIN_MATERIALES));

    type(page, kCatalogo, "Codigo", "MP-001");
    type(page, kCatalogo, "Descripcion", "Harina de trigo");
    choose(page, kCatalogo, "Unidad Medida", "Kg");
    type(page, kCatalogo, "Cant/Pres.", "500");
    type(page, kCatalogo, "Precio Pres.", "58.00");
    click(page, kCatalogo, "Calc. P.Unit.");
    // 58.00 for a package of 500 gives 0.1160 per unit.
    QCOMPARE(text(page, kCatalogo, "Precio Unit. Bs"), QString("0.1160"));
    click(page, kCatalogo, "Guardar Material");
    // An empty list means that no message was shown. A successful save speaks only through the
    // status bar.
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(status.status_text(), QString("Material registrado: MP-001 - Harina de trigo"));
    QCOMPARE(text(page, kCatalogo, "Codigo"), QString());
    QCOMPARE(cells(page, kCatalogo, 0),
             (QStringList{"1", "MP-001", "Harina de trigo", "Kg", "Directo", "0.1160", "0.00"}));

    // The new material is offered at once on the other tabs.
    for (Tab t : {kEntradas, kSalidas, kKardex})
      QCOMPARE(chosen(tab(page, t), "Material"), QString("MP-001 - Harina de trigo"));

    // Two receipts at different costs, so that the valuation of the issues below can be told from
    // an average.
    const struct {
      const char *cantidad, *costo, *fecha, *factura;
    } entradas[] = {{"100", "2.00", "2026-02-01", "F-0001"}, {"50", "2.60", "2026-02-05", "F-0002"}};
    for (const auto& e : entradas) {
      type(page, kEntradas, "Cantidad", e.cantidad);
      type(page, kEntradas, "Costo Unitario Bs", e.costo);
      type(page, kEntradas, "Fecha", e.fecha);
      type(page, kEntradas, "No. Factura", e.factura);
      type(page, kEntradas, "Proveedor", "Molinos");
      click(page, kEntradas, "Registrar Entrada");
      QCOMPARE(last_message(), QStringList());
    }
    QCOMPARE(status.status_text(), QString("Entrada registrada: 50.00 Kg de Harina de trigo (MP-001)"));
    QCOMPARE(text(page, kEntradas, "Cantidad"), QString());
    QCOMPARE(text(page, kEntradas, "No. Factura"), QString());
    // Supplier and date stay for the next receipt, while quantity and invoice number are cleared.
    QCOMPARE(text(page, kEntradas, "Proveedor"), QString("Molinos"));
    QCOMPARE(text(page, kEntradas, "Fecha"), QString("2026-02-05"));
    QCOMPARE(table(page, kEntradas)->row_count(), 2);
    // The newest receipt comes first: 50 at 2.60 makes 130.00.
    QCOMPARE(cells(page, kEntradas, 0),
             (QStringList{"05/02/2026", "Harina de trigo", "50.00", "2.6000", "130.00 Bs", "F-0002"}));

    QVERIFY(find_label(page.tabs->widget(kSalidas), "Metodo de valuacion activo: PEPS"));
    // Under PEPS the oldest receipt goes out first. The issue of 120 takes 100 at 2.00 and 20 at
    // 2.60, which is 252.00; the issue of 20 then takes from the 30 left at 2.60, which is 52.00.
    // An average cost of 2.20 would have given 264.00 for the first.
    const struct {
      const char *cantidad, *fecha, *estado;
    } salidas[] = {{"120", "2026-02-10", "Salida registrada: 120.00 Kg de Harina de trigo (MP-001) a 252.00 Bs"},
                   {"20", "2026-02-12", "Salida registrada: 20.00 Kg de Harina de trigo (MP-001) a 52.00 Bs"}};
    for (const auto& s : salidas) {
      type(page, kSalidas, "Cantidad", s.cantidad);
      type(page, kSalidas, "Fecha", s.fecha);
      type(page, kSalidas, "Nota/Orden", "ORD-001");
      click(page, kSalidas, "Registrar Salida");
      QCOMPARE(last_message(), QStringList());
      QCOMPARE(status.status_text(), QString(s.estado));
    }
    QCOMPARE(text(page, kSalidas, "Nota/Orden"), QString());
    // Row 1 is the older of the two issues. Its unit cost is 252.00 / 120 = 2.1000, a blend of
    // both receipts.
    QCOMPARE(cells(page, kSalidas, 1),
             (QStringList{"10/02/2026", "Harina de trigo", "120.00", "2.1000", "252.00 Bs", "ORD-001"}));
    // An issue reloads the catalog: the receipts' stock and price show.
    QCOMPARE(cells(page, kCatalogo, 0).mid(5), (QStringList{"2.6000", "10.00"}));

    click(page, kKardex, "Ver Kardex");
    QVERIFY(find_label(page.tabs->widget(kKardex),
                       "Harina de trigo | Stock: 10.00 Kg | Precio actual: 2.60 Bs"));
    QCOMPARE(table(page, kKardex)->row_count(), 4);
    // The kardex runs from oldest to newest, unlike the lists of receipts and issues. After the
    // second receipt the balance is 200 + 130 = 330.00 for 150 units, or 2.2000 each.
    QCOMPARE(cells(page, kKardex, 1),
             (QStringList{"05/02/2026", "ENT", "50.00", "2.6000", "130.00", "", "", "", "150.00",
                          "2.2000", "330.00"}));
    // Quantities and costs of an issue stand in their own columns and leave those of the receipt
    // empty. The balance is 330 - 252 = 78.00 for the 30 units left, all at 2.60.
    QCOMPARE(cells(page, kKardex, 2),
             (QStringList{"10/02/2026", "SAL", "", "", "", "120.00", "2.1000", "252.00", "30.00",
                          "2.6000", "78.00"}));
    QCOMPARE(cells(page, kKardex, 3).mid(8), (QStringList{"10.00", "2.6000", "26.00"}));

    // Edit: a click on the row loads it; saving updates it.
    click_row(page, kCatalogo, 0);
    QCOMPARE(text(page, kCatalogo, "Codigo"), QString("MP-001"));
    // The form shows the number in short form, 2.6, where the table pads it to 2.6000.
    QCOMPARE(text(page, kCatalogo, "Precio Unit. Bs"), QString("2.6"));
    QCOMPARE(text(page, kCatalogo, "Cant/Pres."), QString("500.0"));
    type(page, kCatalogo, "Descripcion", "Harina panadera");
    click(page, kCatalogo, "Guardar Material");
    QCOMPARE(status.status_text(), QString("Material actualizado: MP-001 - Harina panadera"));
    // Still one row: saving a loaded material changes it and does not add a second.
    QCOMPARE(table(page, kCatalogo)->row_count(), 1);
    QCOMPARE(cells(page, kCatalogo, 0).at(2), QString("Harina panadera"));

    // Deleting is refused while it has movements, saying what to do; the
    // material stays chosen.
    click_row(page, kCatalogo, 0);
    // The answer has to be set before the click, because the question comes up while the click is
    // being handled.
    answer_next_confirm(true);
    click(page, kCatalogo, "Eliminar");
    QCOMPARE(take_dialog(), QStringList({"Error", kMsgMaterialConMovimientos}));
    QCOMPARE(text(page, kCatalogo, "Codigo"), QString("MP-001"));
    QCOMPARE(table(page, kCatalogo)->row_count(), 1);

    // Deactivate: "No" keeps it, "Si" takes it out of the list and the combos.
    click(page, kCatalogo, "Limpiar");
    click(page, kCatalogo, "Desactivar");  // nothing loaded: nothing happens
    QCOMPARE(open_dialogs().size(), 0);
    click_row(page, kCatalogo, 0);
    answer_next_confirm(false);
    click(page, kCatalogo, "Desactivar");
    QCOMPARE(table(page, kCatalogo)->row_count(), 1);
    answer_next_confirm(true);
    click(page, kCatalogo, "Desactivar");
    QCOMPARE(table(page, kCatalogo)->row_count(), 0);
    QCOMPARE(text(page, kCatalogo, "Codigo"), QString());
    QCOMPARE(chosen(tab(page, kSalidas), "Material"), QString(SIN_MATERIALES));
    // Deactivating only hides the material. Its record stays in the store, and with it the kardex
    // read below.
    QCOMPARE(count("materiales"), 1LL);

    // Its code typed into the kardex combo still shows it.
    choose(page, kKardex, "Material", "MP-001");
    click(page, kKardex, "Ver Kardex");
    QCOMPARE(table(page, kKardex)->row_count(), 4);
  }

  // A kardex of a thousand lines shows each line as its report writes it:
  // the first, the last once scrolled to, one in the middle; ordered by any
  // column exactly as a table holding every row orders it; and after a new
  // issue "Ver Kardex" shows it last, in the order of entry again.
  void a_long_kardex_shows_every_line() {
    FreshStore store;
    const long long mat = harina_con_kardex(1000);
    M1Inventarios page(nullptr, nullptr);
    page.resize(1100, 700);
    page.show();
    page.tabs->setCurrentIndex(kKardex);
    choose(page, kKardex, "Material", "MP-001");
    click(page, kKardex, "Ver Kardex");
    QCOMPARE(last_message(), QStringList());
    // The same pointer is used again after the second "Ver Kardex", so the page must refill this
    // table and not replace it.
    ScrollableTable* t = table(page, kKardex);
    const std::vector<QStringList> filas = filas_del_reporte(mat);
    QCOMPARE(filas.size(), std::size_t{1000});
    QCOMPARE(t->row_count(), 1000);
    QCOMPARE(cells(page, kKardex, 0), filas[0]);
    QCOMPARE(cells(page, kKardex, 500), filas[500]);
    // The last column is also checked against the kardex itself, since the report and the table
    // could otherwise share the same wrong figure.
    QCOMPARE(cells(page, kKardex, 500)[10], qs(fmt_num(get_kardex(mat)[500].total_saldo, 2)));

    // What the view paints at its bottom once scrolled there.
    QApplication::processEvents();
    // Events are processed before and after, so that the layout is settled when the view scrolls
    // and the scrolling is done when it is read.
    t->view->scrollToBottom();
    QApplication::processEvents();
    QAbstractItemModel* m = t->view->model();
    // A point just inside the bottom edge must belong to the last line, which shows that the view
    // really reached row 999.
    QCOMPARE(t->view->rowAt(t->view->viewport()->height() - 2), 999);
    for (int c = 0; c < 11; ++c) QCOMPARE(m->index(999, c).data().toString(), filas[999][c]);

    // The reference: a table given every row up front, with the same columns, sorted by the same
    // calls as the page's table.
    ScrollableTable entera(nullptr, t->columns);
    std::vector<TableRow> todas;
    for (const QStringList& f : filas) todas.push_back({f, QVariant(), nullptr});
    entera.add_rows(std::move(todas));
    // Eleven columns in both directions. The many equal figures also make ties count: equal cells
    // must come out in the same sequence in both tables.
    for (int c = 0; c < 11; ++c) {
      for (Qt::SortOrder orden : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        entera.view->sortByColumn(c, orden);
        t->view->sortByColumn(c, orden);
        for (int r = 0; r < 1000; ++r) {
          // Rows are compared by hand so that a difference can be reported with its column,
          // direction and row; the first one ends the slot.
          if (t->row_values(r) == entera.row_values(r)) continue;
          QFAIL(qPrintable(QString("column %1 %2, row %3: %4 instead of %5")
                               .arg(t->columns[c], orden == Qt::AscendingOrder ? "up" : "down")
                               .arg(r)
                               .arg(t->row_values(r).join('|'), entera.row_values(r).join('|'))));
        }
      }
    }

    // Dated after the last generated line, 2026-01-25, so it belongs at the end.
    registrar_salida({mat, 2, "2026-02-10", ""});
    click(page, kKardex, "Ver Kardex");
    QCOMPARE(t->row_count(), 1001);
    // The loop above left the table sorted by its last column, descending. Finding the first line
    // on top again shows that the refill dropped that sorting.
    QCOMPARE(cells(page, kKardex, 0), filas[0]);
    QCOMPARE(cells(page, kKardex, 1000), filas_del_reporte(mat).back());
    QCOMPARE(cells(page, kKardex, 1000).mid(0, 2), (QStringList{"10/02/2026", "SAL"}));
  }

  // Every refusal shows its message, writes nothing and keeps the form.
  void bad_input() {
    FreshStore store;
    // Gives the cases something to run into: the code MP-001 is taken, and only 100 units are in
    // stock.
    harina_con_stock_100();

    // Combos show a material as code, " - " and description, which is why codes may not contain
    // that separator. "MP -" is refused too: joined to "Sal" it would read "MP - - Sal", with the
    // separator falling inside the code. The stock case asks for 100.01 of 100, just over the
    // limit.
    const struct {
      Tab tab;
      const char* material;  // nullptr: leave the combo as it is
      std::vector<std::pair<const char*, const char*>> entries;
      const char* button;
      const char* message;  // a prefix of the message shown
    } cases[] = {
        {kCatalogo, nullptr, {{"Codigo", " "}, {"Descripcion", "Sal"}}, "Guardar Material",
         "Codigo y Descripcion son obligatorios."},
        {kCatalogo, nullptr, {{"Codigo", "MP - 2"}, {"Descripcion", "Sal"}}, "Guardar Material",
         "El codigo no puede contener ' - ' ni empezar con '('."},
        {kCatalogo, nullptr, {{"Codigo", "MP-001"}, {"Descripcion", "Otra"}}, "Guardar Material",
         "Ya existe un material con ese codigo.\n(UNIQUE constraint failed: materiales.codigo)"},
        {kCatalogo, nullptr, {{"Codigo", "(A1)"}, {"Descripcion", "Sal"}}, "Guardar Material",
         "El codigo no puede contener ' - ' ni empezar con '('."},
        {kCatalogo, nullptr, {{"Codigo", "MP-2"}, {"Descripcion", "Sal"}, {"Precio Unit. Bs", "3,5"}},
         "Guardar Material", "Precio Unit. Bs invalido: use numeros con punto decimal."},
        {kCatalogo, nullptr, {{"Codigo", "MP-2"}, {"Descripcion", "Sal"}, {"Stock Minimo", "-1"}},
         "Guardar Material", "Stock Minimo no puede ser negativo."},
        {kCatalogo, nullptr, {{"Codigo", "MP-2"}, {"Descripcion", "Sal"}, {"Cant/Pres.", "0"}},
         "Guardar Material", "Cant/Pres. debe ser mayor a 0."},
        {kEntradas, SIN_MATERIALES, {{"Cantidad", "5"}}, "Registrar Entrada", "Seleccione un material valido."},
        {kEntradas, "ZZ-9 - Nada", {{"Cantidad", "5"}}, "Registrar Entrada", "Material no encontrado: ZZ-9 - Nada."},
        {kEntradas, "", {{"Cantidad", "5"}}, "Registrar Entrada", "Seleccione un material valido."},
        {kEntradas, nullptr, {{"Cantidad", "12,5"}, {"Costo Unitario Bs", "2"}}, "Registrar Entrada",
         "Cantidad invalida: use numeros con punto decimal."},
        {kEntradas, nullptr, {{"Cantidad", "5"}, {"Costo Unitario Bs", "nan"}}, "Registrar Entrada",
         "Costo Unitario Bs invalido: use numeros con punto decimal."},
        {kEntradas, nullptr, {{"Cantidad", "0"}, {"Costo Unitario Bs", "2"}}, "Registrar Entrada",
         "La cantidad debe ser mayor a 0."},
        {kEntradas, nullptr, {{"Cantidad", ""}, {"Costo Unitario Bs", "2"}}, "Registrar Entrada",
         "La cantidad debe ser mayor a 0."},
        {kSalidas, "MP-404", {{"Cantidad", "5"}}, "Registrar Salida", "Material no encontrado: MP-404."},
        {kSalidas, nullptr, {{"Cantidad", "inf"}}, "Registrar Salida",
         "Cantidad invalida: use numeros con punto decimal."},
        {kSalidas, nullptr, {{"Cantidad", "-1"}}, "Registrar Salida", "La cantidad debe ser mayor a 0."},
        {kSalidas, nullptr, {{"Cantidad", "100.01"}, {"Nota/Orden", "ORD-1"}}, "Registrar Salida",
         "Stock insuficiente. Disponible: 100.00"},
        {kCatalogo, nullptr, {{"Codigo", "MP -"}, {"Descripcion", "Sal"}}, "Guardar Material",
         "El codigo no puede contener ' - ' ni empezar con '('."},
        {kEntradas, nullptr, {{"Cantidad", "5"}, {"Costo Unitario Bs", "2"}, {"Fecha", "31/02/2026"}},
         "Registrar Entrada", "Fecha invalida. Use AAAA-MM-DD o DD/MM/AAAA."},
        {kSalidas, nullptr, {{"Cantidad", "5"}, {"Fecha", "2026-2-31"}}, "Registrar Salida",
         "Fecha invalida. Use AAAA-MM-DD o DD/MM/AAAA."},
    };
    StatusBar status(nullptr);
    for (const auto& c : cases) {
      // Each case gets a new page, so the form holds only that case's text. The status bar is
      // shared and must still say "Listo" after every refusal.
      M1Inventarios page(nullptr, &status);
      page.show();
      // Without a material of its own, a case uses the combo's initial choice, MP-001, the only
      // one in the store.
      if (c.material) choose(page, c.tab, "Material", c.material);
      for (const auto& [label, value] : c.entries) type(page, c.tab, label, value);
      click(page, c.tab, c.button);

      const QStringList msg = last_message();
      // Only the start of the message has to match, but the title must be exactly "Error".
      QVERIFY2(msg.size() == 2 && msg[0] == "Error" && msg[1].startsWith(c.message),
               qPrintable(QString(c.message) + " / " + msg.join(" | ")));
      for (const auto& [label, value] : c.entries) QCOMPARE(text(page, c.tab, label), QString(value));
      // One of each is what harina_con_stock_100 stored. Any other count means that the refused
      // form wrote something.
      QCOMPARE(count("materiales"), 1LL);
      QCOMPARE(count("movimientos_inventario"), 1LL);
      QCOMPARE(count("kardex"), 1LL);
      QCOMPARE(status.status_text(), QString("Listo"));
      // Closed here so that the next case cannot read this message as its own.
      close_dialogs();
    }
  }

  // Enter in an entry presses the form's main button; 0.7 + 0.1 received
  // covers an issue of 0.8, which leaves exactly nothing.
  void enter_and_whole_stock() {
    FreshStore store;
    MaterialDatos d;
    d.codigo = "TI-1";
    d.descripcion = "Tinta";
    const long long mat = guardar_material(std::nullopt, d);
    StatusBar status(nullptr);
    M1Inventarios page(nullptr, &status);
    page.show();
    // In binary floating point 0.7 + 0.1 comes out slightly below 0.8, so a bare comparison of
    // stock and quantity would refuse the issue further down.
    for (const char* cantidad : {"0.7", "0.1"}) {
      type(page, kEntradas, "Cantidad", cantidad);
      type(page, kEntradas, "Costo Unitario Bs", "10");
      type(page, kEntradas, "Fecha", "01/02/2026");
      QTest::keyClick(row<LabelEntry>(page, kEntradas, "Cantidad")->entry, Qt::Key_Return);
      QCOMPARE(last_message(), QStringList());
    }
    QCOMPARE(table(page, kEntradas)->row_count(), 2);
    QCOMPARE(cells(page, kEntradas, 0).at(0), QString("01/02/2026"));
    type(page, kSalidas, "Cantidad", "0.8");
    // Enter is pressed in the last field here and in the quantity above: either one submits its
    // form.
    QTest::keyClick(row<LabelEntry>(page, kSalidas, "Nota/Orden")->entry, Qt::Key_Return);
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(status.status_text(), QString("Salida registrada: 0.80 Und de Tinta (TI-1) a 8.00 Bs"));
    // Comparing doubles with QCOMPARE allows a relative difference, which is none at all against
    // 0.0. A leftover of a tiny fraction would fail here.
    QCOMPARE(get_material(mat)->stock_actual, 0.0);
    QCOMPARE(cells(page, kCatalogo, 0).at(6), QString("0.00"));
  }

  // The catalog shows its first rows by code; the filter narrows them by
  // code or description, literally; "Ver mas" shows the next rows and hides
  // once the list is whole.
  void catalog_filter_and_more() {
    FreshStore store;
    {
      // The rows are inserted directly in one transaction, since only the list is under test and
      // not the saving of materials.
      Conexion db = get_connection();
      db.exec("BEGIN");
      Sentencia q(db, "INSERT INTO materiales (codigo, descripcion) VALUES (?, ?)");
      for (int i = 1; i <= kFilasLista + 5; ++i) {
        char codigo[16];
        // Zero padding makes the order of the codes as text agree with their numbers.
        std::snprintf(codigo, sizeof codigo, "MP-%04d", i);
        // The one prepared statement serves every row, so it is reset before new values are bound
        // and run.
        q.reset();
        q.bind(1, codigo);
        // Only the seventh row differs, which gives the filters one exact match.
        q.bind(2, i == 7 ? "Solvente 50%" : "Harina");
        q.exec();
      }
      db.exec("COMMIT");
    }
    M1Inventarios page(nullptr, nullptr);
    page.show();
    ScrollableTable* t = table(page, kCatalogo);
    auto* filtro = page.tabs->widget(kCatalogo)->findChild<FiltroLista*>();
    QVERIFY(filtro);
    QCOMPARE(t->row_count(), kFilasLista);
    QCOMPARE(cells(page, kCatalogo, 0).at(1), QString("MP-0001"));
    // Asks whether the button would show with the page, so the answer does not depend on the
    // window being on screen.
    QVERIFY(filtro->mas->isVisibleTo(&page));
    filtro->mas->click();
    QCOMPARE(t->row_count(), kFilasLista + 5);
    QVERIFY(!filtro->mas->isVisibleTo(&page));
    struct Caso {
      const char* filtro;
      int filas;
    };
    // "solv" finds "Solvente" despite the capital. "MP-010" matches MP-0100 to MP-0109, ten codes.
    // "_" matches nothing, while as a pattern character it would match every row. The empty text
    // returns to the first kFilasLista rows, not to the longer list that "Ver mas" had opened.
    for (const Caso& c : {Caso{"solv", 1}, Caso{"50%", 1}, Caso{"MP-010", 10}, Caso{"_", 0}, Caso{"", kFilasLista}}) {
      // The old text is selected and deleted, then the new one is typed key by key, so the list
      // must follow the typing without a button.
      QTest::keyClick(filtro->filtro, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(filtro->filtro, Qt::Key_Delete);
      QTest::keyClicks(filtro->filtro, c.filtro);
      QCOMPARE(t->row_count(), c.filas);
    }
  }

  // A store failure during a receipt or an issue shows the engine's text and
  // leaves nothing stored and the form as typed.
  void store_failure() {
    FreshStore store;
    const long long mat = harina_con_stock_100();
    {
      Conexion db = get_connection();
      // The failure comes at the kardex line, one part of what a receipt or an issue writes. The
      // checks at the end prove that the movement and the stock do not stay behind without it.
      db.exec("CREATE TRIGGER falla BEFORE INSERT ON kardex BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    }
    M1Inventarios page(nullptr);
    page.show();
    for (Tab t : {kEntradas, kSalidas}) {
      // Only the quantity is typed. The other fields stay as the page opened them, and the form
      // accepts them, since the message that follows comes from the engine.
      type(page, t, "Cantidad", "5");
      click(page, t, t == kEntradas ? "Registrar Entrada" : "Registrar Salida");
      QCOMPARE(last_message(),
               (QStringList{"Error", "Un dato no cumple las reglas de la base de datos.\n(disco lleno)"}));
      QCOMPARE(text(page, t, "Cantidad"), QString("5"));
      close_dialogs();
    }
    QCOMPARE(count("movimientos_inventario"), 1LL);
    QCOMPARE(get_material(mat)->stock_actual, 100.0);
  }

  // A data folder that went away (here: a file where the folder should be)
  // fails with a file system error, not a store error: still one dialog, and
  // the program goes on.
  void data_folder_gone_while_built() {
    QTemporaryDir dir;
    { std::ofstream(dir.filePath("data").toStdString()) << "not a folder"; }
    // Points the program at a folder where the name "data" is taken by a plain file, so nothing
    // can be opened or created beneath it.
    set_app_root(dir.path().toStdString());
    M1Inventarios page(nullptr);
    page.show();
    QCOMPARE(open_dialogs().size(), 1);
    QCOMPARE(last_message().value(0), QString("Error"));
    // All six tabs are built despite the failure.
    QCOMPARE(page.tabs->count(), 6);
  }

  // Another program holds the write lock past the wait: the user reads why,
  // in words, and nothing is stored.
  void busy_store() {
    FreshStore store;
    harina_con_stock_100();
    M1Inventarios page(nullptr);
    page.show();
    // Shortens the wait for a lock to a tenth of a second, so that the refusal comes quickly.
    set_espera_ocupado_ms(100);
    Conexion other = get_connection();
    // BEGIN IMMEDIATE takes SQLite's write lock at once, before anything is written. The page was
    // built earlier and meets the lock only when it tries to store the issue.
    other.exec("BEGIN IMMEDIATE");
    type(page, kSalidas, "Cantidad", "5");
    click(page, kSalidas, "Registrar Salida");
    QCOMPARE(last_message(), (QStringList{"Error",
                                          "La base de datos esta ocupada por otro proceso. Intente de "
                                          "nuevo.\n(database is locked)"}));
    other.exec("ROLLBACK");
    // The wait applies to the whole program, so the usual one is put back for whatever runs next.
    set_espera_ocupado_ms(kEsperaOcupadoMs);
    // Only the receipt from the setup is there: the issue was not stored late, once the lock was
    // released.
    QCOMPARE(count("movimientos_inventario"), 1LL);
  }
};

QTEST_MAIN(TestM1Inventarios)
#include "test_m1_inventarios.moc"
