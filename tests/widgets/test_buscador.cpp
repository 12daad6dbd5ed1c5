// The searching chooser, driven key by key as a user types: a code prefix,
// part of a description, no match, a whole label; Down/Up, Enter and Esc;
// and a receipt saved through a material chosen that way.
#include <QSignalSpy>
#include <QtTest>

#include "costing/inventory.h"
#include "costing/production.h"
#include "modules/m1_inventarios.h"
#include "utils/buscador.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

void llenar() {
  for (auto [codigo, nombre] : {std::pair{"MP-001", "Harina de trigo"}, {"MP-002", "Azucar refinada"},
                                {"MP-010", "Sal fina"}, {"AB-1", "Harina integral de grano entero molido"}}) {
    MaterialDatos m;
    m.codigo = codigo;
    m.descripcion = nombre;
    guardar_material(std::nullopt, m);
  }
  guardar_producto(std::nullopt, {"P1", "Caja", "Und"});
  for (const char* n : {"ORD-001", "ORD-002", "ORD-010"}) {
    guardar_orden(std::nullopt, {n, "P1", "1", "2026-02-01", "2026-02", "abierta"});
  }
}

// A window holding one chooser, shown, as on a page.
struct VentanaBuscador {
  QWidget w;
  Buscador* b;
  VentanaBuscador(Catalogo c, int ancho = 160) {
    b = new Buscador(&w, "Material", c, ancho);
    w.resize(700, 400);
    w.show();
  }
};

}  // namespace

