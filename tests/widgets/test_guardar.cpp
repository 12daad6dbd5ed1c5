// Every form of every page saves the same way: when the store refuses the
// write, the user reads one "Error" naming the failure and finds the form
// exactly as typed (nothing cleared, nothing to retype), and nothing is stored.
#include <QTest>

#include <functional>
#include <memory>

#include "costing/inventory.h"
#include "costing/labor.h"
#include "modules/m0_config.h"
#include "modules/m1_inventarios.h"
#include "modules/m2_mano_obra.h"
#include "modules/m3_cif.h"
#include "modules/m4_produccion.h"
#include "modules/m7_reajuste.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// One form: the page, the tab, what the user types and chooses, the button,
// and the table the write lands in (a trigger there makes the store refuse).
struct Formulario {
  // Used only in failure messages, to tell which form broke.
  const char* nombre;
  // Builds the page when called, not when the table of forms is made; the caller owns the result.
  std::function<ModulePage*()> abrir;
  int tab;
  std::vector<std::pair<QString, QString>> entradas;  // entry label, text typed
  std::vector<std::pair<QString, QString>> combos;    // combo label, value chosen
  QString boton;
  // Must be a table the button really writes to. With any other, the triggers would not fire, the
  // form would save, and the check for the error dialog would fail.
  const char* tabla;
};

// The books every form can refer to: a material with stock, a worker, an
// order number, the period 2026-02.
void libros_base() {
  Conexion db = get_connection();
  // Inserts the period only if it is absent, so the setup also works on a store that already has
  // 2026-02.
  db.exec("INSERT INTO periodos (anio, mes) SELECT 2026, 2 WHERE NOT EXISTS "
          "(SELECT 1 FROM periodos WHERE anio = 2026 AND mes = 2)");
  MaterialDatos m;
  m.codigo = "MP-1";
  m.descripcion = "Harina";
  const long long mat = guardar_material(std::nullopt, m);
  // The order of these two matters: in a new store the receipt becomes movement 1 and the issue
  // movement 2, the values the two return forms choose. They leave 100 - 10 = 90 in stock, enough
  // for the 3 issued and the 5 returned by the forms.
  registrar_entrada(EntradaDatos{mat, 100, 2, "F-1", "", "2026-02-01", ""});
  registrar_salida(SalidaDatos{mat, 10, "2026-02-02", "OP-1"});
  TrabajadorForm t;
  t.cedula = "V-1";
  t.nombre = "Ana";
  t.salario = "1000";
  // The forms choose this worker as "V-1 - Ana", so the code and the name here must agree with
  // that text.
  save_trab(std::nullopt, t);
  // The first concept of the catalogue, chosen by the forms as "1 - Electricidad"; another one
  // inserted before it would shift the number.
  db.exec("INSERT INTO cif_catalogo (descripcion) VALUES ('Electricidad')");
  db.exec("INSERT INTO departamentos (nombre) VALUES ('Corte')");
  // Has to precede the insert below, which takes the product's id from this table and would add no
  // row if it were empty.
  db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('P-1', 'Pan')");
  // Ten finished units of P-1 on hand, for a dispatch.
  db.exec("INSERT INTO kardex_pt (producto_id, fecha, tipo, cantidad_entrada, costo_unit_entrada,"
          " total_entrada, cantidad_saldo, costo_unit_saldo, total_saldo)"
          " SELECT id, '2026-02-01', 'entrada', 10, 5, 50, 10, 5, 50 FROM productos_terminados");
}

// Makes the store refuse every row inserted, updated or deleted in the table, while reading it
// still works.
void refusar_escrituras(const char* tabla) {
  Conexion db = get_connection();
  // A SQLite trigger covers one kind of event, so three are needed; the event goes into the name
  // because trigger names must be unique.
  for (const char* cuando : {"INSERT", "UPDATE", "DELETE"}) {
    // RAISE(ABORT) undoes the current statement and hands its text to the program as the error
    // message. That text is what the test later looks for at the end of the dialog.
    db.exec(std::string("CREATE TRIGGER falla_") + cuando + " BEFORE " + cuando + " ON " + tabla +
            " BEGIN SELECT RAISE(ABORT, 'fallo de prueba'); END");
  }
}

// Turns the whole table into one string, so that comparing two of them shows whether any row was
// added, removed or changed. Ordering by rowid keeps the rows in the same sequence in both.
std::string volcado(const char* tabla) {
  Conexion db = get_connection();
  Sentencia q(db, std::string("SELECT * FROM ") + tabla + " ORDER BY rowid");
  std::string out;
  while (q.executeStep()) {
    for (int i = 0; i < q.getColumnCount(); ++i) out += q.getColumn(i).getString() + "|";
    out += "\n";
  }
  return out;
}

// Returns a maker rather than a page, because the table of forms is written before any store
// exists. The page is built once per case, after the books are filled, and so finds the materials,
// workers and periods its combos offer.
template <class Page>
std::function<ModulePage*()> pagina() {
  return [] { return new Page(nullptr, nullptr); };
}

}  // namespace

