// Tavik Cost Suite: cost accounting of a manufacturing company in one local file.
#include <QApplication>

#include <clocale>
#include <memory>

#include "main_window.h"
#include "utils/database.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt adopts the user's locale; keep C number formatting for the C library.
  std::setlocale(LC_NUMERIC, "C");
  tavik::apply_app_theme(app);

  // One program per file: a second window on the same data would interleave
  // its writes with the first one's without either user knowing.
  std::optional<tavik::BloqueoInstancia> instancia;
  try {
    instancia = tavik::bloquear_instancia();
  } catch (const std::exception& e) {
    std::unique_ptr<QMessageBox> box(
        tavik::startup_error_box(tavik::StartupError(tavik::get_db_path().string(), e.what())));
    box->exec();
    return 1;
  }
  if (!instancia) {
    std::unique_ptr<QMessageBox> box(tavik::already_open_box(tavik::get_db_path().string()));
    box->exec();
    return 1;
  }

  std::unique_ptr<tavik::TavikCostSuite> window;
  try {
    window = std::make_unique<tavik::TavikCostSuite>();
  } catch (const tavik::StartupError& e) {
    std::unique_ptr<QMessageBox> box(tavik::startup_error_box(e));
    box->exec();
    return 1;
  }
  window->show();
  return app.exec();
}
