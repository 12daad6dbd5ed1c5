// A day's work by keyboard and mouse: typing into combos, Enter and the
// wheel, the working month carried from page to page, the question before a
// date of another month is filed, the status line and the first steps.
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>

#include "costing/config.h"
#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/production.h"
#include "costing/sundde.h"
#include "main_window.h"
#include "modules/m0_config.h"
#include "modules/m1_inventarios.h"
#include "modules/m2_mano_obra.h"
#include "modules/m3_cif.h"
#include "modules/m4_produccion.h"
#include "utils/format.h"
#include "utils/page.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Adds the months to the store the caller's FreshStore has just prepared, so that has to come
// first. The final true asks get_periodo_id to create a month that is missing.
void periodos(std::initializer_list<const char*> labels) {
  Conexion db = get_connection();
  for (const char* l : labels) get_periodo_id(db, l, true);
}

// Tests look this material up as "MP-002 - Solvente" and one of them expects "Lts" in the status
// line, so changing a field here means changing those strings too.
long long solvente() {
  MaterialDatos d;
  d.codigo = "MP-002";
  d.descripcion = "Solvente";
  d.unidad_medida = "Lts";
  return guardar_material(std::nullopt, d);
}

// A bare form: two entries, a combo and its main button, counting presses.
struct FormaSuelta {
  // Initializers run in declaration order, so the window exists before the layout and form that
  // point to it, and it is destroyed after them.
  QWidget w;
  QVBoxLayout* lay = new QVBoxLayout(&w);
  Form f{&w, lay};
  LabelEntry* entrada = f.entry("Cantidad");
  LabelCombo* combo = f.combo("Tipo", {"directo", "indirecto", "otro"});
  int pulsado = 0;
  // The trailing true makes this the main button, the one Enter is expected to press from the
  // entry and the combo. The lambda captures this, so the form must stay where it was built.
  QPushButton* boton = f.button("Guardar", GREEN, 100, [this] { ++pulsado; }, true);
  QPushButton* otro = f.button("Limpiar", GRAY, 100, [] {});

  FormaSuelta() {
    w.show();
    w.activateWindow();
    // Focus and key events depend on an active window, so the form waits for activation before a
    // test moves the focus.
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }
};

// Answers the next confirm_dialog, keeping its words.
void responder(bool si, QString* palabras) {
  // The zero timer fires on the next turn of an event loop, which is the one the dialog runs while
  // it waits for an answer. Call this before the click that opens the dialog, and keep palabras
  // alive until then.
  QTimer::singleShot(0, [si, palabras] {
    for (QDialog* d : open_dialogs()) {
      if (auto* b = find_button(d, si ? "Si" : "No")) {
        *palabras = dialog_texts(d).join(" | ");
        // The words are copied before this click, because it ends the dialog they are read from.
        b->click();
        return;
      }
    }
  });
}

}  // namespace

