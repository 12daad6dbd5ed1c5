// The production page, used as a user would: typing into its rows, clicking
// its buttons and list rows, and reading its tables and dialogs.
#include <QtTest>

#include <utility>
#include <vector>

#include "costing/inventory.h"
#include "costing/production.h"
#include "modules/m4_produccion.h"
#include "utils/format.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Names the first four tabs by position; the page has six, and the last two are checked by title
// only. The values go straight to the tab widget as indexes, so a tab inserted before these would
// shift them.
enum Tab { kDepartamentos, kProductos, kOrdenes, kHoja };

QWidget* tab(M4Produccion& page, Tab t) { return page.tabs->widget(t); }

void type(M4Produccion& page, Tab t, const QString& label, const QString& text) {
  type_into(tab(page, t), label, text);
}

QString text(M4Produccion& page, Tab t, const QString& label) {
  return entry_row(tab(page, t), label)->entry->text();
}

QString combo(M4Produccion& page, Tab t, const QString& label) {
  return chosen(tab(page, t), label);
}

void choose(M4Produccion& page, Tab t, const QString& label, const QString& value) {
  // Qualified because this function hides the shared one of the same name.
  testing::choose(tab(page, t), label, value);
}

void click(M4Produccion& page, Tab t, const QString& button) {
  // The tab is made current first, since the widgets of other tabs are hidden and a user could not
  // click them.
  page.tabs->setCurrentIndex(t);
  QVERIFY2(click_button(tab(page, t), button), qPrintable(button));
}

// The tab's tables in the order they are built (products, then BOM lines).
ScrollableTable* table(M4Produccion& page, Tab t, int which = 0) {
  // The index must be within the number of tables in the tab; at does no fallback for a missing
  // one. Only the products tab is read with an index of 1.
  return tab(page, t)->findChildren<ScrollableTable*>().at(which);
}

QStringList cells(M4Produccion& page, Tab t, int r, int which = 0) {
  return row_values(table(page, t, which), r);
}

// Works on the first table of the tab only, so in the products tab it picks a product, not a BOM
// line.
void click_row(M4Produccion& page, Tab t, int r) {
  page.tabs->setCurrentIndex(t);
  QTableView* v = table(page, t)->view;
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(r, 1)).center());
}

// Stores a material directly, without the page. The empty optional stands where the id of an
// existing record would go, so this adds a new one; fields not set here keep the defaults of the
// struct.
long long material(const char* codigo, const char* descripcion, double precio) {
  MaterialDatos d;
  d.codigo = codigo;
  d.descripcion = descripcion;
  d.precio_unitario_bs = precio;
  return guardar_material(std::nullopt, d);
}

}  // namespace

// The tests share no state. The first is one long journey in a single store, the second tries many
// bad forms against one store that must not change, and the third builds a new store for each kind
// of record.
class TestM4Produccion : public QObject {
  Q_OBJECT

 private slots:
  // Called by Qt Test after each test function, whether it passed or failed, so that open dialogs
  // do not disturb the following one.
  void cleanup() { close_dialogs(); }

