/*
 * Drives the settings page the way a user would and checks what it answers in dialogs, status bar,
 * tables and store. init gives every slot a new store and status bar, and cleanup takes them away,
 * so slots do not depend on one another's data. A slot opens a page, types into rows found by
 * their label, presses a button and takes the resulting dialog before the next step. To prove that
 * a save reached the store and not just the widgets, slots open a second page on the same store
 * and read the values there.
 */
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "modules/m0_config.h"
#include "utils/format.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Walks the page's key and entry pairs until the key matches. The entry still belongs to the page.
// An unknown key gives nullptr, which the callers dereference unchecked, so they must pass keys
// that the page really shows.
QLineEdit* param_entry(M0Config& page, const std::string& clave) {
  for (auto& [k, e] : page.param_entries) {
    if (k == clave) return e;
  }
  return nullptr;
}

}  // namespace

class TestM0Config : public QObject {
  Q_OBJECT

  std::unique_ptr<FreshStore> store;
  // Pages get this as a plain pointer, so it has to outlive them. They are locals of the slots and
  // are gone before cleanup resets it.
  std::unique_ptr<StatusBar> status;

  // The caller owns the page, and several may be open at once on the same store and status bar.
  // Each reads its values when it is built, so one opened after a save shows what was stored.
  std::unique_ptr<M0Config> open_page() {
    auto page = std::make_unique<M0Config>(nullptr, status.get());
    page->resize(1060, 700);
    page->show();
    return page;
  }

 private slots:
  // Qt Test calls this before each slot. The slots rely on first-use values, such as 44.0 weekly
  // hours, which an earlier slot's saves would have changed.
  void init() {
    store = std::make_unique<FreshStore>();
    status = std::make_unique<StatusBar>(nullptr);
  }
  // Runs after each slot, also after one that stopped at a failed check, so a dialog left open
  // there is not counted by the next. The store goes last.
  void cleanup() {
    close_dialogs();
    status.reset();
    store.reset();
  }

  // The order matters beyond looks: number_format_in_each_habit reaches "Tasa BCV" by its index,
  // 2.
  void tabs_in_order() {
    auto page = open_page();
    QStringList names;
    for (int i = 0; i < page->tabs->count(); ++i) names << page->tabs->tabText(i);
    QCOMPARE(names, QStringList({"Empresa", "Parametros Legales", "Tasa BCV", "Periodos",
                                 "Respaldos", "Servidor", "Usuarios"}));
    QCOMPARE(page->tabs->currentIndex(), 0);
  }

