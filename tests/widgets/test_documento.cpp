// Reports on paper: each report written to a PDF without a dialog, read back
// with pdftotext, must carry its figures, the company's header and its page
// numbers; a long report runs onto pages that repeat its section title.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "costing/lineas.h"
#include "costing/overhead.h"
#include "costing/payroll.h"
#include "costing/production.h"
#include "costing/reajuste.h"
#include "costing/reports.h"
#include "costing/sundde.h"
#include "utils/documento.h"
#include "utils/format.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// The text of pages `desde` to `hasta` (0: to the end) of a PDF.
QString texto_pdf(const QString& ruta, int desde = 1, int hasta = 0) {
  QProcess p;
  // The -layout option keeps text side by side as on the page, so a row's label and its figure
  // stay on one line; the row pattern in the long report test depends on that. The final "-" sends
  // the text to standard output.
  QStringList args{"-layout", "-f", QString::number(desde)};
  if (hasta > 0) args << "-l" << QString::number(hasta);
  args << ruta << "-";
  p.start("pdftotext", args);
  // Waits up to a minute. If pdftotext cannot be started the result is an empty string, and the
  // caller's search for a text fails.
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A fixed issue date, so the "Emitido" line is the same on whatever day the test runs.
const Membrete kMembrete{"Tavik Demo C.A.", "J-12345678-9", "2026-03-10"};

}  // namespace

class TestDocumento : public QObject {
  Q_OBJECT

 private slots:
  void every_report_carries_its_figures_and_header() {
    FreshStore store;
    {
      Conexion db = get_connection();
      get_periodo_id(db, "2026-02", true);
      db.exec("INSERT INTO cif_catalogo (id, descripcion, tipo) VALUES (1, 'Luz', 'fijo')");
      db.exec("INSERT INTO trabajadores (id, cedula, nombre, tipo_mo, salario_basico_mensual) VALUES"
              " (1, 'V-1', 'Ana', 'MOD', 600)");
      // Net value is 100 - 40 = 60. The index goes from 100 in 2025-03 to 200 in 2026-02, which
      // doubles it to 120, so the adjustment is the 60.00 Bs that the "reajuste" case looks for.
      db.exec("INSERT INTO activos_fijos (rubro, descripcion, costo_historico, depreciacion_acum, inpc_origen,"
              " fecha_origen) VALUES ('Maquinaria', 'Prensa', 100, 40, 100, '2025-03-01')");
      db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2025, 3, 100), (2026, 2, 200), (2025, 2, 100)");
    }
    // The only real overhead cost in the store, so the 450.00 Bs expected in the "estado" and
    // "variacion" cases comes from here.
    save_real({"2026-02", "1 - Luz", "", "450", "2026-02-10", ""});
    // Runs after the worker is inserted and before the reports are built, because the "detalle"
    // and "resumen" cases read February's payroll.
    calc_nomina("2026-02");
    guardar_producto(std::nullopt, {"PROD-001", "Caja", "Und"});
    // Historic 100 against updated 150: the "patrimonio" case expects both the 150.00 and the
    // difference, 50.00.
    save_pf({"2026-02", "Capital Social", "patrimonio", "100", "150"});