  // A department, a product with two BOM lines, an order; then the order is
  // picked from the list, moved to another period and saved.
  void journey() {
    FreshStore store;
    // The materials are saved before the page is built, so its Material combo can offer them from
    // the start.
    material("MP-001", "Harina", 2.0);
    material("MP-002", "Tinta", 18.5);
    // Declared before the page that receives its address, and so destroyed after it.
    StatusBar status(nullptr);
    M4Produccion page(nullptr, &status);
    page.resize(1100, 760);
    page.show();

    QCOMPARE(page.tabs->count(), 6);
    const QStringList titles = {"Departamentos", "Productos / BOM", "Ordenes Produccion", "Hoja de Costo",
                                "Kardex PT", "Despachos"};
    for (int i = 0; i < 6; ++i) QCOMPARE(page.tabs->tabText(i), titles[i]);
    QVERIFY(find_label(tab(page, kHoja), "Hoja de Costo por Orden"));

    // Department: an empty capacity stores 176; the form returns to its defaults.
    QCOMPARE(text(page, kDepartamentos, "Orden Secuencia"), QString("1"));
    QCOMPARE(text(page, kDepartamentos, "Capacidad Normal (hrs/mes)"), QString("176"));
    type(page, kDepartamentos, "Nombre", "Impresion");
    type(page, kDepartamentos, "Orden Secuencia", "2");
    type(page, kDepartamentos, "Capacidad Normal (hrs/mes)", "");
    choose(page, kDepartamentos, "Recibe Costos Fijos", "SI");
    click(page, kDepartamentos, "Guardar");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(cells(page, kDepartamentos, 0), (QStringList{"1", "Impresion", "2", "176.0", "SI"}));
    QCOMPARE(text(page, kDepartamentos, "Nombre"), QString());
    QCOMPARE(text(page, kDepartamentos, "Orden Secuencia"), QString("1"));
    QCOMPARE(text(page, kDepartamentos, "Capacidad Normal (hrs/mes)"), QString("176"));
    // The text fields went back to their defaults, but the combo keeps the last choice.
    QCOMPARE(combo(page, kDepartamentos, "Recibe Costos Fijos"), QString("SI"));
    // Moves the combo away from the stored value, so that the SI found after the click can only
    // come from the loaded record.
    choose(page, kDepartamentos, "Recibe Costos Fijos", "NO");
    click_row(page, kDepartamentos, 0);
    QCOMPARE(text(page, kDepartamentos, "Nombre"), QString("Impresion"));
    // The stored number loads with a decimal, 176.0, which tells it apart from the default text
    // 176 of an empty form.
    QCOMPARE(text(page, kDepartamentos, "Capacidad Normal (hrs/mes)"), QString("176.0"));
    QCOMPARE(combo(page, kDepartamentos, "Recibe Costos Fijos"), QString("SI"));
    type(page, kDepartamentos, "Nombre", "Impresion offset");
    click(page, kDepartamentos, "Guardar");
    // One row after the second save: the department picked from the list was renamed, not copied.
    QCOMPARE(table(page, kDepartamentos)->row_count(), 1);
    QCOMPARE(cells(page, kDepartamentos, 0).at(1), QString("Impresion offset"));

    // Product: offered at once by the BOM and order combos.
    QCOMPARE(combo(page, kProductos, "Producto"), QString(SIN_PRODUCTOS));
    QCOMPARE(combo(page, kOrdenes, "Producto"), QString(SIN_PRODUCTOS));
    type(page, kProductos, "Codigo", "PROD-001");
    type(page, kProductos, "Descripcion", "Etiqueta autoadhesiva de 500ml");
    choose(page, kProductos, "Unidad", "Millar");
    click(page, kProductos, "Guardar Producto");
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(cells(page, kProductos, 0),
             (QStringList{"1", "PROD-001", "Etiqueta autoadhesiva de 500ml", "Millar"}));
    QCOMPARE(text(page, kProductos, "Codigo"), QString());
    // The combos show code and description joined by ' - ', the same separator that a product code
    // is refused for containing in the bad input test.
    const QString label = "PROD-001 - Etiqueta autoadhesiva de 500ml";
    QCOMPARE(combo(page, kProductos, "Producto"), label);
    QCOMPARE(combo(page, kOrdenes, "Producto"), label);

    // Two lines, listed by material description; an empty quantity stores 1,
    // and Enter in the quantity adds the line rather than saving a product.
    choose(page, kProductos, "Material", "MP-002 - Tinta");
    // The quantity is left empty on purpose; the line is listed below with 1.0000.
    click(page, kProductos, "Agregar a BOM");
    QCOMPARE(last_message(), QStringList());
    choose(page, kProductos, "Material", "MP-001 - Harina");
    type(page, kProductos, "Cantidad/Coeficiente", "0.25");
    // The key goes to the quantity field itself, since what Enter does depends on the field that
    // has it.
    QTest::keyClick(entry_row(tab(page, kProductos), "Cantidad/Coeficiente")->entry, Qt::Key_Return);
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(text(page, kProductos, "Cantidad/Coeficiente"), QString());
    QCOMPARE(table(page, kProductos, 1)->row_count(), 2);
    // Harina comes first although it was added second. The last column is quantity times price:
    // 0.25 x 2.00 = 0.50 for this line and 1 x 18.50 = 18.50 for the next.
    QCOMPARE(cells(page, kProductos, 0, 1), (QStringList{"PROD-001", "Harina", "0.2500", "2.00", "0.50 Bs"}));
    QCOMPARE(cells(page, kProductos, 1, 1), (QStringList{"PROD-001", "Tinta", "1.0000", "18.50", "18.50 Bs"}));
    QCOMPARE(table(page, kProductos)->row_count(), 1);

    // Order: today's date and the newest period at first.
    QCOMPARE(text(page, kOrdenes, "Fecha Inicio"), qs(fecha_hoy()));
    QCOMPARE(combo(page, kOrdenes, "Periodo"), qs(get_periodos().front()));
    QCOMPARE(combo(page, kOrdenes, "Estado"), QString("Abierta"));
    type(page, kOrdenes, "Numero Orden", "ORD-001");
    type(page, kOrdenes, "Cantidad a Producir", "100");
    type(page, kOrdenes, "Fecha Inicio", "2026-02-10");
    // This month is not in the store yet; saving the order registers it.
    choose(page, kOrdenes, "Periodo", "2031-02");
    choose(page, kOrdenes, "Estado", "En proceso");
    // A date outside the period asks first; "No" files it in the period chosen.
    answer_next_confirm(false);
    click(page, kOrdenes, "Guardar Orden");
    QCOMPARE(last_message(), QStringList());
    // The list cuts the product description to its first 25 characters, trailing space included,
    // and shows the date typed as 2026-02-10 in day/month/year order.
    QCOMPARE(cells(page, kOrdenes, 0),
             (QStringList{"1", "ORD-001", "Etiqueta autoadhesiva de ", "100.00", "En proceso", "10/02/2026",
                          "2031-02"}));
    // Number and quantity are emptied for the next order, while the date and the period stay as
    // they were.
    QCOMPARE(text(page, kOrdenes, "Numero Orden"), QString());
    QCOMPARE(text(page, kOrdenes, "Cantidad a Producir"), QString());
    QCOMPARE(text(page, kOrdenes, "Fecha Inicio"), QString("2026-02-10"));
    QCOMPARE(combo(page, kOrdenes, "Periodo"), QString("2031-02"));
    // The store was fresh, so the first order has id 1. Reading it back shows that the period
    // chosen was filed, not the month of the date.
    QCOMPARE(get_orden(1)->periodo, std::optional<std::string>("2031-02"));
    // The month the order created is offered at once.
    QVERIFY(combo_row(tab(page, kOrdenes), "Periodo")->combo->findText("2031-02") >= 0);

    // Pick it, move it to another period, save: the same order, now there.
    choose(page, kOrdenes, "Periodo", "2030-01");
    choose(page, kOrdenes, "Estado", "cerrada");
    click_row(page, kOrdenes, 0);
    QCOMPARE(text(page, kOrdenes, "Numero Orden"), QString("ORD-001"));
    QCOMPARE(combo(page, kOrdenes, "Producto"), label);
    QCOMPARE(text(page, kOrdenes, "Cantidad a Producir"), QString("100.0"));
    QCOMPARE(text(page, kOrdenes, "Fecha Inicio"), QString("2026-02-10"));
    QCOMPARE(combo(page, kOrdenes, "Estado"), QString("En proceso"));
    QCOMPARE(combo(page, kOrdenes, "Periodo"), QString("2031-02"));
    choose(page, kOrdenes, "Periodo", "2031-03");
    // The date still lies outside the new period, so the question comes up again and needs its own
    // answer.
    answer_next_confirm(false);
    click(page, kOrdenes, "Guardar Orden");
    QCOMPARE(last_message(), QStringList());
    // The count stays at one and the id is the same, so the save moved the existing order and did
    // not add a second.
    QCOMPARE(count_rows("ordenes_produccion"), 1LL);
    QCOMPARE(get_orden(1)->periodo, std::optional<std::string>("2031-03"));
    QCOMPARE(get_orden(1)->numero, std::string("ORD-001"));
    QCOMPARE(table(page, kOrdenes)->row_count(), 1);
    QCOMPARE(text(page, kOrdenes, "Numero Orden"), QString());
    // Only the start and the end of the text are compared; what the page writes between them is
    // left open.
    QVERIFY(status.status_text().startsWith("Orden actualizada: ORD-001, "));
    QVERIFY(status.status_text().endsWith(", periodo 2031-03"));
  }