  void company_form_on_a_fresh_file_then_saved() {
    auto page = open_page();
    QCOMPARE(entry_row(page.get(), "Razon Social")->entry->text(), QString("Mi Empresa C.A."));
    const std::pair<const char*, const char*> empty_rows[] = {
        {"RIF", "J-12345678-9"},
        {"Direccion", "Direccion completa"},
        {"Telefono", "0412-1234567"},
        {"Actividad Economica", "Manufactura, Comercio, etc."},
        {"Clasificacion SUNDDE", "Productor, Importador, etc."},
    };
    // The sample texts must appear as placeholders over an empty entry. Were they real text, a
    // user who skipped the row would save the sample as data.
    for (const auto& [label, placeholder] : empty_rows) {
      LabelEntry* row = entry_row(page.get(), label);
      QVERIFY(row);
      QCOMPARE(row->entry->text(), QString());
      QCOMPARE(row->entry->placeholderText(), QString(placeholder));
    }
    QCOMPARE(entry_row(page.get(), "Horas Semanales")->entry->text(), QString("44.0"));
    QCOMPARE(combo_row(page.get(), "Moneda Base")->get(), QString("Bs"));

    type_into(page.get(), "RIF", "J-30123456-7");
    // The outer spaces are there to be dropped: the status bar and the next page both show the
    // name without them.
    type_into(page.get(), "Razon Social", "  Ceramicas del Sur C.A.  ");
    type_into(page.get(), "Horas Semanales", "abc");
    // Sets text in the editable combo without picking from its list. The later page must give
    // "Euros" back, so the combo's own choices do not limit what is stored.
    combo_row(page.get(), "Moneda Base")->combo->setEditText("Euros");
    // Hours that are no number are refused, and the form keeps what was typed.
    QVERIFY(click_button(page.get(), "Guardar Datos"));
    QCOMPARE(take_dialog(),
             QStringList({"Error", "Horas Semanales invalidas: use numeros con punto decimal."}));
    QCOMPARE(entry_row(page.get(), "RIF")->entry->text(), QString("J-30123456-7"));
    QCOMPARE(entry_row(page.get(), "Horas Semanales")->entry->text(), QString("abc"));
    // Empty hours are not refused as "abc" was. The save goes through and the next page shows
    // 44.0.
    type_into(page.get(), "Horas Semanales", "");
    QVERIFY(click_button(page.get(), "Guardar Datos"));
    QCOMPARE(take_dialog(), QStringList({"Guardado", "Datos de empresa actualizados."}));
    QCOMPARE(status->status_text(), QString("Datos de empresa guardados: Ceramicas del Sur C.A."));

    auto again = open_page();
    QCOMPARE(entry_row(again.get(), "RIF")->entry->text(), QString("J-30123456-7"));
    QCOMPARE(entry_row(again.get(), "Razon Social")->entry->text(),
             QString("Ceramicas del Sur C.A."));
    QCOMPARE(entry_row(again.get(), "Horas Semanales")->entry->text(), QString("44.0"));
    QCOMPARE(combo_row(again.get(), "Moneda Base")->get(), QString("Euros"));
  }

  // The company's number format governs every entry and figure from its save
  // on: the own habit reads, the other is refused naming the habit.
  void number_format_in_each_habit() {
    // One pass through the page per format: what the entries must show, a figure written in the
    // other format, the refusal it earns, and then figures in the chosen format.
    struct Caso {
      const char* muestra;
      const char* horas_guardadas;  // 44 as the entry shows it
      const char* otro_habito;
      const char* mensaje;
      const char* propio;
      const char* propio_leido;
      const char* tasa;
      const char* tasa_mostrada;
    };
    // The rows depend on their order. The first pass leaves 37,5 hours stored, so the second
    // expects to find 37.5 after its switch of format, not 44. Changing one row's hours means
    // changing the next one's expectation.
    const Caso casos[] = {
        {"1.234,56", "44,0", "37.5", "Horas Semanales invalidas: use numeros con coma decimal, como 1.234,56.",
         "37,5", "37,5", "1.234,5", "1.234,5000"},
        {"1,234.56", "37.5", "37,5", "Horas Semanales invalidas: use numeros con punto decimal.", "40.25",
         "40.25", "1234.5", "1,234.5000"},
    };
    for (const Caso& c : casos) {
      // In the second pass this page opens under the comma format with 37,5 in the hours entry.
      // Saving the switch to 1,234.56 must carry that figure over as 37.5, not as 375 or a
      // refusal.
      auto page = open_page();
      choose(page.get(), "Formato de numeros", c.muestra);
      QVERIFY(click_button(page.get(), "Guardar Datos"));
      QCOMPARE(take_dialog(), QStringList({"Guardado", "Datos de empresa actualizados."}));

      auto again = open_page();
      QCOMPARE(combo_row(again.get(), "Formato de numeros")->get(), QString(c.muestra));
      QCOMPARE(entry_row(again.get(), "Horas Semanales")->entry->text(), QString(c.horas_guardadas));
      type_into(again.get(), "Horas Semanales", c.otro_habito);
      QVERIFY(click_button(again.get(), "Guardar Datos"));
      QCOMPARE(take_dialog(), QStringList({"Error", c.mensaje}));
      // A refused entry must not disturb the format in force. The sample text is turned into its
      // format and compared with the one the program uses now.
      QVERIFY(formato_de_muestra(c.muestra) == formato_numeros());
      type_into(again.get(), "Horas Semanales", c.propio);
      QVERIFY(click_button(again.get(), "Guardar Datos"));
      QCOMPARE(take_dialog(), QStringList({"Guardado", "Datos de empresa actualizados."}));
      auto third = open_page();
      QCOMPARE(entry_row(third.get(), "Horas Semanales")->entry->text(), QString(c.propio_leido));

      third->tabs->setCurrentIndex(2);
      type_into(third.get(), "Tasa USD", c.tasa);
      QVERIFY(click_button(third.get(), "Registrar"));
      // Registering a rate opens no dialog on success, unlike the company form, so an empty list
      // means it was accepted.
      QVERIFY(open_dialogs().isEmpty());
      // Both passes register the same number, 1234.5, and the table shows it with four decimals:
      // 1.234,5000 in one format and 1,234.5000 in the other.
      QCOMPARE(row_values(third->bcv_table, 0).value(1), QString(c.tasa_mostrada));
    }
    // The format belongs to the whole program and not to a page, so it is put back here. Later
    // slots type figures such as 36.5, which the comma format would refuse.
    fijar_formato_numeros(FormatoNumeros::punto_decimal);
  }

