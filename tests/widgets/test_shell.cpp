// The main window, its home page and the shared widgets, used as a user would.
#include <QColor>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "main_window.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// Looks only inside the content area, so the result belongs to the page now shown.
QStringList card_values(TavikCostSuite& w) {
  QStringList out;
  for (auto* l : w.content->findChildren<QLabel*>("card_value")) out << l->text();
  return out;
}

// Matches the start of the style sheet literally, so a change to the order or spacing of that
// style breaks this check even if the button looks the same.
bool highlighted(QPushButton* b) {
  return b->styleSheet().startsWith("QPushButton { background-color: #2a4a6c;");
}

}  // namespace

// Each test sets up its own data folder and window or host widget, so the tests do not depend on
// one another's data. There is no cleanup slot here: a test that opens dialogs has to close them
// itself, or a later count of open dialogs would include them.
class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void freshStartShowsHomePage() {
    FreshStore store;
    TavikCostSuite w;
    w.show();
    QCOMPARE(w.windowTitle(), "Tavik Cost Suite v1.0.0 - " + store.dir.path() + "/data");
    QCOMPARE(w.minimumSize(), QSize(1024, 600));
    QCOMPARE(w.company_lbl->text(), QString("Mi Empresa C.A."));
    QCOMPARE(card_values(w), (QStringList{"0", "0", "0"}));
    QVERIFY(find_label(w.content, "Bienvenido a Tavik Cost Suite"));
    QVERIFY(find_label(w.content, "Mi Empresa C.A."));
    QVERIFY(find_label(w.content, "Primeros pasos"));
    QCOMPARE(w.status_bar->status_text(), QString("Listo - Tavik Cost Suite"));
    // The status bar names the open books: here the file.
    QCOMPARE(w.status_bar->right_text(), "Tavik Cost Suite v1.0.0  |  " + QString::fromStdString(get_db_path().string()));
    QVERIFY(highlighted(w.nav_buttons["dashboard"]));

    // Sidebar labels in order, each after two blanks.
    QStringList labels;
    // Goes through nav_entries() because that list holds the display order; the buttons are then
    // looked up by key.
    for (const auto& [key, label] : TavikCostSuite::nav_entries()) labels << w.nav_buttons[key]->text();
    QCOMPARE(labels.first(), QString("  Inicio"));
    QCOMPARE(labels.last(), QString("  Reajuste por Inflacion"));
    QCOMPARE(labels.size(), 9);