  // Every refusal shows "Error" with its message, writes nothing and keeps the form.
  void bad_input() {
    // One valid record of each kind is saved first, so that the duplicate cases have something to
    // collide with and the rest of each form can be filled from existing data.
    FreshStore store;
    material("MP-001", "Harina", 2.0);
    // The values are passed as text, in the form a user would type them, numbers included.
    guardar_departamento(std::nullopt, {"Impresion", "1", "176", "NO"});
    guardar_producto(std::nullopt, {"PROD-001", "Etiqueta", "Und"});
    // The product is given by its combo label, so it must match the code and description saved on
    // the line above. This save also registers the period 2026-02.
    guardar_orden(std::nullopt, {"ORD-001", "PROD-001 - Etiqueta", "1", "2026-02-10", "2026-02", "abierta"});

    using Campos = std::vector<std::pair<const char*, const char*>>;
    // One row per refusal. A field not listed keeps what the new page shows by default, so a row
    // names only what matters to its error.
    const struct {
      Tab tab;
      Campos combos;   // chosen or typed before the entries
      Campos entries;  // typed, and still there after the refusal
      const char* button;
      const char* message;  // a prefix of the message shown
    } cases[] = {
        {kDepartamentos, {}, {{"Nombre", "  "}}, "Guardar", "Nombre obligatorio."},
        {kDepartamentos, {}, {{"Nombre", "Impresion"}, {"Orden Secuencia", "4"}}, "Guardar",
         "Ya existe un departamento con ese nombre."},
        {kDepartamentos, {}, {{"Nombre", "(Taller)"}}, "Guardar", "El nombre no puede empezar con '('."},
        {kDepartamentos, {}, {{"Nombre", "Corte"}, {"Capacidad Normal (hrs/mes)", "abc"}}, "Guardar",
         "Capacidad Normal (hrs/mes) invalida: use numeros con punto decimal."},
        {kDepartamentos, {}, {{"Nombre", "Corte"}, {"Orden Secuencia", "-1"}}, "Guardar",
         "Orden Secuencia no puede ser negativo."},
        {kProductos, {}, {{"Codigo", " "}, {"Descripcion", "Caja"}}, "Guardar Producto",
         "Codigo y Descripcion requeridos."},
        {kProductos, {}, {{"Codigo", "P-2"}, {"Descripcion", ""}}, "Guardar Producto",
         "Codigo y Descripcion requeridos."},
        {kProductos, {}, {{"Codigo", "P - 2"}, {"Descripcion", "Caja"}}, "Guardar Producto",
         "El codigo no puede contener ' - ' ni empezar con '('."},
        {kProductos, {}, {{"Codigo", "(P9)"}, {"Descripcion", "Caja"}}, "Guardar Producto",
         "El codigo no puede contener ' - ' ni empezar con '('."},
        {kProductos, {}, {{"Codigo", "PROD-001"}, {"Descripcion", "Otra"}}, "Guardar Producto",
         "Ya existe un producto con ese codigo."},
        {kProductos, {{"Producto", SIN_PRODUCTOS}}, {{"Cantidad/Coeficiente", "2"}}, "Agregar a BOM",
         "Seleccione producto y material."},
        {kProductos, {{"Material", SIN_MATERIALES}}, {{"Cantidad/Coeficiente", "2"}}, "Agregar a BOM",
         "Seleccione producto y material."},
        {kProductos, {{"Material", "MP-404"}}, {{"Cantidad/Coeficiente", "2"}}, "Agregar a BOM",
         "Material no encontrado: MP-404."},
        {kProductos, {}, {{"Cantidad/Coeficiente", "abc"}}, "Agregar a BOM",
         "Cantidad/Coeficiente invalida: use numeros con punto decimal."},
        {kOrdenes, {}, {{"Numero Orden", " "}, {"Cantidad a Producir", "5"}}, "Guardar Orden",
         "Numero de orden requerido."},
        {kOrdenes, {}, {{"Numero Orden", "O - 2"}}, "Guardar Orden", "El numero no puede contener ' - ' ni empezar con '('."},
        {kOrdenes, {}, {{"Numero Orden", "(OP)"}}, "Guardar Orden", "El numero no puede contener ' - ' ni empezar con '('."},
        {kOrdenes, {{"Producto", SIN_PRODUCTOS}}, {{"Numero Orden", "ORD-002"}}, "Guardar Orden",
         "Seleccione producto."},
        {kOrdenes, {{"Producto", "PROD-404 - Caja"}}, {{"Numero Orden", "ORD-002"}}, "Guardar Orden",
         "Producto no encontrado: PROD-404 - Caja."},
        {kOrdenes, {}, {{"Numero Orden", "ORD-002"}, {"Cantidad a Producir", "abc"}}, "Guardar Orden",
         "Cantidad a Producir invalida: use numeros con punto decimal."},
        {kOrdenes, {{"Periodo", "2026-13"}}, {{"Numero Orden", "ORD-002"}}, "Guardar Orden", "Periodo invalido."},
        {kOrdenes, {{"Periodo", "abc"}}, {{"Numero Orden", "ORD-002"}}, "Guardar Orden", "Periodo invalido."},
        {kOrdenes, {{"Periodo", "2026-02"}},
         {{"Numero Orden", "ORD-001"}, {"Cantidad a Producir", "7"}, {"Fecha Inicio", "2026-02-10"}},
         "Guardar Orden", "Ya existe una orden con ese numero."},
    };
    // Taken after the setup, because saving the order has already added its period.
    const long long periodos = count_rows("periodos");
    for (const auto& c : cases) {
      // Page and status bar are new for each case, so neither typed values nor status text carry
      // over.
      StatusBar status(nullptr);
      M4Produccion page(nullptr, &status);
      page.show();
      // Combos are set before the entries, as they would come from a user choosing first and
      // typing after.
      for (const auto& [label, value] : c.combos) choose(page, c.tab, label, value);
      for (const auto& [label, value] : c.entries) type(page, c.tab, label, value);
      click(page, c.tab, c.button);

      const QStringList msg = take_dialog();
      // The size is tested first so that the two indexes are only read when a title and a message
      // exist. On failure, the expected and the shown text are printed together.
      QVERIFY2(msg.size() == 2 && msg[0] == "Error" && msg[1].startsWith(c.message),
               qPrintable(QString(c.message) + " / " + msg.join(" | ")));
      for (const auto& [label, value] : c.entries) QCOMPARE(text(page, c.tab, label), QString(value));
      for (const auto& [label, value] : c.combos) QCOMPARE(combo(page, c.tab, label), QString(value));
      QCOMPARE(count_rows("departamentos"), 1LL);
      QCOMPARE(count_rows("productos_terminados"), 1LL);
      // The BOM count is zero because the setup adds no line, so a single accepted line among the
      // cases would show here.
      QCOMPARE(count_rows("bom"), 0LL);
      QCOMPARE(count_rows("ordenes_produccion"), 1LL);
      QCOMPARE(count_rows("periodos"), periodos);
      // A refusal leaves the status bar at its initial text, so nothing there suggests that a
      // record was saved.
      QCOMPARE(status.status_text(), QString("Listo"));
    }
    // Row counts cannot reveal an overwritten record. The duplicate department was tried with
    // sequence 4 and the duplicate order with quantity 7; both records must still hold the 1 they
    // were saved with.
    QCOMPARE(get_departamento(1)->orden_secuencia, 1LL);
    QCOMPARE(get_orden(1)->cantidad, 1.0);
  }

