// The window of a clerk of shared books: the buttons that write outside the
// clerk's area are off, stay off whatever the page does with them, and say
// why; reading and the clerk's own pages are untouched.
#include <QtTest>

#include <memory>

#include "modules/m0_config.h"
#include "modules/m1_inventarios.h"
#include "modules/m2_mano_obra.h"
#include "modules/m4_produccion.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

class TestDerechosVentana : public QObject {
  Q_OBJECT

  std::unique_ptr<FreshStore> store;
  // Outlives the pages, which get a plain pointer to it and are local to each test.
  std::unique_ptr<StatusBar> status;

  template <class Pagina>
  std::unique_ptr<Pagina> abrir() {
    // The page is built without a parent, so the returned unique_ptr is its one owner.
    auto page = std::make_unique<Pagina>(nullptr, status.get());
    page->resize(1060, 700);
    page->show();
    return page;
  }

  static bool activo(QWidget* page, const QString& texto) {
    QAbstractButton* b = find_button(page, texto);
    // A missing button stops the run. Returning false would read as "disabled" and let the cases
    // that expect false pass after a button is renamed.
    if (!b) qFatal("no hay boton %s", qPrintable(texto));
    return b->isEnabled();
  }

 private slots:
  void init() {
    store = std::make_unique<FreshStore>();
    status = std::make_unique<StatusBar>(nullptr);
  }
  void cleanup() {
    close_dialogs();
    // The session belongs to the window, not to this object, so it would carry over into the next
    // test if it were not forgotten here.
    olvidar_sesion_ventana();
    status.reset();
    store.reset();
  }

  void cada_area_escribe_en_sus_paginas() {
    struct Caso {
      // Only labels the failure message; the rights come from the list below.
      const char* area;
      std::vector<Area> areas;
      bool inventarios, mano_obra, produccion, empresa;
    };
    // The four flags say which buttons must be on. For costos only the third is true: "Terminar
    // Orden" and "Cerrar Periodo" are on, while "Guardar Datos" stays off.
    const std::vector<Caso> casos = {
        {"almacen", {Area::almacen}, true, false, false, false},
        {"nomina", {Area::nomina}, false, true, false, false},
        {"costos", {Area::costos}, false, false, true, false},
        {"administrador", {Area::administrador}, true, true, true, true},
        {"ninguna", {}, false, false, false, false},
    };
    for (const Caso& c : casos) {
      // Set before the pages are built, so each one opens under this case's rights; the pages of
      // the case before were destroyed at the end of its turn.
      fijar_sesion_ventana(Sesion{"ana", c.areas, true});
      auto m1 = abrir<M1Inventarios>();
      auto m2 = abrir<M2ManoObra>();
      auto m4 = abrir<M4Produccion>();
      auto m0 = abrir<M0Config>();
      QVERIFY2(activo(m1.get(), "Registrar Entrada") == c.inventarios, c.area);
      QVERIFY2(activo(m1.get(), "Registrar Salida") == c.inventarios, c.area);
      QVERIFY2(activo(m2.get(), "Registrar Boleta") == c.mano_obra, c.area);
      QVERIFY2(activo(m2.get(), "Calcular Nomina de Costos") == c.mano_obra, c.area);
      QVERIFY2(activo(m4.get(), "Terminar Orden") == c.produccion, c.area);
      // Closing a period follows the production flag, although its button is on the same page as
      // the company data, which only the administrador case may save.
      QVERIFY2(activo(m0.get(), "Cerrar Periodo") == c.produccion, c.area);
      QVERIFY2(activo(m0.get(), "Guardar Datos") == c.empresa, c.area);
      // Reading is everyone's.
      QVERIFY2(activo(m1.get(), "Ver Kardex"), c.area);
      QVERIFY2(activo(m0.get(), "Conectar a Servidor"), c.area);
      QVERIFY2(activo(m1.get(), "Limpiar"), c.area);
    }
  }

  void un_boton_sin_derecho_sigue_apagado_y_dice_por_que() {
    fijar_sesion_ventana(Sesion{"ana", {Area::almacen}, true});
    auto m2 = abrir<M2ManoObra>();
    QAbstractButton* boleta = find_button(m2.get(), "Registrar Boleta");
    QVERIFY(boleta);
    QCOMPARE(boleta->toolTip(), QString("Solo el area Nomina registra aqui. Usuario ana (Area: Almacen)."));
    // A page turns its buttons on as records are chosen: not this one.
    boleta->setEnabled(true);
    // No event loop runs in between, so the button has to be off again by the time setEnabled
    // returns.
    QVERIFY(!boleta->isEnabled());
    // Qt ignores click() on a disabled button, so the form's own checks are never reached and no
    // dialog can open.
    boleta->click();
    QVERIFY(open_dialogs().isEmpty());
  }
};

QTEST_MAIN(TestDerechosVentana)
#include "test_derechos_ventana.moc"