// QTest runs each private slot as a separate test. Most build their own FreshStore, and those that
// file by date also set the working month through PeriodoTrabajo, so they do not lean on an
// earlier test.
class TrabajoDiarioTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest calls this after every test, failed ones included, so a dialog left open cannot be
  // mistaken for one raised by the next test.
  void cleanup() { close_dialogs(); }

  // Each key lands where the cursor is: the text reads as typed, the cursor
  // after it (an inline completion may follow, selected).
  void typing_key_by_key_into_every_kind_of_combo() {
    FreshStore store;
    solvente();
    periodos({"2026-01", "2026-03"});
    // The page comes from a factory so that each case types into a newly built one, and que names
    // the case in a failure message.
    struct Caso {
      const char* que;
      std::function<ModulePage*()> pagina;
      int tab;
      QString combo, texto;
    };
    // The same record is reached by description and by code. The test creates 2026-01 and 2026-03
    // but not 2026-02, so "2026-0" can complete to a stored month and the last digit must still
    // win.
    const std::vector<Caso> casos = {
        {"registro", [] { return new M1Inventarios(nullptr, nullptr); }, 1, "Material", "Solvente"},
        {"registro por clave", [] { return new M1Inventarios(nullptr, nullptr); }, 1, "Material", "MP-002"},
        {"lista fija", [] { return new M1Inventarios(nullptr, nullptr); }, 0, "Unidad Medida", "Garrafa"},
        {"periodo", [] { return new M3CIF(nullptr, nullptr); }, 2, "Periodo", "2026-02"},
    };
    for (const Caso& c : casos) {
      std::unique_ptr<ModulePage> page(c.pagina());
      page->show();
      page->tabs->setCurrentIndex(c.tab);
      // A record is chosen through the searching field, any other value through a combo.
      QWidget* tab = page->tabs->widget(c.tab);
      // One of the two lookups is expected to be null, since the row is either a combo or a
      // searching field. Both end in a QLineEdit, so the typing below is shared.
      LabelCombo* row = combo_row(tab, c.combo);
      Buscador* buscador = buscador_row(tab, c.combo);
      QVERIFY2(row || buscador, c.que);
      QLineEdit* e = row ? row->combo->lineEdit() : buscador->entry;
      e->setFocus();
      e->clear();
      // Characters go in at the cursor one at a time, so a completion that moved it halfway would
      // scramble the text. Setting the text in one call would not show that.
      QTest::keyClicks(e, c.texto);
      QVERIFY2(e->text().startsWith(c.texto), qPrintable(QString(c.que) + ": " + e->text()));
      QCOMPARE(e->cursorPosition(), c.texto.size());
      QCOMPARE(e->text().left(e->cursorPosition()), c.texto);
    }
  }

  // A value set or chosen shows the start of its label.
  void a_chosen_label_shows_its_start() {
    FormaSuelta s;
    LabelCombo* c = s.f.combo("Material", {"MP-002 - Solvente de limpieza industrial de alta pureza"}, 80);
    c->set_values({"MP-002 - Solvente de limpieza industrial de alta pureza", "MP-003 - Otro"});
    // A line edit scrolls to keep its cursor in view, so position 0 means that a long label shows
    // its code and not its tail.
    QCOMPARE(c->combo->lineEdit()->cursorPosition(), 0);
    c->set("MP-003 - Otro");
    QCOMPARE(c->combo->lineEdit()->cursorPosition(), 0);
  }

  // A main button must fire from the entry and the combo, yet stay quiet when another button has
  // the focus and takes the key itself.
  void enter_presses_the_focused_button_and_the_main_button_from_a_combo() {
    struct Caso {
      const char* que;
      std::function<QWidget*(FormaSuelta&)> destino;
      Qt::Key tecla;
      int esperado;
    };
    const std::vector<Caso> casos = {
        {"Return en el boton", [](FormaSuelta& s) -> QWidget* { return s.boton; }, Qt::Key_Return, 1},
        {"Enter en el boton", [](FormaSuelta& s) -> QWidget* { return s.boton; }, Qt::Key_Enter, 1},
        {"Return en otro boton", [](FormaSuelta& s) -> QWidget* { return s.otro; }, Qt::Key_Return, 0},
        {"Return en el combo", [](FormaSuelta& s) -> QWidget* { return s.combo->combo; }, Qt::Key_Return, 1},
        {"Enter en el combo", [](FormaSuelta& s) -> QWidget* { return s.combo->combo; }, Qt::Key_Enter, 1},
        {"Return en la entrada", [](FormaSuelta& s) -> QWidget* { return s.entrada->entry; }, Qt::Key_Return, 1},
    };
    for (const Caso& c : casos) {
      // A new form per case starts pulsado at 0, so the exact comparison below also catches a key
      // that presses the button twice.
      FormaSuelta s;
      // For the second button, pulsado staying at 0 is not enough: the spy shows that the key did
      // reach that button.
      QSignalSpy otro(s.otro, &QPushButton::clicked);
      QWidget* w = c.destino(s);
      w->setFocus();
      // Keys go where the focus is (a combo's entry hands its focus to the combo).
      QTest::keyClick(QApplication::focusWidget(), c.tecla);
      QVERIFY2(s.pulsado == c.esperado, c.que);
      if (w == s.otro) QVERIFY2(otro.count() == 1, c.que);
    }
  }

  // Scrolling a form with the pointer over a combo must not change its value, so the same wheel
  // event is sent once without focus and once with it.
  void the_wheel_turns_a_combo_only_with_focus() {
    for (const bool foco : {false, true}) {
      FormaSuelta s;
      if (foco) s.combo->combo->setFocus();
      else s.boton->setFocus();
      // Confirms the starting condition, because without it the unfocused case could pass for the
      // wrong reason.
      QCOMPARE(s.combo->combo->hasFocus(), foco);
      const QPoint centro = s.combo->combo->rect().center();
      // An angle delta of -120 is one notch downwards, which moves a combo to its next item: from
      // "directo" to "indirecto".
      QWheelEvent rueda(centro, s.combo->combo->mapToGlobal(centro), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(s.combo->combo, &rueda);
      QCOMPARE(s.combo->get(), foco ? QString("indirecto") : QString("directo"));
    }
  }

  void escape_keeps_the_entries_and_closes_the_popup() {
    FormaSuelta s;
    type_into(s.entrada->entry, "12.5");
    QTest::keyClick(s.entrada->entry, Qt::Key_Escape);
    QCOMPARE(s.entrada->get(), QString("12.5"));

    s.combo->set("indirecto");
    s.combo->combo->setFocus();
    s.combo->combo->showPopup();
    // The popup may take a few turns of the event loop to appear or go, so the test polls its
    // visibility.
    QTRY_VERIFY(s.combo->combo->view()->isVisible());
    // The open list holds the keyboard, so Escape is sent to the view and not to the combo.
    QTest::keyClick(s.combo->combo->view(), Qt::Key_Escape);
    QTRY_VERIFY(!s.combo->combo->view()->isVisible());
    QCOMPARE(s.combo->get(), QString("indirecto"));
    // Neither Escape may reach the main button.
    QCOMPARE(s.pulsado, 0);
  }

  void ctrl_and_a_digit_open_the_sidebar_pages() {
    FreshStore store;
    TavikCostSuite w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const auto& entradas = TavikCostSuite::nav_entries();
    // Walking from the last entry to the first makes each shortcut leave the page opened by the
    // one before it. With a forward walk the first could pass by already being there.
    for (int i = static_cast<int>(entradas.size()) - 1; i >= 0; --i) {
      // The digit key codes are consecutive, so entry 0 answers to Ctrl+1 and entry 2 to Ctrl+3.
      // This arithmetic holds for up to nine entries.
      QTest::keyClick(&w, static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
      QCOMPARE(w.current_key, entradas[static_cast<std::size_t>(i)].first);
    }
  }

  void the_session_starts_on_the_oldest_open_month() {
    struct Caso {
      std::vector<const char*> abiertos, cerrados;
      std::string esperado;
    };
    // Open months win and the oldest is taken. With none open the latest closed month is used, and
    // with no months at all the result is empty.
    const std::vector<Caso> casos = {
        {{"2026-01", "2026-02", "2026-03"}, {}, "2026-01"},
        {{"2026-03", "2026-04"}, {"2026-01", "2026-02"}, "2026-03"},
        {{}, {"2025-11", "2025-12"}, "2025-12"},
        {{}, {}, ""},
    };
    for (const Caso& c : casos) {
      FreshStore store;
      Conexion db = get_connection();
      // Starts from an empty table, so that the months of the case are the whole input.
      db.exec("DELETE FROM periodos");
      for (const char* p : c.abiertos) get_periodo_id(db, p, true);
      for (const char* p : c.cerrados) {
        get_periodo_id(db, p, true);
        Sentencia q(db, "UPDATE periodos SET estado = 'cerrado' WHERE anio * 100 + mes = ?");
        // Removing the dash gives the number the query computes: "2025-12" becomes 202512, which
        // is 2025 * 100 + 12.
        q.bind(1, QString(p).remove('-').toInt());
        q.exec();
      }
      QCOMPARE(periodo_de_trabajo_inicial(), c.esperado);
    }
  }

  // The month chosen on one page is where every other page's selectors open.
  void the_working_month_is_carried_across_pages() {
    FreshStore store;
    periodos({"2026-01", "2026-02", "2026-03"});
    TavikCostSuite w;
    w.show();
    w._navigate("m2");
    LabelCombo* nomina = combo_row(w.content, "Periodo");
    QVERIFY(nomina);
    // Setting the index from code does not emit activated, so the signal is emitted by hand
    // afterwards.
    nomina->combo->setCurrentIndex(nomina->combo->findText("2026-02"));
    emit nomina->combo->activated(nomina->combo->currentIndex());  // as a user's pick does
    QCOMPARE(PeriodoTrabajo::instancia().actual(), QString("2026-02"));
    QCOMPARE(w.status_bar->periodo_text(), QString("Periodo de trabajo: 2026-02"));

    for (const char* key : {"m0", "m2", "m3", "m4", "m5", "m6", "m7"}) {
      w._navigate(key);
      int vistos = 0;
      // The rows are looked up again after each navigation, since content then belongs to another
      // page.
      for (LabelCombo* c : w.content->findChildren<LabelCombo*>()) {
        if (!c->lbl->text().startsWith("Periodo")) continue;
        if (c->combo->findText(kTodos) >= 0) continue;  // a history filter opens on all months
        ++vistos;
        QVERIFY2(c->get() == "2026-02", qPrintable(QString(key) + ": " + c->get()));
      }
      // Without this count a page whose selectors were renamed or removed would pass with nothing
      // compared.
      QVERIFY2(vistos > 0, key);
    }
  }

  void navigating_clears_the_status() {
    FreshStore store;
    TavikCostSuite w;
    for (const char* key : {"m3", "m1", "dashboard", "m7"}) {
      w.status_bar->set_status("Boleta: 4.0 hrs = 40.00 Bs");
      w._navigate(key);
      // Checks that the old text is gone, not that the bar is empty, so a page may still write a
      // message of its own.
      QVERIFY2(!w.status_bar->status_text().contains("Boleta"), key);
    }
  }

  // A receipt, an issue and an order dated in another month ask first;
  // "No" files nothing and keeps the form, "Si" files it in the date's month.
  void a_date_of_another_month_asks_before_filing() {
    struct Caso {
      const char* que;
      int tab;
      QString fecha;
      bool pregunta, si;
      long long filas;  // ordenes or movimientos after
    };
    // Dates are typed in both accepted forms. The issue has no stock behind it, and the question
    // has to appear even so.
    const std::vector<Caso> casos = {
        {"entrada del mes", 1, "2026-12-03", false, false, 1},
        {"entrada de otro mes, No", 1, "15/03/2026", true, false, 0},
        {"entrada de otro mes, Si", 1, "15/03/2026", true, true, 1},
        {"salida de otro mes, No", 2, "2026-03-15", true, false, 0},
    };
    for (const Caso& c : casos) {
      FreshStore store;
      periodos({"2026-03", "2026-12"});
      solvente();
      // Set after the months exist and before the page is built, because its selectors open on
      // this month.
      PeriodoTrabajo::instancia().fijar("2026-12");
      M1Inventarios page(nullptr, nullptr);
      page.show();
      QWidget* tab = page.tabs->widget(c.tab);
      choose(tab, "Material", "MP-002 - Solvente");
      type_into(tab, "Cantidad", "2");
      // The issue tab has no cost entry, so the field is filled where it exists.
      if (entry_row(tab, "Costo Unitario Bs")) type_into(tab, "Costo Unitario Bs", "3");
      type_into(tab, "Fecha", c.fecha);
      QString palabras;
      if (c.pregunta) responder(c.si, &palabras);
      QVERIFY(click_button(tab, c.tab == 1 ? "Registrar Entrada" : "Registrar Salida"));
      if (c.pregunta) {
        // The question writes the date as day/month/year even when it was typed as 2026-03-15.
        QVERIFY2(palabras.contains("La fecha 15/03/2026 no corresponde al periodo 2026-12. Registrar en 2026-03?"),
                 qPrintable(QString(c.que) + ": " + palabras));
      } else {
        QVERIFY2(palabras.isEmpty(), c.que);
      }
      close_dialogs();
      QVERIFY2(count_rows("movimientos_inventario") == c.filas, c.que);
      // After a "No" the quantity must still be in its entry, so the user can correct the date
      // without typing the rest again.
      if (c.filas == 0) QVERIFY2(entry_row(tab, "Cantidad")->get() == "2", c.que);
    }

    // An order takes the date's month when the user agrees, the month chosen
    // when not; the list shows which.
    for (const bool si : {false, true}) {
      FreshStore store;
      periodos({"2026-03", "2026-12"});
      guardar_producto(std::nullopt, {"P-1", "Pan", "Und"});
      PeriodoTrabajo::instancia().fijar("2026-12");
      M4Produccion page(nullptr, nullptr);
      page.show();
      QWidget* tab = page.tabs->widget(2);
      QCOMPARE(combo_row(tab, "Periodo")->get(), QString("2026-12"));
      type_into(tab, "Numero Orden", "OP-7");
      choose(tab, "Producto", "P-1 - Pan");
      type_into(tab, "Cantidad a Producir", "10");
      type_into(tab, "Fecha Inicio", "15/03/2026");
      QString palabras;
      responder(si, &palabras);
      QVERIFY(click_button(tab, "Guardar Orden"));
      QVERIFY(palabras.contains("La fecha 15/03/2026 no corresponde al periodo 2026-12. Registrar en 2026-03?"));
      // Unlike a receipt, an order is saved under both answers, and the answer decides just its
      // month.
      QCOMPARE(count_rows("ordenes_produccion"), 1LL);
      auto* lista = tab->findChildren<ScrollableTable*>().front();
      // Pins the month to the last column, which the next check reads with last().
      QCOMPARE(lista->columns.last(), QString("Periodo"));
      QCOMPARE(row_values(lista, 0).last(), si ? QString("2026-03") : QString("2026-12"));
    }
  }

  void saves_name_their_record() {
    FreshStore store;
    solvente();
    // Today's month is the first seven characters of the date, as in 2026-05 from 2026-05-14. A
    // receipt with a blank date then raises no question about another month.
    PeriodoTrabajo::instancia().fijar(qs(fecha_hoy()).left(7));
    M1Inventarios page(nullptr, nullptr);
    StatusBar barra(nullptr);
    // A page built without a window gets its own bar here, so the message can be read.
    page.status_bar = &barra;
    QWidget* tab = page.tabs->widget(1);
    choose(tab, "Material", "MP-002 - Solvente");
    type_into(tab, "Cantidad", "2");
    type_into(tab, "Costo Unitario Bs", "3");
    type_into(tab, "Fecha", "");
    QVERIFY(click_button(tab, "Registrar Entrada"));
    QCOMPARE(barra.status_text(), QString("Entrada registrada: 2.00 Lts de Solvente (MP-002)"));
  }

  // After a receipt the kardex still shows its material, with the new line.
  void the_kardex_keeps_its_material_after_a_receipt() {
    FreshStore store;
    PeriodoTrabajo::instancia().fijar(qs(fecha_hoy()).left(7));
    solvente();
    // A second material with a lower code gives the chooser somewhere else to go, so a refresh
    // that fell back to the first entry would be noticed.
    MaterialDatos d;
    d.codigo = "MP-001";
    d.descripcion = "Harina";
    guardar_material(std::nullopt, d);
    M1Inventarios page(nullptr, nullptr);
    QWidget* kardex = page.tabs->widget(3);
    choose(kardex, "Material", "MP-002 - Solvente");
    QVERIFY(click_button(kardex, "Ver Kardex"));
    auto* tabla = kardex->findChildren<ScrollableTable*>().front();
    // Compared as a difference, so the test does not depend on which rows an empty kardex already
    // shows.
    const int antes = tabla->row_count();

    QWidget* tab = page.tabs->widget(1);
    choose(tab, "Material", "MP-002 - Solvente");
    type_into(tab, "Cantidad", "2");
    type_into(tab, "Costo Unitario Bs", "3");
    type_into(tab, "Fecha", "");
    QVERIFY(click_button(tab, "Registrar Entrada"));
    QVERIFY(open_dialogs().isEmpty());
    QCOMPARE(chosen(kardex, "Material"), QString("MP-002 - Solvente"));
    // The same table has gained the line without "Ver Kardex" being pressed again.
    QCOMPARE(tabla->row_count(), antes + 1);
  }

  void saving_the_company_renames_the_sidebar_at_once() {
    FreshStore store;
    TavikCostSuite w;
    w._navigate("m0");
    type_into(w.content, "RIF", "J-30123456-7");
    type_into(w.content, "Razon Social", "Ceramicas del Sur C.A.");
    QVERIFY(click_button(w.content, "Guardar Datos"));
    close_dialogs();
    QCOMPARE(w.company_lbl->text(), QString("Ceramicas del Sur C.A."));
    QVERIFY(w.status_bar->status_text().contains("Ceramicas del Sur C.A."));
  }

  void the_first_steps_show_their_state_and_open_their_page() {
    FreshStore store;
    // Keeps the part of each state label before the colon, so the explanation after it can change
    // without breaking the test.
    auto estados = [](TavikCostSuite& w) {
      QStringList out;
      for (auto* l : w.content->findChildren<QLabel*>("first_step_state")) out << l->text().section(':', 0, 0);
      return out;
    };
    {
      TavikCostSuite w;
      // In a new store five steps are pending while the last one already counts as done.
      QCOMPARE(estados(w), (QStringList{"Pendiente", "Pendiente", "Pendiente", "Pendiente", "Pendiente", "Listo"}));
      QVERIFY(!find_label(w.content, "M0-M7 activos"));
    }
    {
      Conexion db = get_connection();
      db.exec("UPDATE empresa SET rif = 'J-1'");
      db.exec("INSERT INTO departamentos (nombre) VALUES ('Corte')");
    }
    save_parametros({{"paro_forzoso", "2"}});
    solvente();
    TrabajadorForm t;
    t.cedula = "V-1";
    t.nombre = "Ana";
    t.salario = "1000";
    save_trab(std::nullopt, t);
    // The window is built after the data is stored, so its dashboard has to read the states from
    // the store.
    TavikCostSuite w;
    QCOMPARE(estados(w), (QStringList{"Listo", "Listo", "Listo", "Listo", "Listo", "Listo"}));

    const auto& pasos = TavikCostSuite::first_step_targets();
    for (std::size_t i = 0; i < pasos.size(); ++i) {
      // A click leaves the dashboard, so each round returns to it and finds its buttons again. The
      // button at position i must lead to target i.
      w._navigate("dashboard");
      const auto botones = w.content->findChildren<QPushButton*>("first_step");
      QCOMPARE(botones.size(), static_cast<qsizetype>(pasos.size()));
      botones[static_cast<qsizetype>(i)]->click();
      QCOMPARE(w.current_key, pasos[i].key);
      auto* page = w.content->findChild<ModulePage*>();
      QVERIFY(page);
      QCOMPARE(page->tabs->tabText(page->tabs->currentIndex()), pasos[i].tab);
    }
  }

  void the_workers_form_leads_to_the_departments() {
    FreshStore store;
    TavikCostSuite w;
    w._navigate("m2");
    auto* enlace = w.content->findChild<QLabel*>("link_departamentos");
    QVERIFY(enlace);
    emit enlace->linkActivated("m4");  // a click on the link
    // Polls because the page may change after the signal returns: the link belongs to the page
    // that is being replaced.
    QTRY_COMPARE(w.current_key, QString("m4"));
    auto* page = w.content->findChild<ModulePage*>();
    QCOMPARE(page->tabs->tabText(page->tabs->currentIndex()), QString("Departamentos"));
  }

  void categories_are_added_and_renamed() {
    FreshStore store;
    M1Inventarios page(nullptr, nullptr);
    QWidget* tab = page.tabs->widget(0);
    type_into(tab, "Categoria nueva", "Lacas");
    QTest::keyClick(entry_row(tab, "Categoria nueva")->entry, Qt::Key_Return);
    QVERIFY(open_dialogs().isEmpty());
    // The category just added becomes the chosen one, which is also the one the rename below acts
    // on.
    QCOMPARE(combo_row(tab, "Categoria")->get(), QString("Lacas"));
    const std::vector<std::string> categorias = get_categorias();
    QVERIFY(std::find(categorias.begin(), categorias.end(), "Lacas") != categorias.end());
    type_into(tab, "Categoria nueva", "Lacas y Selladores");
    QVERIFY(click_button(tab, "Renombrar Categoria"));
    // findText matches whole texts by default, so "Lacas y Selladores" does not count as "Lacas"
    // and -1 proves the old name is gone.
    QCOMPARE(combo_row(tab, "Categoria")->combo->findText("Lacas"), -1);
    QCOMPARE(combo_row(tab, "Categoria")->get(), QString("Lacas y Selladores"));
    // Return in the category entry must add the category without also saving the material form
    // around it.
    QCOMPARE(count_rows("materiales"), 0LL);
  }

  // Inside the available area: centred when it fits, maximized when not.
  void the_window_opens_inside_the_screen() {
    FreshStore store;
    struct Caso {
      QRect area;
      bool maximizada;
    };
    // A height of 760 fits and 728 does not. The last area starts at (1920, 30), as on a second
    // screen, so a position worked out from the origin would fall outside it.
    const std::vector<Caso> casos = {
        {QRect(0, 0, 1920, 1040), false},
        {QRect(0, 0, 1366, 728), true},
        {QRect(0, 0, 1280, 760), false},
        {QRect(1920, 30, 1366, 1000), false},
    };
    for (const Caso& c : casos) {
      TavikCostSuite w;
      w.fit_to_screen(c.area);
      QCOMPARE(w.windowState().testFlag(Qt::WindowMaximized), c.maximizada);
      if (!c.maximizada) QVERIFY(c.area.contains(QRect(w.pos(), w.size())));
    }
  }
};

// Supplies main() with a QApplication. The class with Q_OBJECT sits in a .cpp, so its moc output
// has to be included below.
QTEST_MAIN(TrabajoDiarioTest)
#include "test_trabajo_diario.moc"