  // A record removed after it was picked from its list: the save is refused
  // in words, nothing is written, and the form keeps what the user typed.
  void edit_of_a_removed_record_keeps_the_form() {
    const struct {
      Tab tab;
      const char* tabla;
      const char* entry;  // typed after the pick
      const char* button;
    } cases[] = {
        {kDepartamentos, "departamentos", "Nombre", "Guardar"},
        {kProductos, "productos_terminados", "Descripcion", "Guardar Producto"},
        {kOrdenes, "ordenes_produccion", "Numero Orden", "Guardar Orden"},
    };
    for (const auto& c : cases) {
      // Each case deletes the contents of a table, so the next one needs its own store with all
      // three records in place.
      FreshStore store;
      guardar_departamento(std::nullopt, {"Impresion", "1", "176", "NO"});
      guardar_producto(std::nullopt, {"PROD-001", "Etiqueta", "Und"});
      guardar_orden(std::nullopt,
                    {"ORD-001", "PROD-001 - Etiqueta", "1", "2026-02-10", "2026-02", "abierta"});
      M4Produccion page(nullptr);
      page.show();
      // Ties the form to the stored record; without this click the save below would be that of a
      // new record.
      click_row(page, c.tab, 0);
      {
        Conexion db = get_connection();
        // The order refers to the product, so deleting the product could be blocked while foreign
        // keys are enforced. In SQLite this setting belongs to the connection, not to the database
        // file.
        db.exec("PRAGMA foreign_keys = OFF");
        db.exec(std::string("DELETE FROM ") + c.tabla);
      }
      // Counted after the deletion, so an equal number later means that the refused save did not
      // bring the record back as a new one.
      const long long filas = count_rows(c.tabla);
      // Typing something the record never held lets the last check tell kept input from a reloaded
      // or cleared form.
      type(page, c.tab, c.entry, "Cambiado");
      click(page, c.tab, c.button);
      QCOMPARE(take_dialog(), (QStringList{"Error", kMsgRegistroNoExiste}));
      QCOMPARE(text(page, c.tab, c.entry), QString("Cambiado"));
      QCOMPARE(count_rows(c.tabla), filas);
    }
  }
};

// Generates the main function for this test program, with the application object that widgets
// require.
QTEST_MAIN(TestM4Produccion)
#include "test_m4_produccion.moc"