  void parameters_saved_and_shown_at_the_next_visit() {
    auto page = open_page();
    // Each seeded parameter must have its entry; a new seed without one on the page breaks this
    // count.
    QCOMPARE(page->param_entries.size(), parametros_semilla().size());
    QCOMPARE(param_entry(*page, "cepp")->text(), QString("9.0"));

    // The first save mixes good values (2.5, 0, 2), an empty one and an unreadable one, to show
    // that the good ones are not stored on their own.
    type_into(param_entry(*page, "faov"), "2.5");
    type_into(param_entry(*page, "cepp"), "");
    type_into(param_entry(*page, "inces"), "3,5");
    type_into(param_entry(*page, "sso_minimo"), "0");
    type_into(param_entry(*page, "metodo_inventario"), "2");
    QVERIFY(click_button(page.get(), "Guardar Parametros"));
    // A value that does not read refuses the whole save, naming the
    // parameter; nothing says "updated" and the entries keep what was typed.
    QCOMPARE(take_dialog(),
             QStringList({"Error", "INCES Patronal invalido: use numeros con punto decimal."}));
    QCOMPARE(param_entry(*page, "cepp")->text(), QString());
    QCOMPARE(param_entry(*page, "inces")->text(), QString("3,5"));
    // Still the seeded 2.0 although 2.5 was readable: the save is all or nothing.
    QCOMPARE(get_param("faov"), 2.0);
    type_into(param_entry(*page, "inces"), "3.5");
    QVERIFY(click_button(page.get(), "Guardar Parametros"));
    // The first attempt named only INCES although CEPP was already empty. Each refusal names one
    // parameter, and the next shows once that one is corrected.
    QCOMPARE(take_dialog(), QStringList({"Error", "CEPP Proteccion Pensiones es obligatorio."}));
    type_into(param_entry(*page, "cepp"), "9");
    QVERIFY(click_button(page.get(), "Guardar Parametros"));
    QCOMPARE(take_dialog(), QStringList({"Guardado", "Parametros legales actualizados."}));

    auto again = open_page();
    QCOMPARE(param_entry(*again, "faov")->text(), QString("2.5"));
    QCOMPARE(param_entry(*again, "cepp")->text(), QString("9.0"));
    QCOMPARE(param_entry(*again, "inces")->text(), QString("3.5"));
    // Zero is a value and not a blank: it is accepted and comes back as 0.0.
    QCOMPARE(param_entry(*again, "sso_minimo")->text(), QString("0.0"));
    // The inventory issues read the valuation method from here.
    QCOMPARE(get_param("metodo_inventario"), 2.0);

    // Enter in a value entry saves, and with every value a number says so.
    type_into(param_entry(*again, "faov"), "3");
    QTest::keyClick(param_entry(*again, "faov"), Qt::Key_Return);
    QCOMPARE(take_dialog(), QStringList({"Guardado", "Parametros legales actualizados."}));
    QCOMPARE(status->status_text(), QString("Parametros legales actualizados"));
    QCOMPARE(get_param("faov"), 3.0);
  }

