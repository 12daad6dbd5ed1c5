// Importing from a spreadsheet as a user does it: the catalog's "Importar"
// opens the dialog, a file with one bad line is read, the preview names the
// line and shows the rows as they will be stored, "Solo si no hay errores"
// writes nothing, and "Importar" then stores the rest and refills the list.
#include <QCheckBox>
#include <QFile>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTest>

#include "costing/inventory.h"
#include "modules/m1_inventarios.h"
#include "modules/m7_reajuste.h"
#include "utils/importar_dialogo.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

class TestImportar : public QObject {
  Q_OBJECT

  // A file in the store's folder with `texto` as its bytes.
  static QString archivo(const FreshStore& s, const QByteArray& texto) {
    const QString ruta = s.dir.filePath("importar.csv");
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) qFatal("no file");
    f.write(texto);
    return ruta;
  }

  // The open message dialogs other than the import dialog, newest last.
  static QList<QDialog*> mensajes() {
    QList<QDialog*> out;
    for (QDialog* d : open_dialogs()) {
      if (!qobject_cast<ImportarDialogo*>(d) && !qobject_cast<QProgressDialog*>(d)) out << d;
    }
    return out;
  }
  static QStringList tomar_mensaje() {
    const auto ds = mensajes();
    if (ds.size() != 1) return {QString("%1 mensajes").arg(ds.size())};
    const QStringList t = dialog_texts(ds.front()).mid(0, 2);
    ds.front()->close();
    QApplication::processEvents();
    return t;
  }

 private slots:
  void catalogo_con_una_linea_mala() {
    FreshStore s;
    M1Inventarios page(nullptr, nullptr);
    page.show();
    QVERIFY(click_button(page.tabs->widget(0), "Importar"));
    auto* dlg = page.findChild<ImportarDialogo*>();
    QVERIFY(dlg);
    QCOMPARE(dlg->windowTitle(), QString("Importar Materiales"));

    // Windows-1252, ";" and decimal commas, as a spreadsheet in Spanish saves it.
    dlg->abrir(archivo(s, "Codigo;Descripcion;Precio Bs;Tipo\r\n"
                          "MP-1;Az\xFA" "car;1.234,5;directo\r\n"
                          "MP-2;;2;directo\r\n"
                          "MP-3;\"Sal; fina\";0,75;indirecto\r\n"));
    QCOMPARE(dlg->filas->row_count(), 2);
    QCOMPARE(row_values(dlg->filas, 0).mid(0, 4), (QStringList{"2", "Nueva", "MP-1", "Azúcar"}));
    QCOMPARE(row_values(dlg->filas, 0).at(8), QString("1,234.5000"));
    QCOMPARE(row_values(dlg->filas, 1).mid(2, 4), (QStringList{"MP-3", "Sal; fina", "Und", "indirecto"}));
    QCOMPARE(dlg->observadas->row_count(), 1);
    QCOMPARE(row_values(dlg->observadas, 0),
             (QStringList{"Rechazada", "Linea 3: Codigo y Descripcion son obligatorios."}));
    QVERIFY(dlg->resumen->text().contains("2 nuevas"));
    QVERIFY(dlg->resumen->text().contains("1 rechazada"));
    QCOMPARE(count_rows("materiales"), 0);  // the preview wrote nothing

    // Only if there are no errors: nothing is written.
    dlg->solo_sin_errores->setChecked(true);
    QVERIFY(dlg->importar_btn->isEnabled());
    dlg->importar_btn->click();
    QCOMPARE(tomar_mensaje().at(1),
             QString("No se importo nada: hay 1 linea rechazada y se eligio \"Solo si no hay errores\"."));
    QCOMPARE(count_rows("materiales"), 0);

    // Otherwise the rest is imported and the catalog lists it at once.
    dlg->solo_sin_errores->setChecked(false);
    dlg->importar_btn->click();
    QCOMPARE(tomar_mensaje().at(1),
             QString("Importacion completada: 2 nuevas, 0 actualizadas, 0 existentes sin cambios, 1 rechazada."));
    QCOMPARE(count_rows("materiales"), 2);
    QVERIFY(!dlg->importar_btn->isEnabled());  // the same file is not written twice
    ScrollableTable* lista = nullptr;
    for (auto* t : page.tabs->widget(0)->findChildren<ScrollableTable*>()) {
      if (t->columns.contains("Stock")) lista = t;
    }
    QVERIFY(lista);
    QCOMPARE(lista->row_count(), 2);
    QCOMPARE(row_values(lista, 0).at(2), QString("Azúcar"));

    // The same file again: the existing codes are reported, and written only when asked.
    dlg->abrir(archivo(s, "codigo;descripcion;precio_bs\nMP-1;Azucar morena;2\n"));
    QCOMPARE(dlg->filas->row_count(), 0);
    QCOMPARE(row_values(dlg->observadas, 0),
             (QStringList{"Sin cambios", "Linea 2: El codigo MP-1 ya existe; no se actualiza."}));
    dlg->actualizar->setChecked(true);  // the preview follows the option
    QCOMPARE(dlg->filas->row_count(), 1);
    QCOMPARE(row_values(dlg->filas, 0).at(1), QString("Actualiza"));
    dlg->importar_btn->click();
    tomar_mensaje();
    QCOMPARE(get_material(1)->descripcion, std::string("Azucar morena"));
  }

  // The opening stock comes in from the receipts tab; a file the dialog
  // cannot take is refused whole, in words.
  void saldos_iniciales_y_archivo_rechazado() {
    FreshStore s;
    {
      Conexion db = get_connection();
      db.exec("INSERT INTO materiales (codigo, descripcion) VALUES ('MP-1', 'Harina')");
    }
    M1Inventarios page(nullptr, nullptr);
    page.show();
    QVERIFY(click_button(page.tabs->widget(1), "Saldos Iniciales"));
    auto* dlg = page.findChild<ImportarDialogo*>();
    QVERIFY(dlg);
    dlg->abrir(archivo(s, "codigo;fecha\nMP-1;2026-01-01\n"));
    QCOMPARE(tomar_mensaje(), (QStringList{"Error", "Faltan columnas obligatorias: cantidad, costo_unitario."}));
    QVERIFY(!dlg->importar_btn->isEnabled());

    dlg->abrir(archivo(s, "codigo;cantidad;costo_unitario;fecha\nMP-1;100;2;2026-01-01\n"));
    dlg->importar_btn->click();
    tomar_mensaje();
    QCOMPARE(get_kardex(1).size(), std::size_t{1});
    QCOMPARE(get_kardex(1).front().tipo, std::string(kTipoSaldoInicial));
    QCOMPARE(get_material(1)->stock_actual, 100.0);
  }

  // A failure of the engine on a record is no refused line and no imported
  // one: the pass ends in the store's words and nothing is written.
  void una_falla_del_motor_no_es_una_fila() {
    FreshStore s;
    M7Reajuste page(nullptr, nullptr);
    page.show();
    QVERIFY(click_button(page.tabs->widget(0), "Importar"));
    auto* dlg = page.findChild<ImportarDialogo*>();
    QVERIFY(dlg);
    const QString ruta = archivo(s, "anio;mes;valor\n2026;1;100\n2026;2;101\n");
    dlg->abrir(ruta);
    QCOMPARE(dlg->filas->row_count(), 2);
    {
      // From now on the second record fails in the engine (an error of the
      // statement, as a full disk or a damaged page gives; not a rule).
      Conexion db = get_connection();
      db.exec("CREATE TRIGGER falla BEFORE INSERT ON inpc_indices WHEN NEW.valor = 101"
              " BEGIN SELECT json('falla'); END");
    }
    dlg->importar_btn->click();
    QCOMPARE(tomar_mensaje(), (QStringList{"Error", "Fallo la base de datos.\n(malformed JSON)"}));
    QCOMPARE(count_rows("inpc_indices"), 0);
    QVERIFY(!dlg->resumen->text().startsWith("Importado"));

    dlg->abrir(ruta);
    QCOMPARE(tomar_mensaje(), (QStringList{"Error", "Fallo la base de datos.\n(malformed JSON)"}));
    QCOMPARE(dlg->filas->row_count(), 0);
    QCOMPARE(dlg->observadas->row_count(), 0);
    QVERIFY(!dlg->importar_btn->isEnabled());
  }

  void inpc_abre_su_dialogo() {
    FreshStore s;
    M7Reajuste page(nullptr, nullptr);
    page.show();
    QVERIFY(click_button(page.tabs->widget(0), "Importar"));
    auto* dlg = page.findChild<ImportarDialogo*>();
    QVERIFY(dlg);
    dlg->abrir(archivo(s, "anio;mes;valor\n2026;1;\"1.234,5\"\n"));
    dlg->importar_btn->click();
    tomar_mensaje();
    auto* lista = page.tabs->widget(0)->findChild<ScrollableTable*>();
    QVERIFY(lista);
    QCOMPARE(lista->row_count(), 1);
    QCOMPARE(row_values(lista, 0).at(2), QString("1,234.5000"));
  }
};

QTEST_MAIN(TestImportar)
#include "test_importar.moc"
