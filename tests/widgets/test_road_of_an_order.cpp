/*
 * Drives the module pages through their own widgets on a fresh store and checks that the figures
 * of one job agree from page to page. The pages pass data to each other through the database: each
 * block builds a page, saves or reads through it and destroys it before the next begins. The
 * blocks have to run in this order, since the cost sheet needs the ticket and the budget rate, and
 * the statement needs the finished order and the dispatch. Labor amounts are read back from the
 * tables, and the later expected totals are derived from them.
 */
#include <algorithm>
// The road of one order across the real pages, as a user walks it: a receipt
// and an issue tagged with the order, the payroll and a time ticket, the
// overhead budget, then the job cost sheet, the statement and the dashboard.
#include <QProgressBar>
#include <QtTest>

#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/overhead.h"
#include "costing/production.h"
#include "modules/m1_inventarios.h"
#include "modules/m2_mano_obra.h"
#include "modules/m3_cif.h"
#include "modules/m4_produccion.h"
#include "modules/m5_reportes.h"
#include "utils/database.h"
#include "utils/format.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Clicks a button of tab `t` of a page, with that tab brought up.
void click(ModulePage& page, int t, const QString& button) {
  page.tabs->setCurrentIndex(t);
  // A failed QVERIFY2 returns from this helper only, so the test is marked as failed but road()
  // goes on with its next line.
  QVERIFY2(click_button(page.tabs->widget(t), button), qPrintable(button));
}

// The report lines drawn in tab `t`: label (trimmed) to value.
QMap<QString, QString> lines(ModulePage& page, int t) {
  // All report widgets of the tab go into one map, where a repeated label keeps its last value. A
  // sheet drawn twice would look the same here, so that case needs a count of its own.
  QMap<QString, QString> out;
  for (ReportLines* r : page.tabs->widget(t)->findChildren<ReportLines*>()) {
    for (const auto& [label, value] : r->lines()) out.insert(label, value);
  }
  return out;
}

// The texts keep the order of the child widgets, so comparing the list checks their number and
// order as well as their words.
QStringList texts_named(QWidget* root, const char* name) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>(name)) out << l->text();
  return out;
}

// SUM over no rows gives NULL, which reads as 0.0; road() checks that its two sums are above zero
// before using them.
double sum(const char* sql) {
  Conexion db = get_connection();
  return db.execAndGet(sql).getDouble();
}

}  // namespace