class TestBuscador : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { close_dialogs(); }

  // Each key searches again; the field keeps exactly what was typed and the
  // cursor stays at its end, where the user types.
  void typing_lists_matches() {
    FreshStore store;
    llenar();
    const struct {
      const char* que;
      Catalogo catalogo;
      const char* texto;
      QStringList esperado;
    } casos[] = {
        {"code prefix", Catalogo::material, "mp-0", {"MP-001 - Harina de trigo", "MP-002 - Azucar refinada", "MP-010 - Sal fina"}},
        {"narrower prefix", Catalogo::material, "MP-00", {"MP-001 - Harina de trigo", "MP-002 - Azucar refinada"}},
        {"part of a description", Catalogo::material, "arina",
         {"MP-001 - Harina de trigo", "AB-1 - Harina integral de grano entero molido"}},
        {"no match", Catalogo::material, "zzz", {}},
        {"exact label", Catalogo::material, "MP-002 - Azucar refinada", {"MP-002 - Azucar refinada"}},
        {"orders by number", Catalogo::orden, "ord-01", {"ORD-010 - Caja"}},
    };
    for (const auto& c : casos) {
      VentanaBuscador v(c.catalogo);
      v.b->entry->clear();
      for (const QChar ch : QString(c.texto)) {
        QTest::keyClick(v.b->entry, ch.toLatin1());
        QCOMPARE(v.b->entry->cursorPosition(), v.b->entry->text().size());
      }
      QVERIFY2(v.b->get() == c.texto, c.que);
      QVERIFY2(v.b->opciones() == c.esperado, qPrintable(QString(c.que) + ": " + v.b->opciones().join(" | ")));
      QVERIFY2(v.b->lista_abierta() == !c.esperado.isEmpty(), c.que);
    }
  }

  void keys_move_take_and_close() {
    FreshStore store;
    llenar();
    VentanaBuscador v(Catalogo::material);
    QSignalSpy enter(v.b->entry, &QLineEdit::returnPressed);

    // Down/Up mark a match without touching the typed text; Enter takes it and
    // shows the label from its start.
    v.b->entry->clear();
    QTest::keyClicks(v.b->entry, "h");
    QCOMPARE(v.b->opciones().size(), 2);
    QTest::keyClick(v.b->entry, Qt::Key_Down);
    QTest::keyClick(v.b->entry, Qt::Key_Down);
    QTest::keyClick(v.b->entry, Qt::Key_Down);  // stays on the last
    QTest::keyClick(v.b->entry, Qt::Key_Up);
    QCOMPARE(v.b->marcada(), 0);
    QTest::keyClick(v.b->entry, Qt::Key_Down);
    QCOMPARE(v.b->marcada(), 1);
    QCOMPARE(v.b->get(), QString("h"));
    QTest::keyClick(v.b->entry, Qt::Key_Return);
    QCOMPARE(v.b->get(), QString("AB-1 - Harina integral de grano entero molido"));
    QCOMPARE(v.b->entry->cursorPosition(), 0);
    QVERIFY(!v.b->lista_abierta());
    QCOMPARE(enter.count(), 0);  // the Enter that took a match does not save

    // Esc closes the list and keeps the text; Enter then goes to the form.
    v.b->entry->clear();
    QTest::keyClicks(v.b->entry, "MP-0");
    QVERIFY(v.b->lista_abierta());
    QTest::keyClick(v.b->entry, Qt::Key_Escape);
    QVERIFY(!v.b->lista_abierta());
    QCOMPARE(v.b->get(), QString("MP-0"));
    QTest::keyClick(v.b->entry, Qt::Key_Return);
    QCOMPARE(enter.count(), 1);
    QCOMPARE(v.b->get(), QString("MP-0"));

    // Down on a closed list searches the text as it stands; Enter with no
    // match marked takes the first.
    QTest::keyClick(v.b->entry, Qt::Key_Down);
    QCOMPARE(v.b->opciones(), (QStringList{"MP-001 - Harina de trigo", "MP-002 - Azucar refinada", "MP-010 - Sal fina"}));
    QCOMPARE(v.b->marcada(), 0);
    v.b->entry->clear();
    QTest::keyClicks(v.b->entry, "sal");
    QTest::keyClick(v.b->entry, Qt::Key_Enter);
    QCOMPARE(v.b->get(), QString("MP-010 - Sal fina"));

    // The list floats over the window: hiding the field (another tab brought
    // up) closes it.
    v.b->entry->clear();
    QTest::keyClicks(v.b->entry, "mp");
    QVERIFY(v.b->lista_abierta());
    v.b->hide();
    QVERIFY(!v.b->lista_abierta());
  }

  // A new chooser shows the first record, or "(sin ...)" on an empty catalog;
  // after a save it keeps a record still listed.
  void first_record_and_refresh() {
    FreshStore store;
    {
      VentanaBuscador vacia(Catalogo::material);
      QCOMPARE(vacia.b->get(), QString(SIN_MATERIALES));
    }
    llenar();
    VentanaBuscador v(Catalogo::material);
    QCOMPARE(v.b->get(), QString("AB-1 - Harina integral de grano entero molido"));
    v.b->set("MP-002 - Azucar refinada");
    v.b->refrescar();
    QCOMPARE(v.b->get(), QString("MP-002 - Azucar refinada"));
    desactivar_material(*get_mat_id_from_combo("MP-002"));
    v.b->refrescar();
    QCOMPARE(v.b->get(), QString("AB-1 - Harina integral de grano entero molido"));
  }

  // The receipts tab, driven by keys only: a code prefix, Enter, the figures.
  void receipt_through_the_chooser() {
    FreshStore store;
    llenar();
    StatusBar status(nullptr);
    M1Inventarios page(nullptr, &status);
    page.resize(1000, 700);
    page.show();
    QWidget* ent = page.tabs->widget(1);
    page.tabs->setCurrentIndex(1);
    Buscador* material = buscador_row(ent, "Material");
    QVERIFY(material);
    material->entry->clear();
    QTest::keyClicks(material->entry, "mp-01");
    QCOMPARE(material->opciones(), QStringList{"MP-010 - Sal fina"});
    QTest::keyClick(material->entry, Qt::Key_Return);
    QCOMPARE(material->get(), QString("MP-010 - Sal fina"));
    type_into(ent, "Cantidad", "5");
    type_into(ent, "Costo Unitario Bs", "2");
    type_into(ent, "Fecha", "2026-02-05");
    QVERIFY(click_button(ent, "Registrar Entrada"));
    QCOMPARE(last_message(), QStringList());
    QCOMPARE(get_material(*get_mat_id_from_combo("MP-010"))->stock_actual, 5.0);
  }
};

QTEST_MAIN(TestBuscador)
#include "test_buscador.moc"