class GuardarTest : public QObject {
  Q_OBJECT

 private slots:
  void a_store_failure_keeps_the_form() {
    // The values are valid on purpose: a form that rejected its input would never reach the store.
    // Combo values must match the books exactly, except those the page or a new store brings
    // itself, such as the category "Tintas", which the setup does not add. An empty list means
    // there is nothing of that kind to fill in, as with "nomina", where only the period is chosen.
    const std::vector<Formulario> formularios = {
        {"empresa", pagina<M0Config>(), 0,
         {{"RIF", "J-30123456-7"}, {"Razon Social", "Ceramicas del Sur"}, {"Horas Semanales", "40"}},
         {{"Moneda Base", "USD"}}, "Guardar Datos", "empresa"},
        {"tasa", pagina<M0Config>(), 2, {{"Fecha", "2026-02-03"}, {"Tasa USD", "36.5"}}, {}, "Registrar",
         "tasas_bcv"},
        {"periodo", pagina<M0Config>(), 3, {{"Anio", "2030"}}, {{"Mes", "7"}}, "Crear Periodo", "periodos"},
        {"material", pagina<M1Inventarios>(), 0,
         {{"Codigo", "MP-9"}, {"Descripcion", "Sal"}, {"Precio Unit. Bs", "3.5"}, {"Stock Minimo", "2"}},
         {{"Tipo", "indirecto"}}, "Guardar Material", "materiales"},
        {"categoria", pagina<M1Inventarios>(), 0, {{"Categoria nueva", "Lacas"}}, {}, "Agregar Categoria",
         "categorias_material"},
        {"categoria renombrada", pagina<M1Inventarios>(), 0, {{"Categoria nueva", "Lacas"}},
         {{"Categoria", "Tintas"}}, "Renombrar Categoria", "categorias_material"},
        {"entrada", pagina<M1Inventarios>(), 1,
         {{"Cantidad", "5"}, {"Costo Unitario Bs", "2.5"}, {"No. Factura", "F-9"}, {"Lote", "L-1"}},
         {{"Material", "MP-1 - Harina"}}, "Registrar Entrada", "movimientos_inventario"},
        {"salida", pagina<M1Inventarios>(), 2, {{"Cantidad", "3"}, {"Nota/Orden", "OP-1"}},
         {{"Material", "MP-1 - Harina"}}, "Registrar Salida", "movimientos_inventario"},
        {"devolucion a proveedor", pagina<M1Inventarios>(), 4, {{"Cantidad", "5"}, {"Fecha", "2026-02-03"}},
         {{"Entrada", "1"}}, "Registrar Devolucion", "movimientos_inventario"},
        {"devolucion a almacen", pagina<M1Inventarios>(), 5, {{"Cantidad", "2"}, {"Fecha", "2026-02-04"}},
         {{"Salida", "2"}}, "Registrar Devolucion", "movimientos_inventario"},
        {"trabajador", pagina<M2ManoObra>(), 0,
         {{"Cedula", "V-9"}, {"Nombre Completo", "Luis Perez"}, {"Cargo", "Operador"},
          {"Salario Basico Mensual Bs", "1500.50"}, {"Dias Utilidades", "60"}},
         {{"Tipo MO", "MOI"}}, "Guardar", "trabajadores"},
        {"nomina", pagina<M2ManoObra>(), 1, {}, {{"Periodo", "2026-02"}}, "Calcular Nomina de Costos",
         "nomina_costos"},
        {"boleta", pagina<M2ManoObra>(), 2, {{"Fecha", "2026-02-03"}, {"Horas", "7.5"}},
         {{"Trabajador", "V-1 - Ana"}}, "Registrar Boleta", "boletas_trabajo"},
        {"concepto", pagina<M3CIF>(), 0,
         {{"Descripcion", "Agua"}, {"Unidad Medida", "Bs/m3"}, {"Costo x Unidad", "2.5"}}, {},
         "Guardar", "cif_catalogo"},
        {"presupuesto", pagina<M3CIF>(), 1, {{"Monto Presup. Bs", "1000"}, {"Cant. Base Presup.", "200"}},
         {{"Periodo", "2026-02"}, {"Concepto", "1 - Electricidad"}}, "Guardar", "cif_presupuesto"},
        {"cif real", pagina<M3CIF>(), 2,
         {{"Monto Real Bs", "950.75"}, {"Fecha", "2026-02-10"}, {"Detalle", "Factura luz"}},
         {{"Periodo", "2026-02"}, {"Concepto", "1 - Electricidad"}, {"Departamento", "Corte"}},
         "Registrar", "cif_reales"},
        {"departamento", pagina<M4Produccion>(), 0,
         {{"Nombre", "Pintura"}, {"Orden Secuencia", "2"}, {"Capacidad Normal (hrs/mes)", "160"}},
         {{"Recibe Costos Fijos", "SI"}}, "Guardar", "departamentos"},
        {"producto", pagina<M4Produccion>(), 1, {{"Codigo", "P-2"}, {"Descripcion", "Torta"}},
         {{"Unidad", "Kg"}}, "Guardar Producto", "productos_terminados"},
        {"bom", pagina<M4Produccion>(), 1, {{"Cantidad/Coeficiente", "0.25"}},
         {{"Producto", "P-1 - Pan"}}, "Agregar a BOM", "bom"},
        {"orden", pagina<M4Produccion>(), 2,
         {{"Numero Orden", "OP-7"}, {"Cantidad a Producir", "50"}, {"Fecha Inicio", "2026-02-04"}},
         {{"Producto", "P-1 - Pan"}, {"Periodo", "2026-02"}}, "Guardar Orden", "ordenes_produccion"},
        {"despacho", pagina<M4Produccion>(), 5,
         {{"Cantidad", "4"}, {"Fecha", "2026-02-10"}, {"Factura/Nota", "F-7"}, {"Precio de Venta", "12"}},
         {{"Producto", "P-1 - Pan"}}, "Registrar Despacho", "despachos"},
        {"inpc", pagina<M7Reajuste>(), 0, {{"Anio", "2026"}, {"Valor INPC", "210.5"}, {"Fuente", "BCV"}},
         {{"Mes", "2"}}, "Registrar INPC", "inpc_indices"},
        {"activo", pagina<M7Reajuste>(), 1,
         {{"Rubro/Categoria", "Maquinaria"}, {"Descripcion", "Troqueladora"},
          {"Fecha Adquisicion", "2024-03-10"}, {"Vida Util (meses)", "120"},
          {"Costo Historico Bs", "15000"}, {"Depreciacion Acum. Bs", "1500"}, {"INPC Fecha Origen", "150"}},
         {}, "Guardar", "activos_fijos"},
        {"patrimonio", pagina<M7Reajuste>(), 3,
         {{"Concepto", "Capital Social"}, {"Monto Historico Bs", "5000"}, {"Monto Actualizado Bs", "7500"}},
         {{"Periodo", "2026-02"}}, "Registrar", "patrimonio_fiscal"},
    };
    // A failed check returns from the whole test, so the forms after the first broken one are not
    // tried in that run.
    for (const Formulario& f : formularios) {
      // One store per form, so that the triggers of one case do not block the setup of the next.
      // Declared before the page, it is also destroyed after it.
      FreshStore store;
      libros_base();
      // Only after the books are filled, since the setup writes to several of these same tables
      // and would be refused too.
      refusar_escrituras(f.tabla);
      const std::string antes = volcado(f.tabla);

      std::unique_ptr<ModulePage> page(f.abrir());
      page->show();
      // Nothing may be open yet; otherwise the dialog taken after the click could come from
      // opening the page.
      QVERIFY2(open_dialogs().isEmpty(), f.nombre);
      page->tabs->setCurrentIndex(f.tab);
      QWidget* tab = page->tabs->widget(f.tab);
      // Choices go before the typing, so anything a choice puts into the fields is replaced by the
      // text the test expects to find later.
      for (const auto& [label, value] : f.combos) choose(tab, label, value);
      for (const auto& [label, value] : f.entradas) {
        // Reports a renamed or missing field by form and label, and ensures that the row read
        // again after the click exists.
        QVERIFY2(entry_row(tab, label), qPrintable(QString(f.nombre) + ": " + label));
        type_into(tab, label, value);
      }
      QVERIFY2(click_button(tab, f.boton), f.nombre);

      const QStringList dialogo = take_dialog();
      // The ending is what proves the point: a form that refused the input by itself would also
      // show an "Error", but without the trigger's message. The size is checked first so that the
      // two elements can be read.
      QVERIFY2(dialogo.size() == 2 && dialogo[0] == "Error" && dialogo[1].endsWith("(fallo de prueba)"),
               qPrintable(QString(f.nombre) + ": " + dialogo.join(" | ")));
      for (const auto& [label, value] : f.entradas) {
        // Compared as typed, not as a number: "1500.50" rewritten as "1500.5" counts as a change.
        QVERIFY2(entry_row(tab, label)->entry->text() == value,
                 qPrintable(QString(f.nombre) + ": " + label + " was emptied"));
      }
      for (const auto& [label, value] : f.combos) {
        // The choices must survive as well; a combo that was reset would send the next attempt to
        // another record.
        QVERIFY2(chosen(tab, label) == value,
                 qPrintable(QString(f.nombre) + ": " + label + " changed"));
      }
      // Compares the form's own table with its state before the click. This also catches a save
      // made of several statements that left an earlier one in place when a later one was refused.
      QVERIFY2(volcado(f.tabla) == antes, f.nombre);
    }
  }
};

QTEST_MAIN(GuardarTest)
#include "test_guardar.moc"
