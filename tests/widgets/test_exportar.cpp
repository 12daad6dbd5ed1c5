// The export buttons of the list tables, clicked as a user would, with the
// save dialog answered by the test.
#include <QtTest>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "costing/inventory.h"
#include "modules/m1_inventarios.h"
#include "utils/exportar.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

enum Tab { kCatalogo, kEntradas, kSalidas, kKardex };

std::string leer(const QString& ruta) {
  std::ifstream in(ruta.toStdString(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string hoja_xml(const QString& xlsx) {
  std::string out;
  const std::string cmd = "unzip -p '" + xlsx.toStdString() + "' xl/worksheets/sheet1.xml";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

int contar(const std::string& texto, const std::string& que) {
  int n = 0;
  for (size_t i = texto.find(que); i != std::string::npos; i = texto.find(que, i + 1)) ++n;
  return n;
}

// MP-001 with more receipts than the receipts table shows.
constexpr int kNumEntradas = ULTIMOS_MOVIMIENTOS + 5;
void harina_con_entradas() {
  MaterialDatos d;
  d.codigo = "MP-001";
  d.descripcion = "Harina";
  const long long id = guardar_material(std::nullopt, d);
  for (int i = 1; i <= kNumEntradas; ++i) registrar_entrada(EntradaDatos{id, 1.5, 2.25, "F", "", "2026-02-05", ""});
}

}  // namespace

class TestExportar : public QObject {
  Q_OBJECT

  QStringList propuestos_;
  QString respuesta_;

 private slots:
  void init() {
    propuestos_.clear();
    set_dialogo_guardar([this](QWidget*, const QString& titulo, const QString& propuesto, const QString&) {
      propuestos_ << titulo + "|" + QFileInfo(propuesto).fileName();
      return respuesta_;
    });
  }
  void cleanup() {
    close_dialogs();
    set_dialogo_guardar({});
  }

  // The kardex file holds every line of the chosen material under its code.
  void kardex_completo_en_csv() {
    FreshStore store;
    harina_con_entradas();
    StatusBar status(nullptr);
    M1Inventarios page(nullptr, &status);
    page.tabs->setCurrentIndex(kKardex);
    QWidget* t = page.tabs->widget(kKardex);
    choose(t, "Material", "MP-001 - Harina");
    respuesta_ = store.dir.filePath("kardex");  // typed without the extension
    QVERIFY(click_button(t, "Exportar CSV"));
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(propuestos_, QStringList{"Exportar CSV|Kardex_MP-001.csv"});
    const std::string csv = leer(respuesta_ + ".csv");
    QCOMPARE(contar(csv, "\r\n"), 1 + kNumEntradas);
    QVERIFY(csv.find("\r\n2026-02-05,entrada,1.50,2.2500,3.38,,,,1.50,2.2500,3.38\r\n") != std::string::npos);
    QCOMPARE(status.status_text(),
             QString("Exportado: %1 (%2 filas)").arg(QDir::toNativeSeparators(respuesta_ + ".csv")).arg(kNumEntradas));
  }

  // The receipts file holds every receipt, not the newest the table shows,
  // with the figures as numbers.
  void entradas_completas_en_excel() {
    FreshStore store;
    harina_con_entradas();
    StatusBar status(nullptr);
    M1Inventarios page(nullptr, &status);
    QWidget* t = page.tabs->widget(kEntradas);
    QCOMPARE(t->findChild<ScrollableTable*>()->rows_data.size(), static_cast<size_t>(ULTIMOS_MOVIMIENTOS));
    respuesta_ = store.dir.filePath("entradas.xlsx");
    QVERIFY(click_button(t, "Exportar Excel"));
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(propuestos_, QStringList{"Exportar Excel|Entradas.xlsx"});
    const std::string xml = hoja_xml(respuesta_);
    QCOMPARE(contar(xml, "<row "), 2 + kNumEntradas);  // title, header, the receipts
    QCOMPARE(contar(xml, "<v>2.25</v>"), kNumEntradas);
  }

  // Nothing to export is said before any dialog opens; a cancelled dialog writes nothing.
  void sin_material_o_cancelado() {
    FreshStore store;
    StatusBar status(nullptr);
    M1Inventarios page(nullptr, &status);
    QVERIFY(click_button(page.tabs->widget(kKardex), "Exportar Excel"));
    QCOMPARE(take_dialog(), (QStringList{"Error", kMsgSinMaterial}));
    QVERIFY(propuestos_.isEmpty());

    respuesta_.clear();
    const QString antes = status.status_text();
    QVERIFY(click_button(page.tabs->widget(kCatalogo), "Exportar CSV"));
    QCOMPARE(propuestos_, QStringList{"Exportar CSV|Materiales.csv"});
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(status.status_text(), antes);
  }

  // A file that cannot be written is an "Error" that names it.
  void archivo_no_escrito() {
    FreshStore store;
    StatusBar status(nullptr);
    M1Inventarios page(nullptr, &status);
    respuesta_ = store.dir.filePath("no_existe/materiales.xlsx");
    QVERIFY(click_button(page.tabs->widget(kCatalogo), "Exportar Excel"));
    const QStringList d = take_dialog();
    QCOMPARE(d.value(0), QString("Error"));
    QVERIFY2(d.value(1).startsWith("No se pudo escribir el archivo " + respuesta_ + "."), qPrintable(d.value(1)));
  }
};

QTEST_MAIN(TestExportar)
#include "test_exportar.moc"