  void rates_registered_and_refused() {
    auto page = open_page();
    const QString hoy = QString::fromStdString(fecha_hoy());
    QCOMPARE(entry_row(page.get(), "Fecha")->entry->text(), hoy);
    QCOMPARE(page->bcv_table->row_count(), 0);

    // Two kinds of refusal: text that is empty or does not read under the decimal point format,
    // and numbers that read but are zero or less.
    const std::pair<const char*, const char*> refused[] = {
        {"", "Ingrese una tasa valida."},
        {"36,5", "Ingrese una tasa valida."},
        {"abc", "Ingrese una tasa valida."},
        {"0", "La tasa debe ser mayor a 0."},
        {"-2", "La tasa debe ser mayor a 0."},
    };
    for (const auto& [text, message] : refused) {
      type_into(page.get(), "Tasa USD", text);
      QVERIFY(click_button(page.get(), "Registrar"));
      QCOMPARE(take_dialog(), QStringList({"Error", message}));
    }
    QCOMPARE(page->bcv_table->row_count(), 0);

    type_into(page.get(), "Tasa USD", "36.5");
    QVERIFY(click_button(page.get(), "Registrar"));
    QVERIFY(open_dialogs().isEmpty());
    // The status bar shows the rate briefly as 36.5, while the table pads it to four decimals,
    // 36.5000.
    QCOMPARE(status->status_text(), "Tasa BCV 36.5 registrada para " + hoy);
    QCOMPARE(row_values(page->bcv_table, 0),
             QStringList({QString::fromStdString(fmt_fecha(fecha_hoy())), "36.5000", "Manual"}));
    // After a success only the rate is cleared. The date stays, ready for the next entry.
    QCOMPARE(entry_row(page.get(), "Tasa USD")->entry->text(), QString());
    QCOMPARE(entry_row(page.get(), "Fecha")->entry->text(), hoy);

    // A date as users write it is stored as a calendar day; one that is no
    // day is refused.
    type_into(page.get(), "Fecha", "31/12/2099");
    type_into(page.get(), "Tasa USD", "40");
    QTest::keyClick(entry_row(page.get(), "Tasa USD")->entry, Qt::Key_Return);
    QCOMPARE(status->status_text(), QString("Tasa BCV 40.0 registrada para 31/12/2099"));
    QCOMPARE(page->bcv_table->row_count(), 2);
    // The table puts the latest date first, so a day in 2099 goes above today's rate.
    QCOMPARE(row_values(page->bcv_table, 0).at(0), QString("31/12/2099"));
    type_into(page.get(), "Fecha", "31/02/2026");
    type_into(page.get(), "Tasa USD", "41");
    QVERIFY(click_button(page.get(), "Registrar"));
    QCOMPARE(take_dialog(), QStringList({"Error", "Fecha invalida. Use AAAA-MM-DD o DD/MM/AAAA."}));
    QCOMPARE(page->bcv_table->row_count(), 2);
  }

  void periods_created_once() {
    auto page = open_page();
    // Counted first because the slot makes no claim about periods already in a new store; later
    // checks are relative to this number.
    const int before = page->per_table->row_count();

    type_into(page.get(), "Anio", "");
    QVERIFY(click_button(page.get(), "Crear Periodo"));
    QCOMPARE(take_dialog(), QStringList({"Error", "Ingrese ano y mes validos."}));

    type_into(page.get(), "Anio", "2099");
    // Writing into the combo directly gets past its list of months, so the refusal has to come
    // from the save itself.
    combo_row(page.get(), "Mes")->combo->setEditText("13");  // no calendar has it
    QVERIFY(click_button(page.get(), "Crear Periodo"));
    QCOMPARE(take_dialog(), QStringList({"Error", "Ingrese ano y mes validos."}));
    QCOMPARE(page->per_table->row_count(), before);

    choose(page.get(), "Mes", "12");
    QVERIFY(click_button(page.get(), "Crear Periodo"));
    QVERIFY(open_dialogs().isEmpty());
    QCOMPARE(status->status_text(), QString("Periodo 12/2099 creado"));
    QCOMPARE(page->per_table->row_count(), before + 1);
    QCOMPARE(row_values(page->per_table, 0), QStringList({"2099", "12", "Abierto", ""}));

    // The form still holds 12/2099 after the success, so a second press asks for the same period
    // again.
    QVERIFY(click_button(page.get(), "Crear Periodo"));
    QCOMPARE(take_dialog(), QStringList({"Error", "Ese periodo ya existe."}));
    QCOMPARE(page->per_table->row_count(), before + 1);
  }