    const ReajusteEjercicio rj = calc_reajuste_af("2026-02");
    // Each report is generated while this array is initialized, so all the data must be stored
    // above it. The expected texts are figures that can be worked out by hand: for "precio justo",
    // a cost of 100 sold at 130 gives (130 - 100) / 100 = 30.00%.
    const struct {
      const char* nombre;
      Reporte reporte;
      QStringList textos;
    } casos[] = {
        {"estado", reporte_estado(gen_estado("2026-02")), {"Estado de Costo de Produccion y Ventas", "Otros CIF", "450.00 Bs"}},
        {"dashboard", reporte_dash(gen_dash("2026-02")), {"Dashboard de Costos", "Mano Obra Directa", "Total"}},
        {"comparativo", reporte_comp(gen_comp()), {"Comparativo Multi-Periodo", "Periodo", "Ordenes", "2026-02"}},
        {"variacion", reporte_variacion(*calc_var("2026-02")), {"CIF Reales", "450.00 Bs", "CIF Fijos Reales"}},
        {"estructura", reporte_estructura(*gen_estructura("2026-02", "PROD-001 - Caja")),
         {"ESTRUCTURA DE COSTOS SUNDDE", "PRECIO VENTA PUBLICO MAXIMO", "CIF Reales"}},
        {"precio justo", reporte_pj(verificar_pj("100", "130")), {"Margen Real", "30.00%", "CUMPLE", "130.00 Bs"}},
        {"detalle", reporte_detalle(*detalle_trab("2026-02", 1)), {"Ana (V-1)", "SALARIO INTEGRAL DIARIO", "COSTO POR HORA"}},
        {"resumen", reporte_resumen(gen_res("2026-02")), {"MANO DE OBRA DIRECTA (MOD)", "TOTAL COSTO MANO DE OBRA"}},
        {"reajuste", reporte_reajuste(rj), {"Maquinaria: Prensa", "REAJUSTE NETO", "60.00 Bs", "TOTAL REAJUSTE ACTIVOS FIJOS"}},
        {"patrimonio", reporte_patrimonio(load_pf("2026-02")), {"Capital Social", "Patrimonio", "150.00", "50.00"}},
        {"kardex", reporte_kardex("MP-1", "Harina | Stock: 5.00 kg", {{"2026-02-01", "entrada", 5, 2, 10, 0, 0, 0, 5, 2, 10}}),
         {"Kardex por Material", "Total Saldo", "01/02/2026", "ENT", "2.0000"}},
    };
    QTemporaryDir dir;
    for (const auto& c : casos) {
      const QString ruta = dir.filePath(QString(c.nombre) + ".pdf");
      // escribir_pdf returns the number of pages; these short reports must fit on one, which
      // "Pagina 1 de 1" below also relies on.
      QCOMPARE(escribir_pdf(c.reporte, ruta, kMembrete), 1);
      const QString t = texto_pdf(ruta);
      for (const QString& esperado : c.textos) QVERIFY2(t.contains(esperado), qPrintable(QString(c.nombre) + ": " + esperado));
      for (const QString& cabecera : {"Tavik Demo C.A.", "RIF: J-12345678-9", "Emitido: 2026-03-10", "Pagina 1 de 1"}) {
        QVERIFY2(t.contains(cabecera), qPrintable(QString(c.nombre) + ": " + cabecera));
      }
      // A report that is not tied to one period leaves the field empty and is not asked for the
      // line.
      if (!c.reporte.periodo.empty()) QVERIFY2(t.contains(qs("Periodo: " + c.reporte.periodo)), c.nombre);
    }
  }

  // A report in dollars says at which rate in its header.
  void dollars_state_their_rate() {
    FreshStore store;
    Reporte r;
    r.titulo = "Hoja";
    r.periodo = "2026-02";
    r.lineas = {linea_bs("COSTO DE PRODUCCION TOTAL", 757.2)};
    // Converts the report in place, so it must come before the writing: 757.2 Bs at 40 Bs per
    // dollar is the $18.93 looked for below.
    a_dolares(r, 40, "2026-02-27");
    QTemporaryDir dir;
    escribir_pdf(r, dir.filePath("usd.pdf"), kMembrete);
    const QString t = texto_pdf(dir.filePath("usd.pdf"));
    QVERIFY(t.contains("$18.93"));
    QVERIFY(t.contains("Montos en USD a tasa BCV 40.00 Bs/USD del 2026-02-27"));
  }

  // Hundreds of rows run onto further pages: each numbered of the total, the
  // section title and the column titles repeated at the top.
  void long_reports_split_with_their_titles_repeated() {
    Reporte r;
    r.titulo = "Kardex por Material";
    r.lineas.push_back(seccion("MOVIMIENTOS DEL MATERIAL", Tinta::NAVY, 14, 0, 3));
    r.lineas.push_back(cabecera({"Linea", "Saldo"}, {200, 200}));
    // Row i carries i * 1.5, so each label has a figure of its own: L150 goes with 225 and L300
    // with 450.
    for (int i = 1; i <= 300; ++i) r.lineas.push_back(fila({celda("L" + std::to_string(i)), celda_num(i * 1.5)}));
    r.lineas.push_back(linea_bs("TOTAL FINAL", 1234.5, true));
    QTemporaryDir dir;
    const QString ruta = dir.filePath("largo.pdf");
    const int paginas = escribir_pdf(r, ruta, kMembrete);
    // Enough pages that some are neither first nor last, where only repeated titles can satisfy
    // the checks below.
    QVERIFY(paginas >= 4);
    const QString total = QString(" de %1").arg(paginas);
    // Each page is read alone, so a title found in the text was printed on that very page.
    for (int n = 1; n <= paginas; ++n) {
      const QString t = texto_pdf(ruta, n, n);
      QVERIFY(t.contains(QString("Pagina %1").arg(n) + total));
      QVERIFY(t.contains("MOVIMIENTOS DEL MATERIAL"));
      QVERIFY(t.contains("Tavik Demo C.A."));
      // The last page is left out: it may hold only what remains after the rows, such as the
      // total.
      if (n < paginas) QVERIFY(t.contains("Saldo"));
    }
    // Every row is printed once, none lost between pages.
    const QString todo = texto_pdf(ruta);
    // A sample: the first row, one in the middle and the last two.
    for (int i : {1, 150, 299, 300}) {
      // The word boundaries and the figure keep one row from matching another: the pattern for L1
      // does not match L150.
      const QRegularExpression fila(QString("\\bL%1\\s+%2\\b").arg(i).arg(qs(fmt_num(i * 1.5))));
      // A row lost at a page break would count 0, and one printed on both pages would count 2.
      QCOMPARE(todo.count(fila), 1);
    }
    // The total is the last line added, so it has to close the last page.
    QVERIFY(texto_pdf(ruta, paginas, paginas).contains("1,234.50 Bs"));
  }

  // The file a path names that cannot be written is refused in words.
  void an_unwritable_path_is_refused() {
    Reporte r;
    r.titulo = "X";
    r.lineas = {linea_texto("a", "b")};
    // The directory does not exist, so the file cannot be created; the macro fails the test if
    // nothing is thrown or if the exception is not a std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, escribir_pdf(r, "/no/existe/x.pdf", kMembrete));
  }
};

QTEST_MAIN(TestDocumento)
#include "test_documento.moc"