    // Fixed sizes hold whatever the window size.
    w.resize(1024, 600);
    // Lets the layout apply the new size before the widths are read.
    QApplication::processEvents();
    QCOMPARE(w.sidebar->width(), 220);
    QCOMPARE(w.status_bar->height(), 30);
  }

  void countsFollowTheStore() {
    FreshStore store;
    TavikCostSuite w;
    {
      // The block closes the connection before the window reads the store again.
      Conexion db = get_connection();
      db.exec("INSERT INTO materiales (codigo, descripcion) VALUES ('A', 'Arcilla'), ('B', 'Barniz')");
      // Material 2 is B, the second row inserted in a fresh store. B is made inactive next, yet
      // its movement still has to count.
      db.exec("INSERT INTO movimientos_inventario (material_id, tipo, cantidad, fecha) "
              "VALUES (2, 'entrada', 5, '2026-02-01')");
      db.exec("UPDATE materiales SET activo = 0 WHERE codigo = 'B'");
      db.exec("INSERT INTO trabajadores (cedula, nombre) VALUES ('V-1', 'Ana')");
    }
    QCOMPARE(card_values(w), (QStringList{"0", "0", "0"}));  // read when built
    QVERIFY(click_button(w.sidebar, "Inicio"));
    // Clicking Inicio builds the page again and so reads the store again. Of the two materials
    // only the active one counts, hence 1 and not 2.
    QCOMPARE(card_values(w), (QStringList{"1", "1", "1"}));
  }

  void longCompanyNameIsCutInTheSidebarOnly() {
    FreshStore store;
    const QString name = "Industrias Ceramicas Lara C";  // 27 characters
    // The full name has 30 characters; the sidebar keeps the first 25, "Industrias Ceramicas
    // Lara", while the home page shows it whole.
    update_empresa({{"razon_social", ss(name + "ABC")}});
    TavikCostSuite w;
    QCOMPARE(w.company_lbl->text(), (name + "ABC").left(25));
    QVERIFY(find_label(w.content, name + "ABC"));

    update_empresa({{"razon_social", std::string("Otra C.A.")}});
    QVERIFY(click_button(w.sidebar, "Inicio"));
    QVERIFY(find_label(w.content, "Otra C.A."));
    QCOMPARE(w.company_lbl->text(), (name + "ABC").left(25));  // read once, at start-up
  }

  void navigationHighlightsAndClearsStatus() {
    FreshStore store;
    TavikCostSuite w;
    w.status_bar->set_status("Material guardado");
    w._navigate("zz");  // a key without a page
    // Only direct children are counted, as they are the pages themselves. A page merely scheduled
    // for deletion would still be found, so the old one must leave the content area at once.
    QVERIFY(w.content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    QCOMPARE(w.status_bar->status_text(), QString("Listo"));  // the last page's words go with it
    for (auto& [key, b] : w.nav_buttons) QVERIFY2(!highlighted(b), qPrintable(key));

    QVERIFY(click_button(w.sidebar, "Reajuste por Inflacion"));
    QVERIFY(highlighted(w.nav_buttons["m7"]));
    QVERIFY(!highlighted(w.nav_buttons["dashboard"]));
    QCOMPARE(w.status_bar->status_text(), QString("Listo"));

    QVERIFY(click_button(w.sidebar, "Inicio"));
    QVERIFY(highlighted(w.nav_buttons["dashboard"]));
    QVERIFY(!highlighted(w.nav_buttons["m7"]));
    QCOMPARE(w.status_bar->status_text(), QString("Listo - Tavik Cost Suite"));
    // Exactly one page remains, so going back and forth does not pile pages up.
    QCOMPARE(w.content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  }

  void storeFailureWhileBuildingAPageIsReported() {
    FreshStore store;
    TavikCostSuite w;
    w.show();
    // The file is replaced behind the program's back by something unreadable.
    const std::string path = get_db_path().string();
    // Removes the write-ahead log and its index so that SQLite cannot serve pages from them in
    // place of the overwritten file. Removing a file that does not exist is no error here.
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); }

    QVERIFY(click_button(w.sidebar, "Inicio"));
    const QList<QDialog*> dialogs = open_dialogs();
    // The failure must surface as a single dialog and not as an exception that escapes the click.
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialog_texts(dialogs.first()).first(), QString("Error"));
    QVERIFY(dialog_texts(dialogs.first()).last().contains("not a database"));
    // The failed page leaves nothing half built behind, while its button stays highlighted.
    QVERIFY(w.content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    QVERIFY(highlighted(w.nav_buttons["dashboard"]));
    close_dialogs();
  }

  void startupFailureNamesTheFileAndKeepsIt() {
    QTemporaryDir dir;
    // The root has to be set before get_db_path() is asked for the path. The data folder is made
    // by hand because an output stream does not create folders.
    set_app_root(dir.path().toStdString());
    QDir(dir.path()).mkpath("data");
    const std::string path = get_db_path().string();
    { std::ofstream(path, std::ios::binary) << "esto no es una base de datos, es un texto cualquiera"; }

    try {
      TavikCostSuite w;
      // Reached only if the constructor did not throw; QFAIL then ends the test.
      QFAIL("the window must not be built on an unreadable store");
    } catch (const StartupError& e) {
      QCOMPARE(e.db_path, path);
      QVERIFY(QString::fromStdString(e.reason).contains("not a database"));
      // The box is built but not shown, so its texts can be read without blocking. It has no
      // owner, so the unique_ptr deletes it.
      std::unique_ptr<QMessageBox> box(startup_error_box(e));
      QCOMPARE(box->icon(), QMessageBox::Critical);
      QVERIFY(box->informativeText().contains(qs(path)));
      QVERIFY(box->informativeText().contains("not a database"));
    }
    // The file is read back byte for byte, since a failed start must not repair, replace or empty
    // what the user had there.
    std::ifstream f(path, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    QCOMPARE(after, std::string("esto no es una base de datos, es un texto cualquiera"));
  }

  // Another program's database is named as such, left as it was, and the
  // dialog's standard button reads in Spanish.
  void startupRefusesAnotherProgramsDatabase() {
    // The translation has to be installed before the box is created, because the button takes its
    // text at that moment.
    QVERIFY(install_translations(*qobject_cast<QApplication*>(QCoreApplication::instance())));
    QTemporaryDir dir;
    set_app_root(dir.path().toStdString());
    QDir(dir.path()).mkpath("data");
    {
      // This is a valid SQLite file, so opening it works and the refusal has to come from looking
      // at what it contains. The block closes it before its time and size are noted.
      SQLite::Database otra(get_db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      otra.exec("CREATE TABLE clientes (id INTEGER PRIMARY KEY, nombre TEXT)");
    }
    const auto antes = std::filesystem::last_write_time(get_db_path());
    const auto tamano = std::filesystem::file_size(get_db_path());
    try {
      TavikCostSuite w;
      QFAIL("the window must not be built on another program's database");
    } catch (const StartupError& e) {
      QCOMPARE(QString::fromStdString(e.reason), QString(kMsgBaseAjena));
      std::unique_ptr<QMessageBox> box(startup_error_box(e));
      QCOMPARE(box->buttons().size(), 1);
      // The ampersand that marks a keyboard shortcut is removed, as it is not part of the visible
      // word.
      QCOMPARE(box->buttons().first()->text().remove('&'), QString("Cerrar"));
    }
    // Time and size are compared together, so a rewrite that keeps the same length is noticed too.
    QCOMPARE(std::filesystem::last_write_time(get_db_path()), antes);
    QCOMPARE(std::filesystem::file_size(get_db_path()), tamano);
  }

  // A second start on the same folder finds the lock held and says so.
  void secondStartOnTheSameFolderIsRefused() {
    FreshStore store;
    // The result is kept in a variable so that the lock is still held when the second attempt is
    // made.
    auto first = bloquear_instancia();
    QVERIFY(first.has_value());
    QVERIFY(!bloquear_instancia().has_value());
    std::unique_ptr<QMessageBox> box(already_open_box(get_db_path().string()));
    QCOMPARE(box->text(), QString("El programa ya esta abierto con este archivo."));
    QVERIFY(box->informativeText().contains(qs(get_db_path().string())));
  }

  void labelEntryAndComboRules() {
    QWidget host;
    LabelEntry e(&host, "Costo:", 200, "0.00");
    // A numeric zero, whole or decimal, and a null value leave the field blank so that the
    // placeholder shows. The text "0" is kept as it is.
    e.set(0);
    QVERIFY(e.entry->text().isEmpty());
    QCOMPARE(e.entry->placeholderText(), QString("0.00"));
    e.set(0.0);
    QVERIFY(e.entry->text().isEmpty());
    e.set(Value());
    QVERIFY(e.entry->text().isEmpty());
    e.set("0");
    QCOMPARE(e.entry->text(), QString("0"));
    // A decimal keeps its decimal part, 44.0, while the whole number below is written without one,
    // so a year does not turn into 2026.0.
    e.set(44.0);
    QCOMPARE(e.entry->text(), QString("44.0"));
    e.set(Value(2026LL));
    QCOMPARE(e.entry->text(), QString("2026"));
    e.entry->clear();
    QTest::keyClicks(e.entry, "  12,5  ");
    // get() trims the blanks around the text but leaves the decimal comma alone; turning it into a
    // number is left to the caller.
    QCOMPARE(e.get(), QString("12,5"));
    QCOMPARE(e.lbl->width(), 160);

    LabelCombo c(&host, "Tipo:", {"directo", "indirecto"}, 150);
    QCOMPARE(c.get(), QString("directo"));
    c.combo->setEditText(" otro ");
    // Unlike the entry, the combo returns its text untrimmed, so a caller that compares it must
    // expect blanks.
    QCOMPARE(c.get(), QString(" otro "));
    // Zero clears the combo as it does the entry, even though the list has no empty item.
    c.set(0.0);
    QCOMPARE(c.get(), QString());
    c.set("indirecto");
    QCOMPARE(c.get(), QString("indirecto"));
  }

  void tableRowsColoursExtraCellsAndClicks() {
    QWidget host;
    host.resize(800, 400);
    ScrollableTable t(&host, {"Codigo", "Descripcion", "Stock"}, {80, 200, 90}, 300);
    QVariant clicked;
    int clicks = 0;
    t.add_row({"A", "Arcilla", "10.0"}, 7, [&](const QVariant& tag) { clicked = tag; ++clicks; });
    // This row has one cell more than there are headers and neither a tag nor a click handler. The
    // table has to grow a fourth column for it.
    t.add_row({"B", "Barniz", "2.5", "extra"});
    t.add_row({"C", "Cinta", "1.0"}, 9, [&](const QVariant& tag) { clicked = tag; ++clicks; });
    host.show();
    // The view must be shown and laid out before its column widths and row rectangles mean
    // anything.
    QApplication::processEvents();

    auto bg = [&](int row) { return t.model->index(row, 0).data(Qt::BackgroundRole).value<QColor>(); };
    // Rows alternate in colour, starting with the light shade at row 0.
    QCOMPARE(bg(0), QColor(VERY_LIGHT));
    QCOMPARE(bg(1), QColor(WHITE));
    QCOMPARE(bg(2), QColor(VERY_LIGHT));

    QCOMPARE(t.model->columnCount(), 4);
    QCOMPARE(t.view->columnWidth(0), 80);
    QVERIFY(t.view->columnWidth(3) >= 120);  // the last column takes the width left
    QCOMPARE(t.model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
    QCOMPARE(t.model->index(1, 3).data().toString(), QString("extra"));
    QCOMPARE(t.rows_data.size(), std::size_t(3));
    QCOMPARE(t.rows_data[2].tag.toInt(), 9);

    auto click_row = [&](int row) {
      // visualRect() gives viewport coordinates, which is why the click goes to the viewport and
      // not to the view.
      const QRect r = t.view->visualRect(t.model->index(row, 1));
      QTest::mouseClick(t.view->viewport(), Qt::LeftButton, {}, r.center());
    };
    click_row(2);
    QCOMPARE(clicked.toInt(), 9);
    click_row(1);  // no on_click: nothing happens
    // Still 1 after two clicks: row 2 counted, row 1 has no handler.
    QCOMPARE(clicks, 1);
    click_row(0);
    QCOMPARE(clicked.toInt(), 7);

    t.clear_rows();
    QCOMPARE(t.row_count(), 0);
    // Clearing also drops the extra column, back to the three of the headers. The colours start
    // over too: a fourth row in sequence would be white, but the new first row is light.
    QCOMPARE(t.model->columnCount(), 3);
    t.add_row({"D", "Durmiente", "3.0"});
    QCOMPARE(bg(0), QColor(VERY_LIGHT));
  }

  // A click on a header orders the rows: figures by value, dates by day,
  // texts as words; a click on a row still reports that row's own tag after
  // the order changed, and a refill comes back in the list's order. Each
  // column is at least as wide as its widest figure.
  void tableOrdersByHeaderAndFitsItsFigures() {
    QWidget host;
    host.resize(900, 400);
    ScrollableTable t(&host, {"Fecha", "Nombre", "Monto", "Nota"}, {60, 60, 60, 60}, 300);
    struct Fila {
      const char* fecha;
      const char* nombre;
      const char* monto;
      int tag;
    };
    // The values are picked so that sorting as plain text fails. As text, "1,920,000.00" comes
    // before "950.50", and "05/02/2026" before "10/12/2025", though it is the later day.
    const Fila filas[] = {{"05/02/2026", "beta", "1,920,000.00 Bs", 1},
                          {"28/01/2026", "Alfa", "950.50 Bs", 2},
                          {"10/12/2025", "gama", "-3.00 Bs", 3}};
    QVariant clicked;
    auto fill = [&] {
      // The same function serves for the first fill and the refill, so it clears the table before
      // adding the rows.
      t.clear_rows();
      for (const Fila& f : filas) {
        t.add_row({f.fecha, f.nombre, f.monto, ""}, f.tag, [&](const QVariant& tag) { clicked = tag; });
      }
    };
    fill();
    host.show();
    QApplication::processEvents();

    auto column = [&](int c) {
      QStringList out;
      for (int r = 0; r < t.model->rowCount(); ++r) out << t.model->index(r, c).data().toString();
      return out;
    };
    struct Orden {
      int columna;
      Qt::SortOrder orden;
      QStringList montos;
    };
    // The amounts are unique, so the Monto column identifies the rows under each sort. By date,
    // for example, December 2025 comes first with -3.00, then January with 950.50. The last case
    // leaves the table sorted by name, which the click below relies on.
    const Orden ordenes[] = {
        {2, Qt::AscendingOrder, {"-3.00 Bs", "950.50 Bs", "1,920,000.00 Bs"}},
        {2, Qt::DescendingOrder, {"1,920,000.00 Bs", "950.50 Bs", "-3.00 Bs"}},
        {0, Qt::AscendingOrder, {"-3.00 Bs", "950.50 Bs", "1,920,000.00 Bs"}},
        {1, Qt::AscendingOrder, {"950.50 Bs", "1,920,000.00 Bs", "-3.00 Bs"}},
    };
    for (const Orden& o : ordenes) {
      t.view->sortByColumn(o.columna, o.orden);
      QCOMPARE(column(2), o.montos);
    }
    // Row 0 as displayed is now the row added second, so a handler that used the position on
    // screen would report tag 1 instead of 2.
    const QRect r = t.view->visualRect(t.model->index(0, 1));
    QTest::mouseClick(t.view->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(clicked.toInt(), 2);  // "Alfa" is first by name

    QVERIFY(t.view->horizontalHeader()->sectionsClickable());
    QCOMPARE(t.view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    const QFontMetrics fm(t.view->font());
    // The columns were given 60, so they must have widened to fit; strictly greater leaves some
    // room around the text.
    QVERIFY(t.view->columnWidth(2) > fm.horizontalAdvance("1,920,000.00 Bs"));
    QVERIFY(t.view->columnWidth(0) > fm.horizontalAdvance("05/02/2026"));

    fill();
    // The rows return in the order they were added, although the table was sorted by name just
    // before.
    QCOMPARE(column(1), QStringList({"beta", "Alfa", "gama"}));
  }

  // A folder chosen at start (another company's books) is named where the
  // user looks for it: the title and the Respaldos tab.
  void chosenFolderShowsInTitleAndBackupTab() {
    QTemporaryDir dir;
    const QString carpeta = dir.path() + "/empresa 2";
    // The database goes straight into the chosen folder, with no data subfolder. The folder is set
    // before init_db() so that the store is created there and the window finds it.
    set_data_dir(carpeta.toStdString());
    init_db();
    TavikCostSuite w;
    QCOMPARE(w.windowTitle(), "Tavik Cost Suite v1.0.0 - " + carpeta);
    QCOMPARE(w.status_bar->right_text(), "Tavik Cost Suite v1.0.0  |  " + carpeta + "/tavik_cost.db");
    w._navigate("m0");
    // Both lines belong to one label, so the text has to match across the line break.
    QVERIFY(find_label(w.content, "Carpeta de datos: " + carpeta +
                                      "\nLos respaldos se guardan en: " + carpeta + "/backups"));
    QVERIFY(QFile::exists(carpeta + "/tavik_cost.db"));
  }

  void messageDialogReturnsAtOnce() {
    QWidget owner;
    owner.show();
    // The dialog blocks input to the other windows, yet the call returns at once with the dialog
    // still open, so code after it runs before the user has read the message.
    QDialog* d = show_message(&owner, "Error", "Stock insuficiente. Disponible: 5.0", "error");
    QVERIFY(d->isVisible());
    QCOMPARE(d->windowModality(), Qt::ApplicationModal);
    QCOMPARE(d->size(), QSize(400, 180));
    QCOMPARE(dialog_texts(d), (QStringList{"Error", "Stock insuficiente. Disponible: 5.0"}));
    QVERIFY(find_label(d, "Error")->styleSheet().contains(RED));
    QVERIFY(click_button(d, "Aceptar"));
    // Lets the close take effect before the open dialogs are counted.
    QApplication::processEvents();
    QVERIFY(open_dialogs().isEmpty());

    // A kind that is not known falls back to the blue of an ordinary notice.
    QDialog* info = show_message(&owner, "Respaldo", "Listo", "otro");
    QVERIFY(find_label(info, "Respaldo")->styleSheet().contains(BLUE));
    close_dialogs();
  }

  void confirmDialogAnswers() {
    QWidget owner;
    owner.show();
    // The answer is prepared beforehand because confirm_dialog() does not return until the dialog
    // is closed.
    answer_next_confirm(true);
    QVERIFY(confirm_dialog(&owner, "Confirmar", "Desactivar material?"));
    answer_next_confirm(false);
    QVERIFY(!confirm_dialog(&owner, "Confirmar", "Desactivar material?"));
    // Closed by the window frame.
    QTimer::singleShot(0, [] {
      // The timer fires once confirm_dialog() is waiting in its own event loop, when the dialog is
      // already open and can be closed.
      for (QDialog* d : open_dialogs()) d->close();
    });
    // Closing without an answer counts as no, so a dismissed dialog does not carry out the action.
    QVERIFY(!confirm_dialog(&owner, "Confirmar", "Desactivar material?"));
  }
};

QTEST_MAIN(ShellTest)
#include "test_shell.moc"