  void backup_path_in_label_and_dialog() {
    auto page = open_page();
    QVERIFY(click_button(page.get(), "Crear Respaldo Ahora"));
    const QString prefix = "Respaldo creado: ";
    QVERIFY(page->backup_label->text().startsWith(prefix));
    // The path is cut from the label, since the file name is not known beforehand, and then
    // checked against the disk, the backup folder and the dialog.
    const QString path = page->backup_label->text().mid(prefix.size());
    QVERIFY(std::filesystem::exists(path.toStdString()));
    QCOMPARE(QString::fromStdString(std::filesystem::path(path.toStdString()).parent_path()),
             QString::fromStdString(get_backup_dir()));
    QCOMPARE(take_dialog(), QStringList({"Respaldo", "Archivo guardado en:\n" + path}));
    QCOMPARE(status->status_text(), QString("Respaldo creado exitosamente"));

    // A backup folder that cannot be made: an error, and the last path stays.
    std::filesystem::remove_all(get_backup_dir());
    { std::ofstream(get_backup_dir()) << "not a folder"; }
    // A plain file now occupies the folder's name, so the folder cannot be created and the copy
    // has nowhere to go.
    QVERIFY(click_button(page.get(), "Crear Respaldo Ahora"));
    const QStringList error = take_dialog();
    QCOMPARE(error.value(0), QString("Error"));
    QVERIFY2(error.value(1).startsWith("No se pudo crear el respaldo.\n"), qPrintable(error.value(1)));
    QCOMPARE(page->backup_label->text(), prefix + path);
  }

  void store_refusal_shown_with_the_engine_text() {
    auto page = open_page();
    {
      // The page is already built, so dropping the table makes the registration fail and not the
      // page's first reading. The braces close this connection before the button is pressed.
      Conexion db = get_connection();
      db.exec("DROP TABLE tasas_bcv");
    }
    type_into(page.get(), "Tasa USD", "36.5");
    QVERIFY(click_button(page.get(), "Registrar"));
    const QStringList error = take_dialog();
    QCOMPARE(error.value(0), QString("Error"));
    QVERIFY2(error.value(1).contains("no such table: tasas_bcv"), qPrintable(error.value(1)));
    // "Listo" is the bar's initial text; a failed registration must not announce anything there.
    QCOMPARE(status->status_text(), QString("Listo"));
  }

  // A store that fails while the page is built gives one dialog, not one per tab.
  void broken_store_while_built_gives_one_error() {
    {
      Conexion db = get_connection();
      db.exec("DROP TABLE empresa");
      db.exec("DROP TABLE parametros_legales");
      db.exec("DROP TABLE tasas_bcv");
      db.exec("DROP TABLE periodos");
    }
    auto page = open_page();
    // Several tabs find their table missing, yet the user gets a single dialog to close.
    QCOMPARE(open_dialogs().size(), 1);
    const QStringList error = take_dialog();
    QCOMPARE(error.value(0), QString("Error"));
    QVERIFY2(error.value(1).contains("no such table"), qPrintable(error.value(1)));
    // The failure does not cut the building short: all seven tabs are there.
    QCOMPARE(page->tabs->count(), 7);
  }
};

QTEST_MAIN(TestM0Config)
#include "test_m0_config.moc"