class TestRoadOfAnOrder : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs this after each test function, even a failed one, so no dialog stays open behind
  // it.
  void cleanup() { close_dialogs(); }

  void road() {
    FreshStore store;
    // The catalog entries are saved first because the pages below pick them from their combos by
    // text.
    MaterialDatos mat;
    mat.codigo = "MP-001";
    mat.descripcion = "Papel";
    guardar_material(std::nullopt, mat);
    TrabajadorForm t;
    t.cedula = "V-1";
    t.nombre = "Ana Rojas";
    t.salario = "3000";
    t.fecha_ingreso = "2024-01-15";
    save_trab(std::nullopt, t);
    ConceptoForm c;
    c.descripcion = "Energia";
    save_cat(c);
    guardar_producto(std::nullopt, {"PT-1", "Caja", "Und"});
    // Declared outside the blocks because each page receives its address, so it has to outlive
    // them.
    StatusBar status(nullptr);

    // The order, filed under 2026-02.
    {
      M4Produccion p(nullptr, &status);
      type_into(p.tabs->widget(2), "Numero Orden", "ORD-001");
      choose(p.tabs->widget(2), "Producto", "PT-1 - Caja");
      type_into(p.tabs->widget(2), "Cantidad a Producir", "100");
      type_into(p.tabs->widget(2), "Fecha Inicio", "2026-02-01");
      choose(p.tabs->widget(2), "Periodo", "2026-02");
      click(p, 2, "Guardar Orden");
      // The message list must be empty after each action that should succeed, so a refused save
      // fails here, next to its cause.
      QCOMPARE(last_message(), QStringList());
    }
    // 1-2. A receipt of 100 at 3.42, and the same 100 issued to ORD-001.
    {
      M1Inventarios p(nullptr, &status);
      QWidget* ent = p.tabs->widget(1);
      choose(ent, "Material", "MP-001 - Papel");
      type_into(ent, "Cantidad", "100");
      type_into(ent, "Costo Unitario Bs", "3.42");
      type_into(ent, "Fecha", "2026-02-05");
      click(p, 1, "Registrar Entrada");
      QCOMPARE(last_message(), QStringList());
      QWidget* sal = p.tabs->widget(2);
      choose(sal, "Material", "MP-001 - Papel");
      type_into(sal, "Cantidad", "100");
      type_into(sal, "Fecha", "2026-02-06");
      // This text ties the issue to the order, which is how the paper reaches the cost sheet in
      // step 5.
      type_into(sal, "Nota/Orden", "ORD-001");
      click(p, 2, "Registrar Salida");
      QCOMPARE(last_message(), QStringList());
    }
    // 3. The payroll of the period and a ticket of 8 hours on the order.
    {
      M2ManoObra p(nullptr, &status);
      choose(p.tabs->widget(1), "Periodo", "2026-02");
      click(p, 1, "Calcular Nomina de Costos");
      QCOMPARE(last_message(), QStringList());
      QWidget* bol = p.tabs->widget(2);
      choose(bol, "Trabajador", "V-1 - Ana Rojas");
      type_into(bol, "Fecha", "2026-02-10");
      type_into(bol, "Horas", "8");
      type_into(bol, "No. Orden (opc.)", "ORD-001");
      click(p, 2, "Registrar Boleta");
      QCOMPARE(last_message(), QStringList());
    }
    // 4. The budget: 960.00 over 100 direct labor hours, a rate of 9.60.
    {
      M3CIF p(nullptr, &status);
      QWidget* pres = p.tabs->widget(1);
      choose(pres, "Periodo", "2026-02");
      choose(pres, "Concepto", "1 - Energia");
      type_into(pres, "Monto Presup. Bs", "960");
      // With labor hours as the base, the rate is 960 / 100 = 9.60 per hour, and the 8 hours of
      // the ticket carry 76.80 to the order.
      choose(pres, "Base Actividad", "horas_mod");
      type_into(pres, "Cant. Base Presup.", "100");
      click(p, 1, "Guardar");
      QCOMPARE(last_message(), QStringList());
    }
    // Both sums cover the whole table, which works because the fresh store holds one worker, one
    // payroll and one ticket.
    const double nomina = sum("SELECT SUM(costo_total_mo) FROM nomina_costos");
    const double boleta = sum("SELECT SUM(costo_total) FROM boletas_trabajo");
    QVERIFY(nomina > 0 && boleta > 0);
    // Material 342.00, the ticket, and applied overhead of 8 x 9.60 = 76.80. The sheet uses the
    // ticket and not the payroll, which is charged to the month.
    const double total = 342.0 + boleta + 76.8;

    // 5. The job cost sheet of ORD-001.
    {
      M4Produccion p(nullptr, &status);
      // Nothing is chosen beforehand: the combo of the newly built page already stands on the only
      // order.
      QCOMPARE(chosen(p.tabs->widget(3), "Orden"), QString("ORD-001 - Caja"));
      click(p, 3, "Calcular Hoja de Costo");
      click(p, 3, "Calcular Hoja de Costo");  // twice draws one sheet
      QCOMPARE(last_message(), QStringList());
      const auto h = lines(p, 3);
      // A label that is missing or spelled differently yields an empty string from value(), so
      // these comparisons check the labels too.
      QCOMPARE(h.value("Papel  x100.00"), QString("342.00 Bs"));
      QCOMPARE(h.value("TOTAL MATERIALES DIRECTOS"), QString("342.00 Bs"));
      QCOMPARE(h.value("Ana Rojas  8.00 hrs"), qs(fmt_bs(boleta)));
      QCOMPARE(h.value("TOTAL MOD"), qs(fmt_bs(boleta)));
      QCOMPARE(h.value("Tasa: 9.60 Bs/hr x 8.00 hrs"), QString("76.80 Bs"));
      QCOMPARE(h.value("COSTO DE PRODUCCION TOTAL"), qs(fmt_bs(total)));
      QCOMPARE(h.value("COSTO UNITARIO"), qs(fmt_bs(total / 100)));
      {
        const auto& L = p.tabs->widget(3)->findChild<ReportLines*>()->reporte().lineas;
        const auto titulos = std::count_if(L.begin(), L.end(), [](const LineaReporte& l) {
          return l.tipo == TipoLinea::titulo || l.tipo == TipoLinea::seccion;
        });
        // The map hides repeated labels, so the headings are counted: a second click that appended
        // instead of redrawing would give 8.
        QCOMPARE(titulos, 4);  // title, 3 sections
      }
      QCOMPARE(status.status_text(), qs("Hoja de costo ORD-001: " + fmt_bs(total)));
    }
    // 5b. The order is finished at the end of the month and 40 of its 100
    // units are dispatched; a later ticket on it is refused.
    {
      M4Produccion p(nullptr, &status);
      QWidget* ord = p.tabs->widget(2);
      type_into(ord, "Numero Orden", "ORD-001");
      type_into(ord, "Fecha Terminacion", "2026-02-27");
      // The answer has to be set up before the click, because the confirmation dialog blocks until
      // it is answered.
      answer_next_confirm(true);
      click(p, 2, "Terminar Orden");
      QCOMPARE(last_message(), QStringList());
      QCOMPARE(status.status_text(), qs("Orden ORD-001 terminada: 100.00 uds a " + fmt_bs(total)));
      QWidget* des = p.tabs->widget(5);
      choose(des, "Producto", "PT-1 - Caja");
      type_into(des, "Cantidad", "40");
      type_into(des, "Fecha", "2026-02-28");
      type_into(des, "Factura/Nota", "F-0001");
      click(p, 5, "Registrar Despacho");
      QCOMPARE(last_message(), QStringList());
      QCOMPARE(status.status_text(), qs("Despacho registrado: 40.00 uds a " + fmt_bs(total * 0.4)));
    }
    // 60 of the 100 units remain in stock. If the ticket cost 100.00 the order would total 518.80,
    // leaving 311.28 in stock and 207.52 dispatched. The stock is rounded to cents before it is
    // subtracted, so the expected figures add up as printed.
    const double pt_final = redondear_centimos(total * 0.6);
    const double ventas = redondear_centimos(342.0 + nomina) - pt_final;
    // 6. The statement and the dashboard of the month.
    {
      M5Reportes p(nullptr, &status);
      QCOMPARE(p.tabs->count(), 3);
      choose(p.tabs->widget(0), "Periodo", "2026-02");
      click(p, 0, "Generar Estado de Costos");
      const auto e = lines(p, 0);
      QCOMPARE(e.value("(+) Compras del periodo"), QString("342.00 Bs"));
      QCOMPARE(e.value("(=) MD Consumidos"), QString("342.00 Bs"));
      QCOMPARE(e.value("Total MOD (Nomina de Costos)"), qs(fmt_bs(nomina)));
      // Only a budget was entered, no actual overhead, so the month shows zero although the order
      // carries 76.80 of applied overhead.
      QCOMPARE(e.value("Total CIF"), QString("0.00 Bs"));
      QCOMPARE(e.value("(-) Inv. Final Productos en Proceso"), QString("0.00 Bs"));
      QCOMPARE(e.value("(-) Inv. Final PT"), qs(fmt_bs(pt_final)));
      QCOMPARE(e.value("COSTO DE PRODUCCION Y VENTAS"), qs(fmt_bs(ventas)));
      // The dispatches carry the job's cost while the statement carries the payroll. The two
      // differ by the payroll less the ticket less 76.80, and the reconciled line has to end on
      // the statement's figure.
      QCOMPARE(e.value("Costo de los despachos (kardex PT)"), qs(fmt_bs(total * 0.4)));
      QCOMPARE(e.value("(=) Costo de ventas conciliado"), qs(fmt_bs(ventas)));
      QCOMPARE(status.status_text(), qs("Estado de Costos generado: " + fmt_bs(342.0 + nomina)));

      choose(p.tabs->widget(0), "Periodo", "2031-01");
      click(p, 0, "Generar Estado de Costos");
      QVERIFY(find_label(p.tabs->widget(0), "Periodo no encontrado."));
      // The lines of the statement generated just before must be gone, not left standing under the
      // notice.
      QVERIFY(lines(p, 0).isEmpty());

      QWidget* dash = p.tabs->widget(1);
      choose(dash, "Periodo", "2026-02");
      click(p, 1, "Actualizar");
      // The second update must replace the cards and bars; added ones would break the exact list
      // and the count of 3 below.
      click(p, 1, "Actualizar");
      QCOMPARE(texts_named(dash, "card_value"),
               (QStringList{"342.00 Bs", qs(fmt_bs(nomina)), "0.00 Bs", qs(fmt_bs(342.0 + nomina)),
                            qs(fmt_bs(ventas))}));
      const QList<QProgressBar*> bars = dash->findChildren<QProgressBar*>("dash_bar");
      QCOMPARE(bars.count(), 3);
      // The bars hold shares in thousandths, and after rounding they must still add up to exactly
      // 1000.
      QCOMPARE(bars[0]->value() + bars[1]->value() + bars[2]->value(), 1000);
      QCOMPARE(bars[2]->value(), 0);
      QCOMPARE(texts_named(dash, "dash_orders"), QStringList{"Ordenes del periodo: 1"});

      click(p, 2, "Generar Comparativo (ultimos 6 periodos)");
      auto* comp = p.tabs->widget(2)->findChildren<ScrollableTable*>().at(0);
      bool visto = false;
      for (int i = 0; i < comp->row_count(); ++i) {
        const QStringList r = row_values(comp, i);
        if (r.at(0) == "2026-02") {
          visto = true;
          QCOMPARE(r, (QStringList{"2026-02", "342.00 Bs", qs(fmt_bs(nomina)), "0.00 Bs",
                                   qs(fmt_bs(342.0 + nomina)), qs(fmt_bs(ventas)), "1"}));
        }
      }
      // Without this flag a table lacking the 2026-02 row would pass, since the comparison in the
      // loop would not run.
      QVERIFY(visto);
    }
  }
};

QTEST_MAIN(TestRoadOfAnOrder)
#include "test_road_of_an_order.moc"
